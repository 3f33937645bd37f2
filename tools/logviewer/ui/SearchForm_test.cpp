/*
 * Tests the search window on a viewer opened over a small EFTPOS log. They cover case-insensitive
 * finding, moving to a chosen result by a click or a key, and agreement of the snapshot's row
 * matching with the base matching. They also cover a large search with its meter and an
 * interrupting quit, blank searches, the twelve-entry history, Ctrl+F and the Function menu's
 * Search. SetUp opens the viewer and takes its search window, and Results reads back the lines the
 * list shows.
 */
#include "tools/logviewer/ui/SearchForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <string>

#include "testing/ListInput.h"
#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "tools/logviewer/ui/StandardViewModel.h"

namespace {

class SearchFormTest : public testing_support::ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    SetCommandLine({WriteLog("EFTPOS_search.log",
                             testing_support::JoinLines(testing_support::EftposLogLines()))});
    Open();
    search_ = viewer_->Search();
  }
  std::vector<std::string> Results() const {
    std::vector<std::string> lines;
    const QAbstractItemModel& model = *search_->Results()->model();
    for (int row = 0; row < model.rowCount(); ++row)
      lines.push_back(platform::FromQString(model.data(model.index(row, 0)).toString()));
    return lines;
  }
  QTableView* View() const { return viewer_->Views()->StandardView(); }

  TRVSearch* search_ = nullptr;
};

TEST_F(SearchFormTest, FindsRowsIgnoringCaseAndMovesToTheClickedOne) {
  search_->ShowSearchFor(View(), "init ok");
  ASSERT_EQ(Results().size(), 1u);
  // A result line begins with its log line number and a comma.
  EXPECT_TRUE(Results()[0].starts_with("9,")) << Results()[0];
  EXPECT_NE(Results()[0].find("g000000INIT OK"), std::string::npos);
  search_->Results()->setCurrentIndex(search_->Results()->model()->index(0, 0));
  search_->LboSearchResultsClick();
  // RowOfLine maps the log line to its row in the standard view.
  EXPECT_EQ(View()->currentIndex().row(), viewer_->Views()->StandardModel()->RowOfLine(9));
}

// Each key that moves among the results makes the row of the result it moves to current in the
// standard view, as a click on that result does.
TEST_F(SearchFormTest, TheResultMovedToByAKeyMakesItsRowCurrent) {
  viewer_->SetViewMode(0);
  search_->ShowSearchFor(View(), "RX Data");
  const std::vector<std::string> results = Results();
  ASSERT_EQ(results.size(), 8u);  // lines 2, 4, 5, 6, 8, 9, 11 and 12
  ASSERT_TRUE(results[6].starts_with("11,")) << results[6];
  std::vector<testing_support::RowKey> keys = testing_support::MovingKeys(8);
  keys.push_back({Qt::Key_unknown, QStringLiteral("1"), 0, 6});
  QListView* list = search_->Results();
  for (const testing_support::RowKey& key : keys) {
    list->setCurrentIndex(list->model()->index(key.from, 0));
    // The view is put back on row 0 each time, so a correct row afterwards can only come from the
    // key.
    View()->setCurrentIndex(View()->model()->index(0, 0));
    Settle();
    key.Press(*list);
    Settle();
    ASSERT_EQ(list->currentIndex().row(), key.to) << key.Name();
    // stoi stops at the comma, giving the result's log line number.
    const int line = std::stoi(results[key.to]);
    EXPECT_EQ(View()->currentIndex().row(), viewer_->Views()->StandardModel()->RowOfLine(line))
        << key.Name();
  }
}

TEST_F(SearchFormTest, RowsAreFoundByTheTextsTheViewShows) {
  viewer_->SetViewMode(0);
  const TStandardRowsText rows(*viewer_->Views()->StandardModel());
  ASSERT_GT(rows.RowCount(), 0);
  for (const char* wanted : {"9", "10", "0:1", "AM", "2/26", "rx data", "msg to bank", "init ok",
                             "PINpad", "l", "REF0000000000001", "zzz"}) {
    const TAnsiTextFinder finder(wanted);
    // Each wanted text, including time fragments, mixed case and the absent "zzz", must match
    // exactly the rows the base TReportViewText matching finds.
    for (int row = 0; row < rows.RowCount(); ++row)
      EXPECT_EQ(rows.RowHolds(row, finder), rows.TReportViewText::RowHolds(row, finder))
          << wanted << " in row " << row;
  }
}

TEST_F(SearchFormTest, ALargeSearchRunsWithTheWindowsPaintedAndItsMeterMoving) {
  const std::string line = testing_support::ClientLine("101459", "Clientidle: waiting") + "\r\n";
  std::string text;
  while (text.size() <= (24u << 20)) text += line;
  text += testing_support::ClientLine("101500", "Clientfound: the needle") + "\r\n";
  viewer_->FileNameBox()->setEditText(platform::ToQString(WriteLog("EFTPOS_large.log", text)));
  viewer_->BtnReloadClick();
  const int rows = viewer_->Views()->StandardModel()->rowCount();
  ASSERT_GT(rows, 100'000);
  // What a timer of the window thread sees of the meter while the search runs.
  std::vector<int> seen;
  QTimer watch;
  watch.setInterval(1);
  // The timer fires only if the window thread handles events while the search runs; each firing
  // records the meter's value.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (search_->Meter()->isVisible()) seen.push_back(search_->Meter()->value());
  });
  watch.start();
  search_->ShowSearchFor(View(), "NEEDLE");
  watch.stop();
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_NE(Results()[0].find("the needle"), std::string::npos) << Results()[0];
  search_->Results()->setCurrentIndex(search_->Results()->model()->index(0, 0));
  search_->LboSearchResultsClick();
  EXPECT_EQ(View()->currentIndex().row(), rows - 1);
  EXPECT_FALSE(seen.empty()) << "the window thread never ran during the search";
  // The recorded values never go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_FALSE(search_->Meter()->isVisible());

  // The program is told to quit once a tenth of the rows is read: the search stops.
  QObject::connect(search_->Meter(), &QProgressBar::valueChanged, [](int percent) {
    // Quits once the meter reaches 10 percent of the second search.
    if (percent >= 10) QCoreApplication::exit(0);
  });
  // The zero timer starts the search inside QApplication::exec, where the quit can reach it; the
  // exit after it makes exec return once the search is back.
  QTimer::singleShot(0, search_, [&] {
    search_->ShowSearchFor(View(), "idle");
    QCoreApplication::exit(0);
  });
  QApplication::exec();
  // A stopped search lists nothing, and its meter is hidden as well.
  EXPECT_TRUE(Results().empty());
  EXPECT_FALSE(search_->Meter()->isVisible());
}

TEST_F(SearchFormTest, ABlankSearchListsNothing) {
  // Both a text of spaces and an empty text list nothing.
  search_->ShowSearchFor(View(), "   ");
  EXPECT_TRUE(Results().empty());
  search_->ShowSearchFor(View(), "");
  EXPECT_TRUE(Results().empty());
}

TEST_F(SearchFormTest, HistoryKeepsTwelveTextsNewestFirst) {
  search_->ShowSearch(View());
  // Thirteen texts overflow the twelve kept, and "TEXT5" is then searched once more.
  for (int i = 1; i <= 13; ++i) search_->ShowSearchFor(View(), "text" + std::to_string(i));
  search_->ShowSearchFor(View(), "TEXT5");
  ASSERT_EQ(search_->History().size(), 12u);
  EXPECT_EQ(search_->History()[0], "TEXT5");
  EXPECT_EQ(search_->History()[1], "text13");
  // The box's entries follow the history.
  EXPECT_EQ(search_->SearchBox()->count(), 12);
}

TEST_F(SearchFormTest, CtrlFSwitchesToTheStandardViewAndOpensTheWindow) {
  // The viewer opens in grouped mode, so a switch is visible.
  ASSERT_TRUE(viewer_->IsGroupedMode());
  for (QShortcut* shortcut : viewer_->findChildren<QShortcut*>())
    if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_F)) emit shortcut->activated();
  EXPECT_FALSE(viewer_->IsGroupedMode());
  EXPECT_TRUE(search_->isVisible());
}

TEST_F(SearchFormTest, FunctionSearchSearchesTheCurrentRowsFunction) {
  QMenu* function = viewer_->Views()->StandardMenu()->findChild<QMenu*>("FunctionMenu");
  QAction* searchAction = nullptr;
  for (QAction* action : function->actions())
    if (action->text() == QStringLiteral("Search")) searchAction = action;
  ASSERT_NE(searchAction, nullptr);
  searchAction->trigger();
  // With no current row, the action only posts a notification.
  EXPECT_EQ(Notifications(), std::vector<std::string>{"Error - No item selected"});
  // Row 0 is a Client line reading "idle", which becomes the search text.
  View()->setCurrentIndex(View()->model()->index(0, 0));  // Client, "idle"
  searchAction->trigger();
  EXPECT_EQ(platform::FromQString(search_->SearchBox()->currentText()), "idle");
  EXPECT_EQ(Results().size(), 2u);
}

}  // namespace
