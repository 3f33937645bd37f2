#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// The same messages through the embedded module (SQLite) and the server module (PostgreSQL).
class PostgresCrossCheckTest : public ::testing::TestWithParam<LaneSettings> {
 protected:
  void SetUp() override {
    for (TVyrDBConnection* module :
         {static_cast<TVyrDBConnection*>(&access_), static_cast<TVyrDBConnection*>(&sqlsrv_)}) {
      module->MaintainLaneTable = GetParam().MaintainLaneTable;
      module->TolmaricMode = GetParam().TolmaricMode;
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
  EXPECT_EQ(links.Field(0).AsString(), "42:6:0 42:0:0 50:0:5 51:0:3 52:0:3 53:1:0 54:0:0 1:0:0");
}

INSTANTIATE_TEST_SUITE_P(PostgresLanes, PostgresCrossCheckTest,
                         ::testing::Values(LaneSettings{false, false}, LaneSettings{true, true}));

}  // namespace
