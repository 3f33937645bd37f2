#pragma once

// The text search over the rows of the viewer's report view that its search window runs.

#include <memory>
#include <string>
#include <string_view>

#include "common/QuilLists.h"
#include "tools/logviewer/model/AnsiText.h"
#include "tools/logviewer/model/WorkThreads.h"

// The texts of a report view's cells, as the window shows them.
class TReportViewText {
 public:
  virtual ~TReportViewText() = default;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string CellText(int row, int column) const = 0;
  // True when a cell of the row holds the finder's text. This reads every cell; a view may
  // answer faster from what it knows of its cells, as long as the answer is the same.
  virtual bool RowHolds(int row, const TAnsiTextFinder& finder) const;
};

// How a search runs: its rows read by Threads threads, each a part of them.
using TSearchRun = TWorkRun;

// The threads a search of `rows` rows is worth on the cores this process may use.
unsigned SearchThreadCount(int rows);

// One pair a row holding the search text in any cell, case ignored: Name = the row's 0-based
// index, Value = a summary of its first five columns; in row order. Empty for an empty or blank
// search text.
std::unique_ptr<TNameValueList> SearchReportView(std::string_view searchText,
                                                 const TReportViewText& reportView,
                                                 const TSearchRun& run = {});
