// The scratch pad's worker: the pads' stored form, and the order and joining of its writes.

#include "tools/logviewer/ui/ScratchPadStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "common/UtilsRegistry.h"
#include "platform/files/FileSystem.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

namespace {

TEST(ScratchPadStoreTest, AMemoIsStoredWithCrLfUpToTheLimit) {
  struct Case {
    std::u16string memo;
    size_t limit;
    std::string stored;
    bool cut;
  };
  std::u16string faces;
  for (int face = 0; face < 10; ++face) faces += u"\U0001F600";
  const Case cases[] = {
      {u"line one\u2029caf\u00E9 \u20AC", 100, "line one\r\ncaf\xE9 \x80", false},
      {u"a\u2028b", 100, "a\r\nb", false},  // a line break within a line
      {u"abc", 3, "abc", false},
      {u"abcd", 3, "abc", true},
      {u"ab\u2029cd", 3, "ab", true},  // a line break is not cut in two
      {u"ab\u2029cd", 4, "ab\r\n", true},
      {u"\U0001F600x", 100, "?x", false},  // a surrogate pair is one "?"
      {faces, 3, "???", true},
  };
  for (const Case& c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(StoredPadText(c.memo, c.limit, cut), c.stored) << c.stored;
    EXPECT_EQ(cut, c.cut) << c.stored;
  }
  EXPECT_EQ(MemoPadText("line one\r\ncaf\xE9 \x80\rtwo\nthree"),
            u"line one\u2029caf\u00E9 \u20AC\u2029two\u2029three");
}

// Holds the first opening of the user's hive (a write's read under the hive's lock) until the
// test lets it go on, and counts the hive's replacements (the writes). The worker thread opens,
// the test's thread waits and lets go.
class HeldHive final : public platform::FileSystemWrapper {
 public:
  HeldHive() : FileSystemWrapper(platform::FileSystem::Current()) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if (std::string_view(path).ends_with("/HKCU.reg")) {
      std::unique_lock lock(mutex_);
      if (!held_) {
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, testing_support::kHangGuard, [this] { return released_; });
      }
    }
    return FileSystemWrapper::Open(path, flags, mode);
  }
  int Rename(const char* from, const char* to) override {
    if (std::string_view(to).ends_with("/HKCU.reg")) ++written;
    return FileSystemWrapper::Rename(from, to);
  }
  bool AwaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing_support::kHangGuard, [this] { return held_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::atomic<int> written = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// Saves handed over while a write runs wait, and go next as one write, each pad's latest text;
// the store's end waits for that write, so nothing handed over is lost.
TEST(ScratchPadStoreTest, SavesDuringAWriteGoNextInOneWriteAndTheEndWritesThem) {
  const testing_support::TempFolder folder("scratch-pad-store");
  setenv("QUILLANE_REGISTRY_DIR", folder.Path().c_str(), 1);
  HeldHive hive;
  std::mutex mutex;
  std::vector<TScratchPadStore::TSaved> answers;
  {
    const platform::ScopedFileSystem scoped(hive);
    TScratchPadStore store(
        [&](TScratchPadStore::TSaved saved) {
          const std::lock_guard lock(mutex);
          answers.push_back(std::move(saved));
        },
        [](TScratchPadStore::TLook) {});
    EXPECT_EQ(store.Save({{0, u"first"}}), 1u);
    ASSERT_TRUE(hive.AwaitHeld());
    store.Save({{0, u"second"}});
    store.Save({{1, u"other\u2029line"}});
    EXPECT_EQ(store.Save({{0, u"third"}}), 4u);
    hive.Release();
  }
  unsetenv("QUILLANE_REGISTRY_DIR");

  EXPECT_EQ(hive.written.load(), 2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].last, 1u);
  EXPECT_EQ(answers[1].last, 4u);
  for (const auto& answer : answers) EXPECT_EQ(answer.error, "");
  EXPECT_EQ(answers[1].cut[0], false);
  EXPECT_EQ(answers[1].cut[1], false);
  EXPECT_EQ(answers[1].cut[2], std::nullopt) << "a pad not handed over";
  setenv("QUILLANE_REGISTRY_DIR", folder.Path().c_str(), 1);
  const auto stored = [](int pad) {
    return ReadRegString(platform::Hive::CurrentUser, "Software\\Kestrova\\DebugViewer",
                         ScratchPadName(pad), "?");
  };
  EXPECT_EQ(stored(0), "third");
  EXPECT_EQ(stored(1), "other\r\nline");
  unsetenv("QUILLANE_REGISTRY_DIR");
}

}  // namespace
