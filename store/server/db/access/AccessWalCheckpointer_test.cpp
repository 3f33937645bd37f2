#include "store/server/db/access/AccessWalCheckpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/odbc/Statement.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::odbc::Connection;
using platform::odbc::ConnectionTarget;
using platform::odbc::Statement;

class AccessWalCheckpointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_.Connect(ConnectionTarget::SqliteFile(Database(), true));
    writer_.ExecuteDirect("PRAGMA wal_autocheckpoint = 0");
    writer_.ExecuteDirect("CREATE TABLE Rows (Data BLOB)");
  }
  std::string Database() const { return folder_.File("VyrStore.db"); }
  std::string Log() const { return Database() + "-wal"; }
  uintmax_t LogSize() const {
    std::error_code missing;
    const uintmax_t size = fs::file_size(Log(), missing);
    return missing ? 0 : size;
  }
  ConnectionTarget Existing() const { return ConnectionTarget::SqliteFile(Database(), false); }
  // The test's writer holds no transaction between its statements.
  static bool Open(const std::function<void()>& work) {
    work();
    return true;
  }
  // Runs the work between two of LargestLogOfSteadyWrites' commits.
  bool BetweenCommits(const std::function<void()>& work) {
    std::lock_guard lock(committing_);
    work();
    return true;
  }

  // 400 commits of 17 pages each, about 28 MB through the log (all of it kept when nothing copies
  // it), one every millisecond or so; the largest the log's file grew meanwhile. `between` runs
  // between the commits.
  uintmax_t LargestLogOfSteadyWrites(const std::function<void()>& between) {
    constexpr int kCommits = 400;
    Statement insert(writer_, "INSERT INTO Rows (Data) VALUES (zeroblob(65536))");
    uintmax_t largest = 0;
    for (int i = 0; i < kCommits; ++i) {
      {
        std::lock_guard lock(committing_);
        insert.Execute();
      }
      largest = std::max(largest, LogSize());
      between();
      std::this_thread::sleep_for(1ms);
    }
    Statement count(writer_, "SELECT COUNT(*) FROM Rows");
    count.Execute();
    EXPECT_TRUE(count.Fetch());
    EXPECT_EQ(count.Field(0).AsInt64(), kCommits);
    return largest;
  }

  testing_support::TempFolder folder_{"quill-wal"};
  testing_support::ServerTraceCapture trace_;
  Connection writer_;
  std::mutex committing_;
  TAccessWalCheckpointer checkpointer_{"Test"};
};

TEST_F(AccessWalCheckpointerTest, TheLogStaysBoundedUnderASteadyWriteLoad) {
  struct Case {
    const char* name;
    TWalCheckpointOptions options;
  };
  // Truncated once long, or started again from its beginning once long.
  for (const Case& c : {Case{"truncated", {10ms, 10ms, 64, 1 << 30}},
                        Case{"restarted", {10ms, 10ms, 1 << 30, 64}}}) {
    SCOPED_TRACE(c.name);
    checkpointer_.Start(Existing(), c.options,
                        [this](const std::function<void()>& work) { return BetweenCommits(work); });
    ASSERT_TRUE(checkpointer_.Running());
    EXPECT_LT(LargestLogOfSteadyWrites([] {}), 12u << 20);
    checkpointer_.Stop();
    writer_.ExecuteDirect("DELETE FROM Rows");
    writer_.ExecuteDirect("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  EXPECT_TRUE(trace_.Texts("WalCheckpoint").empty());
}

TEST_F(AccessWalCheckpointerTest, ABusyWriterStartsTheLogAgainBetweenItsTransactions) {
  // The gate finds the writer busy every time: only the writer's own calls keep the log short.
  checkpointer_.Start(Existing(), {10ms, 10ms, 1 << 30, 64},
                      [](const std::function<void()>&) { return false; });
  EXPECT_LT(LargestLogOfSteadyWrites([this] { checkpointer_.BetweenTransactions(); }), 12u << 20);
}

TEST_F(AccessWalCheckpointerTest, ABusyWriterTruncatesTheLogBetweenItsTransactions) {
  // The gate finds the writer busy every time: only the writer's own call truncates.
  checkpointer_.Start(Existing(), {5ms, 5ms, 1, 1 << 30},
                      [](const std::function<void()>&) { return false; });
  writer_.ExecuteDirect("INSERT INTO Rows (Data) VALUES (zeroblob(100))");
  std::this_thread::sleep_for(100ms);
  EXPECT_GT(LogSize(), 0u);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (LogSize() > 0 && std::chrono::steady_clock::now() < deadline) {
    checkpointer_.BetweenTransactions();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(LogSize(), 0u);
}

TEST_F(AccessWalCheckpointerTest, StopEndsTheThreadAndLetsGoOfTheFile) {
  checkpointer_.Start(Existing(), {1h, 1h, 4096, 1 << 30}, Open);
  writer_.ExecuteDirect("INSERT INTO Rows (Data) VALUES (zeroblob(100))");
  const auto start = std::chrono::steady_clock::now();
  checkpointer_.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(checkpointer_.Running());
  checkpointer_.Stop();
  // The last connection out copies the log into the database and removes it.
  writer_.Disconnect();
  EXPECT_FALSE(fs::exists(Log()));
  EXPECT_FALSE(fs::exists(Database() + "-shm"));
}

TEST_F(AccessWalCheckpointerTest, ADatabaseItCannotOpenStartsNothing) {
  EXPECT_THROW(
      checkpointer_.Start(ConnectionTarget::SqliteFile(folder_.File("none.db"), false), {}, Open),
      platform::odbc::OdbcError);
  EXPECT_FALSE(checkpointer_.Running());
  EXPECT_FALSE(fs::exists(folder_.File("none.db")));
}

}  // namespace
