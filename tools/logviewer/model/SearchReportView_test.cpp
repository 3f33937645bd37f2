#include "tools/logviewer/model/SearchReportView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TFakeReportView : public TReportViewText {
 public:
  explicit TFakeReportView(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  int ColumnCount() const override { return 5; }
  std::string CellText(int row, int column) const override { return rows_[row][column]; }

 private:
  std::vector<std::vector<std::string>> rows_;
};

TEST(SearchReportView, RowsHoldingTheTextInAnyColumn) {
  const TFakeReportView view({
      {"1", "01/02/2026 10:15:30", "Client", "doSomething", "abc"},
      {"2", "01/02/2026 10:15:31", "PINpad", "RX Data", "m00 Caf\xe9"},
      {"123456", "01/02/2026 10:15:32", "Interface", "MsgToBank", "CAF\xc9 au lait"},
  });
  const auto hits = SearchReportView("caf\xe9", view);
  ASSERT_EQ(hits->Count(), 2);
  EXPECT_EQ(hits->GetItem(0).Name, "1");
  EXPECT_EQ(hits->GetItem(0).Value, "2,   01/02/2026 10:15:31,PINpad,RX Data,       m00 Caf\xe9");
  EXPECT_EQ(hits->GetItem(1).Name, "2");
  EXPECT_EQ(hits->GetItem(1).Value,
            "12345"
            "01/02/2026 10:15:32,"
            "Interfa"
            "MsgToBank,     "
            "CAF\xc9 au lait");
  EXPECT_EQ(SearchReportView("DOSOMETHING", view)->Count(), 1);
  EXPECT_EQ(SearchReportView("nowhere", view)->Count(), 0);
}

TEST(SearchReportView, BlankSearchTextsFindNothing) {
  const TFakeReportView view({{" ", " ", " ", " ", " "}});
  EXPECT_EQ(SearchReportView("", view)->Count(), 0);
  EXPECT_EQ(SearchReportView("   ", view)->Count(), 0);
}

}  // namespace
