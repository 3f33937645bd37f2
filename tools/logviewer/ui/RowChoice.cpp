/*
 * Watches the view's key presses and its viewport's mouse presses through event filters, and calls
 * chosen_ with the current index. The first key press of a pass records the row it left and posts
 * AnswerKeys to the loop, so any number of presses before the loop runs gives one answer, for the
 * row reached. A mouse press answers the waiting keys first, and the clicked signal then answers
 * the click. Home and End in a table that selects whole rows are handled here and kept from the
 * view.
 */
#include "tools/logviewer/ui/RowChoice.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QTableView>

TRowChoice::TRowChoice(QAbstractItemView* view, TChosen chosen)
    : QObject(view), view_(view), viewport_(view->viewport()), chosen_(std::move(chosen)) {
  view_->installEventFilter(this);
  viewport_->installEventFilter(this);
  connect(view_, &QAbstractItemView::clicked, this, [this] {
    // A key pressed while the button was down moved the row the click now answers for.
    keysWaiting_ = false;
    chosen_(view_->currentIndex());
  });
}

bool TRowChoice::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress && watched == view_) {
    if (!keysWaiting_) {
      keysWaiting_ = true;
      keyedFrom_ = view_->currentIndex();
      // Posted only once a pass: later presses while keysWaiting_ is set only move the row
      // further.
      QMetaObject::invokeMethod(this, &TRowChoice::AnswerKeys, Qt::QueuedConnection);
    }
    // True only for a Home or End handled here; any other key goes on to the view, which moves the
    // row itself.
    return MoveToFirstOrLastRow(*static_cast<QKeyEvent*>(event));
  }
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
      watched == viewport_) {
    // The row the keys reached is answered before the press moves on from it.
    AnswerKeys();
  }
  return false;
}

bool TRowChoice::MoveToFirstOrLastRow(const QKeyEvent& key) {
  const bool home = key.key() == Qt::Key_Home;
  // Shift and the keypad modifier are let through; Ctrl+End or any other modifier leaves the key
  // to the view.
  if ((!home && key.key() != Qt::Key_End) ||
      (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier ||
      !qobject_cast<QTableView*>(view_) ||
      view_->selectionBehavior() != QAbstractItemView::SelectRows || !view_->model())
    return false;
  const int rows = view_->model()->rowCount(view_->rootIndex());
  // An empty model: the key is kept from the view, with no row to go to.
  if (rows == 0) return true;
  const QModelIndex current = view_->currentIndex();
  const QModelIndex to = view_->model()->index(
      home ? 0 : rows - 1, current.isValid() ? current.column() : 0, view_->rootIndex());
  view_->setCurrentIndex(to);
  view_->scrollTo(to);
  return true;
}

void TRowChoice::AnswerKeys() {
  if (!keysWaiting_) return;
  keysWaiting_ = false;
  const QModelIndex current = view_->currentIndex();
  // A row left and reached again in one pass (Down, then Up) is not answered, nor is a change of
  // column alone.
  if (current.row() == keyedFrom_.row() && current.parent() == keyedFrom_.parent()) return;
  chosen_(current);
}
