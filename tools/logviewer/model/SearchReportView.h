#pragma once

// The text search over the rows of the viewer's report view that its search window runs.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/QuilLists.h"
#include "tools/logviewer/model/AnsiText.h"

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

// How a search runs.
struct TSearchRun {
  // The rows are read by this many threads, each a part of them (1: the calling thread alone);
  // more than one needs a view whose texts any thread may read while the search runs.
  unsigned Threads = 1;
  // Told on the calling thread, while the rows are read, of the percentage read so far.
  std::function<void(int percent)> OnProgress;
  // Asked between rows: once a stop is requested the search ends early, its list incomplete.
  std::stop_token Stop;
};

// The threads a search of `rows` rows is worth on the cores this process may use.
unsigned SearchThreadCount(int rows);

// One pair a row holding the search text in any cell, case ignored: Name = the row's 0-based
// index, Value = a summary of its first five columns; in row order. Empty for an empty or blank
// search text.
std::unique_ptr<TNameValueList> SearchReportView(std::string_view searchText,
                                                 const TReportViewText& reportView,
                                                 const TSearchRun& run = {});
