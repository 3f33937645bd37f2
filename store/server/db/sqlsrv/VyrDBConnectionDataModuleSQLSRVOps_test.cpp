#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "common/StrUtils.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"
#include "testing/PostgresCluster.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreMessages.h"
#include "testing/TempFolder.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::ConnectionTarget;
using platform::odbc::Statement;
using testing_support::MessageCase;
using testing_support::StoreMessage;

// After the table of each kind: the links between transactions, duplicates, a second connect of
// a known client, a client first seen through a transaction, and full statistics.
const std::vector<MessageCase> kFollowUps = {
    {"duplicate transaction", testing_support::kStoreMessages[1].fill, nullptr},
    {"offline purchase",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000050";
       m.bankdate = "140326";
       m.banktime = "101112";
       m.clientdatetime = "14032026 101110";
       m.jnltype = "M";
       m.responsecode = "00";
       m.purchaseamt = "1250";
       m.pan = "4564123412341234=2912";
       m.authcode = "AUTH01";
       m.accounttype = "3";
       m.txntype = "P";
       m.TransactionFlags[0] = '1';
     },
     nullptr},
    {"advice",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000051";
       m.jnltype = "V";
       m.responsecode = "00";
       m.purchaseamt = "1250";
       m.pan = "4564123412341234=2912";
       m.settlementdate = "150326";
     },
     nullptr},
    {"completion",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000052";
       m.jnltype = "L";
       m.responsecode = "00";
       m.purchaseamt = "1250";
       m.pan = "4564123412341234=2912";
       m.authcode = "AUTH01";
     },
     nullptr},
    {"reversal",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000053";
       m.jnltype = "R";
       m.responsecode = "00";
       m.originalreversalstan = "000042";
     },
     nullptr},
    {"declined transaction",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000054";
       m.jnltype = "M";
       m.responsecode = "51";
       m.purchaseamt = "700";
       m.turnaroundtime = "3";
       m.elapsedtime = "12";
       m.logonsource = "2";
     },
     nullptr},
    {"full Pellix-Client statistics",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "C";
       m.stdreqtype = "1";
       m.numberofpowerons = "3";
       m.numberoftransactions = "120";
       m.numberoflogons = "4";
       m.numberofsettlements = "5";
       m.numberofreversals = "6";
       m.numberofmsrreads = "7";
       m.numberofduplicatercptrequests = "8";
       m.pinpadstatus = "1";
       m.tracefileoptions = "11110000";
       m.pellixclientid = "PCLT0001";
       m.pellixsrvport = "6001";
       m.purgejournalhistorydays = "30";
       m.animationboxenabled = "1";
     },
     nullptr},
    {"store-client statistics without Pellix-Client",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "G";
       m.pellixclientid = "PellixCLT_NOT_PRESENT";
       m.vyrclientipaddress = "10.0.0.12";
       m.batchstarttime = "0300";
       m.vyrsrvport = "7001";
     },
     nullptr},
    {"store-client statistics with a Pellix-Client",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "G";
       m.pellixclientid = "PCLT0001";
       m.vyrclientipaddress = "10.0.0.12";
     },
     nullptr},
    // The marker as the connect sequence writes it, and in another case with blanks after it.
    {"store-client statistics with the sequence's marker",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "G";
       m.pellixclientid = "PELLIXCLT_NOT_PRESENT";
       m.vyrclientipaddress = "10.0.0.12";
     },
     nullptr},
    {"store-client statistics with the marker in lower case",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "G";
       m.pellixclientid = "pellixclt_not_present  ";
       m.vyrclientipaddress = "10.0.0.12";
     },
     nullptr},
    {"terminal status with a date",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "C";
       m.stdreqtype = "7";
       m.hardwareinceptiondate = "010120";
       m.safcount = "4";
       m.emvflag = "1";
       m.standincreditcardlimit = "150.50";
     },
     nullptr},
    {"second Pellix-Server client",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "0";
       m.AddPellixSRVClient("C2", "DOWN", "10.0.0.2", "x", "7");
       m.AddPellixSRVClient("C3", "UP", "10.0.0.3", "5", "6");
     },
     nullptr},
    {"reconnect", [](TVyrCLTSRVMsg& m) { m.msgtype = "A"; }, nullptr},
    // Its texts blank-padded, as store clients send them: the new terminal made trimmed, the
    // transaction stored as sent.
    {"transaction of a new client",
     [](TVyrCLTSRVMsg& m) {
       m.caid = "STORE0000000002";
       m.vyrclientid = "CLIENT2";
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000001";
       m.jnltype = "M";
       m.responsecode = "00";
       m.purchaseamt = "100";
       m.merchantnumber = " MERCH02 ";
       m.txnrefnumber = "NEWREF  ";
       m.authcode = "AUTH02  ";
     },
     nullptr},
    // A card type beyond the column's small integer: stored without it, on both databases.
    {"transaction with a card type out of range",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000055";
       m.jnltype = "M";
       m.responsecode = "00";
       m.purchaseamt = "300";
       m.cardbinnumber = "40000";
     },
     nullptr},
};

// The tables the message operations write.
const char* const kTables[] = {
    "TblTerminal",       "TblTransaction",
    "TblException",      "TblMerchant",
    "TblPinpad",         "TblPOS",
    "TblVyrCLT",         "TblPellixCLT",
    "TblPellixSRV",      "TblPellixSRVClient",
    "TblPellixSRVRoute", "TblPellixSRVLink",
    "TblPellixSRVLine",  "TblActiveXControl",
    "TblBank",           "TblResponseCodeGroup",
    "TblLane",
};

// Every row of `table`, its columns sorted by name as "name=value" (NULL as "NULL"), the time of
// insertion left out.
std::vector<std::string> TableRows(Connection& db, const std::string& table) {
  Statement query(db, "SELECT * FROM " + table + " ORDER BY 1");
  query.Execute();
  std::vector<std::string> rows;
  while (query.Fetch()) {
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i < query.Columns().size(); ++i) {
      const std::string name = LowerCase(query.Columns()[i].name);
      if (name == "insertiondatetime") continue;
      const platform::odbc::Value& value = query.Field(i);
      fields[name] = value.IsNull() ? "NULL" : value.AsString();
    }
    std::string row;
    for (const auto& [name, value] : fields) row += name + "=" + value + " ";
    rows.push_back(row);
  }
  return rows;
}

// The first column of every row of `sql`.
std::vector<std::string> TableColumn(Connection& db, const std::string& sql) {
  Statement query(db, sql);
  query.Execute();
  std::vector<std::string> values;
  while (query.Fetch())
    values.push_back(query.Field(0).IsNull() ? "NULL" : query.Field(0).AsString());
  return values;
}

struct LaneSettings {
  bool MaintainLaneTable;
  bool TolmaricMode;
};

// The embedded module (SQLite) and the server module (PostgreSQL), each with a connection of the
// test's own to read its rows.
class PostgresBothModulesTest : public ::testing::Test {
 protected:
  void Open(LaneSettings lanes) {
    for (TVyrDBConnection* module : Modules()) {
      module->MaintainLaneTable = lanes.MaintainLaneTable;
      module->TolmaricMode = lanes.TolmaricMode;
      module->AccessAllowTxnsFromUnknownClients = true;
    }
    access_.ConnectionDetails.AccessDatabase = folder_.File("store.db");
    access_.Connect();
    accessReader_.Connect(ConnectionTarget::SqliteFile(folder_.File("store.db"), false));
    testing_support::PostgresCluster& cluster = testing_support::PostgresCluster::Shared();
    TVyrDBConnectionDetails& details = sqlsrv_.ConnectionDetails;
    details.SQLSRVServer = cluster.Folder() + "," + std::to_string(cluster.Port());
    details.SQLSRVDatabase = cluster.CreateDatabase();
    details.DatabaseUsername = cluster.UserName();
    sqlsrv_.Connect();
    sqlsrv_.UpdateToCurrentVersion();
    pgReader_.Connect(SQLSRVServerTarget(details));
  }

  std::array<TVyrDBConnection*, 2> Modules() { return {&access_, &sqlsrv_}; }

  // Stores `c` through both modules: equal answers, except that a procedure without @Ident
  // answers -1 where the embedded module leaves 0.
  void StoreBoth(const MessageCase& c) {
    const auto msg = StoreMessage(c);
    const TDBResult embedded = accessAnswers_.Store(*msg);
    const TDBResult server = sqlsrvAnswers_.Store(*msg);
    EXPECT_EQ(server.Success, embedded.Success) << c.label;
    EXPECT_EQ(server.RetCode, embedded.RetCode) << c.label;
    const bool withoutIdent = msg->msgtype == "C" || msg->msgtype == "G" ||
                              (msg->msgtype == "F" && msg->pellixsrvcommand == "1");
    EXPECT_EQ(server.Ident, withoutIdent ? -1 : embedded.Ident) << c.label;
  }

  testing_support::TempFolder folder_;
  testing_support::ServerTraceCapture trace_;
  TVyrDBConnectionACCESS access_;
  TVyrDBConnectionSQLSRV sqlsrv_;
  testing_support::ModuleAnswers accessAnswers_{access_};
  testing_support::ModuleAnswers sqlsrvAnswers_{sqlsrv_};
  Connection accessReader_;
  Connection pgReader_;
};

// The column names of a console's answer, in order.
std::vector<std::string> AnswerColumns(const std::string& answer) {
  std::vector<std::string> names;
  const std::regex display("<display>(.*?)<\\\\display>");
  for (auto it = std::sregex_iterator(answer.begin(), answer.end(), display);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// PostgreSQL folds a query's names to lower case, SQLite keeps them as written: the answer names
// a column of the schema as the schema spells it on both, however the query writes it.
TEST_F(PostgresBothModulesTest, AConsoleAnswerNamesTheSchemasColumnsAsTheSchemaSpellsThem) {
  Open({false, false});
  const std::string query =
      "SELECT terminalid_pk, CAID, catid AS CatID, T.PosIp, count(*) AS Lanes FROM TblTerminal "
      "LEFT JOIN TblPOS T ON T.POSID_PK = TblTerminal.POSID GROUP BY 1, 2, 3, 4";
  const std::vector<std::string> names = AnswerColumns(accessAnswers_.ConsoleQuery(query));
  EXPECT_EQ(names, (std::vector<std::string>{"TerminalID_PK", "CaID", "CatID", "PosIp", "Lanes"}));
  // A name of the query's own is the database's.
  std::vector<std::string> expected = names;
  expected.back() = "lanes";
  EXPECT_EQ(AnswerColumns(sqlsrvAnswers_.ConsoleQuery(query)), expected);
}

// The same messages through both modules.
class PostgresCrossCheckTest : public PostgresBothModulesTest,
                               public ::testing::WithParamInterface<LaneSettings> {
 protected:
  void SetUp() override { Open(GetParam()); }
};

TEST_P(PostgresCrossCheckTest, EveryMessageGivesTheEmbeddedModulesAnswerAndRows) {
  for (const MessageCase& c : testing_support::kStoreMessages) StoreBoth(c);
  for (const MessageCase& c : kFollowUps) StoreBoth(c);
  for (const char* table : kTables) {
    EXPECT_EQ(TableRows(pgReader_, table), TableRows(accessReader_, table)) << table;
  }
  // The not-present marker, in any case, leaves the POS row's Pellix-Client name as it was.
  for (Connection* db : {&pgReader_, &accessReader_}) {
    EXPECT_EQ(TableColumn(*db,
                          "SELECT DISTINCT PellixCLTName FROM TblPOS WHERE VyrCLTName = "
                          "'CLIENT'"),
              std::vector<std::string>{"PCLT0001"});
  }
  // The links were made, not merely left out on both sides: STAN, ReversalID and CompletionID
  // (0 for none) of each transaction, the transaction without a date-time stored twice.
  Statement links(pgReader_,
                  "SELECT string_agg(STAN || ':' || coalesce(ReversalID, 0) || ':' || "
                  "coalesce(CompletionID, 0), ' ' ORDER BY TransactionID_PK) FROM TblTransaction");
  links.Execute();
  ASSERT_TRUE(links.Fetch());
  EXPECT_EQ(links.Field(0).AsString(),
            "42:6:0 42:0:0 50:0:5 51:0:3 52:0:3 53:1:0 54:0:0 1:0:0 55:0:0");
  for (Connection* db : {&pgReader_, &accessReader_}) {
    EXPECT_EQ(TableColumn(*db, "SELECT CardBIN FROM TblTransaction WHERE STAN = 55"),
              std::vector<std::string>{"NULL"});
  }
  for (Connection* db : {&pgReader_, &accessReader_}) {
    EXPECT_EQ(TableColumn(*db,
                          "SELECT MerchantNumber || '|' || TxnRef || '|' || AuthCode FROM "
                          "TblTransaction WHERE STAN = 1"),
              std::vector<std::string>{" MERCH02 |NEWREF  |AUTH02  "});
  }
  // Each module's converter line names the module.
  std::vector<std::string> senders;
  for (const testing_support::ServerTraceLine& line : trace_.Lines())
    if (line.text == "Invalid CardBIN. CardBIN:[40000];") senders.push_back(line.sender);
  std::sort(senders.begin(), senders.end());
  EXPECT_EQ(senders,
            (std::vector<std::string>{"TVyrDBConnectionACCESS", "TVyrDBConnectionSQLSRV"}));
}

INSTANTIATE_TEST_SUITE_P(PostgresLanes, PostgresCrossCheckTest,
                         ::testing::Values(LaneSettings{false, false}, LaneSettings{true, true}));

// The undefined terminals of a POS address, or of a store client's name, are found by one rule
// on both databases: the stored text and the request's with blanks at either end dropped, case
// ignored.
class PostgresUndefinedTerminalsTest : public PostgresBothModulesTest {
 protected:
  void SetUp() override {
    Open({false, false});
    for (TVyrDBConnection* module : Modules()) {
      module->OnDatabaseRequestResponse = [this](const std::string&, TDBRequestSource,
                                                 const TDBResult& result,
                                                 const platform::odbc::DataSet*) {
        std::lock_guard lock(mutex_);
        requests_.push_back(result);
        answered_.notify_all();
      };
    }
  }
  // Runs a deletion on `module` and waits for its answer.
  TDBResult Delete(TVyrDBConnection& module, const std::string& name, TDBCmdParamList params) {
    std::unique_lock lock(mutex_);
    const size_t before = requests_.size();
    EXPECT_TRUE(module.HandleVyrClientRequest("VyrCLTLIST", TDBRequestSource::ClientList, name,
                                              std::move(params), false));
    answered_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() > before; });
    return requests_.size() > before ? requests_.back() : TDBResult{};
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<TDBResult> requests_;
};

TEST_F(PostgresUndefinedTerminalsTest, AreFoundByTheirTrimmedAddressOrNameWithoutCase) {
  struct Case {
    const char* catID;
    bool byAddress;
    const char* stored;
    const char* requested;
    bool deleted;
  };
  const Case cases[] = {
      // An address as a store client's statistics bring it, fitted with blanks.
      {"00000001", true, "10.0.0.7            ", "10.0.0.7", true},
      {"00000002", true, " FE80::7 ", "fe80::7  ", true},
      {"00000003", true, "10.0.0.90", "10.0.0.9", false},
      {"00000004", false, "LANE04          ", "lane04", true},
      {"00000005", false, "LANE050", "LANE05", false},
  };
  for (const Case& c : cases) {
    const auto msg = StoreMessage({"undefined terminal",
                                   [&](TVyrCLTSRVMsg& m) {
                                     m.msgtype = "A";
                                     m.caid = "UNDEFINED";
                                     m.catid = c.catID;
                                   },
                                   nullptr});
    accessAnswers_.Store(*msg);
    sqlsrvAnswers_.Store(*msg);
    const std::string column = c.byAddress ? "PosIp" : "VyrCLTName";
    const std::string table = c.byAddress ? "TblPOS" : "TblVyrCLT";
    const std::string key = c.byAddress ? "POSID" : "VyrCLTID";
    for (Connection* db : {&accessReader_, &pgReader_}) {
      db->ExecuteDirect("UPDATE " + table + " SET " + column + " = '" + c.stored + "' WHERE " +
                        table.substr(3) + "ID_PK = (SELECT " + key +
                        " FROM TblTerminal WHERE CatID = '" + c.catID + "')");
    }
  }
  for (const Case& c : cases) {
    for (TVyrDBConnection* module : Modules()) {
      TDBCmdParamList params;
      params.Add({"CAID", "UNDEFINED      "});
      params.Add({c.byAddress ? "PosIP" : "VyrCLTName", c.requested});
      EXPECT_TRUE(Delete(*module,
                         c.byAddress ? StpSRVDelUndefinedTerminalsByIpAddress
                                     : StpSRVDelUndefinedTerminalsByVyrClientName,
                         std::move(params))
                      .Success)
          << c.catID;
    }
  }
  for (const Case& c : cases) {
    const std::string count =
        std::string("SELECT COUNT(*) FROM TblTerminal WHERE CatID = '") + c.catID + "'";
    for (Connection* db : {&accessReader_, &pgReader_}) {
      EXPECT_EQ(TableColumn(*db, count), std::vector<std::string>{c.deleted ? "0" : "1"})
          << c.catID << (db == &pgReader_ ? " PostgreSQL" : " SQLite");
    }
  }
}

}  // namespace
