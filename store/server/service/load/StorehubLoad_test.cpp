// The built storehub under load and faults, over loopback on a real database: many store lanes
// sending transactions, the server killed mid-load and restarted. Every transaction answered
// "00" must have its row, and none may have two. These runs take minutes (CTest label "long").

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/datetime/TimeStamp.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrScheduler.h"
#include "store/server/VyrServerSettings.h"
#include "testing/ConsoleRequests.h"
#include "testing/ListeningPorts.h"
#include "testing/LoopbackSockets.h"
#include "testing/PellixSRVLink.h"
#include "testing/PostgresCluster.h"
#include "testing/SilentTcpPort.h"
#include "testing/SlowTcpRelay.h"
#include "testing/StoreLanes.h"
#include "testing/StorehubRun.h"
#include "testing/TmpfsMount.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing_support::kHangGuard;
using testing_support::LaneFigures;
using testing_support::StoreLanes;
using testing_support::WaitUntil;

// The TxnRef of every stored transaction, without trailing blanks.
constexpr const char* kStoredRefs = "SELECT TRIM(TxnRef) FROM TblTransaction";

// Every acknowledged transaction of `figures` has exactly one of the rows `stored`; the first
// that does not, or "".
std::string FirstLostOrTwice(std::vector<std::string> stored, const LaneFigures& figures) {
  std::sort(stored.begin(), stored.end());
  if (auto twice = std::adjacent_find(stored.begin(), stored.end()); twice != stored.end())
    return *twice + " stored twice";
  for (const std::string& ref : figures.Acknowledged)
    if (!std::binary_search(stored.begin(), stored.end(), ref)) return ref + " acknowledged, lost";
  return {};
}

// A terminal (the first lane's) connects again and sends the transaction "AFTER-RESTART": the
// type, subtype and response code of the reply ("B000" when it was stored), or why there is none.
std::string StoreAfterwards(
    int port, const testing_support::ConnectRequest& terminal = StoreLanes::Terminal(0)) {
  testing_support::StoreLane lane(port);
  if (!lane.RunConnectSequence(terminal)) return "no connect sequence";
  lane.Send(testing_support::TransactionText(terminal.VyrClientID, terminal.CaID, terminal.CatID,
                                             terminal.Acquirer, "4564456445644564", "AFTER-RESTART",
                                             "000001"));
  const std::string reply = lane.Read();
  return reply.size() < 20 ? "no reply" : reply.substr(16, 4);
}

// Raises the open-file limit as far as allowed; false when it cannot reach `needed`.
bool AllowOpenFiles(rlim_t needed) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur >= needed;
}

class StorehubLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // A thousand connections on each side of loopback.
    ASSERT_TRUE(AllowOpenFiles(2 * kLanes + 100)) << "too few open files allowed";
    // As a busy store runs it: every lane connected at once, errors traced.
    TVyrServerRegistry& settings = run_.Settings();
    settings.WriteInteger("ServerMode", 2);
    settings.WriteInteger("FreezeActive", 0);
    settings.WriteInteger("TraceLevel", 1);
  }

  static constexpr int kLanes = 1000;
  testing_support::StorehubRun run_;
};

TEST_F(StorehubLoad, AThousandLanesForAMinuteLoseNothingAndHoldTheirMemory) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), kLanes);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();

  // The server's memory every 5 s, once the first 15 s have filled its caches.
  std::vector<int64_t> residentKb;
  const Clock::time_point start = Clock::now();
  Clock::time_point nextSample = start + 15s;
  const LaneFigures figures = lanes.Run([&](const LaneFigures&) {
    const Clock::time_point now = Clock::now();
    if (now >= nextSample) {
      residentKb.push_back(testing_support::StorehubRun::ResidentKb(pid));
      nextSample += 5s;
    }
    return now < start + 60s;
  });
  EXPECT_EQ(figures.Error, "");
  EXPECT_EQ(figures.LanesClosed, 0);
  EXPECT_EQ(run_.Stop(pid), 0);
  EXPECT_GT(figures.Acknowledged.size(), static_cast<size_t>(kLanes));
  EXPECT_EQ(figures.Acknowledged.size(), static_cast<size_t>(figures.Replies));
  EXPECT_EQ(FirstLostOrTwice(run_.Column(kStoredRefs), figures), "");

  RecordProperty("acknowledged", static_cast<int>(figures.Acknowledged.size()));
  ASSERT_GE(residentKb.size(), 2u);
  RecordProperty("resident_kb_first", static_cast<int>(residentKb.front()));
  RecordProperty("resident_kb_last", static_cast<int>(residentKb.back()));
  // Flat: the last sample within a quarter (and 16 MB) of the first.
  EXPECT_LE(residentKb.back(), residentKb.front() * 5 / 4 + 16 * 1024)
      << "resident kB from " << residentKb.front() << " to " << residentKb.back();
}

// A peer the console port does not allow knocks ten thousand times: one trace line, not one a
// knock rolling the trace and its backups out.
TEST_F(StorehubLoad, TenThousandRefusedConsoleConnectionsCostTheTraceOneLine) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return run_.GUIPort() != 0; })) << run_.Output();
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(run_.GUIPort()));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  for (int n = 0; n < 10'000; ++n) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << n;
    char byte = 0;
    // The server closes it at once.
    EXPECT_LE(recv(fd, &byte, 1, 0), 0) << n;
    close(fd);
  }
  EXPECT_EQ(run_.Stop(pid), 0);
  const std::string trace = run_.Trace();
  size_t lines = 0;
  for (size_t at = trace.find("Connection refused"); at != std::string::npos;
       at = trace.find("Connection refused", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  EXPECT_NE(trace.find("Connection refused. PeerIP:[127.0.0.2];"), std::string::npos);
}

TEST_F(StorehubLoad, KilledMidLoadItRestartsWithEveryAcknowledgedTransaction) {
  pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), 200);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();

  // The lanes go on until the server's death closes them all.
  const Clock::time_point killAt = Clock::now() + 5s;
  bool killed = false;
  const LaneFigures figures = lanes.Run([&](const LaneFigures&) {
    if (!killed && Clock::now() >= killAt) {
      kill(pid, SIGKILL);
      killed = true;
    }
    return true;
  });
  ASSERT_TRUE(killed);
  EXPECT_EQ(figures.LanesClosed, 200);
  EXPECT_GT(figures.Acknowledged.size(), 200u);

  pid = run_.Start("restart.log");
  ASSERT_TRUE(run_.WaitListening()) << run_.Output("restart.log") << run_.Trace();
  // The restarted server stores on.
  EXPECT_EQ(StoreAfterwards(run_.ClientPort()), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0);

  EXPECT_EQ(run_.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(FirstLostOrTwice(run_.Column(kStoredRefs), figures), "");
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTransaction WHERE TRIM(TxnRef) = 'AFTER-RESTART'"),
            1);
}

// The first transaction answered otherwise than "00" among `stored`; "" when none.
std::string FirstRefusedButStored(std::vector<std::string> stored, const LaneFigures& figures) {
  std::sort(stored.begin(), stored.end());
  for (const std::string& ref : figures.Refused)
    if (std::binary_search(stored.begin(), stored.end(), ref)) return ref + " refused, stored";
  return {};
}

// The first of the lanes' transactions among `stored` that was never answered "00"; "" when none.
std::string FirstStoredUnanswered(const std::vector<std::string>& stored,
                                  const LaneFigures& figures) {
  std::vector<std::string> acknowledged = figures.Acknowledged;
  std::sort(acknowledged.begin(), acknowledged.end());
  for (const std::string& ref : stored)
    if (ref != "AFTER-RESTART" &&
        !std::binary_search(acknowledged.begin(), acknowledged.end(), ref))
      return ref + " stored, not answered";
  return {};
}

// The database's disk fills under load and is freed again: the stores that met the full disk
// are answered "FF" and kept from the database, and storing goes on without a restart.
TEST_F(StorehubLoad, AFullDiskIsAnsweredFFWithNothingKeptAndStoringResumesOnceFreed) {
  testing_support::TmpfsMount disk(64 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  run_.SetDatabaseFile(disk.File("store.db"));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), 20);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();

  // A lane's transaction every 50 ms: once freed, the disk has room for the log to be copied into
  // the database while the lanes go on. The disk is freed once a store that found it full has
  // been answered, and the lanes go on for 4 s more.
  const Clock::time_point start = Clock::now();
  Clock::time_point filledAt, freedAt;
  const LaneFigures figures = lanes.Run(
      [&](const LaneFigures& sofar) {
        const Clock::time_point now = Clock::now();
        if (filledAt == Clock::time_point() && now >= start + 2s) {
          disk.Fill();
          filledAt = now;
        }
        if (filledAt != Clock::time_point() && freedAt == Clock::time_point() &&
            (!sofar.Refused.empty() || now >= filledAt + kHangGuard)) {
          disk.Free();
          freedAt = now;
        }
        return freedAt == Clock::time_point() || now < freedAt + 4s;
      },
      50ms);
  EXPECT_EQ(figures.Error, "");
  EXPECT_EQ(figures.LanesClosed, 0);
  EXPECT_FALSE(figures.Refused.empty()) << "the disk never filled";
  // A terminal new to the server connects and stores.
  EXPECT_EQ(StoreAfterwards(run_.ClientPort(), StoreLanes::Terminal(20)), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0);

  const std::vector<std::string> stored = run_.Column(kStoredRefs);
  EXPECT_EQ(FirstLostOrTwice(stored, figures), "");
  EXPECT_EQ(FirstRefusedButStored(stored, figures), "");
  RecordProperty("acknowledged", static_cast<int>(figures.Acknowledged.size()));
  RecordProperty("refused", static_cast<int>(figures.Refused.size()));
}

// Console writes that change the database password make the database modules again while twelve
// lanes send as fast as they are answered and three status links ask the server's status: no
// write ever stops the server. Every sale is answered, none stored twice or acknowledged and
// lost, every status asked is answered, and SIGTERM ends the server within 5 s.
TEST_F(StorehubLoad, ConsoleWritesThatMakeTheModulesAgainNeverStopTheServer) {
  constexpr int kWrites = 120;
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), 12);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();
  std::vector<testing_support::PellixSRVLink> links;
  for (int n = 0; n < 3; ++n) links.emplace_back(run_.ClientPort());
  testing_support::StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");

  std::atomic<int> writes{0};
  std::atomic<bool> stop{false};
  std::vector<std::string> failures;  // the writer's, read once it has ended
  std::atomic<bool> failed{false};
  std::thread writer([&] {
    for (; writes < kWrites && !stop; ++writes) {
      const std::string code = testing_support::WriteSetting(console, "vyrsrvconfigdbPassword",
                                                             "pw" + std::to_string(writes));
      if (code != "00") failures.push_back("write " + std::to_string(writes) + ": " + code);
      for (size_t n = 0; n < links.size(); ++n)
        if (!links[n].StatusAnswered())
          failures.push_back("link " + std::to_string(n) + " at write " + std::to_string(writes));
      failed = !failures.empty();
      if (failures.size() > 10) return;
    }
  });
  const LaneFigures figures =
      lanes.Run([&](const LaneFigures&) { return writes < kWrites && !failed; });
  stop = true;
  writer.join();
  EXPECT_EQ(figures.Error, "");
  EXPECT_EQ(figures.LanesClosed, 0);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(writes, kWrites);
  EXPECT_EQ(figures.Refused, std::vector<std::string>{});
  const Clock::time_point stopAt = Clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(testing_support::WaitExit(pid, 5s), 0) << "not ended by SIGTERM within 5 s";
  RecordProperty(
      "stop_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count()));
  RecordProperty("acknowledged", static_cast<int>(figures.Acknowledged.size()));
  EXPECT_EQ(FirstLostOrTwice(run_.Column(kStoredRefs), figures), "");
}

// storehub on a PostgreSQL server that stops under load and comes back.
class PostgresStorehubLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = cluster_.CreateDatabase();
    TVyrServerRegistry& settings = run_.Settings();
    settings.WriteInteger("ServerMode", 2);
    settings.WriteInteger("FreezeActive", 0);
    settings.WriteInteger("TraceLevel", 1);
    settings.WriteInteger("SelectedDatabase", 0);
    settings.WriteInteger("ConnectionMethod", 0);
    settings.WriteString("SQLSRVServer", "127.0.0.1," + std::to_string(cluster_.Port()));
    settings.WriteString("SQLSRVDatabase", database_);
    settings.WriteString("DatabaseUsername", cluster_.UserName());
    settings.WriteString("DatabasePassword", cluster_.Password());
  }
  void TearDown() override {
    if (!cluster_.Running()) cluster_.Start();
  }

  // The first column of every row of `sql` on the server's database, as text.
  std::vector<std::string> Column(const std::string& sql) {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::Postgres(
        "127.0.0.1", cluster_.Port(), database_, cluster_.UserName(), cluster_.Password()));
    platform::odbc::Statement rows(db, sql);
    rows.Execute();
    std::vector<std::string> values;
    while (rows.Fetch()) values.push_back(rows.Field(0).AsString());
    return values;
  }
  // `sql` on the server's database as the cluster's superuser.
  void Execute(const std::string& sql) {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::Postgres(
        "127.0.0.1", cluster_.Port(), database_, cluster_.UserName(), cluster_.Password()));
    db.ExecuteDirect(sql);
  }
  std::vector<std::string> StoredRefs() { return Column(kStoredRefs); }
  // How many of the server's backends wait for a lock.
  int WaitingForALock() {
    return std::stoi(Column("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                            "current_database() AND wait_event_type = 'Lock'")
                         .front());
  }
  // A login of its own for the server, owning its database, so that its password can change and
  // its backends are told apart.
  std::string ServerLogin(const std::string& suffix, const std::string& password) {
    const std::string login = database_ + suffix;
    Execute("CREATE ROLE " + login + " LOGIN PASSWORD '" + password + "'");
    Execute("ALTER DATABASE " + database_ + " OWNER TO " + login);
    TVyrServerRegistry& settings = run_.Settings();
    settings.WriteString("DatabaseUsername", login);
    settings.WriteString("DatabasePassword", password);
    return login;
  }
  // How many backends `login` holds.
  int Backends(const std::string& login) {
    return std::stoi(
        Column("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + login + "'").front());
  }
  // How many terminals the database holds on line.
  int OnlineTerminals() {
    return std::stoi(Column("SELECT count(*) FROM TblTerminal WHERE CurrentlyOnline").front());
  }

  // How many of the sales stored carry the reference `txnRef`.
  int Stored(const std::string& txnRef) {
    return std::stoi(
        Column("SELECT count(*) FROM TblTransaction WHERE TRIM(TxnRef) = '" + txnRef + "'")
            .front());
  }

  // A session that holds the transaction table against writes, as a long report may: every
  // sale's store waits for it once it has looked for a duplicate. After `endAfter` (when given) it
  // ends the backends waiting for it, so their stores fail; after `hold` it lets the table go.
  // `table` names another table, or another mode, as LOCK TABLE takes them.
  class TableLock {
   public:
    TableLock(PostgresStorehubLoad& test, std::chrono::milliseconds hold,
              std::optional<std::chrono::milliseconds> endAfter = std::nullopt,
              const std::string& table = "TblTransaction IN SHARE MODE")
        : test_(test) {
      session_.Connect(platform::odbc::ConnectionTarget::Postgres(
          "127.0.0.1", test.cluster_.Port(), test.database_, test.cluster_.UserName(),
          test.cluster_.Password()));
      session_.StartTransaction();
      session_.ExecuteDirect("LOCK TABLE " + table);
      const Clock::time_point start = Clock::now();
      thread_ = std::thread([this, start, hold, endAfter] {
        if (endAfter) {
          std::this_thread::sleep_until(start + *endAfter);
          ended_ = test_
                       .Column(
                           "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                           "datname = current_database() AND wait_event_type = 'Lock'")
                       .front();
          endedAt_ = Clock::now();
        }
        {
          std::unique_lock lock(mutex_);
          released_.wait_until(lock, start + hold, [this] { return release_; });
        }
        session_.Rollback();
        letGoAt_ = Clock::now();
      });
    }
    ~TableLock() { Release(); }
    // Lets the table go now.
    void Release() {
      {
        const std::lock_guard lock(mutex_);
        release_ = true;
      }
      released_.notify_all();
      if (thread_.joinable()) thread_.join();
    }
    // How many backends waiting for the table it ended; once it has let the table go.
    std::string Ended() {
      if (thread_.joinable()) thread_.join();
      return ended_;
    }
    // When it ended them (nullopt when it was not to) and when it let the table go; once it has.
    std::optional<Clock::time_point> EndedAt() {
      if (thread_.joinable()) thread_.join();
      return endedAt_;
    }
    Clock::time_point LetGoAt() {
      if (thread_.joinable()) thread_.join();
      return letGoAt_;
    }

   private:
    PostgresStorehubLoad& test_;
    platform::odbc::Connection session_;
    std::string ended_ = "0";
    std::optional<Clock::time_point> endedAt_;
    Clock::time_point letGoAt_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::thread thread_;
  };

  testing_support::PostgresCluster& cluster_ = testing_support::PostgresCluster::Shared();
  std::string database_;
  testing_support::StorehubRun run_;
};

// The response codes of the transaction replies (type "B", subtype "0") `lane` reads until
// `count` have come, answering the requests of a connect sequence meanwhile as `terminal`; fewer
// when no text came within the hang guard.
std::vector<std::string> SaleReplies(testing_support::StoreLane& lane,
                                     const testing_support::ConnectRequest& terminal,
                                     size_t count) {
  std::vector<std::string> codes;
  while (codes.size() < count) {
    const std::string text = lane.Read();
    const std::string kind = testing_support::ReplyKind(text);
    if (kind.empty()) break;
    if (kind == "B0") {
      TVyrCLTSRVMsg reply;
      codes.push_back(reply.UnpackMsg(text, true) ? reply.responsecode : "unreadable");
    } else if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G') {
      lane.Send(testing_support::SequenceAnswer(kind, terminal.VyrClientID));
    }
  }
  return codes;
}

// SIGTERM to `pid`, then its exit code when it ended within 5 s; how long it took is the test's
// property `property`.
std::optional<int> SigtermWithin5s(pid_t pid, const std::string& property = "stop_ms") {
  const Clock::time_point at = Clock::now();
  kill(pid, SIGTERM);
  const std::optional<int> exit = testing_support::WaitExit(pid, 5s);
  ::testing::Test::RecordProperty(
      property,
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at).count()));
  return exit;
}

// Another program holds the database's write lock (as the sqlite3 shell's BEGIN IMMEDIATE does)
// while six lanes each have a sale waiting to be stored: SIGTERM ends the server within 5 s all
// the same, and no sale is stored or acknowledged.
TEST_F(StorehubLoad, SigtermEndsTheServerWhileSalesWaitForAWriteLockHeldOutside) {
  constexpr int kLanes = 6;
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  std::vector<testing_support::StoreLane> lanes;
  for (int n = 0; n < kLanes; ++n) {
    lanes.emplace_back(run_.ClientPort());
    ASSERT_TRUE(lanes.back().RunConnectSequence(StoreLanes::Terminal(n))) << run_.Trace();
  }
  platform::odbc::Connection holder;
  holder.Connect(platform::odbc::ConnectionTarget::SqliteFile(run_.DatabaseFile(), false));
  holder.ExecuteDirect("BEGIN IMMEDIATE");
  for (int n = 0; n < kLanes; ++n) {
    const testing_support::ConnectRequest terminal = StoreLanes::Terminal(n);
    ASSERT_TRUE(lanes[n].Send(testing_support::DatedTransactionText(
        terminal.VyrClientID, terminal.CaID, terminal.CatID, terminal.Acquirer,
        "HELD" + std::to_string(n), "000044")));
  }
  EXPECT_EQ(lanes[0].Read(1s), "") << "the sale did not wait for the lock";
  const std::optional<int> exit = SigtermWithin5s(pid);
  EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s";
  holder.ExecuteDirect("ROLLBACK");
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(run_.Number("SELECT COUNT(*) FROM TblTransaction WHERE TxnRef LIKE 'HELD%'"), 0);
  for (int n = 0; n < kLanes; ++n)
    for (const std::string& code : SaleReplies(lanes[n], StoreLanes::Terminal(n), 1))
      EXPECT_NE(code, "00") << n;
}

TEST_F(PostgresStorehubLoad, TheDatabaseStoppedMidLoadIsAnsweredFFAndLosesNoAcknowledgedRow) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), 50);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();

  // The lanes go on until the server, without its database, closes them all.
  const Clock::time_point stopAt = Clock::now() + 3s;
  const LaneFigures figures = lanes.Run([&](const LaneFigures&) {
    if (cluster_.Running() && Clock::now() >= stopAt) cluster_.Stop();
    return true;
  });
  ASSERT_FALSE(cluster_.Running());
  EXPECT_EQ(figures.LanesClosed, 50);
  EXPECT_GT(figures.Acknowledged.size(), 50u);
  // Transactions that met the stopped database were answered, not left waiting.
  EXPECT_GT(figures.Replies, static_cast<int64_t>(figures.Acknowledged.size()));
  EXPECT_EQ(run_.ClientPort(), 0);

  cluster_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Trace();
  EXPECT_EQ(StoreAfterwards(run_.ClientPort()), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0);

  std::vector<std::string> stored = StoredRefs();
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "AFTER-RESTART"), 1);
  EXPECT_EQ(FirstStoredUnanswered(stored, figures), "");
  EXPECT_EQ(FirstLostOrTwice(std::move(stored), figures), "");
}

// The lanes that had a transaction acknowledged in `figures` (a TxnRef begins with its lane's
// number).
std::set<std::string> AnsweredLanes(const LaneFigures& figures) {
  std::set<std::string> lanes;
  for (const std::string& ref : figures.Acknowledged) lanes.insert(ref.substr(0, ref.find('-')));
  return lanes;
}

// Four database modules serve the lanes, 2 transactions a second each. One module's backend is
// ended: the others serve on and every lane is answered, its terminal still on line. Then the
// whole database server restarts: the lanes are closed with the store port, and once it opens
// again every lane connects and is answered within 5 s.
TEST_F(PostgresStorehubLoad, FourModulesAnswerEveryLaneThroughAnEndedBackendAndARestart) {
  constexpr int kLanes = 40;
  constexpr auto kPace = 500ms;
  constexpr auto kAnswerWithin = 5s;
  run_.Settings().WriteInteger("DBConnectionPoolCount", 4);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  std::vector<std::string> acknowledged;
  {
    StoreLanes lanes(run_.ClientPort(), kLanes);
    ASSERT_EQ(lanes.Error(), "") << run_.Trace();
    // The backend that worked last is the one a module is using.
    const Clock::time_point endAt = Clock::now() + 2s;
    std::vector<std::string> ended;
    const LaneFigures figures = lanes.Run(
        [&](const LaneFigures&) {
          if (ended.empty() && Clock::now() >= endAt) {
            ended = Column(
                "SELECT CASE WHEN pg_terminate_backend(pid) THEN 'ended' END FROM "
                "pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                "ORDER BY state_change DESC LIMIT 1");
          }
          return Clock::now() < endAt + 4s;
        },
        kPace, kAnswerWithin);
    ASSERT_EQ(ended, std::vector<std::string>{"ended"});
    EXPECT_EQ(figures.Error, "") << run_.Trace();
    EXPECT_EQ(figures.LanesClosed, 0);
    EXPECT_EQ(AnsweredLanes(figures).size(), static_cast<size_t>(kLanes));
    EXPECT_TRUE(WaitUntil([&] { return OnlineTerminals() == kLanes; }, kAnswerWithin))
        << OnlineTerminals();
    acknowledged = figures.Acknowledged;
  }
  {
    StoreLanes lanes(run_.ClientPort(), kLanes, 100000);
    ASSERT_EQ(lanes.Error(), "") << run_.Trace();
    // The lanes go on until the server, without its database, closes them all.
    const Clock::time_point stopAt = Clock::now() + 2s;
    const LaneFigures figures = lanes.Run(
        [&](const LaneFigures&) {
          if (cluster_.Running() && Clock::now() >= stopAt) cluster_.Stop();
          return true;
        },
        kPace);
    EXPECT_EQ(figures.LanesClosed, kLanes);
    acknowledged.insert(acknowledged.end(), figures.Acknowledged.begin(),
                        figures.Acknowledged.end());
  }
  cluster_.Start();
  const Clock::time_point back = Clock::now();
  ASSERT_TRUE(run_.WaitListening(kAnswerWithin)) << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), kLanes, 200000);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();
  const LaneFigures figures =
      lanes.Run([&](const LaneFigures&) { return Clock::now() < back + 4s; }, kPace, kAnswerWithin);
  EXPECT_EQ(figures.Error, "") << run_.Trace();
  EXPECT_EQ(figures.LanesClosed, 0);
  EXPECT_EQ(AnsweredLanes(figures).size(), static_cast<size_t>(kLanes));
  EXPECT_TRUE(WaitUntil([&] { return OnlineTerminals() == kLanes; }, kAnswerWithin))
      << OnlineTerminals();
  EXPECT_EQ(run_.Stop(pid), 0);

  acknowledged.insert(acknowledged.end(), figures.Acknowledged.begin(), figures.Acknowledged.end());
  LaneFigures all;
  all.Acknowledged = std::move(acknowledged);
  const std::vector<std::string> stored = StoredRefs();
  EXPECT_EQ(FirstStoredUnanswered(stored, all), "");
  EXPECT_EQ(FirstLostOrTwice(stored, all), "");
}

// Four modules, the transaction table locked for 4 s: a lane's sale waits for it. The lane gives
// up after 1 s and sends the sale again: reconnected once its connect sequence is through, or at
// once on a second connection. The sale is stored once, and both are answered "00", each on the
// connection it came on.
TEST_F(PostgresStorehubLoad, ASaleSentAgainWhileItsStoreWaitsIsStoredOnce) {
  run_.Settings().WriteInteger("DBConnectionPoolCount", 4);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  struct Case {
    const char* how;
    bool reconnect;  // else a second connection, the first left open
  };
  const Case cases[] = {{"resent after a reconnection", true},
                        {"sent on a second connection", false}};
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.how);
    const testing_support::ConnectRequest terminal = StoreLanes::Terminal(static_cast<int>(n));
    const std::string ref = "TWICE" + std::to_string(n);
    const std::string sale = testing_support::DatedTransactionText(
        terminal.VyrClientID, terminal.CaID, terminal.CatID, terminal.Acquirer, ref, "000042");
    testing_support::StoreLane first(run_.ClientPort());
    ASSERT_TRUE(first.RunConnectSequence(terminal)) << run_.Trace();
    std::vector<std::string> replies;
    {
      TableLock lock(*this, 4s);
      ASSERT_TRUE(first.Send(sale));
      EXPECT_EQ(first.Read(1s), "");
      if (c.reconnect) first.Close();
      testing_support::StoreLane second(run_.ClientPort());
      if (c.reconnect) {
        ASSERT_TRUE(second.RunConnectSequence(terminal)) << run_.Trace();
        ASSERT_TRUE(second.Send(sale));
        replies = SaleReplies(second, terminal, 1);
      } else {
        ASSERT_TRUE(second.Send(testing_support::ConnectText(terminal)));
        ASSERT_TRUE(second.Send(sale));
        replies = SaleReplies(second, terminal, 1);
        for (const std::string& code : SaleReplies(first, terminal, 1)) replies.push_back(code);
      }
    }
    EXPECT_EQ(replies, std::vector<std::string>(c.reconnect ? 1 : 2, "00"));
    EXPECT_EQ(Stored(ref), 1) << run_.Trace();
  }
  EXPECT_EQ(run_.Stop(pid), 0);
}

// What a lane saw while it connected until its connect sequence was through (ConnectUntilThrough).
struct SequenceRun {
  bool Through = false;
  Clock::duration Took{};
  int Connections = 0;
  // The texts of the connection whose sequence went through, and the transaction replies ("B0")
  // received on any.
  int Received = 0;
  std::vector<std::string> SaleReplies;
  std::optional<testing_support::StoreLane> Lane;  // the last connection, left open
};

// A lane of `terminal` connects, sends its connect request and answers the server's requests until
// the sequence is through; it connects again whenever the server closes its connection, for at
// most `limit` in all.
SequenceRun ConnectUntilThrough(int port, const testing_support::ConnectRequest& terminal,
                                std::chrono::milliseconds limit) {
  SequenceRun run;
  const Clock::time_point start = Clock::now();
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Clock::now());
  };
  while (!run.Through && left() > 0ms) {
    run.Lane.emplace(port);
    ++run.Connections;
    run.Received = 0;
    if (!run.Lane->Send(testing_support::ConnectText(terminal))) continue;
    while (!run.Through) {
      const std::string text = run.Lane->Read(left());
      if (text.empty()) break;
      ++run.Received;
      const std::string kind = testing_support::ReplyKind(text);
      if (kind == "B0") run.SaleReplies.push_back(text);
      run.Through = kind == "E2";
      if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G')
        run.Lane->Send(testing_support::SequenceAnswer(kind, terminal.VyrClientID));
    }
  }
  run.Took = Clock::now() - start;
  return run;
}

// Four modules, the transaction table locked: a lane's sale waits for it on its terminal's module;
// the lane gives up after 1 s and connects again at once, so its connect sequence's stores queue
// behind the sale. Either the backend the sale waits on is ended, which fails the sale and loses
// the module its connection, or the table is let go and the sale stored. Either way the lane's
// connect sequence is through within 5 s (on a connection made again when the server closed the
// one whose sequence stopped), the sale's answer ("FF" or "00") never reaches the lane's new
// connection, where a lane that had sent the sale again would take it for the resend's, and the
// sale is stored as answered.
TEST_F(PostgresStorehubLoad, AReconnectingLaneIsThroughWithin5sAndNeverGetsTheClosedOnesAnswer) {
  run_.Settings().WriteInteger("DBConnectionPoolCount", 4);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  struct Case {
    const char* how;
    std::chrono::milliseconds hold;
    std::optional<std::chrono::milliseconds> endWaitersAfter;
    int stored;
  };
  const Case cases[] = {{"the sale's backend ended", 6s, 3s, 0}, {"the table let go", 4s, {}, 1}};
  int round = 0;
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < 3; ++repeat, ++round) {
      SCOPED_TRACE(std::string(c.how) + ", round " + std::to_string(repeat));
      const testing_support::ConnectRequest terminal = StoreLanes::Terminal(10 + round);
      const std::string ref = "EARLY" + std::to_string(round);
      testing_support::StoreLane first(run_.ClientPort());
      ASSERT_TRUE(first.RunConnectSequence(terminal)) << run_.Trace();
      SequenceRun again;
      std::string ended;
      {
        TableLock lock(*this, c.hold, c.endWaitersAfter);
        ASSERT_TRUE(first.Send(testing_support::DatedTransactionText(
            terminal.VyrClientID, terminal.CaID, terminal.CatID, terminal.Acquirer, ref,
            "000042")));
        EXPECT_EQ(first.Read(1s), "");
        first.Close();
        again = ConnectUntilThrough(run_.ClientPort(), terminal, 5s);
        ended = lock.Ended();
      }
      EXPECT_EQ(ended != "0", c.endWaitersAfter.has_value());
      EXPECT_TRUE(again.Through) << again.Connections << " connections\n" << run_.Trace();
      EXPECT_EQ(again.SaleReplies, std::vector<std::string>{});
      EXPECT_TRUE(WaitUntil([&] { return Stored(ref) == c.stored; })) << Stored(ref);
      RecordProperty(
          "through_ms_" + std::to_string(round),
          static_cast<int>(
              std::chrono::duration_cast<std::chrono::milliseconds>(again.Took).count()));
    }
  }
  EXPECT_EQ(run_.Stop(pid), 0);
}

// Four modules under a login whose connection limit is lowered below the backends they hold. A
// lane's sale waits for the locked transaction table on its terminal's module, and the lane sends
// an exception report that asks for the pinpad's on-line marking too (both queued behind the sale).
// The sale's backend is ended: with the limit full, its module cannot connect again. The terminal
// is served by another module all the same: a sale sent from then on is answered "00" within 5 s
// of the sale's "FF".
TEST_F(PostgresStorehubLoad, ATerminalWhoseModuleCannotConnectAgainIsServedByAnotherWithin5s) {
  const std::string login = database_ + "_lim";
  Execute("CREATE ROLE " + login + " LOGIN PASSWORD 'pw0'");
  Execute("ALTER DATABASE " + database_ + " OWNER TO " + login);
  TVyrServerRegistry& settings = run_.Settings();
  settings.WriteInteger("DBConnectionPoolCount", 4);
  settings.WriteString("DatabaseUsername", login);
  settings.WriteString("DatabasePassword", "pw0");
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  const testing_support::ConnectRequest terminal = StoreLanes::Terminal(0);
  const auto sale = [&](const std::string& ref) {
    return testing_support::DatedTransactionText(terminal.VyrClientID, terminal.CaID,
                                                 terminal.CatID, terminal.Acquirer, ref, "000042");
  };
  testing_support::StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence(terminal)) << run_.Trace();
  const int backends = std::stoi(
      Column("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + login + "'").front());
  ASSERT_GE(backends, 2);
  Execute("ALTER ROLE " + login + " CONNECTION LIMIT " + std::to_string(backends - 1));
  std::vector<std::string> lost;
  {
    TableLock lock(*this, 2s, 1s);
    ASSERT_TRUE(lane.Send(sale("LOST")));
    ASSERT_TRUE(lane.Send(testing_support::ExceptionText(terminal.VyrClientID, "1")));
    lost = SaleReplies(lane, terminal, 1);
    EXPECT_EQ(lock.Ended(), "1");
  }
  const Clock::time_point lostAt = Clock::now();
  EXPECT_EQ(lost, std::vector<std::string>{"FF"}) << run_.Trace();
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("too many connections for role"); }))
      << run_.Trace();
  std::vector<std::string> codes;
  for (int n = 0; Clock::now() < lostAt + 5s && (codes.empty() || codes.back() != "00"); ++n) {
    ASSERT_TRUE(lane.Send(sale("AFTER" + std::to_string(n))));
    const std::vector<std::string> reply = SaleReplies(lane, terminal, 1);
    ASSERT_EQ(reply.size(), 1u) << run_.Trace();
    codes.push_back(reply.front());
  }
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), "00") << codes.size() << " sales refused\n" << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0);
}

// The socket ID of the connection on which `vyrClientID` sent its first text, from `trace`; empty
// before its line is there.
std::string SocketOf(const std::string& trace, const std::string& vyrClientID) {
  std::smatch socket;
  const std::regex received("VyrClientRecv\\(([0-9A-F]{16})\\): [^\r\n]*" + vyrClientID);
  return std::regex_search(trace, socket, received) ? socket[1].str() : std::string();
}

// How many lines of `trace` begin with `kind` + "(" + `socket` + "): ", a text each.
int LinesFor(const std::string& trace, const std::string& kind, const std::string& socket) {
  int lines = 0;
  const std::string label = kind + "(" + socket + "): ";
  for (size_t at = trace.find(label); at != std::string::npos; at = trace.find(label, at + 1))
    ++lines;
  return lines;
}

// A lane's sale is answered after the lane closed its connection, and another lane's sale, which
// waits for a lock held outside, is answered "FF" after SIGTERM: the trace says a text was sent to
// a lane's connection ("VyrClientSend", "SckSend") only for each text the lane received.
TEST_F(PostgresStorehubLoad, TheTraceSaysSentOnlyForWhatTheLaneReceived) {
  run_.Settings().WriteInteger("TraceLevel", 2);
  run_.Settings().WriteInteger("DBConnectionPoolCount", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  const auto saleOf = [](const testing_support::ConnectRequest& terminal, const std::string& ref) {
    return testing_support::DatedTransactionText(terminal.VyrClientID, terminal.CaID,
                                                 terminal.CatID, terminal.Acquirer, ref, "000042");
  };
  const auto waiting = [&] {
    return Column(
               "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
               "wait_event_type = 'Lock'")
               .front() != "0";
  };
  struct Lane {
    testing_support::ConnectRequest terminal;
    std::string socket;
    int received = 0;
  };
  Lane closing{StoreLanes::Terminal(0), {}, 0}, stopped{StoreLanes::Terminal(1), {}, 0};

  SequenceRun closingRun = ConnectUntilThrough(run_.ClientPort(), closing.terminal, kHangGuard);
  ASSERT_TRUE(closingRun.Through) << run_.Trace();
  closing.received = closingRun.Received;
  ASSERT_TRUE(WaitUntil([&] {
    return !(closing.socket = SocketOf(run_.Trace(), closing.terminal.VyrClientID)).empty();
  }));
  {
    TableLock lock(*this, kHangGuard);
    ASSERT_TRUE(closingRun.Lane->Send(saleOf(closing.terminal, "CLOSED")));
    ASSERT_TRUE(WaitUntil(waiting)) << "the sale never waited for the table";
    closingRun.Lane->Close();
    ASSERT_TRUE(WaitUntil(
        [&] { return run_.Traced("Vyr Socket Close. ClientID:[" + closing.socket + "]"); }));
  }
  ASSERT_TRUE(WaitUntil([&] { return Stored("CLOSED") == 1; }));

  SequenceRun stoppedRun = ConnectUntilThrough(run_.ClientPort(), stopped.terminal, kHangGuard);
  ASSERT_TRUE(stoppedRun.Through) << run_.Trace();
  ASSERT_TRUE(WaitUntil([&] {
    return !(stopped.socket = SocketOf(run_.Trace(), stopped.terminal.VyrClientID)).empty();
  }));
  {
    TableLock lock(*this, kHangGuard);
    ASSERT_TRUE(stoppedRun.Lane->Send(saleOf(stopped.terminal, "STOPPED")));
    ASSERT_TRUE(WaitUntil(waiting)) << "the sale never waited for the table";
    kill(pid, SIGTERM);
    EXPECT_EQ(testing_support::WaitExit(pid, 5s), 0) << run_.Output();
  }
  stopped.received = stoppedRun.Received;
  while (!stoppedRun.Lane->Read(1s).empty()) ++stopped.received;

  const std::string trace = run_.Trace();
  for (const Lane* lane : {&closing, &stopped}) {
    SCOPED_TRACE(lane->terminal.VyrClientID);
    EXPECT_EQ(LinesFor(trace, "VyrClientSend", lane->socket), lane->received);
    EXPECT_EQ(LinesFor(trace, "SckSend", lane->socket), lane->received);
  }
}

// The TxnRef of each lane's last transaction in `figures` that was not acknowledged: a lane's
// TxnRefs are its number, "-" and the transaction's number zero-padded, so its greatest is its
// last.
std::vector<std::string> LastRefused(const LaneFigures& figures) {
  std::map<std::string, std::pair<std::string, bool>> last;  // by lane: TxnRef, acknowledged
  const auto take = [&](const std::vector<std::string>& refs, bool acknowledged) {
    for (const std::string& ref : refs) {
      auto& [lastRef, lastAcknowledged] = last[ref.substr(0, ref.find('-'))];
      if (ref > lastRef) {
        lastRef = ref;
        lastAcknowledged = acknowledged;
      }
    }
  };
  take(figures.Acknowledged, true);
  take(figures.Refused, false);
  std::vector<std::string> refused;
  for (const auto& [lane, final] : last)
    if (!final.second) refused.push_back(final.first);
  return refused;
}

// A sale waits for the transaction table, which a session outside holds for as long as it
// likes (a report left open, say): SIGTERM ends the server within 5 s all the same, its store
// cancelled, and the sale is neither stored nor acknowledged.
TEST_F(PostgresStorehubLoad, SigtermEndsTheServerWhileASaleWaitsForALockHeldOutside) {
  run_.Settings().WriteInteger("DBConnectionPoolCount", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  const testing_support::ConnectRequest terminal = StoreLanes::Terminal(0);
  const std::string sale = testing_support::DatedTransactionText(
      terminal.VyrClientID, terminal.CaID, terminal.CatID, terminal.Acquirer, "HELD", "000043");
  testing_support::StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence(terminal)) << run_.Trace();
  std::optional<int> exit;
  {
    TableLock lock(*this, kHangGuard);
    ASSERT_TRUE(lane.Send(sale));
    ASSERT_TRUE(WaitUntil([&] {
      return Column(
                 "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND wait_event_type = 'Lock'")
                 .front() != "0";
    })) << "the sale never waited for the table";
    kill(pid, SIGTERM);
    exit = testing_support::WaitExit(pid, 5s);
    EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  }
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(Stored("HELD"), 0) << run_.Trace();
  for (const std::string& code : SaleReplies(lane, terminal, 1)) EXPECT_NE(code, "00");
}

// One module; a session outside holds the transaction table (as psql's LOCK TABLE does). A sale
// waits for it and its backend is ended: the module connects again, and its schema step waits for
// the table in turn. SIGTERM ends the server within 5 s all the same.
TEST_F(PostgresStorehubLoad, SigtermEndsTheServerWhileAReconnectWaitsInItsSchemaStep) {
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  const testing_support::ConnectRequest terminal = StoreLanes::Terminal(0);
  testing_support::StoreLane lane(run_.ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence(terminal)) << run_.Trace();
  std::optional<int> exit;
  {
    TableLock lock(*this, kHangGuard, std::nullopt, "TblTransaction");
    ASSERT_TRUE(lane.Send(testing_support::DatedTransactionText(terminal.VyrClientID, terminal.CaID,
                                                                terminal.CatID, terminal.Acquirer,
                                                                "SCHEMA", "000045")));
    ASSERT_TRUE(WaitUntil([&] { return WaitingForALock() > 0; })) << "the sale never waited";
    const std::string endedAt = Column("SELECT clock_timestamp()::text").front();
    Execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
        "current_database() AND wait_event_type = 'Lock'");
    ASSERT_TRUE(WaitUntil([&] {
      return Column(
                 "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND wait_event_type = 'Lock' AND backend_start > '" +
                 endedAt + "'")
                 .front() != "0";
    })) << "the module connected again did not wait for the table\n"
        << run_.Trace();
    exit = SigtermWithin5s(pid);
    EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  }
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(Stored("SCHEMA"), 0);
}

// One module: a lane's exception report waits for its table, held by a session outside, and
// another lane's sale waits behind it. A console writes a new password, so the module is made
// again (the new one waiting for the work of the old), and SIGTERM follows at once: the server
// ends within 5 s and stores nothing after the stop began, the sale not handed to the new module
// to be stored after its lane was told nothing but the close.
TEST_F(PostgresStorehubLoad, SigtermJustAfterAConsoleWriteMadeTheModulesAgainStoresNothingQueued) {
  const std::string login = ServerLogin("_again", "pw0");
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  const testing_support::ConnectRequest reporter = StoreLanes::Terminal(0);
  const testing_support::ConnectRequest seller = StoreLanes::Terminal(1);
  testing_support::StoreLane reporting(run_.ClientPort());
  ASSERT_TRUE(reporting.RunConnectSequence(reporter)) << run_.Trace();
  testing_support::StoreLane selling(run_.ClientPort());
  ASSERT_TRUE(selling.RunConnectSequence(seller)) << run_.Trace();
  testing_support::StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");
  const std::string exceptions = Column("SELECT count(*) FROM TblException").front();
  std::optional<int> exit;
  {
    TableLock lock(*this, kHangGuard, std::nullopt, "TblException");
    ASSERT_TRUE(reporting.Send(testing_support::ExceptionText(reporter.VyrClientID, "7")));
    ASSERT_TRUE(WaitUntil([&] { return WaitingForALock() > 0; })) << "the report never waited";
    ASSERT_TRUE(selling.Send(testing_support::DatedTransactionText(
        seller.VyrClientID, seller.CaID, seller.CatID, seller.Acquirer, "QUEUED", "000046")));
    EXPECT_EQ(selling.Read(1s), "") << "the sale did not wait behind the report";
    Execute("ALTER ROLE " + login + " PASSWORD 'pw1'");
    ASSERT_EQ(testing_support::WriteSetting(console, "vyrsrvconfigdbPassword", "pw1"), "00");
    exit = SigtermWithin5s(pid);
    EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  }
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(Stored("QUEUED"), 0) << run_.Trace();
  EXPECT_EQ(Column("SELECT count(*) FROM TblException").front(), exceptions);
  for (const std::string& code : SaleReplies(selling, seller, 1)) EXPECT_NE(code, "00");
}

// Lanes sell while a console writes database details that do not connect (another login, without
// its password): the modules in place serve on, every sale is answered "00" and stored, the store
// port stays open, and standard error and the trace say once why the new details do not connect.
// The console's next write (the login's password) takes effect: its modules serve the lanes, and
// the old ones go.
TEST_F(PostgresStorehubLoad, DetailsThatDoNotConnectLeaveTheStoreServingUntilAWriteThatDoes) {
  const std::string login = ServerLogin("_old", "pw0");
  const std::string other = database_ + "_new";
  Execute("CREATE ROLE " + other + " LOGIN PASSWORD 'pw9' IN ROLE " + login);
  run_.Settings().WriteInteger("DBConnectionPoolCount", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), 4);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();
  testing_support::StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");

  enum class Step { Start, Refused, Written, Done } step = Step::Start;
  const Clock::time_point start = Clock::now();
  Clock::time_point at = start;
  size_t acknowledgedAtRefusal = 0;
  size_t acknowledgedWhileRefused = 0;
  std::vector<std::string> failures;
  const LaneFigures figures = lanes.Run(
      [&](const LaneFigures& sofar) {
        const Clock::time_point now = Clock::now();
        if (step == Step::Start && now >= start + 1s) {
          const std::string code =
              testing_support::WriteSetting(console, "vyrsrvconfigdbUsername", other);
          if (code != "00") failures.push_back("username write: " + code);
          step = Step::Refused;
          at = now;
          acknowledgedAtRefusal = sofar.Acknowledged.size();
        } else if (step == Step::Refused && now >= at + 3s) {
          acknowledgedWhileRefused = sofar.Acknowledged.size() - acknowledgedAtRefusal;
          const std::string code =
              testing_support::WriteSetting(console, "vyrsrvconfigdbPassword", "pw9");
          if (code != "00") failures.push_back("password write: " + code);
          step = Step::Written;
          at = now;
        } else if (step == Step::Written && now >= at + 2s) {
          step = Step::Done;
        }
        return step != Step::Done;
      },
      50ms);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(figures.Error, "") << run_.Trace();
  EXPECT_EQ(figures.LanesClosed, 0) << run_.Trace();
  EXPECT_EQ(figures.Refused, std::vector<std::string>{});
  EXPECT_GT(acknowledgedWhileRefused, 20u);
  // The lines of `text` that say why the new details do not connect.
  const auto told = [&](const std::string& text) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("do not connect") != std::string::npos &&
          line.find("password authentication failed for user") != std::string::npos &&
          line.find(other) != std::string::npos)
        ++count;
    return count;
  };
  EXPECT_EQ(told(run_.Output()), 1u) << run_.Output();
  EXPECT_EQ(told(run_.Trace()), 1u) << run_.Trace();
  EXPECT_TRUE(WaitUntil([&] { return Backends(other) == 2 && Backends(login) == 0; }))
      << Backends(other) << " " << Backends(login) << "\n"
      << run_.Trace();
  EXPECT_EQ(StoreAfterwards(run_.ClientPort(), StoreLanes::Terminal(4)), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
  EXPECT_EQ(FirstLostOrTwice(StoredRefs(), figures), "");
}

// The login's password changed and the server's backend ended, so its module does not connect
// again and the store port closes; a console then writes the new password: the modules made with
// it connect, and the port opens over the list loaded again, without a restart.
TEST_F(PostgresStorehubLoad, ANewPasswordWrittenWhileNoModuleConnectsOpensTheStorePort) {
  const std::string login = database_ + "_pw";
  Execute("CREATE ROLE " + login + " LOGIN PASSWORD 'pw0'");
  Execute("ALTER DATABASE " + database_ + " OWNER TO " + login);
  TVyrServerRegistry& settings = run_.Settings();
  settings.WriteString("DatabaseUsername", login);
  settings.WriteString("DatabasePassword", "pw0");
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  testing_support::StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");

  Execute("ALTER ROLE " + login + " PASSWORD 'pw1'");
  Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + login + "'");
  // A sale finds the link gone.
  EXPECT_NE(StoreAfterwards(run_.ClientPort()), "B000");
  ASSERT_TRUE(WaitUntil([&] { return run_.ClientPort() == 0; })) << run_.Trace();
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("password authentication failed"); }))
      << run_.Trace();
  EXPECT_EQ(testing_support::WriteSetting(console, "vyrsrvconfigdbPassword", "pw1"), "00");
  ASSERT_TRUE(run_.WaitListening(30s)) << run_.Trace();
  EXPECT_EQ(StoreAfterwards(run_.ClientPort()), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
}

// A store's site through a minute of faults, on four database modules and on one
// ("DBConnectionPoolCount"): PostgreSQL, 60 lanes that give a late reply up after 1.5 s and resend
// on a new connection as store clients do. Backends are ended; the transaction table is held past
// the lanes' time-out, and in some holds backends waiting for it are ended, so their stores fail:
// every one at the hold's end (with every module waiting, the store port closes until the monitor
// connects one again), or half the modules' just as the lanes that gave their sales up connect
// again (their connect sequences queued behind those sales); once a hold is let go, half the
// modules' backends are ended right after the lanes sent their sales again; and the login's
// password is changed with a console's write of it (once while the table is held). Every sale
// acknowledged is stored once and none twice, no terminal is made twice, every lane has its next
// reply ("00" or "FF") within 5 s of each fault (the backend ended, the hold let go or its waiters
// ended, the write answered), its terminal on line, and each lane's last sale after the faults is
// acknowledged; SIGTERM ends the server within 5 s.
class StorehubSiteRun : public PostgresStorehubLoad, public ::testing::WithParamInterface<int> {};

TEST_P(StorehubSiteRun, ASiteRunLosesAndDoublesNothingAndAnswersEveryLaneWithin5s) {
  constexpr int kLanes = 60;
  constexpr auto kRunTime = 64s;
  constexpr auto kPace = 250ms;
  constexpr auto kResendAfter = 1500ms;
  constexpr auto kHold = 4s;
  // Past the lanes' time-out, so that they give their sales up and connect again.
  constexpr auto kShortHold = 3s;
  constexpr auto kAnswerWithin = 5s;
  // The server's own login, which owns its database, so that changing its password leaves the
  // test's superuser sessions alone and its backends are told apart.
  const std::string login = database_ + "_hub";
  Execute("CREATE ROLE " + login + " LOGIN PASSWORD 'pw0'");
  Execute("ALTER DATABASE " + database_ + " OWNER TO " + login);
  TVyrServerRegistry& settings = run_.Settings();
  settings.WriteInteger("DBConnectionPoolCount", GetParam());
  // A port of its own, as a site's: when the last module goes the port closes, and lanes connect
  // again once it opens (with port 0 it would open on another).
  const int storePort = testing_support::FreeTcpPort();
  ASSERT_NE(storePort, 0);
  settings.WriteInteger("VyrClientsPort", storePort);
  settings.WriteString("DatabaseUsername", login);
  settings.WriteString("DatabasePassword", "pw0");
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  StoreLanes lanes(run_.ClientPort(), kLanes);
  ASSERT_EQ(lanes.Error(), "") << run_.Trace();
  testing_support::StoreLane console(run_.GUIPort());
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");
  // The end of the trace, for a failure's message.
  const auto traceTail = [&] {
    const std::string trace = run_.Trace();
    return trace.substr(trace.size() - std::min<size_t>(trace.size(), 20000));
  };
  const auto ms = [](Clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };

  enum class Fault {
    EndBackend,
    HoldTable,
    HoldTableEndingWaiters,
    HoldEndingWaitersAsLanesReconnect,
    HoldThenEndingBackendsAfterResends,
    ChangePassword,
  };
  struct Step {
    std::chrono::milliseconds at;  // from the lanes' start
    Fault fault;
  };
  // The last one leaves the lanes more than 5 s to show that every terminal is served again.
  const Step schedule[] = {
      {3s, Fault::EndBackend},
      {5s, Fault::ChangePassword},
      {8s, Fault::HoldTable},
      {15s, Fault::EndBackend},
      {18s, Fault::HoldTableEndingWaiters},
      {20s, Fault::ChangePassword},  // during the hold
      {26s, Fault::HoldEndingWaitersAsLanesReconnect},
      {33s, Fault::HoldThenEndingBackendsAfterResends},
      {41s, Fault::EndBackend},
      {43s, Fault::ChangePassword},
      {45s, Fault::HoldEndingWaitersAsLanesReconnect},
      {52s, Fault::HoldThenEndingBackendsAfterResends},
  };
  // A fault's end, from which every lane is to have its next reply within 5 s; its name says what
  // ended when ("08s_let_go").
  struct Moment {
    std::string what;
    Clock::time_point at;
  };
  struct Hold {
    std::string name;
    std::unique_ptr<TableLock> lock;
  };
  struct Done {
    int backendsEnded = 0;
    int holds = 0;
    int waitersEnded = 0;
    int reconnectingWaitersEnded = 0;
    int backendsEndedAfterResends = 0;
    int passwordChanges = 0;
    std::vector<Moment> moments;
    std::vector<std::string> failures;
  } done;
  std::atomic<bool> faultsOver{false};
  std::atomic<int64_t> resends{0};  // as the lanes' thread last saw them
  const Clock::time_point start = Clock::now();
  std::thread faults([&] {
    std::vector<Hold> holds;
    // Ends the server's backends that meet `condition`, those that worked last first, at most
    // `limit` (an SQL expression); how many it ended.
    const auto endBackends = [&](const std::string& condition, const std::string& limit) {
      return std::stoi(
          Column("SELECT count(pg_terminate_backend(pid)) FROM (SELECT pid FROM pg_stat_activity "
                 "WHERE usename = '" +
                 login + "' AND " + condition + " ORDER BY state_change DESC LIMIT " + limit +
                 ") b")
              .front());
    };
    // Half the server's modules, the one of one.
    const std::string half =
        "(SELECT (count(*) + 1) / 2 FROM pg_stat_activity WHERE usename = '" + login + "')";
    try {
      for (const Step& step : schedule) {
        std::this_thread::sleep_until(start + step.at);
        const std::string name =
            (step.at < 10s ? "0" : "") + std::to_string(step.at.count() / 1000) + "s_";
        switch (step.fault) {
          case Fault::EndBackend:
            // The backend that worked last is one a module is using.
            done.backendsEnded += endBackends("true", "1");
            done.moments.push_back({name + "backend_ended", Clock::now()});
            break;
          case Fault::HoldTable:
          case Fault::HoldTableEndingWaiters: {
            std::optional<std::chrono::milliseconds> endAfter;
            if (step.fault == Fault::HoldTableEndingWaiters) endAfter = kHold - 1s;
            holds.push_back({name, std::make_unique<TableLock>(*this, kHold, endAfter)});
            ++done.holds;
            break;
          }
          case Fault::HoldEndingWaitersAsLanesReconnect:
            holds.push_back({name, std::make_unique<TableLock>(*this, kShortHold)});
            ++done.holds;
            // The lanes whose sales wait have given them up and connect again: their connect
            // sequences queue behind those sales.
            std::this_thread::sleep_until(start + step.at + kResendAfter + kPace);
            done.reconnectingWaitersEnded += endBackends("wait_event_type = 'Lock'", half);
            done.moments.push_back({name + "waiters_ended_as_lanes_reconnect", Clock::now()});
            break;
          case Fault::HoldThenEndingBackendsAfterResends: {
            const int64_t before = resends;
            holds.push_back({name, std::make_unique<TableLock>(*this, kShortHold)});
            ++done.holds;
            holds.back().lock->LetGoAt();
            // Once a quarter of the lanes have sent their sales again, the others on their way.
            if (!WaitUntil([&] { return resends >= before + kLanes / 4; }, kAnswerWithin))
              done.failures.push_back(name + "no sales sent again within 5 s of the hold's end");
            done.backendsEndedAfterResends += endBackends("true", half);
            done.moments.push_back({name + "backends_ended_after_resends", Clock::now()});
            break;
          }
          case Fault::ChangePassword: {
            const std::string password = "pw" + std::to_string(++done.passwordChanges);
            Execute("ALTER ROLE " + login + " PASSWORD '" + password + "'");
            const std::string code =
                testing_support::WriteSetting(console, "vyrsrvconfigdbPassword", password);
            if (code != "00")
              done.failures.push_back("password change to " + password + ": " + code);
            done.moments.push_back({name + "password_written", Clock::now()});
            break;
          }
        }
      }
    } catch (const std::exception& e) {
      done.failures.push_back(std::string("fault schedule: ") + e.what());
    }
    for (Hold& hold : holds) {
      done.waitersEnded += std::stoi(hold.lock->Ended());
      if (const std::optional<Clock::time_point> endedAt = hold.lock->EndedAt())
        done.moments.push_back({hold.name + "waiters_ended", *endedAt});
      done.moments.push_back({hold.name + "let_go", hold.lock->LetGoAt()});
    }
    faultsOver = true;
  });
  // The lanes go on for 5 s past the last fault's end, should the faults run late.
  Clock::time_point lanesUntil = start + kRunTime;
  const LaneFigures figures = lanes.Run(
      [&](const LaneFigures& sofar) {
        resends = sofar.Resends;
        const Clock::time_point now = Clock::now();
        if (now < lanesUntil || !faultsOver) return true;
        for (const Moment& moment : done.moments)
          lanesUntil = std::max(lanesUntil, moment.at + kAnswerWithin + 1s);
        return now < lanesUntil;
      },
      kPace, kHangGuard, kResendAfter);
  const Clock::time_point lanesEnded = Clock::now();
  faults.join();

  EXPECT_EQ(done.failures, std::vector<std::string>{});
  EXPECT_EQ(done.backendsEnded,
            std::count_if(std::begin(schedule), std::end(schedule),
                          [](const Step& step) { return step.fault == Fault::EndBackend; }));
  EXPECT_GT(done.waitersEnded, 0);
  EXPECT_GT(done.reconnectingWaitersEnded, 0);
  EXPECT_GT(done.backendsEndedAfterResends, 0);
  EXPECT_EQ(figures.Error, "") << traceTail();
  EXPECT_EQ(figures.LanesClosed, 0);
  EXPECT_EQ(figures.StrayReplies, 0);
  // The holds outlast the lanes' time-out: lanes resent.
  EXPECT_GT(figures.Resends, 0);
  EXPECT_EQ(AnsweredLanes(figures).size(), static_cast<size_t>(kLanes));
  EXPECT_EQ(LastRefused(figures), std::vector<std::string>{}) << traceTail();
  Clock::duration longestWait{};
  for (const Moment& moment : done.moments) {
    const LaneFigures::Wait wait = figures.LongestWaitAfter(moment.at, lanesEnded);
    EXPECT_LE(wait.Longest, kAnswerWithin)
        << "at " << moment.what << " (" << ms(moment.at - start) << " ms), lane " << wait.Lane
        << " waited " << ms(wait.Longest) << " ms for its next reply";
    RecordProperty("wait_ms_" + moment.what, ms(wait.Longest));
    longestWait = std::max(longestWait, wait.Longest);
  }
  EXPECT_TRUE(WaitUntil([&] { return OnlineTerminals() == kLanes; })) << OnlineTerminals();
  const Clock::time_point stopAt = Clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(testing_support::WaitExit(pid, 5s), 0) << "not ended by SIGTERM within 5 s";
  const auto stopTime = Clock::now() - stopAt;
  EXPECT_EQ(FirstLostOrTwice(StoredRefs(), figures), "") << traceTail();
  // Their connections made again, the terminals were not.
  EXPECT_EQ(Column("SELECT count(*) FROM TblTerminal"),
            std::vector<std::string>{std::to_string(kLanes)});

  RecordProperty("sent", static_cast<int>(figures.Sent));
  RecordProperty("acknowledged", static_cast<int>(figures.Acknowledged.size()));
  RecordProperty("refused", static_cast<int>(figures.Refused.size()));
  RecordProperty("resends", static_cast<int>(figures.Resends));
  RecordProperty("reconnections", static_cast<int>(figures.Reconnections));
  RecordProperty("late_replies", static_cast<int>(figures.LateReplies));
  RecordProperty("backends_ended", done.backendsEnded);
  RecordProperty("table_holds", done.holds);
  RecordProperty("waiting_backends_ended", done.waitersEnded);
  RecordProperty("reconnecting_lanes_backends_ended", done.reconnectingWaitersEnded);
  RecordProperty("backends_ended_after_resends", done.backendsEndedAfterResends);
  RecordProperty("password_changes", done.passwordChanges);
  RecordProperty("longest_wait_ms", ms(longestWait));
  RecordProperty("run_ms", ms(lanesEnded - start));
  RecordProperty("stop_ms", ms(stopTime));
}

INSTANTIATE_TEST_SUITE_P(PostgresModules, StorehubSiteRun, ::testing::Values(4, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("One") : std::string("Four");
                         });

// How many times `what` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A console on `port` that has read its greeting.
testing_support::StoreLane GreetedConsole(int port) {
  testing_support::StoreLane console(port);
  testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");
  return console;
}

// A console's answer to its query: the response code and text of a refusal ("FF: ..."), "rows" for
// rows, empty when none came.
std::string QueryAnswer(testing_support::StoreLane& console) {
  const std::string text = console.Read();
  if (text.empty()) return {};
  const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
  return reply ? reply->responsecode + ": " + reply->responsetext : "rows";
}

// A console's query counts rows without end (until the 5 s limit of a query on SQLite would stop
// it), and a second console's query waits behind it: SIGTERM ends the server within 5 s all the
// same, the query cancelled and answered "FF", the one waiting answered "FF" and never run.
TEST_F(StorehubLoad, SigtermCancelsAConsoleQueryThatRunsAndRunsNoneWaiting) {
  run_.Settings().WriteInteger("TraceLevel", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output() << run_.Trace();
  testing_support::StoreLane counting = GreetedConsole(run_.GUIPort());
  testing_support::StoreLane waiting = GreetedConsole(run_.GUIPort());
  const std::string endless =
      "SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, sqlite_master d, "
      "sqlite_master e, sqlite_master f";
  ASSERT_TRUE(counting.Send(testing_support::QueryRequest(2, endless)));
  ASSERT_TRUE(WaitUntil([&] { return run_.Traced("TableOrStoredProc:[" + endless + "]"); }))
      << run_.Trace();
  ASSERT_TRUE(waiting.Send(testing_support::QueryRequest(2, "SELECT count(*) FROM TblTerminal")));
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(run_.Trace(), "HandleGUIDatabaseRequest") == 2; }))
      << run_.Trace();
  const std::optional<int> exit = SigtermWithin5s(pid);
  EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s";
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(QueryAnswer(counting), "FF: Database module stopped. The query was cancelled");
  EXPECT_EQ(QueryAnswer(waiting), "FF: Database module stopped.");
}

// The store database grown to some 1.3 GB by a table of filler rows, a quarter of them deleted, so
// that a backup run's compaction and copy each take seconds. SIGTERM while the run compacts the
// database, or while it copies it, ends the server within 5 s all the same: the run is broken off
// and says so, the database is whole with every row and its free pages (the compaction rolled
// back), and no copy nor temporary file is left.
TEST_F(StorehubLoad, SigtermBreaksOffABackupRunAndLeavesTheDatabaseWholeAndNoCopy) {
  constexpr int kFillerRows = 20480;  // 64 KiB each
  std::vector<std::string> fill = {"CREATE TABLE Filler (Bytes BLOB)"};
  for (int step = 0; step < kFillerRows / 1024; ++step)
    fill.push_back(
        "INSERT INTO Filler WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
        "x < 1024) SELECT randomblob(65536) FROM n");
  fill.push_back("DELETE FROM Filler WHERE rowid % 4 = 0");
  run_.PrepareDatabase(fill);
  const int64_t rows = run_.Number("SELECT count(*) FROM Filler");
  const int64_t freePages = run_.Number("PRAGMA freelist_count");
  const std::string backups = run_.home_.File("backups");
  std::filesystem::create_directory(backups);
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(backups))
      names.push_back(entry.path().filename().string());
    return names;
  };
  TVyrServerRegistry& settings = run_.Settings();
  settings.WriteInteger("TraceLevel", 2);
  settings.WriteString("DatabaseBackupLocation", backups);

  struct Step {
    const char* name;
    bool compact;
    const char* stopped;  // the run's line
  };
  for (const Step& step : {Step{"compaction", true, "Database compact stopped"},
                           Step{"copy", false, "Database backup stopped"}}) {
    SCOPED_TRACE(step.name);
    settings.WriteBool("DatabaseBackupCompactEnabled", step.compact);
    settings.WriteBool("DatabaseBackupEnabled", !step.compact);
    // Due a minute ago, then daily: the first pass of the task, 5 s after the start, runs it.
    TCallbackScheduledTask task;
    task.NextRunDateTime = DateTimeToTimeStamp(platform::Now() - 1.0 / 1440);
    task.RunIntervalSecs = 86400;
    ASSERT_TRUE(task.SaveToRegistry(
        platform::Hive::LocalMachine,
        std::string(kServerSettingsKey) + "\\" + std::string(kBackupTaskSubKey)));
    const pid_t pid = run_.Start(std::string(step.name) + ".log");
    // The copy is under way once its temporary file has its first pages.
    const auto underWay = [&] {
      if (step.compact) return run_.Traced("Compacting database");
      for (const auto& entry : std::filesystem::directory_iterator(backups))
        if (entry.file_size() > (1 << 20)) return true;
      return false;
    };
    ASSERT_TRUE(WaitUntil(underWay, 60s)) << run_.Trace();
    const std::optional<int> exit = SigtermWithin5s(pid, std::string(step.name) + "_stop_ms");
    EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s";
    if (!exit) testing_support::WaitExit(pid, 120s);
    EXPECT_TRUE(run_.Traced(step.stopped)) << run_.Trace();
    EXPECT_EQ(run_.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(run_.Number("SELECT count(*) FROM Filler"), rows);
    EXPECT_GT(run_.Number("PRAGMA freelist_count"), freePages / 2);
    EXPECT_EQ(files(), std::vector<std::string>{});
  }
}

// storehub's PostgreSQL server does not answer (its port drops every connection attempt, as a host
// that is down does): the start's connect and the monitor's after it each wait for the driver's
// login time-out. SIGTERM while one waits ends the server within 5 s all the same.
TEST_F(PostgresStorehubLoad, SigtermEndsTheServerWhileItConnectsToAServerThatDoesNotAnswer) {
  const testing_support::SilentTcpPort silent;
  ASSERT_NE(silent.Port(), 0);
  run_.Settings().WriteString("SQLSRVServer", "127.0.0.1," + std::to_string(silent.Port()));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(WaitUntil([&] { return silent.Connecting(pid); })) << run_.Output();
  const std::optional<int> exit = SigtermWithin5s(pid);
  EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  if (!exit) testing_support::WaitExit(pid);
}

// A console writes a database server that does not answer: the service loop connects the modules
// made with it, each connect waiting for the driver's login time-out, while the modules in place
// serve on. SIGTERM while one waits ends the server within 5 s all the same.
TEST_F(PostgresStorehubLoad,
       SigtermEndsTheServerWhileModulesMadeAgainConnectToAServerThatDoesNotAnswer) {
  const testing_support::SilentTcpPort silent;
  ASSERT_NE(silent.Port(), 0);
  run_.Settings().WriteInteger("DBConnectionPoolCount", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  testing_support::StoreLane console = GreetedConsole(run_.GUIPort());
  ASSERT_TRUE(testing_support::SendSettingWrite(console, "vyrsrvconfigdbSQLSRVServer",
                                                "127.0.0.1," + std::to_string(silent.Port())));
  ASSERT_TRUE(WaitUntil([&] { return silent.Connecting(pid); })) << run_.Trace();
  const std::optional<int> exit = SigtermWithin5s(pid);
  EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  if (!exit) testing_support::WaitExit(pid);
}

// The PostgreSQL server is slow to answer a login (its first answer on each connection held back
// 1.5 s): storehub connects all the same, opens its store port and stores a sale.
TEST_F(PostgresStorehubLoad, AServerSlowToAnswerALoginIsConnectedAndStores) {
  const testing_support::SlowTcpRelay slow(cluster_.Port(), 1500ms);
  ASSERT_NE(slow.Port(), 0);
  run_.Settings().WriteString("SQLSRVServer", "127.0.0.1," + std::to_string(slow.Port()));
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  EXPECT_EQ(StoreAfterwards(run_.ClientPort()), "B000") << run_.Trace();
  EXPECT_EQ(run_.Stop(pid), 0) << run_.Output();
}

// A console's query sleeps on PostgreSQL (until the 30 s limit of a query there would stop it),
// and a second console's query waits behind it: SIGTERM ends the server within 5 s all the same,
// the query's backend cancelled and the query answered "FF", the one waiting answered "FF" and
// never run.
TEST_F(PostgresStorehubLoad, SigtermCancelsAConsoleQueryThatRunsAndRunsNoneWaiting) {
  run_.Settings().WriteInteger("TraceLevel", 2);
  const pid_t pid = run_.Start();
  ASSERT_TRUE(run_.WaitListening(60s)) << run_.Output() << run_.Trace();
  testing_support::StoreLane sleeping = GreetedConsole(run_.GUIPort());
  testing_support::StoreLane waiting = GreetedConsole(run_.GUIPort());
  const auto asleep = [&] {
    return std::stoi(
        Column("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'").front());
  };
  ASSERT_TRUE(sleeping.Send(testing_support::QueryRequest(2, "SELECT pg_sleep(60)")));
  ASSERT_TRUE(WaitUntil([&] { return asleep() == 1; })) << run_.Trace();
  ASSERT_TRUE(waiting.Send(testing_support::QueryRequest(2, "SELECT 1")));
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(run_.Trace(), "HandleGUIDatabaseRequest") == 2; }))
      << run_.Trace();
  const std::optional<int> exit = SigtermWithin5s(pid);
  EXPECT_EQ(exit, 0) << "not ended by SIGTERM within 5 s\n" << run_.Output();
  if (!exit) testing_support::WaitExit(pid);
  EXPECT_EQ(QueryAnswer(sleeping), "FF: Database module stopped. The query was cancelled");
  EXPECT_EQ(QueryAnswer(waiting), "FF: Database module stopped.");
  EXPECT_TRUE(WaitUntil([&] { return asleep() == 0; }));
}

}  // namespace
