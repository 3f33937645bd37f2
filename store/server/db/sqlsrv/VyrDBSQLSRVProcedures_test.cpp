#include "store/server/db/sqlsrv/VyrDBSQLSRVProcedures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBTxnPrep.h"
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"
#include "testing/PostgresCluster.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreMessages.h"
#include "testing/WaitUntil.h"

namespace {

using platform::odbc::Connection;

constexpr size_t kRacingModules = 4;

// The client of CatID `catID` (CaID "CA1", acquirer "A"), its keys blank-padded as store clients
// send them.
void RacingClient(TVyrCLTSRVMsg& msg, const std::string& catID) {
  msg.caid = "CA1  ";
  msg.catid = catID + " ";
  msg.acquirer = "A";
  msg.vyrclientid = "LANE" + catID;
  msg.ppid = "PP" + catID;
  msg.bankdescription = "Bank A";
}

std::unique_ptr<TVyrCLTSRVMsg> RacingConnect(const std::string& catID) {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  RacingClient(*msg, catID);
  msg->msgtype = "A";
  return msg;
}

std::unique_ptr<TVyrCLTSRVMsg> RacingSale(const std::string& catID, int stan) {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  RacingClient(*msg, catID);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", stan);
  msg->msgtype = "B";
  msg->subcode = "0";
  msg->stan = digits;
  msg->bankdate = "140326";
  msg->banktime = "101109";
  msg->clientdatetime = "14032026 101110";
  msg->jnltype = "M";
  msg->responsecode = "00";
  msg->purchaseamt = "500";
  msg->txnrefnumber = std::string("REF") + digits;
  PrepareTransactionMsg("TVyrDBConnectionTest", *msg);
  return msg;
}

std::string CatIDOf(int client) {
  char digits[12];
  std::snprintf(digits, sizeof digits, "%08d", client);
  return digits;
}

// Several modules on one fresh database of the program's cluster, each with a backend of its own,
// as the modules of one server (or of several servers) are; and the test's own connections.
class PostgresSQLSRVProceduresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::PostgresCluster& cluster = testing_support::PostgresCluster::Shared();
    const std::string database = cluster.CreateDatabase();
    for (TVyrDBConnectionSQLSRV& module : modules_) {
      module.ConnectionDetails.SQLSRVServer =
          cluster.Folder() + "," + std::to_string(cluster.Port());
      module.ConnectionDetails.SQLSRVDatabase = database;
      module.ConnectionDetails.DatabaseUsername = cluster.UserName();
      module.Connect();
    }
    modules_[0].UpdateToCurrentVersion();
    for (Connection* db : {&db_, &watch_}) db->Connect(SQLSRVServerTarget(Details()));
  }

  const TVyrDBConnectionDetails& Details() const { return modules_[0].ConnectionDetails; }

  // Runs `work` with each module's index on a thread of its own, all let go at once.
  static void AtOnce(const std::function<void(size_t)>& work) {
    std::latch start(kRacingModules);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kRacingModules; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        work(i);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }

  // The first column of every row of `query`, one line each.
  static std::string Column(Connection& db, const std::string& query) {
    platform::odbc::Statement statement(db, query);
    statement.Execute();
    std::string text;
    while (statement.Fetch()) text += statement.Field(0).AsString() + "\n";
    return text;
  }
  std::string Column(const std::string& query) { return Column(db_, query); }

  testing_support::ServerTraceCapture trace_;
  std::array<TVyrDBConnectionSQLSRV, kRacingModules> modules_;
  Connection db_;
  Connection watch_;
};

TEST_F(PostgresSQLSRVProceduresTest, TheSameSaleFromSeveralConnectionsAtOnceIsStoredOnce) {
  ASSERT_TRUE(modules_[0].UpdateConnectDetails(*RacingConnect(CatIDOf(1)), true).Success);
  constexpr int kRounds = 40;
  for (int round = 1; round <= kRounds; ++round) {
    AtOnce([&](size_t i) {
      EXPECT_TRUE(modules_[i].InsertTransaction(*RacingSale(CatIDOf(1), round)).Success);
    });
  }
  EXPECT_EQ(Column("SELECT count(*) || ' ' || count(DISTINCT STAN) FROM TblTransaction"),
            std::to_string(kRounds) + " " + std::to_string(kRounds) + "\n");
}

// Half the modules send the first message of a client the database does not know, the other half
// the second, all at once.
TEST_F(PostgresSQLSRVProceduresTest, TheFirstMessagesOfAnUnknownClientAtOnceMakeOneTerminal) {
  struct Case {
    const char* label;
    std::array<int, 2> stans;  // a sale's STAN, or 0 for a connect
    int sales;
  };
  const Case cases[] = {
      {"the same sale", {1, 1}, 1},
      {"two sales", {1, 2}, 2},
      {"a connect and a sale", {0, 1}, 1},
      {"two connects", {0, 0}, 0},
  };
  constexpr int kRounds = 10;
  int clients = 0;
  std::vector<std::string> wrong;
  for (const Case& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string catID = CatIDOf(++clients);
      AtOnce([&](size_t i) {
        const int stan = c.stans[i % 2];
        EXPECT_TRUE((stan == 0 ? modules_[i].UpdateConnectDetails(*RacingConnect(catID), true)
                               : modules_[i].InsertTransaction(*RacingSale(catID, stan)))
                        .Success);
      });
      const std::string made = Column(
          "SELECT count(*) || ' ' || (SELECT count(*) FROM TblTransaction x WHERE x.TerminalID IN "
          "(SELECT TerminalID_PK FROM TblTerminal WHERE CatID = '" +
          catID + "')) FROM TblTerminal WHERE CatID = '" + catID + "'");
      if (made != "1 " + std::to_string(c.sales) + "\n") {
        wrong.push_back(std::string(c.label) + ": terminals and sales " + made);
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  // Each terminal has detail rows of its own, and none was made without its terminal.
  for (const char* table : {"TblTerminal", "TblPinpad", "TblPOS", "TblMerchant", "TblVyrCLT",
                            "TblPellixCLT", "TblPellixSRV", "TblActiveXControl"}) {
    EXPECT_EQ(Column(std::string("SELECT count(*) FROM ") + table), std::to_string(clients) + "\n")
        << table;
  }
}

// Two modules' batches, each holding one client's sale when they meet: the first holds client 1
// and then wants client 2, the second the other way round. A table lock of the test's own holds
// both halfway (an exception each to store), then lets them go together.
TEST_F(PostgresSQLSRVProceduresTest, TwoBatchesHoldingTwoClientsInOppositeOrdersStoreEachSaleOnce) {
  for (int client : {1, 2}) {
    ASSERT_TRUE(modules_[0].UpdateConnectDetails(*RacingConnect(CatIDOf(client)), true).Success);
  }
  testing_support::ModuleAnswers first(modules_[0]), second(modules_[1]);
  constexpr int kRounds = 3;
  for (int round = 1; round <= kRounds; ++round) {
    for (size_t m = 0; m < 2; ++m) {
      TVyrDBConnectionSQLSRV& module = modules_[m];
      // Queued while it is away, so that its next batch takes them all.
      module.Disconnect(true);
      const int first = m == 0 ? 1 : 2;
      const int second = 3 - first;
      auto exception = std::make_unique<TVyrCLTSRVMsg>();
      RacingClient(*exception, CatIDOf(first));
      exception->msgtype = "B";
      exception->subcode = "1";
      exception->exceptionnumber = std::to_string(round);
      for (const auto& msg : {RacingSale(CatIDOf(first), round), std::move(exception),
                              RacingSale(CatIDOf(second), round)}) {
        ASSERT_TRUE(module.HandleVyrClientMsg("LANE", TDBRequestSource::VyrClient, *msg));
      }
    }
    {
      platform::odbc::Transaction gate(db_);
      db_.ExecuteDirect("LOCK TABLE TblException IN EXCLUSIVE MODE");
      TVyrCLTSRVMsg heartbeat;
      heartbeat.msgtype = "E";
      for (size_t m = 0; m < 2; ++m) {
        modules_[m].Connect();
        ASSERT_TRUE(modules_[m].HandleVyrClientMsg("LANE", TDBRequestSource::VyrClient, heartbeat));
      }
      ASSERT_TRUE(testing_support::WaitUntil([&] {
        return Column(watch_,
                      "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = "
                      "'tblexception'::regclass") == "2\n";
      }));
      gate.Commit();
    }
    for (testing_support::ModuleAnswers* module : {&first, &second}) {
      const std::vector<TDBResult> results = module->Results(4 * round);
      ASSERT_EQ(results.size(), 4u * round);
      for (const TDBResult& result : results) EXPECT_TRUE(result.Success);
    }
  }
  EXPECT_EQ(Column("SELECT CatID || ' ' || STAN || ' ' || n FROM (SELECT t.CatID, x.STAN, "
                   "count(*) AS n FROM TblTransaction x JOIN TblTerminal t ON t.TerminalID_PK = "
                   "x.TerminalID GROUP BY t.CatID, x.STAN) s WHERE n <> 1"),
            "");
  EXPECT_EQ(Column("SELECT count(*) FROM TblTransaction"), std::to_string(2 * kRounds) + "\n");
  EXPECT_EQ(Column("SELECT count(*) FROM TblException"), std::to_string(2 * kRounds) + "\n");
  // They met at each round, one finding the other's client held (and running its batch again),
  // and neither waited for the other: there was no deadlock for the database to break.
  int met = 0;
  for (const testing_support::ServerTraceLine& line : trace_.Lines()) {
    EXPECT_EQ(line.error.find("deadlock"), std::string::npos) << line.error;
    met += line.error.find("Terminal busy in another transaction") != std::string::npos;
  }
  EXPECT_GE(met, kRounds);
}

}  // namespace
