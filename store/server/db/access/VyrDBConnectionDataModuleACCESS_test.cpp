#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "platform/odbc/Catalog.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBConnectionPool.h"
#include "testing/RequestAnswers.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreMessages.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

namespace {

using platform::odbc::Statement;

// The module with its link open to the test.
class AccessModule : public TVyrDBConnectionACCESS {
 public:
  // Gives the test the module's own connection, so its checks see exactly what the module's
  // connection sees.
  platform::odbc::Connection& Db() { return db_; }
  std::string Pragma(const std::string& name) {
    Statement pragma(db_, "PRAGMA " + name);
    pragma.Execute();
    return pragma.Fetch() ? pragma.Field(0).AsString() : std::string();
  }
  int64_t Number(const std::string& sql) {
    Statement query(db_, sql);
    query.Execute();
    // Returns 0 when the query yields no row, so a missing row reads the same as a zero count.
    return query.Fetch() ? query.Field(0).AsInt64() : 0;
  }
};

// Members are destroyed in reverse order, so `module_` goes before the temporary folder that holds
// its database file.
class VyrDBConnectionACCESSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the registry directory variable at a path inside the temporary folder, so settings
    // the module writes stay with the test and are removed with it.
    setenv("QUILLANE_REGISTRY_DIR", folder_.File("registry").c_str(), 1);
    module_.ConnectionDetails.AccessDatabase = Database();
  }
  void TearDown() override {
    unsetenv("QUILLANE_REGISTRY_DIR");
    // One test sets `ODBCINI`, so it is cleared after every test to keep later tests off that data
    // source file.
    unsetenv("ODBCINI");
  }
  std::string Database() const { return folder_.File("VyrStore.db"); }

  testing_support::TempFolder folder_{"quill-access"};
  testing_support::ServerTraceCapture trace_;
  AccessModule module_;
};

TEST_F(VyrDBConnectionACCESSTest, AMissingFileIsCreatedWithTheCurrentSchema) {
  EXPECT_TRUE(module_.IsAccessModule);
  EXPECT_FALSE(module_.IsConnected());
  module_.Connect();
  ASSERT_TRUE(module_.IsConnected());
  EXPECT_TRUE(std::filesystem::exists(Database()));
  EXPECT_TRUE(platform::odbc::TableExists(module_.Db(), "QryTxnFilterPage3"));
  EXPECT_EQ(module_.Pragma("journal_mode"), "wal");
  EXPECT_EQ(module_.Pragma("synchronous"), "1");
  EXPECT_EQ(
      trace_.Texts("Connect"),
      (std::vector<std::string>{"Connecting to ACCESS DB",
                                "Created the database with the current schema: " + Database()}));
  module_.Disconnect(true);
  EXPECT_FALSE(module_.IsConnected());
  // The second connection finds the schema in place.
  module_.Connect();
  // The first connection wrote two Connect lines and the second adds only "Connecting to ACCESS
  // DB", giving 2 + 1 = 3. The creation line does not come back once the schema is in place.
  EXPECT_EQ(trace_.Texts("Connect").size(), 3u);
}

TEST_F(VyrDBConnectionACCESSTest, DatabasesItCannotUseLeaveItDisconnected) {
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"not an SQLite file", folder_.Write("text.db", std::string(4096, 'x'))},
      {"folder missing", folder_.File("no/such/folder/VyrStore.db")},
      {"a folder", folder_.Path()},
  };
  // One module is reused across all the cases, so each failure must also leave it disconnected for
  // the next case.
  for (const Case& c : cases) {
    module_.ConnectionDetails.AccessDatabase = c.path;
    EXPECT_THROW(module_.Connect(), platform::odbc::OdbcError) << c.name;
    EXPECT_FALSE(module_.IsConnected()) << c.name;
  }
  // The failed connection must not have overwritten the file that is not SQLite: all 4096 bytes of
  // 'x' are still there.
  EXPECT_EQ(testing_support::TempFolder::Read(folder_.File("text.db")), std::string(4096, 'x'));
}

TEST_F(VyrDBConnectionACCESSTest, ADataSourceNameReachesTheDatabaseThroughItsSettings) {
  // A data source file that names the database created in the temporary folder; `ODBCINI` below
  // makes the driver manager read it.
  folder_.Write("odbc.ini", "[VyrStore]\nDriver=SQLite3\nDatabase=" + Database() + "\n");
  setenv("ODBCINI", folder_.File("odbc.ini").c_str(), 1);
  module_.ConnectionDetails.ConnectionMethod = 1;
  module_.ConnectionDetails.ODBCDatasource = "VyrStore";
  module_.Connect();
  ASSERT_TRUE(module_.IsConnected());
  EXPECT_TRUE(platform::odbc::TableExists(module_.Db(), "TblTerminal"));
  EXPECT_EQ(module_.Pragma("journal_mode"), "wal");
  EXPECT_EQ(module_.Pragma("synchronous"), "1");
  // The busy wait set on the connection: a locked file is retried for up to 10 seconds before a
  // statement fails.
  EXPECT_EQ(module_.Db().LockWait(), std::chrono::milliseconds(10000));
}

TEST_F(VyrDBConnectionACCESSTest, ItsCheckpointerKeepsTheLogShortWhileConnectedOnly) {
  using namespace std::chrono_literals;
  // Truncated as soon as it holds a page.
  module_.WalCheckpointing = {10ms, 10ms, 1};
  module_.Connect();
  // SQLite's own automatic checkpoint is off, so only the module's checkpointer can shrink the
  // log.
  EXPECT_EQ(module_.Pragma("wal_autocheckpoint"), "0");
  const std::string log = Database() + "-wal";
  module_.Db().ExecuteDirect("INSERT INTO TblTerminal (CaID) VALUES ('STORE1')");
  ASSERT_GT(std::filesystem::file_size(log), 0u);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Polls every 5 ms, for at most 5 seconds, for the checkpointer to truncate the log to zero
  // bytes.
  while (std::filesystem::file_size(log) > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  // Disconnected, the module holds the file by no connection: the last one out removed the log.
  module_.Disconnect(false);
  EXPECT_FALSE(std::filesystem::exists(log));
  // Still only the two lines of the first connection: disconnecting adds no Connect line.
  EXPECT_EQ(trace_.Texts("Connect").size(), 2u);
}

TEST_F(VyrDBConnectionACCESSTest, UpdateToCurrentVersionRepairsAndAppliesTheResponseCodeFile) {
  module_.Connect();
  platform::odbc::Connection& db = module_.Db();
  // An 'UNDEFINED' terminal, plus a transaction pointing at terminal 1, which the update is
  // expected to remove.
  db.ExecuteDirect("INSERT INTO TblTerminal (CaID) VALUES ('UNDEFINED')");
  db.ExecuteDirect("INSERT INTO TblTransaction (TerminalID) VALUES (1)");
  folder_.Write("VyrRCUpdate.xml", "<codes><c><ResponseCode>00</ResponseCode></c></codes>");

  module_.UpdateToCurrentVersion();

  EXPECT_EQ(module_.Number("SELECT COUNT(*) FROM TblTerminal"), 0);
  EXPECT_EQ(module_.Number("SELECT COUNT(*) FROM TblTransaction"), 0);
  EXPECT_EQ(module_.Number("SELECT COUNT(*) FROM TblResponseCode"), 1);
  // Once applied, the response code file is deleted, so it is not applied a second time.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("VyrRCUpdate.xml")));
  EXPECT_EQ(trace_.Texts("UpdateToCurrentVersion"), std::vector<std::string>{"UPDATE TO 1.0.1.6"});

  // A broken file stays for the next connection, with the error line.
  folder_.Write("VyrRCUpdate.xml", "<codes>");
  module_.UpdateToCurrentVersion();
  EXPECT_TRUE(std::filesystem::exists(folder_.File("VyrRCUpdate.xml")));
  EXPECT_EQ(trace_.Texts("UpdateToCurrentVersion").back(), "Error in DoResponseCodeUpdate");
  // The broken file added nothing: the one code from the earlier file is still the only row.
  EXPECT_EQ(module_.Number("SELECT COUNT(*) FROM TblResponseCode"), 1);
}

// The module's lines name it, the converters' included, and its destruction disconnects with
// force, once.
TEST_F(VyrDBConnectionACCESSTest, ItsLinesNameItAndItsDestructionDisconnectsWithForce) {
  auto module = std::make_unique<AccessModule>();
  module->ConnectionDetails.AccessDatabase = Database();
  // Lets the sale below be stored even though no terminal is known for it yet.
  module->AccessAllowTxnsFromUnknownClients = true;
  module->Connect();
  TVyrCLTSRVMsg txn;
  txn.msgtype = "B";
  txn.subcode = "0";
  txn.caid = "CA1";
  txn.catid = "CAT1";
  txn.jnltype = "M";
  txn.responsecode = "00";
  // The trace below expects this client date time to be reported as invalid while the sale is
  // still stored.
  txn.clientdatetime = "31132026 101010";
  testing_support::ModuleAnswers answers(*module);
  EXPECT_TRUE(answers.Store(txn).Success);
  // Destroying the module must disconnect it with force, which the count at the end of the test
  // checks.
  module.reset();

  std::vector<std::string> lines;
  for (const testing_support::ServerTraceLine& line : trace_.Lines())
    lines.push_back(line.sender + "|" + line.routine + "|" + line.level + "|" + line.text);
  for (const std::string line : {
           "TVyrDBConnectionACCESS|GetTransactionSuccess|1|Invalid Acquirer or ResponseCode. "
           "AcquirerCode:[]; ResponseCode:[00]; JnlType:[M];",
           "TVyrDBConnectionACCESS|GetDateTimeFromClientDateTime|1|Invalid Client Date Time. "
           "ClientDateTime:[31132026 101010];",
       })
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // Exactly one forced disconnect line, even though the module was connected and then destroyed.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "TVyrDBConnectionACCESS|Disconnect|2|Forced disconnect. Calling "
                       "db.disconnect"),
            1);
}

// Two modules on one file (two database modules of one server, or two servers), each sent the
// first sale of a new client at once: one connection's write waits for the other's commit, and
// then finds its sale stored, rather than failing.
TEST_F(VyrDBConnectionACCESSTest, TwoModulesOnOneFileStoreTheSameFirstSalesAtOnceEachOnce) {
  AccessModule second;
  std::array<AccessModule*, 2> modules = {&module_, &second};
  for (AccessModule* module : modules) {
    module->ConnectionDetails.AccessDatabase = Database();
    module->AccessAllowTxnsFromUnknownClients = true;
    module->Connect();
  }
  testing_support::ModuleAnswers firstAnswers(module_), secondAnswers(second);
  std::array<testing_support::ModuleAnswers*, 2> answers = {&firstAnswers, &secondAnswers};
  // Each round sends the sale of a new client (the round number in `catid`), so 50 first sales
  // race 50 times.
  constexpr int kRounds = 50;
  for (int round = 1; round <= kRounds; ++round) {
    // Both sender threads block here until both are ready, so the two modules store their sales at
    // nearly the same moment.
    std::latch start(2);
    std::vector<std::thread> senders;
    for (AccessModule* module : modules) {
      senders.emplace_back([&, module] {
        TVyrCLTSRVMsg sale;
        sale.msgtype = "B";
        sale.subcode = "0";
        sale.caid = "CA1";
        sale.catid = "CAT" + std::to_string(round);
        sale.acquirer = "A";
        sale.stan = "000001";
        sale.jnltype = "M";
        sale.responsecode = "00";
        sale.purchaseamt = "500";
        sale.clientdatetime = "14032026 101110";
        sale.bankdate = "140326";
        sale.banktime = "101109";
        sale.txnrefnumber = "REF000001";
        start.arrive_and_wait();
        EXPECT_TRUE(module->HandleVyrClientMsg("LANE", TDBRequestSource::VyrClient, sale));
      });
    }
    for (std::thread& sender : senders) sender.join();
    for (testing_support::ModuleAnswers* module : answers) {
      // Waits for the round's answer from each module; by round n each module has given n answers.
      const std::vector<TDBResult> results = module->Results(round);
      ASSERT_EQ(results.size(), static_cast<size_t>(round));
      EXPECT_TRUE(results.back().Success) << "round " << round;
    }
  }
  for (const char* table : {"TblTerminal", "TblPinpad", "TblPOS", "TblTransaction"}) {
    // Although both modules stored every sale, each table holds one row per round: 50 terminals,
    // pinpads, POS rows and transactions.
    EXPECT_EQ(module_.Number(std::string("SELECT COUNT(*) FROM ") + table), kRounds) << table;
  }
}

// Another connection holding the file's write lock past the busy timeout fails the batch that
// waits for it: the sale that began it is answered "FF" once that wait is over, and the sales
// queued behind it wait in a batch of their own, which stores them as soon as the lock is free.
TEST_F(VyrDBConnectionACCESSTest, ABatchThatCannotTakeTheWriteLockFailsAndTheNextStores) {
  module_.AccessAllowTxnsFromUnknownClients = true;
  module_.Connect();
  testing_support::ModuleAnswers answers(module_);
  platform::odbc::Connection writer;
  writer.Connect(platform::odbc::ConnectionTarget::SqliteFile(Database(), false));
  // Takes the file's write lock and holds it, so the module's batch has to wait for it.
  writer.ExecuteDirect("BEGIN IMMEDIATE");
  for (const char* stan : {"000001", "000002", "000003"}) {
    TVyrCLTSRVMsg sale;
    sale.msgtype = "B";
    sale.subcode = "0";
    sale.caid = "CA1";
    sale.catid = "CAT1";
    sale.jnltype = "M";
    sale.responsecode = "00";
    sale.stan = stan;
    sale.txnrefnumber = std::string("REF") + stan;
    // Returns true once the sale is accepted, even while the write lock is still held by the other
    // connection.
    ASSERT_TRUE(module_.HandleVyrClientMsg("CLIENT", TDBRequestSource::VyrClient, sale));
  }
  const std::vector<TDBResult> first = answers.Results(1);
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(first[0].Success);
  // Releasing the lock lets the batch queued behind the failed one store its two sales.
  writer.ExecuteDirect("ROLLBACK");
  const std::vector<TDBResult> all = answers.Results(3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[1].Success);
  EXPECT_TRUE(all[2].Success);
  // Only the second and third sales were stored; the first, answered with a failure, left no row.
  EXPECT_EQ(module_.Number("SELECT COUNT(*) FROM TblTransaction"), 2);
}

// A console's query runs (it would for a minute) and another waits behind it: the server's stop,
// the pool's, cancels the one and answers the other without running it, both before it returns.
TEST_F(VyrDBConnectionACCESSTest, TheStopCancelsAConsoleQueryThatRunsAndAnswersTheOneWaiting) {
  testing_support::RequestAnswers answers;
  const auto module = std::make_shared<TVyrDBConnectionACCESS>();
  answers.Attach(*module);
  module->ConnectionDetails.AccessDatabase = Database();
  module->ConsoleQueryTimeLimit = std::chrono::minutes(1);
  module->Connect();
  TVyrDBConnectionPool pool;
  pool.Replace({module});
  // A six-way cross join of `sqlite_master` with itself, a query that keeps running until it is
  // cancelled.
  ASSERT_TRUE(module->HandleVyrClientRequest(
      "GUI1", TDBRequestSource::GUIClient,
      "SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, sqlite_master d, "
      "sqlite_master e, sqlite_master f",
      {}, true, true));
  // Waits for the trace line showing that GUI1's query has started, so GUI2's request is queued
  // behind a running query.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    const std::vector<std::string> lines = trace_.Texts("DoVyrClientDataRequest");
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("ClientID:[GUI1]") != std::string::npos;
    });
  }));
  ASSERT_TRUE(module->HandleVyrClientRequest("GUI2", TDBRequestSource::GUIClient,
                                             "SELECT count(*) FROM TblTerminal", {}, true, true));
  // The pool owns the module here, so stopping the pool stops the module's console queries.
  pool.Stop();
  EXPECT_EQ(answers.Texts(),
            (std::vector<std::string>{"GUI1: Database module stopped. The query was cancelled",
                                      "GUI2: Database module stopped."}));
}

}  // namespace
