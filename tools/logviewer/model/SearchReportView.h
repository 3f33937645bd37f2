#pragma once

// The text search over the rows of the viewer's report view that its search window runs.

#include <memory>
#include <string>
#include <string_view>

#include "common/QuilLists.h"

// The texts of a report view's cells, as the window shows them.
class TReportViewText {
 public:
  virtual ~TReportViewText() = default;
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string CellText(int row, int column) const = 0;
};

// One pair a row holding the search text in any cell, case ignored: Name = the row's 0-based
// index, Value = a summary of its first five columns. Empty for an empty or blank search text.
std::unique_ptr<TNameValueList> SearchReportView(std::string_view searchText,
                                                 const TReportViewText& reportView);
