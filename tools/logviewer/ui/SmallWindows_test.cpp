// The receipt window and the scratch pad.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <functional>

#include "common/StrUtils.h"
#include "common/UtilsRegistry.h"
#include "platform/files/FileSystem.h"
#include "platform/registry/Registry.h"
#include "testing/Processes.h"
#include "testing/ViewerFixture.h"
#include "testing/ViewerLogs.h"
#include "testing/XSession.h"
#include "tools/logviewer/ui/ReceiptForm.h"
#include "tools/logviewer/ui/RecentNames.h"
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

// Runs the event loop until the pads have handed every change to their worker and taken every
// answer.
bool SettlePads(const TRVScratchPadForm& pads) {
  // The limit only guards against a hang.
  return WaitFor([&] { return pads.Settled(); }, 30'000);
}

// One tick of the pads' timer, its look at the hive answered.
bool TickPads(TRVScratchPadForm& pads) {
  if (!SettlePads(pads)) return false;
  pads.ScratchPadTimerTimer();
  return SettlePads(pads);
}

// The pad's text as the registry holds it; "?" when it holds none.
std::string StoredPad(int number) {
  return ReadRegString(platform::Hive::CurrentUser, "Software\\Kestrova\\DebugViewer",
                       "ScratchPad" + std::to_string(number) + "Memo", "?");
}

// Counts what the registry does with the user's hive: its openings (reads and writes) and its
// replacements (writes).
class HiveCalls final : public platform::FileSystemWrapper {
 public:
  HiveCalls() : FileSystemWrapper(platform::FileSystem::Current()) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if (std::string_view(path).ends_with("/HKCU.reg")) ++opened;
    return FileSystemWrapper::Open(path, flags, mode);
  }
  int Rename(const char* from, const char* to) override {
    if (std::string_view(to).ends_with("/HKCU.reg")) ++written;
    return FileSystemWrapper::Rename(from, to);
  }

  // Counted on the pads' worker thread and the test's.
  std::atomic<int> opened = 0;
  std::atomic<int> written = 0;
};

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
  // The limits only guard against a hang.
  EXPECT_TRUE(WaitFor([] { return StoredPad(3) == "line one\r\ncaf\xE9 \x80"; }, 30'000))
      << StoredPad(3);
  ASSERT_TRUE(TickPads(second));
  EXPECT_EQ(MemoText(second.Pad(2)), "line one\ncaf\xE9 \x80");
  EXPECT_TRUE(second.Pad(0)->toPlainText().isEmpty());

  // The last write wins.
  second.Pad(2)->setPlainText(QStringLiteral("second's"));
  EXPECT_TRUE(WaitFor(
      [&] {
        first.ScratchPadTimerTimer();
        return MemoText(first.Pad(2)) == "second's";
      },
      30'000));
}

// A paste past what a pad saves: the pad saves its first part and says so, keeps the whole text
// in the window, and the viewer's other settings stay, also after a restart.
TEST_F(SmallWindowsTest, ALargePasteIsSavedInPartAndTheOtherSettingsStay) {
  Open();
  for (const char* name : {"/logs/EFTPOS_1.log", "/logs/VyrSRVTrace.log"})
    viewer_->AddRecentFile(name);
  const std::vector<std::string> recent = viewer_->RecentFiles();
  std::string pasted;
  for (int line = 0; pasted.size() < kScratchPadSaveLimit + kScratchPadSaveLimit / 2; ++line)
    pasted += "line " + std::to_string(line) + " of a trace pasted into the pad\n";
  QApplication::clipboard()->setText(platform::ToQString(pasted));
  TRVScratchPadForm& pads = *viewer_->ScratchPad();
  // The pads take keys once they have been read.
  ASSERT_TRUE(SettlePads(pads));
  pads.Pad(0)->paste();

  // The stored form up to the limit, a line break not cut in two.
  const std::string whole = StringReplaceAll(pasted, "\n", "\r\n");
  std::string saved = whole.substr(0, kScratchPadSaveLimit);
  if (saved.ends_with('\r')) saved.pop_back();
  EXPECT_TRUE(WaitFor([&] { return StoredPad(1) == saved; }, 30'000))
      << StoredPad(1).size() << " bytes saved";
  ASSERT_TRUE(SettlePads(pads));
  const std::string kept = MemoText(pads.Pad(0));
  EXPECT_TRUE(kept == pasted) << "the window holds " << kept.size() << " of " << pasted.size()
                              << " bytes";
  EXPECT_TRUE(pads.PadState().startsWith(QStringLiteral("Pad1 holds more than 1 MB")))
      << pads.PadState().toStdString();

  viewer_.reset();
  EXPECT_EQ(ReadFileNameBoxState().Items, recent);
  Open();
  EXPECT_EQ(viewer_->RecentFiles(), recent);
  ASSERT_TRUE(SettlePads(*viewer_->ScratchPad()));
  const std::string restored = MemoText(viewer_->ScratchPad()->Pad(0));
  EXPECT_TRUE(restored == StringReplaceAll(saved, "\r\n", "\n"))
      << "the pad holds " << restored.size() << " bytes";
}

// What the pads cost does not grow with their texts while nothing changes: a tick finds the hive
// unchanged by its stamp and reads nothing; a burst of changes is written once a second.
TEST_F(SmallWindowsTest, ThePadsReadTheHiveOnlyWhenChangedAndWriteItOnceASecond) {
  TRVScratchPadForm pads(nullptr);
  // The worker leaves the files alone while the seam is put in.
  ASSERT_TRUE(SettlePads(pads));
  HiveCalls calls;
  const platform::ScopedFileSystem scoped(calls);
  QElapsedTimer typing;
  typing.start();
  for (int change = 1; change <= 20; ++change) {
    pads.Pad(0)->setPlainText(QStringLiteral("change %1").arg(change));
    QApplication::processEvents();
  }
  const qint64 typed = typing.elapsed();
  EXPECT_TRUE(WaitFor([] { return StoredPad(1) == "change 20"; }, 30'000)) << StoredPad(1);
  // The first change at once, the others together at the end of that second.
  EXPECT_LE(calls.written.load(), 2 + typed / 1000) << "in " << typed << " ms";

  ASSERT_TRUE(SettlePads(pads));
  calls.opened = 0;
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(TickPads(pads));
  EXPECT_EQ(calls.opened.load(), 0) << "the hive was read although unchanged";

  // Another viewer's write is read at the next tick.
  ASSERT_TRUE(WriteRegString(platform::Hive::CurrentUser, "Software\\Kestrova\\DebugViewer",
                             "ScratchPad2Memo", "another viewer's"));
  calls.opened = 0;
  ASSERT_TRUE(TickPads(pads));
  EXPECT_EQ(calls.opened.load(), 1);
  EXPECT_EQ(MemoText(pads.Pad(1)), "another viewer's");
  EXPECT_EQ(MemoText(pads.Pad(0)), "change 20");
}

// A hive that cannot be written or read is said in the window, and no pad loses its text.
TEST_F(SmallWindowsTest, APadThatCannotBeSavedOrReadSaysSoAndKeepsItsText) {
  TRVScratchPadForm pads(nullptr);
  pads.Pad(0)->setPlainText(QStringLiteral("kept"));
  ASSERT_TRUE(WaitFor([] { return StoredPad(1) == "kept"; }, 30'000));
  const std::string hive = platform::Registry(platform::Hive::CurrentUser).FilePath();

  ASSERT_EQ(chmod(hive.c_str(), 0400), 0);
  pads.Pad(0)->setPlainText(QStringLiteral("typed"));
  EXPECT_TRUE(WaitFor(
      [&] { return pads.PadState().startsWith(QStringLiteral("The pads could not be saved: ")); },
      30'000))
      << pads.PadState().toStdString();
  EXPECT_EQ(MemoText(pads.Pad(0)), "typed");
  ASSERT_EQ(chmod(hive.c_str(), 0600), 0);

  // Past the size a hive may have (a sparse file, no bytes written).
  ASSERT_EQ(truncate(hive.c_str(), static_cast<off_t>(platform::kMaxHiveSize) + 1), 0);
  ASSERT_TRUE(TickPads(pads));
  EXPECT_TRUE(pads.PadState().contains(QStringLiteral("The pads could not be read: ")))
      << pads.PadState().toStdString();
  EXPECT_EQ(MemoText(pads.Pad(0)), "typed");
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
  // The limits only guard against a hang.
  EXPECT_TRUE(WaitFor([&] { return StoredPad(5) == "shown"; }, 30'000))
      << testing_support::TempFolder::Read(folder_.File("peer.log"));

  testing_support::XPerson(desktop.Name()).Type("abc");
  EXPECT_TRUE(WaitFor([&] { return StoredPad(1) == "abc"; }, 30'000)) << StoredPad(1);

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
