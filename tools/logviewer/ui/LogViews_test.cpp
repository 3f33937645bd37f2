/*
 * Checks the viewer's central views against a sample log that the fixture writes, passes on the
 * command line and opens before each test. Each test drives TLogViews through its public commands:
 * selection, highlights, marks, copies, go-to, moves between modes and named transaction views. It
 * reads the results back through the three models' data roles, the clipboard, column widths and
 * the fixture's list of notifications. Dialogs are answered by callbacks queued on the fixture's
 * dialog runner, so the go-to and view editor commands run without a user. Several tests load
 * other logs through the file name box and the reload button, then resize the window and settle
 * events before measuring widths.
 */
#include "tools/logviewer/ui/LogViews.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <functional>

#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "tools/logviewer/model/MessageBreakdown.h"
#include "tools/logviewer/ui/GotoDialog.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/TxnLinesModel.h"
#include "tools/logviewer/ui/TxnListModel.h"
#include "tools/logviewer/ui/TxnViewEditor.h"
#include "tools/logviewer/ui/ViewColours.h"

namespace {

using testing_support::EftposLogLines;
using testing_support::JoinLines;

// Every test starts with the sample log loaded and its views filled; tests that need another log
// load it themselves.
class LogViewsTest : public testing_support::ViewerFixture {
 protected:
  // The log path is set before Open so that the viewer loads it as it opens; the views and the
  // standard model are read only afterwards.
  void SetUp() override {
    ViewerFixture::SetUp();
    SetCommandLine({WriteLog("EFTPOS_20260201.log", JoinLines(EftposLogLines()))});
    Open();
    views_ = viewer_->Views();
    standard_ = views_->StandardModel();
  }

  // Reads the background brush of the row's first cell and packs its red, green and blue with Rgb,
  // so it compares directly with colour constants such as kLightBlue.
  uint32_t StandardColour(int row) const {
    const QVariant brush = standard_->data(standard_->index(row, 0), Qt::BackgroundRole);
    const QColor colour = brush.value<QBrush>().color();
    return Rgb(colour.red(), colour.green(), colour.blue());
  }
  // The cell's display text as a std::string, e.g. "4" for row 3's ID column in the sample log.
  std::string StandardText(int row, int column) const {
    return platform::FromQString(
        standard_->data(standard_->index(row, column), Qt::DisplayRole).toString());
  }
  // Setting the current index is what the commands that read the standard view's current row go
  // by; column 0 is enough because they look only at the row.
  void SelectStandardRow(int row) {
    views_->StandardView()->setCurrentIndex(standard_->index(row, 0));
  }
  std::string Clipboard() const { return platform::FromQString(QApplication::clipboard()->text()); }
  // The transaction list's top rows as their first column's text.
  std::vector<std::string> TxnListRows(int column = 0) const {
    // Only top-level rows are read, so in a grouped view these are the group rows, not the
    // transactions under them.
    std::vector<std::string> rows;
    const TTxnListModel* model = views_->TxnListModel();
    for (int row = 0; row < model->rowCount(); ++row)
      rows.push_back(platform::FromQString(model->index(row, column).data().toString()));
    return rows;
  }

  // Both pointers are set in SetUp and stay valid while the viewer lives.
  TLogViews* views_ = nullptr;
  TStandardViewModel* standard_ = nullptr;
};

TEST_F(LogViewsTest, StandardRowsFollowTheirOwnLines) {
  // Thirteen items: the empty line 3 has none, so rows after it are matched by line number.
  ASSERT_EQ(standard_->rowCount(), 13);
  EXPECT_EQ(StandardText(3, TStandardViewModel::ColID), "4");
  EXPECT_EQ(standard_->RowOfLine(4), 3);
  EXPECT_EQ(standard_->RowOfLine(3), -1);
  // The standard view's date keeps a two-digit year with milliseconds and AM/PM; the copy commands
  // below use a four-digit year instead.
  EXPECT_EQ(StandardText(0, TStandardViewModel::ColDateTime), "01/02/26 10:14:59.000 AM");
  EXPECT_EQ(StandardText(1, TStandardViewModel::ColModule), "PINpad");
  EXPECT_EQ(StandardText(1, TStandardViewModel::ColFunction), "TX Data");
  // The 1,500-character line shows its first 1,024.
  EXPECT_EQ(StandardText(12, TStandardViewModel::ColDebug).size(), kMaxDebugChars);
  // Row 12 is the over-long line, cut at kMaxDebugChars; row 11 shows 207 characters once its
  // blanks are trimmed.
  EXPECT_EQ(StandardText(11, TStandardViewModel::ColDebug).size(), 207u) << "blanks trimmed";
}

// Rows take their colour from whether their transaction number is even: 0 (before any transaction)
// and 2 are light blue, 1 is white.
TEST_F(LogViewsTest, RowsOfEvenTransactionsAreLightBlueUnlessHighlighted) {
  EXPECT_EQ(StandardColour(0), kLightBlue);  // before the first transaction: 0
  EXPECT_EQ(StandardColour(1), kWhite);      // transaction 1
  EXPECT_EQ(StandardColour(5), kWhite);      // transaction 1's response
  EXPECT_EQ(StandardColour(6), kLightBlue);  // transaction 2
  SelectStandardRow(2);                      // an RX Data line
  // Row 2's Function is "RX Data", so every line with that Function text takes the first highlight
  // colour; all other rows must keep the colour StandardRowColour gives them.
  views_->HighlightFunction(kHighlightChoices[0].Colour);
  for (int row = 0; row < standard_->rowCount(); ++row) {
    const TDebugFileListItemBase& item = *standard_->ItemAt(row);
    if (GetKindName(item) == "RX Data")
      EXPECT_EQ(StandardColour(row), kHighlightChoices[0].Colour) << row;
    else
      EXPECT_EQ(StandardColour(row), StandardRowColour(item)) << row;
  }
}

// A highlight does not clear earlier ones: row 2 keeps the Function highlight set first, while
// rows 0 and 12, which share row 0's module, take the module colour.
TEST_F(LogViewsTest, HighlightingAModuleColoursAllItsLinesAndKeepsEarlierOnes) {
  SelectStandardRow(2);
  views_->HighlightFunction(kHighlightChoices[1].Colour);
  SelectStandardRow(0);
  views_->HighlightModule(kHighlightChoices[4].Colour);
  EXPECT_EQ(StandardColour(0), kHighlightChoices[4].Colour);
  EXPECT_EQ(StandardColour(12), kHighlightChoices[4].Colour);
  EXPECT_EQ(StandardColour(2), kHighlightChoices[1].Colour);
}

// Each of the three commands meets no current row and ends with one "No item selected"
// notification; the lines model is emptied so that ViewLineInNormalMode has no first line to fall
// back on.
TEST_F(LogViewsTest, CommandsWithoutACurrentRowSayNoItemSelected) {
  views_->StandardView()->setCurrentIndex({});
  views_->HighlightFunction(kHighlightChoices[0].Colour);
  views_->CopyLineDebug();
  views_->TxnLinesModel()->Clear();
  views_->ViewLineInNormalMode();
  EXPECT_EQ(Notifications(),
            (std::vector<std::string>{"Error - No item selected", "Error - No item selected",
                                      "Error - No item selected"}));
}

// No mark command is called here: the list as loaded already carries the by-name marks, and both
// TXN REQU rows get the same colour.
TEST_F(LogViewsTest, MarkAllLinesColoursTransactionsByName) {
  const TTxnListModel* model = views_->TxnListModel();
  std::vector<std::pair<std::string, uint32_t>> marks;
  for (int row = 0; row < model->rowCount(); ++row) {
    const TTxnListItem* txn = model->TxnAt(model->index(row, 0));
    const QColor colour = model->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    marks.emplace_back(txn->TxnName, Rgb(colour.red(), colour.green(), colour.blue()));
  }
  EXPECT_EQ(marks,
            (std::vector<std::pair<std::string, uint32_t>>{{"TXN REQU", Rgb(230, 240, 255)},
                                                           {"INIT REQU", Rgb(255, 240, 230)},
                                                           {"TXN REQU", Rgb(230, 240, 255)}}));
}

// Transaction ID 2 is item 1 of the file list's TxnList, which is where its stored colour is read.
TEST_F(LogViewsTest, MarkCurrentAndClearAllMarking) {
  ASSERT_TRUE(views_->SelectTxnId(2));
  views_->MarkCurrentTxn(kMarkRed);
  EXPECT_EQ(viewer_->FileList.TxnList.GetItem(1).HighlightColour, kMarkRed);
  EXPECT_EQ(views_->CurrentTxnId(), -1) << "the list is rebuilt";
  // Marking rebuilt the list, which left no current row, so this call marks nothing and the red
  // stays.
  views_->MarkCurrentTxn(kMarkBlue);  // no current row: nothing
  EXPECT_EQ(viewer_->FileList.TxnList.GetItem(1).HighlightColour, kMarkRed);
  // Clearing stops the list from showing marks in any row, while the transaction's stored colour
  // is left as it was.
  views_->ClearTxnMarks();
  const TTxnListModel* model = views_->TxnListModel();
  for (int row = 0; row < model->rowCount(); ++row)
    EXPECT_FALSE(model->index(row, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_EQ(viewer_->FileList.TxnList.GetItem(1).HighlightColour, kMarkRed) << "colours kept";
}

// In the compact view AmtPurch is column 2; an amount that is no number is read as -1 and shown as
// "-$1.00", next to $10.00 and the INIT's $0.00.
TEST_F(LogViewsTest, AmountsThatAreNoNumbersShowMinusOne) {
  const int purchase = 2;  // AmtPurch in the compact view
  ASSERT_EQ(views_->TxnListModel()->headerData(purchase, Qt::Horizontal, Qt::DisplayRole),
            QStringLiteral("AmtPurch"));
  EXPECT_EQ(TxnListRows(purchase), (std::vector<std::string>{"$10.00", "$0.00", "-$1.00"}));
}

// The three copy formats: Data alone; date with a four-digit year, a colon before the milliseconds
// and a space; and date, " - ", Data, the breakdown title and its text, joined by CRLF.
TEST_F(LogViewsTest, CopyTexts) {
  SelectStandardRow(1);
  const TDebugFileListItemBase& item = *standard_->ItemAt(1);
  views_->CopyLineDebug();
  EXPECT_EQ(Clipboard(), item.Data());
  views_->CopyLineDateDebug();
  EXPECT_EQ(Clipboard(), "01/02/2026 10:15:00:000 AM " + item.Data());
  views_->CopyLineWithBreakdown();
  const std::string copied = Clipboard();
  const std::string head = "01/02/2026 10:15:00:000 AM - " + item.Data() +
                           "\r\nMessage Breakdown: DEZ TRANSACTION REQUEST\r\n";
  EXPECT_TRUE(copied.starts_with(head)) << copied;
  EXPECT_TRUE(copied.ends_with("\r\n\r\n\r\n"));

  // A line without a message gives no title or text: the copy is the date line followed by three
  // CRLFs.
  SelectStandardRow(0);  // a client line without a message: no breakdown
  views_->CopyLineWithBreakdown();
  EXPECT_EQ(Clipboard(),
            "01/02/2026 10:14:59:000 AM - " + standard_->ItemAt(0)->Data() + "\r\n\r\n\r\n");
}

TEST_F(LogViewsTest, CopyWithTheBreakdownOfRouteAndBankLines) {
  using testing_support::ClientLine;
  // The views point into the file list, so they are emptied before the list is cleared and
  // refilled by hand after the new text is loaded.
  views_->ClearViews();
  viewer_->FileList.Clear();
  // Three lines: a route message, a bank message in hex, and one whose "ZZ" is not hex.
  viewer_->FileList.LoadTextGuarded(
      JoinLines({ClientLine("101610",
                            "RouterROUTE FROM POS TO CLIENT\\0a<KESTROVA><KESTROVA_METHOD>"
                            "<DoTransaction><TxnRef>R1</TxnRef></DoTransaction>"
                            "</KESTROVA_METHOD></KESTROVA>"),
                 ClientLine("101611", "PINPadMsgToBank:" + std::string(70, '0') + "0200" +
                                          std::string(32, '1')),
                 ClientLine("101612", "PINPadMsgToBank:" + std::string(70, '0') + "02ZZ00")}),
      HeaderTypeOfKind(TLogKind::PellixClientV3));
  views_->FillStandardView();
  ASSERT_EQ(standard_->rowCount(), 3);
  // Only the first two rows are compared here: each expected text is built from its own breakdown
  // call (BreakdownRoute for the route line, BreakdownMessage for the bank line) and matched
  // against the copy command's output.
  for (int row = 0; row < 2; ++row) {
    const TDebugFileListItemBase& item = *standard_->ItemAt(row);
    TMessageBreakdownResult breakdown;
    if (row == 0)
      BreakdownRoute(&item, breakdown);
    else
      BreakdownMessage(item, HeaderTypeOfKind(TLogKind::PellixClientV3), breakdown);
    ASSERT_FALSE(breakdown.Title.empty());
    SelectStandardRow(row);
    views_->CopyLineWithBreakdown();
    EXPECT_EQ(Clipboard(),
              platform::FormatDateTime("dd/mm/yyyy hh:nn:ss:zzz AM/PM", item.DateTime) + " - " +
                  item.Data() + "\r\n" + breakdown.Title + "\r\n" + breakdown.Text + "\r\n\r\n");
  }
  // A bank message that is not hex ends the command with a notification, from the menu too.
  SelectStandardRow(2);
  // The menu entry is found by its text and triggered, so the command runs through what the menu
  // registered, guard included; the failed breakdown ends as one "Exception - " notification.
  for (QAction* action : views_->StandardMenu()->actions())
    if (action->text() == QStringLiteral("Copy (selected line - date+debug+breakdown)"))
      action->trigger();
  ASSERT_EQ(Notifications().size(), 1u);
  EXPECT_TRUE(Notifications()[0].starts_with("Exception - ")) << Notifications()[0];
}

TEST_F(LogViewsTest, AClickKeepsTheRowStartInView) {
  // A fixed window size keeps the columns together wider than the viewport, which the first
  // assertion checks.
  viewer_->resize(1100, 831);
  viewer_->SetViewMode(0);
  Settle();
  QTableView* view = views_->StandardView();
  // Together the columns are wider than the view, so a cell of the Debug text ends past its edge.
  ASSERT_GT(view->horizontalHeader()->length(), view->viewport()->width());
  testing_support::ClickCell(*view, standard_->index(2, TStandardViewModel::ColDebug));
  ASSERT_EQ(view->currentIndex().row(), 2);
  // As the view does once the click has turned out to be no double click.
  view->scrollTo(view->currentIndex());
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view->columnViewportPosition(TStandardViewModel::ColID), 0);
}

TEST_F(LogViewsTest, ModuleAndFunctionShowWholeTheNamesOfTheRowsInView) {
  // Three hundred short lines, with long Module and Function texts only on rows 1 and 290, so only
  // the rows in view can widen the columns.
  std::vector<std::string> lines(300, testing_support::ClientLine("101459", "Clientidle: waiting"));
  lines[1] = testing_support::ClientLine("101500", "ClientprocessPINpadEvent: event 80 received");
  lines[290] =
      testing_support::ClientLine("101501", "InterfaceWaitForBankResponseTimeout: 30 s passed");
  viewer_->FileNameBox()->setEditText(
      platform::ToQString(WriteLog("EFTPOS_names.log", JoinLines(lines))));
  viewer_->BtnReloadClick();
  viewer_->resize(1100, 831);
  viewer_->SetViewMode(0);
  Settle();
  QTableView* view = views_->StandardView();
  // True when both the Module and the Function text of the row fit within their columns, measured
  // as the view draws them.
  const auto shownWhole = [&](int row) {
    bool whole = true;
    for (const int column : {TStandardViewModel::ColModule, TStandardViewModel::ColFunction}) {
      const QString text = standard_->index(row, column).data().toString();
      whole = whole && testing_support::CellTextWidth(*view, text) <= view->columnWidth(column);
    }
    return whole;
  };
  EXPECT_TRUE(shownWhole(1));
  EXPECT_GE(view->columnWidth(TStandardViewModel::ColModule), 80);
  EXPECT_GE(view->columnWidth(TStandardViewModel::ColFunction), 116);
  // Row 290 starts out of view; once it is scrolled to, the columns must have widened to its
  // names.
  view->scrollToBottom();
  EXPECT_TRUE(shownWhole(290));
}

// The standard view's columns as the view shows them now.
std::vector<int> ColumnWidths(const QTableView& view) {
  std::vector<int> widths;
  for (int column = 0; column < view.model()->columnCount(); ++column)
    widths.push_back(view.columnWidth(column));
  return widths;
}

// A file that is no log may make a Function text thousands of characters long; the next log
// shows its columns as a first load does.
TEST_F(LogViewsTest, EachLoadSetsTheColumnsAfresh) {
  viewer_->resize(1100, 831);
  viewer_->SetViewMode(0);
  Settle();
  QTableView* view = views_->StandardView();
  const std::vector<int> first = ColumnWidths(*view);
  const auto load = [&](const std::string& name, const std::string& text) {
    viewer_->FileNameBox()->setEditText(platform::ToQString(WriteLog(name, text)));
    viewer_->BtnReloadClick();
    Settle();
  };
  // The 3,000-character name (with control characters) widens Function past 1,000; reloading the
  // sample log must give back exactly the first widths.
  load("notalog.bin",
       testing_support::ClientLine("101459", "Client" + std::string(3000, 'y') + ": \x01\x02 x"));
  ASSERT_GT(view->columnWidth(TStandardViewModel::ColFunction), 1000);
  load("EFTPOS_20260201.log", JoinLines(EftposLogLines()));
  EXPECT_EQ(ColumnWidths(*view), first);
}

// Line numbers of five digits and more show whole once their rows are in view, as Goto asks for
// them.
TEST_F(LogViewsTest, TheIdColumnWidensToItsNumbers) {
  // 150,000 lines make line numbers up to six digits; the three targets have one, five and six
  // digits.
  std::vector<std::string> lines(150'000, testing_support::ClientLine("101459", "Clientidle: w"));
  viewer_->FileNameBox()->setEditText(
      platform::ToQString(WriteLog("EFTPOS_long.log", JoinLines(lines))));
  viewer_->BtnReloadClick();
  viewer_->resize(1100, 831);
  viewer_->SetViewMode(0);
  Settle();
  QTableView* view = views_->StandardView();
  // Each go-to brings its row into view, and the ID column must then be wide enough for that
  // number.
  for (const int line : {9, 14'950, 149'999}) {
    views_->GoToLine(line);
    Settle();
    const QString id =
        standard_->index(standard_->RowOfLine(line), TStandardViewModel::ColID).data().toString();
    ASSERT_EQ(id, QString::number(line));
    EXPECT_LE(testing_support::CellTextWidth(*view, id),
              view->columnWidth(TStandardViewModel::ColID))
        << line;
  }
}

TEST_F(LogViewsTest, GoToLineAndItsErrors) {
  views_->GoToLine(99);
  views_->GoToLine(3);  // the empty line has no item
  EXPECT_EQ(Notifications(), (std::vector<std::string>{"Error - Unable to find line number",
                                                       "Error - Unable to find line number"}));
  ASSERT_TRUE(viewer_->IsGroupedMode());
  dialogs_.runs.push_back([](QDialog& dialog) {
    static_cast<TGotoDialog&>(dialog).LineNumberBox()->setText(QStringLiteral("8"));
    return true;
  });
  views_->GotoCommand();
  EXPECT_FALSE(viewer_->IsGroupedMode());
  EXPECT_EQ(views_->StandardView()->currentIndex().row(), standard_->RowOfLine(8));

  viewer_->FileList.Clear();
  views_->ClearViews();
  // With the list and views empty, the go-to fails earlier, with "No data to search".
  views_->GoToLine(1);
  EXPECT_EQ(Notifications().back(), "Error - No data to search");
}

// The same dialog object is reused by every GotoCommand, so its text outlives a run.
TEST_F(LogViewsTest, TheGotoDialogKeepsItsLastTextAndReadsNoNumberAsZero) {
  TGotoDialog& dialog = *views_->GotoDialog();
  dialogs_.runs.push_back([](QDialog& shown) {
    static_cast<TGotoDialog&>(shown).LineNumberBox()->setText(QStringLiteral("five"));
    return true;
  });
  views_->GotoCommand();
  EXPECT_EQ(dialog.LineNumber(), 0);
  EXPECT_EQ(Notifications(), std::vector<std::string>{});  // line 0 exists
  // A cancelled run leaves the text typed last in the box.
  dialogs_.runs.push_back([](QDialog&) { return false; });
  views_->GotoCommand();
  EXPECT_EQ(dialog.LineNumberBox()->text(), QStringLiteral("five"));
}

// Row 1 of the transaction's lines is made current so the move is checked against a line other
// than the first.
TEST_F(LogViewsTest, ModeMovesFromTheTransactionLines) {
  views_->TxnListView()->setCurrentIndex(views_->TxnListModel()->index(0, 0));
  views_->ShowTxnLines(1);
  TTxnLinesModel* lines = views_->TxnLinesModel();
  ASSERT_GT(lines->rowCount(), 1);
  views_->TxnLinesView()->setCurrentIndex(lines->index(1, 0));
  const int second = lines->ItemAt(1)->LineNumber;
  views_->ViewLineInNormalMode();
  EXPECT_FALSE(viewer_->IsGroupedMode());
  EXPECT_EQ(standard_->ItemAt(views_->StandardView()->currentIndex().row())->LineNumber, second);

  // Back in grouped mode, ViewTxnInNormalMode moves to the transaction's first line, row 0 of the
  // lines, whichever line is current.
  viewer_->SetViewMode(1);
  views_->ViewTxnInNormalMode();
  EXPECT_FALSE(viewer_->IsGroupedMode());
  EXPECT_EQ(standard_->ItemAt(views_->StandardView()->currentIndex().row())->LineNumber,
            lines->ItemAt(0)->LineNumber);

  // With no lines listed there is nothing to move to, and the command says so.
  lines->Clear();
  views_->ViewTxnInNormalMode();
  EXPECT_EQ(Notifications(), std::vector<std::string>{"Error - No txn data to search for"});
}

TEST_F(LogViewsTest, AMoveToALineTheStandardViewDoesNotShowChangesNothing) {
  views_->ShowTxnLines(1);
  views_->TxnLinesView()->setCurrentIndex(views_->TxnLinesModel()->index(0, 0));
  // A filter that rejects every line leaves the standard view empty, so the move finds no row: the
  // mode stays grouped and, unlike an empty lines list, no notification is given.
  views_->FillStandardView([](const TDebugFileListItemBase&) { return false; });
  viewer_->SetViewMode(1);
  views_->ViewLineInNormalMode();
  EXPECT_TRUE(viewer_->IsGroupedMode());
  EXPECT_TRUE(Notifications().empty());
}

// Each key that moves the transaction list's current row lists the lines of the transaction it
// moves to, once, as a click on it does.
TEST_F(LogViewsTest, TheTransactionMovedToByAKeyShowsItsLines) {
  viewer_->SetViewMode(1);
  QTreeView* list = views_->TxnListView();
  TTxnLinesModel* lines = views_->TxnLinesModel();
  int fills = 0;
  // The counter's connection uses `watch` as its context, so it ends when the test's scope does.
  const QObject watch;
  QObject::connect(lines, &QAbstractItemModel::modelReset, &watch, [&] { ++fills; });
  const std::vector<std::string> rows = TxnListRows();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[1], "01/02/26 10:15:30.000 AM");
  // The moving keys from the testing support for a three-row list, plus a typed search that moves
  // from row 0 to row 1, the only row whose date starts with that text.
  std::vector<testing_support::RowKey> keys = testing_support::MovingKeys(3);
  keys.push_back({Qt::Key_unknown, QStringLiteral("01/02/26 10:15:3"), 0, 1});
  for (const testing_support::RowKey& key : keys) {
    list->setCurrentIndex(views_->TxnListModel()->index(key.from, 0));
    lines->Clear();
    Settle();
    // The counter is zeroed only after the lines are cleared and events settled, so only the
    // resets caused by the key press count; exactly one is expected.
    fills = 0;
    key.Press(*list);
    Settle();
    ASSERT_EQ(list->currentIndex().row(), key.to) << key.Name();
    const int txnId = views_->CurrentTxnId();
    ASSERT_GT(lines->rowCount(), 0) << key.Name();
    // Every listed line must belong to the transaction the key moved to.
    for (int row = 0; row < lines->rowCount(); ++row)
      EXPECT_EQ(lines->ItemAt(row)->TxnNumber, txnId) << key.Name() << ", row " << row;
    EXPECT_EQ(fills, 1) << key.Name();
  }
}

// The lines of a transaction just chosen take the arrow keys at once: the first line is current in
// a column the view shows.
TEST_F(LogViewsTest, TheLinesOfATransactionChosenMoveByKeys) {
  viewer_->SetViewMode(1);
  // Listing the lines makes row 0 current in a column the view shows, so Down moves at once to row
  // 1.
  views_->ShowTxnLines(1);
  QTableView* lines = views_->TxnLinesView();
  ASSERT_GT(lines->model()->rowCount(), 1);
  ASSERT_EQ(lines->currentIndex().row(), 0);
  EXPECT_FALSE(lines->isColumnHidden(lines->currentIndex().column()));
  testing_support::PressKey(*lines, Qt::Key_Down);
  EXPECT_EQ(lines->currentIndex().row(), 1);
}

TEST_F(LogViewsTest, FullGroupColoursTheTransactionLines) {
  views_->ShowTxnLines(1);
  TTxnLinesModel* lines = views_->TxnLinesModel();
  ASSERT_GT(lines->rowCount(), 0);
  // With full group off the lines carry no background.
  EXPECT_FALSE(lines->index(0, 0).data(Qt::BackgroundRole).isValid());
  viewer_->SetFullGroup(true);
  // Once full group is on, listing again colours each line by TxnLineColour of its Function and
  // Debug texts.
  views_->ShowTxnLines(1);
  for (int row = 0; row < lines->rowCount(); ++row) {
    const std::string function =
        platform::FromQString(lines->index(row, TTxnLinesModel::ColFunction).data().toString());
    const std::string debug =
        platform::FromQString(lines->index(row, TTxnLinesModel::ColDebug).data().toString());
    const QColor colour = lines->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_EQ(Rgb(colour.red(), colour.green(), colour.blue()), TxnLineColour(function, debug));
  }
}

TEST_F(LogViewsTest, NamedViewsOfTheTransactionList) {
  struct Case {
    std::string view;
    std::vector<std::string> firstHeaders;
    std::vector<std::string> topRows;
  };
  // The first headers of each named view and its top rows: grouped views list "Field: value
  // (count)" group rows, and an empty topRows leaves that view's rows unchecked.
  const Case cases[] = {
      {"Default",
       {"Date Time", "Txn Desc", "AmtPurch"},
       {"01/02/26 10:15:00.000 AM", "01/02/26 10:15:30.000 AM", "01/02/26 10:15:46.000 AM"}},
      {"GroupByTxnType",
       {"Date Time", "AmtPurch", "RC"},
       {"Txn Desc: INIT REQU (1)", "Txn Desc: TXN REQU (2)"}},
      {"GroupByTxnTypeAndRespCode",
       {"Date Time", "AmtPurch", "RT"},
       {"Txn Desc: INIT REQU (1)", "Txn Desc: TXN REQU (2)"}},
      {"Full",
       {"Date Time", "Txn Desc", "AmtPurch"},
       {"01/02/26 10:15:00.000 AM", "01/02/26 10:15:30.000 AM", "01/02/26 10:15:46.000 AM"}},
      {"GroupByCardBIN", {"Date Time", "Txn Desc", "AmtPurch"}, {}},
      {"GroupByAccountType", {"Date Time", "Txn Desc", "AmtPurch"}, {}},
  };
  for (const Case& c : cases) {
    views_->SetTxnView(c.view);
    EXPECT_EQ(views_->CurrentTxnView().Name, c.view);
    const TTxnListModel* model = views_->TxnListModel();
    for (size_t column = 0; column < c.firstHeaders.size(); ++column)
      EXPECT_EQ(platform::FromQString(
                    model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
                c.firstHeaders[column])
          << c.view;
    if (!c.topRows.empty()) {
      EXPECT_EQ(TxnListRows(), c.topRows) << c.view;
    }
  }
  views_->SetTxnView("GroupByTxnTypeAndRespCode");
  const TTxnListModel* model = views_->TxnListModel();
  // In the view grouped by type and response code, top row 1 is the TXN REQU group with one child
  // per response code; the first child totals $10.00 in column 1 and holds one transaction.
  const QModelIndex txnGroup = model->index(1, 0);
  ASSERT_EQ(model->rowCount(txnGroup), 2);  // response codes 00 and 51
  EXPECT_EQ(platform::FromQString(model->index(0, 0, txnGroup).data().toString()), "RC: 00 (1)");
  EXPECT_EQ(platform::FromQString(model->index(0, 1, txnGroup).data().toString()), "$10.00");
  EXPECT_EQ(model->rowCount(model->index(0, 0, txnGroup)), 1);
}

TEST_F(LogViewsTest, TheTransactionListShowsItsTextsAndGroupTotalsWhole) {
  // Large purchases, some declined with a long response text.
  std::vector<std::string> lines;
  // Nine purchases of a large amount; every third (3, 6, 9) is declined with code 51 and a long
  // response text. Times come from "1015" plus 10 + 3*txn, e.g. 101513, 101514 and 101515 for txn
  // 1.
  for (int txn = 1; txn <= 9; ++txn) {
    const std::string ref = "REF" + std::string(12, '0') + std::to_string(txn);
    lines.push_back(testing_support::ClientLine(
        "1015" + std::to_string(10 + txn * 3),
        "PINPadSend Data:" + testing_support::PurchaseRequest(ref, "099999999")));
    lines.push_back(
        testing_support::ClientLine("1015" + std::to_string(11 + txn * 3), "PINPadRxData:lM"));
    lines.push_back(testing_support::ClientLine(
        "1015" + std::to_string(12 + txn * 3),
        "PINPadRxData:" +
            (txn % 3 == 0
                 ? testing_support::PurchaseResponse("51", "00012" + std::to_string(txn),
                                                     "INSUFFICIENT FUNDS")
                 : testing_support::PurchaseResponse("00", "00012" + std::to_string(txn)))));
  }
  viewer_->FileNameBox()->setEditText(
      platform::ToQString(WriteLog("EFTPOS_large.log", JoinLines(lines))));
  viewer_->BtnReloadClick();
  ASSERT_EQ(viewer_->FileList.TxnList.Count(), 9);
  QTreeView* list = views_->TxnListView();
  for (const TTxnView& view : StandardTxnViews()) {
    views_->SetTxnView(view.Name);
    const TTxnListModel* model = views_->TxnListModel();
    // Every row below `parent`, groups and transactions; a group's first cell is its indented
    // name.
    std::function<void(const QModelIndex&)> check = [&](const QModelIndex& parent) {
      for (int row = 0; row < model->rowCount(parent); ++row) {
        // In grouped views column 0 is skipped: there a group's first cell is its indented name.
        for (int column = view.GroupBy.empty() ? 0 : 1; column < model->columnCount(); ++column) {
          const QString text = model->index(row, column, parent).data().toString();
          EXPECT_LE(testing_support::CellTextWidth(*list, text), list->columnWidth(column))
              << view.Name << " " << text.toStdString();
        }
        // Recurses into each row so that groups, nested groups and transactions are all measured.
        check(model->index(row, 0, parent));
      }
    };
    check({});
    // The view's own widths stay the least.
    for (int column = 0; column < model->columnCount(); ++column)
      EXPECT_GE(list->columnWidth(column), model->ColumnWidth(column)) << view.Name;
  }
}

TEST_F(LogViewsTest, EditCurrentViewChangesItsColumnsAndGroups) {
  views_->SetTxnView("Default");
  dialogs_.runs.push_back([](QDialog& dialog) {
    auto& editor = static_cast<TTxnViewEditor&>(dialog);
    // Unchecking item 0 removes the Date Time column; the group box's index is one past the
    // field's value, so ResponseCode + 1 chooses grouping by response code.
    editor.FieldList()->item(0)->setCheckState(Qt::Unchecked);  // Date Time
    editor.GroupBox(0)->setCurrentIndex(static_cast<int>(TTxnField::ResponseCode) + 1);
    return true;
  });
  views_->EditCurrentView();
  const TTxnView& view = views_->CurrentTxnView();
  // With Date Time gone, Txn Desc comes first at width 100, and the list shows two groups: code 00
  // with two transactions and 51 with one.
  EXPECT_EQ(view.Columns.front().Field, TTxnField::TxnType);
  EXPECT_EQ(view.Columns.front().Width, 100);
  EXPECT_EQ(view.GroupBy, std::vector<TTxnField>{TTxnField::ResponseCode});
  EXPECT_EQ(TxnListRows(), (std::vector<std::string>{"RC: 00 (2)", "RC: 51 (1)"}));
}

}  // namespace
