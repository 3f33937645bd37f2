// The receipt window and the scratch pad.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "common/UtilsRegistry.h"
#include "testing/Processes.h"
#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "testing/XSession.h"
#include "tools/logviewer/ui/ReceiptForm.h"
#include "tools/logviewer/ui/ScratchPadForm.h"

namespace {

using testing_support::ViewerFixture;

std::string MemoText(const QPlainTextEdit* memo) {
  return platform::FromQString(memo->toPlainText());
}

// Runs the event loop until `done` holds or `ms` milliseconds have passed; whether it holds.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const QDeadlineTimer deadline(ms);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start(10);
  if (!done()) loop.exec();
  return done();
}

// The exit code of the process, which ends by itself or is killed after `ms` milliseconds.
int ExitCode(pid_t pid, int ms) {
  int status = 0;
  bool ended = false;
  if (!WaitFor([&] { return ended || (ended = waitpid(pid, &status, WNOHANG) == pid); }, ms)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SmallWindowsTest : public ViewerFixture {};

TEST_F(SmallWindowsTest, ReceiptLinesAreTwentyFourCharactersFromPositionEight) {
  TDebugReceiptFrm receipts(nullptr);
  const std::string text32 = "V1001234ABCDEFGHIJKLMNOPQRSTUVWX";
  ASSERT_EQ(text32.size(), 32u);
  receipts.AddReceipt(text32);
  EXPECT_EQ(MemoText(receipts.Memo()), "4ABCDEFGHIJKLMNOPQRSTUVW\n");
  receipts.Clear();
  const std::string text57 = text32 + std::string(24, 'r') + "z";  // X and z separate
  receipts.AddReceipt(text57);
  EXPECT_EQ(MemoText(receipts.Memo()), "4ABCDEFGHIJKLMNOPQRSTUVW\n" + std::string(24, 'r') + "\n");
}

TEST_F(SmallWindowsTest, AClickedTransactionFillsTheReceiptWindowWithFullGroupOff) {
  SetCommandLine({WriteLog("EFTPOS_receipt.log",
                           testing_support::JoinLines(testing_support::EftposLogLines()))});
  TDebugViewer& viewer = Open();
  ASSERT_FALSE(viewer.IsFullGroupOn());
  viewer.Views()->ShowTxnLines(1);
  const std::string data = viewer.FileList.FindByLineNumber(5)->Data();
  ASSERT_TRUE(data.starts_with("V100"));
  TDebugReceiptFrm expected(nullptr);
  expected.AddReceipt(data);
  EXPECT_EQ(MemoText(viewer.ReceiptForm()->Memo()), MemoText(expected.Memo()));
  viewer.Views()->ShowTxnLines(2);
  EXPECT_EQ(MemoText(viewer.ReceiptForm()->Memo()), "") << "cleared by the next click";
}

TEST_F(SmallWindowsTest, ScratchPadsAreSharedThroughTheRegistry) {
  TRVScratchPadForm first(nullptr);
  TRVScratchPadForm second(nullptr);
  first.Pad(2)->setPlainText(platform::ToQString("line one\ncaf\xE9 \x80"));
  EXPECT_EQ(ReadRegString(platform::Hive::CurrentUser, "Software\\Kestrova\\DebugViewer",
                          "ScratchPad3Memo", "?"),
            "line one\r\ncaf\xE9 \x80");
  EXPECT_TRUE(second.Pad(2)->toPlainText().isEmpty());
  second.ScratchPadTimerTimer();
  EXPECT_EQ(MemoText(second.Pad(2)), "line one\ncaf\xE9 \x80");
  EXPECT_TRUE(second.Pad(0)->toPlainText().isEmpty());

  // The last write wins.
  second.Pad(2)->setPlainText(QStringLiteral("second's"));
  first.ScratchPadTimerTimer();
  EXPECT_EQ(MemoText(first.Pad(2)), "second's");
}

TEST_F(SmallWindowsTest, TheScratchPadOpensWithTheFocusInItsPad) {
  Open();
  viewer_->findChild<QPushButton*>(QStringLiteral("BtnScratchPad"))->click();
  Settle();
  TRVScratchPadForm& pads = *viewer_->ScratchPad();
  EXPECT_EQ(pads.focusWidget(), pads.Pad(0));
  pads.findChild<QTabWidget*>()->setCurrentIndex(3);
  EXPECT_EQ(pads.focusWidget(), pads.Pad(3));
}

// The pad opened under an X server with a window manager, as a user meets it: the keys typed
// through the server go into the pad at once, without a click into it first.
TEST_F(SmallWindowsTest, KeysTypedAsThePadOpensGoIntoIt) {
  static testing_support::XSession desktop;
  if (!desktop.Running()) GTEST_SKIP() << "Xvfb or openbox is missing";
  setenv("DISPLAY", desktop.Name().c_str(), 1);
  testing_support::ProcessOptions options;
  options.logFile = folder_.File("peer.log");
  const pid_t peer = testing_support::StartProcess({QUILL_SCRATCH_PAD_PEER, "--shown"}, options);
  unsetenv("DISPLAY");
  ASSERT_GT(peer, 0);
  const auto pad = [](int number) {
    return ReadRegString(platform::Hive::CurrentUser, "Software\\Kestrova\\DebugViewer",
                         "ScratchPad" + std::to_string(number) + "Memo", "");
  };
  // The limits only guard against a hang.
  EXPECT_TRUE(WaitFor([&] { return pad(5) == "shown"; }, 30'000))
      << testing_support::TempFolder::Read(folder_.File("peer.log"));

  testing_support::XPerson(desktop.Name()).Type("abc");
  EXPECT_TRUE(WaitFor([&] { return pad(1) == "abc"; }, 30'000)) << pad(1);

  kill(peer, SIGTERM);
  ExitCode(peer, 30'000);
}

TEST_F(SmallWindowsTest, AMissingPadReadsEmpty) {
  TRVScratchPadForm pad(nullptr);
  for (int index = 0; index < kScratchPadCount; ++index)
    EXPECT_TRUE(pad.Pad(index)->toPlainText().isEmpty());
}

TEST_F(SmallWindowsTest, APadTypedInOneViewerProcessAppearsInAnother) {
  // The peer types it back into Pad1 once its own re-reading shows it in Pad3.
  const std::string text = "line one\ncaf\xE9 \x80";
  TRVScratchPadForm pads(nullptr);
  testing_support::ProcessOptions options;
  options.logFile = folder_.File("peer.log");
  const pid_t peer = testing_support::StartProcess({QUILL_SCRATCH_PAD_PEER, text}, options);
  ASSERT_GT(peer, 0);
  // Process start-up may be slow under the sanitizers; the sharing itself is timed below.
  ASSERT_TRUE(WaitFor([&] { return MemoText(pads.Pad(4)) == "ready"; }, 30'000))
      << testing_support::TempFolder::Read(folder_.File("peer.log"));

  QElapsedTimer roundTrip;
  roundTrip.start();
  pads.Pad(2)->setPlainText(platform::ToQString(text));
  // One re-reading a second in each process: about a second each way, longer on a loaded
  // machine; the figure is recorded, the limit only guards against a hang.
  EXPECT_TRUE(WaitFor([&] { return MemoText(pads.Pad(0)) == text; }, 30'000))
      << testing_support::TempFolder::Read(folder_.File("peer.log"));
  RecordProperty("round_trip_ms", static_cast<int>(roundTrip.elapsed()));
  EXPECT_EQ(ExitCode(peer, 30'000), 0)
      << testing_support::TempFolder::Read(folder_.File("peer.log"));
}

}  // namespace
