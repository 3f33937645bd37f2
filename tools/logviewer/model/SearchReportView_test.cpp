/*
 * Runs the report-view search over small and large fake views. It checks which rows match in any
 * column with case ignored, how summary lines are padded and cut, that several threads give the
 * same hits in row order as one, and that a stop ends the search early.
 */
#include "tools/logviewer/model/SearchReportView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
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
  // The ID "2," is padded to five characters, "PINpad," fills its seven exactly and "RX Data," is
  // padded to fifteen; the date and the data cells are never padded.
  EXPECT_EQ(hits->GetItem(0).Value, "2,   01/02/2026 10:15:31,PINpad,RX Data,       m00 Caf\xe9");
  EXPECT_EQ(hits->GetItem(1).Name, "2");
  // The ID "123456," is longer than five and kept whole, while "Interface," is cut to its first
  // seven characters.
  EXPECT_EQ(hits->GetItem(1).Value,
            "123456,"
            "01/02/2026 10:15:32,"
            "Interfa"
            "MsgToBank,     "
            "CAF\xc9 au lait");
  // Case is ignored in the function column too, so "DOSOMETHING" finds row 0 only.
  EXPECT_EQ(SearchReportView("DOSOMETHING", view)->Count(), 1);
  EXPECT_EQ(SearchReportView("nowhere", view)->Count(), 0);
}

TEST(SearchReportView, BlankSearchTextsFindNothing) {
  const TFakeReportView view({{" ", " ", " ", " ", " "}});
  EXPECT_EQ(SearchReportView("", view)->Count(), 0);
  EXPECT_EQ(SearchReportView("   ", view)->Count(), 0);
}

// Many rows, every seventh holding the text in its Debug cell; readable from any thread.
class TManyRows : public TReportViewText {
 public:
  int RowCount() const override { return 100'000; }
  int ColumnCount() const override { return 5; }
  std::string CellText(int row, int column) const override {
    if (column == 0) return std::to_string(row);
    // Only column 4 of rows with row % 7 == 3 holds the text; column 0 always holds the row
    // number.
    return column == 4 && row % 7 == 3 ? "a Needle here" : "hay";
  }
};

TEST(SearchReportView, SeveralThreadsFindTheRowsOneDoesInRowOrder) {
  const TManyRows view;
  const auto alone = SearchReportView("NEEDLE", view);
  ASSERT_EQ(alone->Count(), 14'286);  // rows 3, 10, ... 99,997
  for (const unsigned threads : {2u, 3u, 8u}) {
    TSearchRun run;
    run.Threads = threads;
    std::vector<int> told;
    run.OnProgress = [&](int percent) { told.push_back(percent); };
    // 100,000 rows allow up to 25 threads (100000 / 4096 + 1), so 2, 3 and 8 are each used as
    // asked.
    const auto hits = SearchReportView("needle", view, run);
    ASSERT_EQ(hits->Count(), alone->Count()) << threads;
    for (int index = 0; index < hits->Count(); ++index)
      ASSERT_EQ(hits->GetItem(index).Name, alone->GetItem(index).Name) << threads;
    // The reported percentages must never go down and must end at 100.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << threads;
    EXPECT_EQ(told.back(), 100) << threads;
  }
}

TEST(SearchReportView, AStopEndsTheSearchEarly) {
  const TManyRows view;
  std::stop_source stop;
  stop.request_stop();
  TSearchRun run;
  run.Threads = 4;
  run.Stop = stop.get_token();
  // The stop is set before the search starts, yet each of the four threads reads its first
  // 4096-row step before checking it, so some hits come back, but fewer than all 14,286.
  EXPECT_LT(SearchReportView("needle", view, run)->Count(), 14'286);
}

}  // namespace
