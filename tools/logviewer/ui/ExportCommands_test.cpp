#include "tools/logviewer/ui/ExportCommands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "tools/logviewer/model/ViewerExports.h"
#include "tools/logviewer/printing/RecordingPrintDevice.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/StandardViewModel.h"

namespace {

using testing_support::ClientLine;
using testing_support::JoinLines;

class ExportCommandsTest : public testing_support::ViewerFixture {
 protected:
  void OpenLines(const std::vector<std::string>& lines) {
    SetCommandLine({WriteLog("EFTPOS_export.log", JoinLines(lines))});
    Open();
  }
  // The EFTPOS fixture without its purchase whose amount is no number.
  static std::vector<std::string> GoodLines() {
    std::vector<std::string> lines = testing_support::EftposLogLines();
    lines.erase(lines.begin() + 10, lines.begin() + 13);
    return lines;
  }
  TExportCommands& Exports() { return viewer_->Exports(); }
};

TEST_F(ExportCommandsTest, CsvExportsAreSavedWhereTheDialogSays) {
  OpenLines(GoodLines());
  const std::string file = folder_.File("all.csv");
  dialogs_.saveFileNames = {file};
  Exports().ExportAllTxns();
  EXPECT_EQ(dialogs_.asked, std::vector<QString>{QStringLiteral("Save: Save CSV File")});
  EXPECT_EQ(testing_support::TempFolder::Read(file), ExportAllTxnsCsv(viewer_->FileList.TxnList));
  EXPECT_TRUE(testing_support::TempFolder::Read(file).starts_with("DateTime,TxnType,"));
}

TEST_F(ExportCommandsTest, EachSaveDialogStartsWithItsDefaultName) {
  std::vector<std::string> lines = GoodLines();
  lines.push_back(ClientLine("101611", "PINPadMsgToBank:41424344"));
  OpenLines(lines);
  TLogViews& views = *viewer_->Views();
  views.StandardView()->setCurrentIndex(
      views.StandardModel()->index(views.StandardModel()->rowCount() - 1, 0));
  struct Case {
    const char* command;
    void (TExportCommands::*run)();
    const char* title;
    const char* defaultName;
  };
  const Case cases[] = {
      {"successful", &TExportCommands::ExportSuccessfulTxns, "Save CSV File", "TxnExport.csv"},
      {"all", &TExportCommands::ExportAllTxns, "Save CSV File", "TxnExport.csv"},
      {"offline", &TExportCommands::ExportOfflineTxns, "Save CSV File", "TxnExport.csv"},
      {"journal", &TExportCommands::ExportJnlFile, "Save Jnl File", "DEZ.ejl"},
      {"AS2805", &TExportCommands::ExportAS2805, "Save CSV File", ""},
      {"selected", &TExportCommands::ExportSelectedAsBinary, "Save Message as Binary", ""},
      {"memo", &TExportCommands::ExportMemoAsBinary, "Save Message as Binary", ""},
  };
  for (const Case& c : cases) {
    dialogs_.asked.clear();
    dialogs_.saveDefaultNames.clear();
    (Exports().*c.run)();
    EXPECT_EQ(dialogs_.asked, std::vector<QString>{QStringLiteral("Save: ") + c.title})
        << c.command;
    EXPECT_EQ(dialogs_.saveDefaultNames, std::vector<QString>{QString::fromLatin1(c.defaultName)})
        << c.command;
  }
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(ExportCommandsTest, AnAmountThatIsNoNumberStopsTheExportBeforeTheDialog) {
  std::vector<std::string> lines = testing_support::EftposLogLines();
  lines[12] = ClientLine("101548", "PINPadRxData:" + testing_support::PurchaseResponse("00", "1"));
  OpenLines(lines);
  for (QAction* action : viewer_->Views()->TxnListMenu()->actions())
    if (action->text() == QStringLiteral("Export Successful Txns")) action->trigger();
  EXPECT_TRUE(dialogs_.asked.empty());
  EXPECT_TRUE(Notifications().back().starts_with("Exception - ")) << Notifications().back();
}

TEST_F(ExportCommandsTest, AFailedSaveSaysSo) {
  OpenLines(GoodLines());
  dialogs_.saveFileNames = {"/proc/no-such-folder/jnl.ejl"};
  Exports().ExportJnlFile();
  ASSERT_EQ(Notifications().size(), 1u);
  EXPECT_TRUE(Notifications()[0].starts_with("Error - Unable to save /proc/no-such-folder/jnl.ejl"))
      << Notifications()[0];
}

TEST_F(ExportCommandsTest, CancellingTheDialogWritesNothing) {
  OpenLines(GoodLines());
  Exports().ExportAllTxns();
  EXPECT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(ExportCommandsTest, AS2805WithoutBankLines) {
  OpenLines(GoodLines());
  Exports().ExportAS2805();
  EXPECT_EQ(Notifications(), std::vector<std::string>{"Error - No AS2805 message found"});
  EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(ExportCommandsTest, CopyEntireDocumentFollowsTheFilter) {
  OpenLines(GoodLines());
  Exports().PrintOrCopyDocument(false);
  const std::string copied = platform::FromQString(QApplication::clipboard()->text());
  EXPECT_EQ(copied, ::JoinLines(DocumentLines(viewer_->FileList, {})));
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 9);
}

TEST_F(ExportCommandsTest, PrintAsksAboutThePagesFirst) {
  OpenLines(GoodLines());
  TRecordingPrintDevice device;
  Exports().SetPrintDevice(&device);
  Exports().PrintOrCopyDocument(true);
  EXPECT_EQ(dialogs_.asked, std::vector<QString>{QStringLiteral("Ask: Print")});
  EXPECT_EQ(device.JobsEnded, 0) << "answered No";
  dialogs_.answers = {true};
  Exports().PrintOrCopyDocument(true);
  EXPECT_EQ(device.JobsEnded, 1);
  EXPECT_FALSE(device.Texts.empty());
}

TEST_F(ExportCommandsTest, WithoutAPrinterTheMenusPrintAPdf) {
  setenv("TMPDIR", folder_.Path().c_str(), 1);
  OpenLines(GoodLines());
  dialogs_.answers = {true};
  Exports().PrintOrCopyDocument(true);
  unsetenv("TMPDIR");
  const std::string pdf = testing_support::TempFolder::Read(folder_.File("tracelens-print.pdf"));
  ASSERT_TRUE(pdf.starts_with("%PDF")) << pdf.substr(0, 20);
  ASSERT_FALSE(Notifications().empty());
  EXPECT_TRUE(Notifications().back().starts_with("Information - No printer: printed to "));
}

TEST_F(ExportCommandsTest, MemoExportAsBinarySavesTheRawMemosBytes) {
  OpenLines({ClientLine("101611", "PINPadMsgToBank:41424344")});
  viewer_->BottomPanel()->ReportViewClick(&viewer_->FileList.GetItem(0));
  viewer_->BottomPanel()->Memo(TBreakdownMemo::Raw)->setPlainText(QStringLiteral("41424344"));
  const std::string file = folder_.File("message.dat");
  dialogs_.saveFileNames = {file};
  Exports().ExportMemoAsBinary();
  EXPECT_EQ(testing_support::TempFolder::Read(file), "ABCD");

  // A text that is not hex is converted once the file has been chosen, and ends the command.
  viewer_->BottomPanel()->Memo(TBreakdownMemo::Raw)->setPlainText(QStringLiteral("4G"));
  dialogs_.asked.clear();
  dialogs_.saveFileNames = {file};
  RunGuarded(*viewer_, [&] { Exports().ExportMemoAsBinary(); });
  EXPECT_EQ(dialogs_.asked, std::vector<QString>{QStringLiteral("Save: Save Message as Binary")});
  EXPECT_EQ(testing_support::TempFolder::Read(file), "ABCD");
  EXPECT_TRUE(Notifications().back().starts_with("Exception - ")) << Notifications().back();
}

}  // namespace
