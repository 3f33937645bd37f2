#include "tools/logviewer/model/SearchReportView.h"

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "tools/logviewer/model/AnsiText.h"

namespace {

// "ID,  date, function,   module,         data" with the first columns aligned.
std::string SummaryLine(const TReportViewText& view, int row) {
  auto cell = [&](int column) {
    return column < view.ColumnCount() ? view.CellText(row, column) : std::string();
  };
  return PadRightStr(cell(0) + ",", 5) + cell(1) + "," + PadRightStr(cell(2) + ",", 7) +
         PadRightStr(cell(3) + ",", 15) + cell(4);
}

}  // namespace

std::unique_ptr<TNameValueList> SearchReportView(std::string_view searchText,
                                                 const TReportViewText& reportView) {
  auto hits = std::make_unique<TNameValueList>();
  if (TrimView(searchText).empty()) return hits;
  const std::string wanted = AnsiUpperCase(searchText);
  for (int row = 0; row < reportView.RowCount(); ++row) {
    for (int column = 0; column < reportView.ColumnCount(); ++column) {
      if (AnsiUpperCase(reportView.CellText(row, column)).find(wanted) != std::string::npos) {
        hits->Add(IntToStr(row), SummaryLine(reportView, row));
        break;
      }
    }
  }
  return hits;
}
