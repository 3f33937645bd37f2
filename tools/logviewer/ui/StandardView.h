#pragma once

// The table of the standard view. The ID and time at a row's start stay in view: a click or a
// move to a row scrolls only as far as that row's start needs, never to the cell clicked (the
// columns are wider together than the view). The ID, Module and Function columns widen, never
// narrow, to show the numbers and names of the rows in view whole; each load starts them afresh.
//
// Thread: the window thread.

#include <QTableView>

class TStandardView : public QTableView {
 public:
  explicit TStandardView(QWidget* parent);

  // Scrolls to `index`'s row as to the cell at the row's start.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // The columns at the widths the view sets, as before a log is shown.
  void SetColumnWidths();
  // Widens the ID and name columns to the texts of the rows in view; nothing while hidden.
  void FitNameColumns();

 protected:
  void verticalScrollbarValueChanged(int value) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
