#include "tools/logviewer/ui/StandardView.h"

#include <algorithm>

#include "tools/logviewer/ui/StandardViewModel.h"

TStandardView::TStandardView(QWidget* parent) : QTableView(parent) {}

void TStandardView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index.isValid() ? index.siblingAtColumn(TStandardViewModel::ColID) : index,
                       hint);
}

void TStandardView::FitNameColumns() {
  if (!isVisible() || !model()) return;
  const int first = rowAt(0);
  if (first < 0) return;
  int last = rowAt(viewport()->height() - 1);
  if (last < 0) last = model()->rowCount() - 1;
  for (const int column : {TStandardViewModel::ColModule, TStandardViewModel::ColFunction}) {
    int width = columnWidth(column);
    for (int row = first; row <= last; ++row)
      width = std::max(
          width, sizeHintForIndex(model()->index(row, column)).width() + (showGrid() ? 1 : 0));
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
