/*
 * Sets the standard table's least column widths, keeps any scroll to a row anchored at that row's
 * ID cell, and widens the ID, Module and Function columns to fit the rows in view. FitNameColumns
 * runs after each event that can change which rows are visible: scrolling, resizing and showing.
 * Each override calls the base class first, so the layout and scroll position are current before
 * the rows are measured.
 */
#include "tools/logviewer/ui/StandardView.h"

#include <algorithm>
#include <utility>

#include "tools/logviewer/ui/StandardViewModel.h"

namespace {

// The least width of each shown column; the ID, Module and Function columns widen from it.
constexpr std::pair<int, int> kStandardColumnWidths[] = {{TStandardViewModel::ColID, 40},
                                                         {TStandardViewModel::ColDateTime, 180},
                                                         {TStandardViewModel::ColModule, 80},
                                                         {TStandardViewModel::ColFunction, 116},
                                                         {TStandardViewModel::ColDebug, 800}};

}  // namespace

TStandardView::TStandardView(QWidget* parent) : QTableView(parent) {}

void TStandardView::SetColumnWidths() {
  for (const auto& [column, width] : kStandardColumnWidths) setColumnWidth(column, width);
}

void TStandardView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // Any valid index becomes the ID cell of its row, so a horizontal scroll only goes as far as the
  // row's start. An invalid index passes through unchanged.
  QTableView::scrollTo(index.isValid() ? index.siblingAtColumn(TStandardViewModel::ColID) : index,
                       hint);
}

void TStandardView::FitNameColumns() {
  if (!isVisible() || !model()) return;
  const int first = rowAt(0);
  // rowAt gives -1 when no row lies at that height, as in an empty table.
  if (first < 0) return;
  int last = rowAt(viewport()->height() - 1);
  // When the rows end above the viewport's bottom edge, the last model row is used instead. For
  // example, 3 rows in a tall view give first 0 and last 2.
  if (last < 0) last = model()->rowCount() - 1;
  for (const int column : {TStandardViewModel::ColID, TStandardViewModel::ColModule,
                           TStandardViewModel::ColFunction}) {
    int width = columnWidth(column);
    for (int row = first; row <= last; ++row)
      width = std::max(
          width, sizeHintForIndex(model()->index(row, column)).width() + (showGrid() ? 1 : 0));
    // The width starts from the current one, so a column only grows here; SetColumnWidths is what
    // narrows it again.
    if (width > columnWidth(column)) setColumnWidth(column, width);
  }
}

void TStandardView::verticalScrollbarValueChanged(int value) {
  QTableView::verticalScrollbarValueChanged(value);
  FitNameColumns();
}

void TStandardView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitNameColumns();
}

void TStandardView::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  FitNameColumns();
}
