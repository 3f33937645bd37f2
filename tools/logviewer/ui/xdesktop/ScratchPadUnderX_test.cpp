// The scratch pad as a person at the screen meets it, its window on a desktop with a window
// manager and the keys sent through the X server.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/Processes.h"
#include "testing/WaitUntil.h"
#include "testing/XSessionApp.h"
#include "tools/logviewer/ui/ScratchPadForm.h"
#include "tools/logviewer/ui/xdesktop/ViewerDesktopTest.h"

namespace {

using testing_support::OnGuiThread;
using testing_support::WaitUntil;
using testing_support::XPerson;

constexpr std::string_view kPadKey = "Software\\Kestrova\\DebugViewer";

// A pad as full as it saves: a pasted trace, lines of about 40 characters, as stored (CR LF).
std::string FullPad(int index) {
  std::string text;
  for (int line = 0; text.size() < kScratchPadSaveLimit; ++line)
    text += "pad " + std::to_string(index + 1) + " line " + std::to_string(line) +
            " of a trace pasted\r\n";
  text.resize(kScratchPadSaveLimit - 2);
  return text;
}

// Whether the process has ended, reaping it; its exit code in `code` (-1 for a signal).
bool Ended(pid_t pid, int& code) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

using ScratchPadUnderXTest = ViewerDesktopTest;

// All five pads full (about 33 MB of hive): typing near the top of a pad, each change saved
// within the second, never holds the window up for more than a moment; another running viewer
// sees the change, its window not held up either, and what was typed last is in the hive once
// the window has gone, the other pads as they were.
TEST_F(ScratchPadUnderXTest, TypingIntoFullPadsNeverFreezesTheWindow) {
  std::vector<platform::RegNamedValue> full;
  for (int index = 0; index < kScratchPadCount; ++index)
    full.push_back({ScratchPadName(index), platform::RegValue::Text(FullPad(index))});
  platform::Registry hive(platform::Hive::CurrentUser);
  ASSERT_TRUE(hive.WriteValues(kPadKey, full)) << hive.LastError();

  const std::vector<std::string> words = {"one ", "two ", "three "};
  std::string typed;
  for (const std::string& word : words) typed += word;
  testing_support::ProcessOptions options;
  options.logFile = folder_.File("peer.log");
  const pid_t peer =
      testing_support::StartProcess({QUILL_SCRATCH_PAD_PEER, "--await", typed}, options);
  ASSERT_GT(peer, 0);
  const auto peerSaid = [&] { return testing_support::TempFolder::Read(options.logFile); };

  auto pads = std::make_unique<TRVScratchPadForm>(nullptr);
  // The longest time the window thread went without running its timer, while the person worked.
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  Clock::time_point last;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  std::atomic<bool> seen{false};
  int peerCode = -1;
  std::chrono::milliseconds seenAfter{};
  // Pad1's first line: the whole pad is a megabyte, too much to read at every look.
  const auto firstLine = [&] {
    return platform::FromQString(pads->Pad(0)->document()->firstBlock().text());
  };

  testing_support::WithPerson(
      *desktop_,
      [&](XPerson& person) {
        ASSERT_TRUE(person.AwaitWindow("Scratch Pad"));
        // The pads read, the window in front; the other viewer has read them too.
        ASSERT_TRUE(WaitUntil([&] {
          return OnGuiThread([&] {
            return pads->Settled() && !pads->Pad(0)->isReadOnly() && pads->Pad(0)->hasFocus();
          });
        }));
        ASSERT_TRUE(WaitUntil([&] { return peerSaid().find("ready") != std::string::npos; }))
            << peerSaid();
        OnGuiThread([&] {
          last = Clock::now();
          ticks.start(10);
        });
        std::string done;
        Clock::time_point saved;
        for (const std::string& word : words) {
          person.Type(word);
          done += word;
          // Typed at the top of Pad1, and saved.
          ASSERT_TRUE(WaitUntil([&] {
            return OnGuiThread([&] { return firstLine().starts_with(done) && pads->Settled(); });
          })) << "typed: "
              << done;
          saved = Clock::now();
        }
        seen = WaitUntil([&] { return Ended(peer, peerCode); });
        seenAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - saved);
        // Typed as the window goes: saved at the close.
        person.Type("last ");
        ASSERT_TRUE(WaitUntil(
            [&] { return OnGuiThread([&] { return firstLine().starts_with(typed + "last "); }); }));
        OnGuiThread([&] { ticks.stop(); });
      },
      [&] {
        pads->show();
        QApplication::exec();
      },
      [] { QCoreApplication::exit(0); });
  if (!seen) testing_support::StopProcess(peer);
  pads.reset();

  const auto longestMs = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
  RecordProperty("longest_wait_ms", static_cast<int>(longestMs));
  EXPECT_LT(longestMs, 250) << "the window thread was held up";
  // Recorded: a read of the hive each second in the other viewer, slower under the sanitizers;
  // the limit only guards against a hang.
  RecordProperty("seen_by_another_ms", static_cast<int>(seenAfter.count()));
  EXPECT_TRUE(seen) << peerSaid();
  EXPECT_EQ(peerCode, 0) << peerSaid();
  // Nor was the other viewer's window held up by reading the changes.
  const std::string said = peerSaid();
  const size_t at = said.find("longest_wait_ms=");
  ASSERT_NE(at, std::string::npos) << said;
  const int peerLongestMs =
      std::stoi(said.substr(at + std::string_view("longest_wait_ms=").size()));
  RecordProperty("another_longest_wait_ms", peerLongestMs);
  EXPECT_LT(peerLongestMs, 250) << "the other viewer's window thread was held up";

  const std::optional<platform::RegKeyValues> values = hive.ReadKey(kPadKey);
  ASSERT_TRUE(values) << hive.LastError();
  for (int index = 0; index < kScratchPadCount; ++index) {
    const platform::RegValue* value = values->Find(ScratchPadName(index));
    ASSERT_NE(value, nullptr) << index;
    if (index == 0) {
      EXPECT_TRUE(value->data.starts_with(typed + "last ")) << value->data.substr(0, 40);
      EXPECT_LE(value->data.size(), kScratchPadSaveLimit);
    } else {
      EXPECT_TRUE(value->data == full[index].value.data) << "Pad" << index + 1 << " changed";
    }
  }
}

}  // namespace
