#pragma once

// The row a person chooses in an item view, by the mouse or by the keys alike: a click on a row
// (the row already current too), and a move of the current row by a key (the arrows, Home, End,
// the page keys, a letter typed). The keys' moves are answered once the window thread is back in
// its loop, for the row they reached: keys that come faster than the answer (a held arrow key on
// a view whose answer reads the whole log) are answered once a pass of the loop, as often as the
// window paints, never once a row. A click is answered at once, after a key's move still waiting.
// A row the program makes current is not answered, unless it does so in the same pass of the loop
// as a key, before the key's move is answered.
//
// In a table whose rows are chosen whole, Home and End go to the first and last row, as they do
// in a list, rather than to the first and last column of the row (which show no cursor of their
// own).
//
// Thread: the window thread. A child of its view, freed with it.

#include <QObject>
#include <QPersistentModelIndex>
#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

class TRowChoice : public QObject {
 public:
  using TChosen = std::function<void(const QModelIndex& current)>;

  // Calls `chosen` with the view's current index (invalid without one) once for each row
  // chosen in `view`.
  TRowChoice(QAbstractItemView* view, TChosen chosen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Home or End in a table of whole rows: the first or last row made current; true when the key
  // was one of them (the view then does not see it).
  bool MoveToFirstOrLastRow(const QKeyEvent& key);
  // Answers the keys pressed since the last answer when they moved the current row.
  void AnswerKeys();

  QAbstractItemView* view_;
  // Kept: the view's events come while it is freed, when it can no longer be asked for it.
  QWidget* viewport_;
  TChosen chosen_;
  bool keysWaiting_ = false;
  // The current row before the keys waiting: a move is a change of row (and parent), not of
  // column.
  QPersistentModelIndex keyedFrom_;
};
