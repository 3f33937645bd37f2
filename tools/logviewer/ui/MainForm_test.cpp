/*
 * Drives the main window through the fixture: each test writes logs into a temporary folder, sets
 * a command line, opens a viewer and calls its command handlers directly, then checks the file
 * list, the views' models, the title, the progress window and what the fixture recorded as
 * notifications and error boxes. BtnReloadClick returns only once the views show the log, so each
 * check can follow it at once. Tests that call viewer_.reset() and Open() again check what a new
 * window keeps from the last one, such as the recent names and the file-name box.
 */
#include "tools/logviewer/ui/MainForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/ProgressForm.h"
#include "tools/logviewer/ui/RecentNames.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/TxnListModel.h"

namespace {

using testing_support::EftposLogLines;
using testing_support::JoinLines;

// Adds helpers that write the logs the tests load and that read the kind list's index and the
// standard view's row count.
class MainFormTest : public testing_support::ViewerFixture {
 protected:
  // The EFTPOS_ prefix is what lets the name select a kind on load; the plain names used elsewhere
  // select none, so they are only placed in the box.
  std::string EftposLog() { return WriteLog("EFTPOS_20260201.log", JoinLines(EftposLogLines())); }
  // A log read in several parts, for long enough that the window's loop turns many times
  // meanwhile; `lines` is told how many lines it has.
  std::string LargeLog(int& lines) {
    // One client line with its CR LF, repeated below so that the text holds whole lines only.
    const std::string line = testing_support::ClientLine("101459", "Clientidle: waiting") + "\r\n";
    std::string text;
    while (text.size() <= (24u << 20)) text += line;
    // The text holds whole copies of the line only, so this division is exact.
    lines = static_cast<int>(text.size() / line.size());
    return WriteLog("EFTPOS_big.log", text);
  }
  // The kind is compared as the list's index, so TLogKind values are cast to int in the checks.
  int Kind() const { return viewer_->KindList()->currentIndex(); }
  int StandardRows() const { return viewer_->Views()->StandardModel()->rowCount(); }
};

// The V3 kind, selected by the name's prefix, opens the log grouped; after the load the title is
// TitleBase followed by ". Load:" and a time in MSecs.
TEST_F(MainFormTest, AnEftposLogOnTheCommandLineOpensGroupedAsV3) {
  const std::string log = EftposLog();
  SetCommandLine({log});
  TDebugViewer& viewer = Open();
  EXPECT_EQ(Kind(), static_cast<int>(TLogKind::PellixClientV3));
  EXPECT_TRUE(viewer.IsGroupedMode());
  EXPECT_EQ(viewer.CurrentFileName, log);
  EXPECT_EQ(StandardRows(), viewer.FileList.Count());
  // The sample log holds three transactions, and the transaction list shows a row for each.
  EXPECT_EQ(viewer.FileList.TxnList.Count(), 3);
  EXPECT_EQ(viewer.Views()->TxnListModel()->rowCount(), 3);
  const std::string caption = platform::FromQString(viewer.windowTitle());
  EXPECT_TRUE(caption.starts_with(viewer.TitleBase + ". Load:")) << caption;
  EXPECT_TRUE(caption.ends_with(" MSecs")) << caption;
  EXPECT_EQ(viewer.TitleBase, "Pellix-Client Debug Viewer - " QUILL_PROJECT_VERSION);
  EXPECT_FALSE(viewer.ProgressForm()->isVisible());
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MainFormTest, CommandLinesThatLoadNothing) {
  const std::string plain = WriteLog("trace.log", JoinLines(EftposLogLines()));
  struct Case {
    std::vector<std::string> arguments;
    std::string boxText;
  };
  // No argument; a missing file with the prefix; a plain name that exists but selects no kind (it
  // stays in the box); and the temporary folder itself.
  const Case cases[] = {
      {{}, ""},
      {{folder_.File("EFTPOS_missing.log")}, ""},
      {{plain}, plain},
      {{folder_.Path()}, ""},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.arguments);
    TDebugViewer& viewer = Open();
    EXPECT_EQ(viewer.FileList.Count(), 0);
    EXPECT_EQ(platform::FromQString(viewer.FileNameBox()->currentText()), c.boxText);
    EXPECT_EQ(Kind(), static_cast<int>(TLogKind::PellixClientSelvane));
    EXPECT_FALSE(viewer.IsGroupedMode());
    EXPECT_TRUE(viewer.windowTitle().isEmpty());
    // Destroys the window, so that the next Open builds a new one from the next case's command
    // line.
    viewer_.reset();
    WriteFileNameBoxState({});  // each run starts without a remembered name
  }
}

TEST_F(MainFormTest, ABinaryFileLoadsAsLines) {
  std::string bytes;
  // 37 is odd, so i * 37 % 256 runs through all 256 byte values in every 256 steps; the 4096 bytes
  // hold each value 16 times, line ends and zero bytes included.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(i * 37 % 256);
  SetCommandLine({WriteLog("EFTPOS_binary.log", bytes)});
  TDebugViewer& viewer = Open();
  EXPECT_GT(viewer.FileList.Count(), 0);
  EXPECT_EQ(StandardRows(), viewer.FileList.Count());
}

// A reload of the same name keeps the selected transaction; loading another name clears the
// selection to -1.
TEST_F(MainFormTest, ReloadOfTheSameNameKeepsTheSelectedTransaction) {
  SetCommandLine({EftposLog()});
  TDebugViewer& viewer = Open();
  ASSERT_TRUE(viewer.Views()->SelectTxnId(2));
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.Views()->CurrentTxnId(), 2);

  const std::string other = WriteLog("EFTPOS_other.log", JoinLines(EftposLogLines()));
  viewer.FileNameBox()->setEditText(platform::ToQString(other));
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.Views()->CurrentTxnId(), -1);
}

TEST_F(MainFormTest, RecentListKeepsTwelveNamesNewestFirstAcrossRuns) {
  TDebugViewer& viewer = Open();
  for (int i = 1; i <= 13; ++i) {
    // Each name queued here answers the next file dialog that BtnOpenFileClick shows.
    dialogs_.openFileNames.push_back(WriteLog("plain" + std::to_string(i) + ".log", "x\r\n"));
    viewer.BtnOpenFileClick();
  }
  // Thirteen names have pushed plain1 out of the twelve; opening plain5 again moves it to the
  // front instead of adding it twice, so the list runs plain5, plain13 down to plain2.
  dialogs_.openFileNames.push_back(folder_.File("plain5.log"));
  viewer.BtnOpenFileClick();
  ASSERT_EQ(viewer.RecentFiles().size(), 12u);
  EXPECT_EQ(viewer.RecentFiles()[0], folder_.File("plain5.log"));
  EXPECT_EQ(viewer.RecentFiles()[1], folder_.File("plain13.log"));
  EXPECT_EQ(viewer.RecentFiles()[11], folder_.File("plain2.log"));
  EXPECT_EQ(viewer.FileNameBox()->count(), 12);
  EXPECT_EQ(viewer.FileList.Count(), 0) << "no kind by the name: only placed in the box";

  const std::vector<std::string> recent = viewer.RecentFiles();
  viewer_.reset();
  TDebugViewer& again = Open();
  // The recent list and the box's current name are carried over to a new window.
  EXPECT_EQ(again.RecentFiles(), recent);
  EXPECT_EQ(platform::FromQString(again.FileNameBox()->currentText()), folder_.File("plain5.log"));
}

TEST_F(MainFormTest, TheMeterMovesAtEveryTenthPercentOnly) {
  TDebugViewer& viewer = Open();
  const int sequence[] = {0, 3, 10, 10, 57, 60, 100};
  // The meter takes a percent only when it is a multiple of ten: 3 leaves it at 0, 57 leaves it at
  // 10 until 60 arrives.
  const int meter[] = {0, 0, 10, 10, 10, 60, 100};
  for (size_t step = 0; step < std::size(sequence); ++step) {
    viewer.LoadProgress(sequence[step]);
    EXPECT_EQ(viewer.ProgressForm()->Percent(), meter[step]) << "after " << sequence[step];
  }
}

TEST_F(MainFormTest, WhileALargeLogLoadsTheWindowRunsAndTheMeterAdvances) {
  int lines = 0;
  const std::string log = LargeLog(lines);
  TDebugViewer& viewer = Open();
  // What a timer of the window thread sees of the meter while the progress window is up.
  std::vector<int> seen;
  // A one-millisecond timer of the window thread; it fires only if that thread's loop keeps
  // running while the worker reads the log.
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (viewer.ProgressForm()->isVisible()) seen.push_back(viewer.ProgressForm()->Percent());
  });
  watch.start();
  viewer.FileNameBox()->setEditText(platform::ToQString(log));
  viewer.BtnReloadClick();
  watch.stop();
  EXPECT_EQ(viewer.FileList.Count(), lines);
  EXPECT_EQ(StandardRows(), lines);
  // At least one reading strictly between 0 and 100 shows that the loop turned during the load,
  // not only before or after it.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int percent) {
    return percent > 0 && percent < 100;
  })) << "the meter was never seen between its ends";
  // The readings never go back, and every one is a multiple of ten, as the meter's rule requires.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int percent) { return percent % 10 == 0; }));
  EXPECT_FALSE(viewer.ProgressForm()->isVisible());
}

TEST_F(MainFormTest, QuittingWhileALogLoadsStopsTheLoad) {
  int lines = 0;
  const std::string log = LargeLog(lines);
  TDebugViewer& viewer = Open();
  viewer.FileNameBox()->setEditText(platform::ToQString(log));
  // The program is told to quit once a tenth of the lines is read.
  QObject::connect(viewer.ProgressForm()->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                   [](int percent) {
                     // Asks the application to quit on the first meter value at or past a tenth of
                     // the log, while the load is still under way.
                     if (percent >= 10) QCoreApplication::exit(0);
                   });
  // Runs the reload from inside the application loop, as a button click would; the exit after it
  // ends the loop once the reload has returned.
  QTimer::singleShot(0, &viewer, [&] {
    viewer.BtnReloadClick();
    QCoreApplication::exit(0);
  });
  QApplication::exec();
  // The stopped load leaves no lines, no rows and no title.
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_EQ(StandardRows(), 0);
  EXPECT_TRUE(viewer.windowTitle().isEmpty());
  EXPECT_FALSE(viewer.ProgressForm()->isVisible());
}

// A screen smaller than the form (the offscreen one is 800 by 800): the window takes the screen's
// room, its title bar in reach at the top left.
TEST_F(MainFormTest, TheWindowFitsAScreenSmallerThanTheForm) {
  const TDebugViewer& viewer = Open();
  const QRect room = QApplication::primaryScreen()->availableGeometry();
  // Without a screen narrower than the form, the checks below would hold anyway and prove nothing.
  ASSERT_LT(room.width(), 1100);
  EXPECT_LE(viewer.width(), room.width());
  EXPECT_LE(viewer.height(), room.height());
  // The frame's top left inside the available area keeps the title bar within reach.
  EXPECT_TRUE(room.contains(viewer.frameGeometry().topLeft()));
}

TEST_F(MainFormTest, TheOptionsTabHoldsViewStartupWhichDoesNothing) {
  TDebugViewer& viewer = Open();
  // The options tab's content is found by its object name; its buttons are checked in the order
  // findChildren returns them.
  const QWidget* options = viewer.findChild<QWidget*>(QStringLiteral("NBContent03"));
  ASSERT_NE(options, nullptr);
  QStringList captions;
  for (const QPushButton* button : options->findChildren<QPushButton*>())
    captions << button->text();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("View Receipts"), QStringLiteral("View Tools"),
                                   QStringLiteral("View Startup")}));
  viewer.SelectTab(3);
  // View Startup opens no window and reports nothing; every top-level window apart from the viewer
  // stays hidden.
  options->findChild<QPushButton*>(QStringLiteral("BtnShowStartupInfoForm"))->click();
  Settle();
  for (const QWidget* window : QApplication::topLevelWidgets())
    EXPECT_TRUE(window == &viewer || !window->isVisible()) << window->metaObject()->className();
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MainFormTest, TheFileNameBoxLoadsOnEnterNotWhileTyping) {
  const std::string log = EftposLog();
  TDebugViewer& viewer = Open();
  QLineEdit* edit = viewer.FileNameBox()->lineEdit();
  // Types the name without its last four characters (".log") and then in full; neither edit may
  // load the log or add it to the recent list.
  edit->setText(platform::ToQString(log.substr(0, log.size() - 4)));
  edit->setText(platform::ToQString(log));
  Settle();
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_TRUE(viewer.RecentFiles().empty());
  // Only Enter loads the name and records it as recent.
  emit edit->returnPressed();
  Settle();
  EXPECT_GT(viewer.FileList.Count(), 0);
  EXPECT_EQ(viewer.RecentFiles(), std::vector<std::string>{log});
}

TEST_F(MainFormTest, NotificationsGoToTheMemoAndThePanel) {
  TDebugViewer& viewer = Open();
  viewer.ShowNotification("Error", "first");
  viewer.ShowNotification("Information", "second");
  const QStringList lines = viewer.NotificationMemo()->toPlainText().split('\n');
  // Each message takes a line and is followed by a rule of 79 dashes, so two messages give four
  // lines.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Error - first")));
  EXPECT_EQ(lines[1], QString(79, '-'));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": Information - second")));
  EXPECT_EQ(lines[3], QString(79, '-'));
  // "dd/mm/yyyy hh:nn:ss AM/PM: "
  EXPECT_EQ(lines[0].indexOf(QStringLiteral(": ")), 22);
  EXPECT_TRUE(lines[0].mid(20, 2) == QStringLiteral("AM") ||
              lines[0].mid(20, 2) == QStringLiteral("PM"));
  // The panel shows only the latest message, without its time, and starts rising into view.
  EXPECT_EQ(viewer.NotificationPanel()->text(), QStringLiteral("Information - second"));
  EXPECT_TRUE(viewer.NotificationPanel()->isVisible());
  EXPECT_EQ(viewer.Slide().State(), TSlideState::Rising);
}

TEST_F(MainFormTest, AMessageTakesOneLineOnThePanelAsMuchAsFits) {
  TDebugViewer& viewer = Open();
  // A window 1000 wide, so that the short message fits the panel in full.
  viewer.resize(1000, 700);
  viewer.ShowNotification("Unpack Error", "Out of bounds\r\nAttempted to access\nfield 8");
  // On the panel, the CR LF and the LF become single spaces; the memo keeps the breaks as plain
  // line ends.
  EXPECT_EQ(viewer.NotificationPanel()->text(),
            QStringLiteral("Unpack Error - Out of bounds Attempted to access field 8"));
  EXPECT_TRUE(viewer.NotificationMemo()->toPlainText().contains(
      QStringLiteral("Out of bounds\nAttempted to access\nfield 8")));

  viewer.ShowNotification("Error", std::string(500, 'x'));
  const QString shown = viewer.NotificationPanel()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Error - xxx"))) << shown.toStdString();
  // A message too long for the panel is cut and ends in an ellipsis, while the memo keeps all 500
  // characters.
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(viewer.NotificationMemo()->toPlainText().contains(QString(500, 'x')));
}

TEST_F(MainFormTest, NoKindSelectedKeepsTheLoadedLog) {
  SetCommandLine({EftposLog()});
  TDebugViewer& viewer = Open();
  const int count = viewer.FileList.Count();
  // An index of -1 leaves no kind selected.
  viewer.KindList()->setCurrentIndex(-1);
  viewer.BtnReloadClick();
  // The reload fails with one notification and keeps the log loaded before it, its rows and all.
  EXPECT_EQ(Notifications(), std::vector<std::string>{"Exception - Unknown log file type"});
  EXPECT_EQ(viewer.FileList.Count(), count);
  EXPECT_EQ(StandardRows(), count);
  EXPECT_FALSE(viewer.ProgressForm()->isVisible());
}

TEST_F(MainFormTest, TheClipboardLoadsItsText) {
  TDebugViewer& viewer = Open();
  QApplication::clipboard()->setText(platform::ToQString(JoinLines(EftposLogLines())));
  viewer.KindList()->setCurrentIndex(static_cast<int>(TLogKind::PellixClientV3));
  // Opening the clipboard only puts its name in the box; the reload that follows reads the text
  // with the kind selected.
  viewer.BtnOpenClipboardClick();
  EXPECT_EQ(viewer.FileList.Count(), 0) << "nothing loads before Reload";
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.CurrentFileName, "[CLIPBOARD]");
  EXPECT_EQ(viewer.FileList.TxnList.Count(), 3);

  // With no text on the clipboard the reload empties the log and reports through an error box, not
  // a notification.
  QApplication::clipboard()->clear();
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"The clipboard holds no text"});
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MainFormTest, AReloadEmptiesTheBreakdownOfTheLineClickedBefore) {
  TDebugViewer& viewer = Open();
  viewer.KindList()->setCurrentIndex(static_cast<int>(TLogKind::PellixClient));
  QApplication::clipboard()->setText(
      platform::ToQString(testing_support::ClientLine("101500", "PINPadRxData:\\06")));
  viewer.BtnOpenClipboardClick();
  viewer.BtnReloadClick();
  ASSERT_EQ(viewer.FileList.Count(), 1);
  TBreakdownPanel& panel = *viewer.BottomPanel();
  panel.ReportViewClick(&viewer.FileList.GetItem(0));
  ASSERT_EQ(panel.Memo(TBreakdownMemo::HexNormal)->toPlainText(), QStringLiteral("5C 30 36"));

  QApplication::clipboard()->setText(QStringLiteral("another line"));
  // A reload clears every breakdown memo and resets the breakdown title, even though its new line
  // was never clicked.
  viewer.BtnReloadClick();
  for (int memo = 0; memo < kBreakdownMemoCount; ++memo)
    EXPECT_TRUE(panel.Memo(static_cast<TBreakdownMemo>(memo))->toPlainText().isEmpty()) << memo;
  EXPECT_EQ(panel.BreakdownTitle()->text(), QStringLiteral("Message Breakdown: "));
}

TEST_F(MainFormTest, AFolderLoadsItsLogFilesJoinedInMemory) {
  const std::string logs = folder_.File("logs");
  std::filesystem::create_directory(logs);
  // Only .log names are read, whatever their case, and in name order: a.log comes before b.LOG,
  // and c.txt is skipped.
  testing_support::TempFolder::WriteAt(logs + "/b.LOG", "second\r\n");
  // The last line needs no line end to count as a line.
  testing_support::TempFolder::WriteAt(logs + "/a.log", "first");
  testing_support::TempFolder::WriteAt(logs + "/c.txt", "not a log\r\n");
  const std::string empty = folder_.File("empty");
  std::filesystem::create_directory(empty);
  TDebugViewer& viewer = Open();
  viewer.KindList()->setCurrentIndex(static_cast<int>(TLogKind::None));
  // The first folder dialog answers the folder of logs, the second one the empty folder.
  dialogs_.folderNames = {logs, empty};
  viewer.BtnOpenDirClick();
  EXPECT_EQ(viewer.FileList.Count(), 0) << "nothing loads before Reload";
  viewer.BtnReloadClick();
  ASSERT_EQ(viewer.FileList.Count(), 2);
  EXPECT_EQ(viewer.FileList.GetItem(0).Data(), "first");
  EXPECT_EQ(viewer.FileList.GetItem(1).Data(), "second");
  viewer.BtnOpenDirClick();
  viewer.BtnReloadClick();
  // An empty folder loads an empty log and reports nothing.
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MainFormTest, ANameThatIsNoFileReloadsNothingAndSaysNothing) {
  SetCommandLine({EftposLog()});
  TDebugViewer& viewer = Open();
  const int count = viewer.FileList.Count();
  // A name of no file leaves the loaded log in place, with no box and no notification.
  viewer.FileNameBox()->setEditText(platform::ToQString(folder_.File("EFTPOS_gone.log")));
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.FileList.Count(), count);
  EXPECT_TRUE(Notifications().empty());
}

// Files that cannot be read, even by root: a FIFO, and a log the reader fails on (the copy in the
// temporary folder too).
TEST_F(MainFormTest, AFileThatCannotBeReadGetsAnErrorBox) {
  const std::string fifo = folder_.File("EFTPOS_fifo.log");
  // A FIFO is not a regular file, so the load refuses it with an error box.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TDebugViewer& viewer = Open();
  viewer.FileNameBox()->setEditText(platform::ToQString(fifo));
  viewer.BtnReloadClick();
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_EQ(ErrorBoxes(),
            std::vector<std::string>{"Unable to load " + fifo + ": not a regular file"});

  // Clears the recorded dialogs, so that ErrorBoxes holds only what the next reload shows.
  dialogs_.shown.clear();
  const std::string log = EftposLog();
  // A reader that returns nothing makes the load fail even on a readable log.
  viewer.FileList.ReadFile = [](const std::string&) { return nullptr; };
  viewer.FileNameBox()->setEditText(platform::ToQString(log));
  viewer.BtnReloadClick();
  EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Error loading file"});
  // The error box's caption is the window's name without the version that TitleBase adds.
  EXPECT_EQ(dialogs_.shown[0].caption, QStringLiteral("Pellix-Client Debug Viewer"));
  EXPECT_TRUE(Notifications().empty());
  EXPECT_FALSE(viewer.ProgressForm()->isVisible());
}

TEST_F(MainFormTest, AnEmptyFileLoadsAnEmptyLog) {
  SetCommandLine({WriteLog("EFTPOS_empty.log", "")});
  TDebugViewer& viewer = Open();
  EXPECT_EQ(viewer.FileList.Count(), 0);
  EXPECT_EQ(StandardRows(), 0);
  // An empty file still counts as a load, so the title is set, unlike the command lines that load
  // nothing.
  EXPECT_FALSE(viewer.windowTitle().isEmpty());
}

}  // namespace
