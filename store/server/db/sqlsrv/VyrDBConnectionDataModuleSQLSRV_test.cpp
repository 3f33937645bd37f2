/*
 * Exercises the PostgreSQL module against fresh databases of a shared test cluster: connection
 * strings, installing the schema, key matching, password handling, each message operation's answer
 * and rollback, data sources, console queries, the pool's stop, the driver's logs and batch
 * failure. PostgresSQLSRV makes one new database per fixture, so no test sees another's rows, and
 * keeps a second connection `db` of its own for reading what the module wrote. ConnectAndUpdate
 * must run before `db` is used, since it connects `db` only after the module has installed the
 * schema. ConnectedSQLSRV adds one connected client, CA1/12345678/A, which the transaction and
 * statistics tests rely on.
 */
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/StrUtils.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBConnectionPool.h"
#include "store/server/db/VyrDBTxnPrep.h"
#include "store/server/db/access/VyrDBAccessSchema.h"
#include "testing/PostgresCluster.h"
#include "testing/RequestAnswers.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

namespace {

using testing_support::PostgresCluster;

// A module set up to reach a fresh database of the program's cluster by server and database.
struct PostgresSQLSRV {
  // Every fixture gets its own database from CreateDatabase, so rows and installed objects never
  // carry over between tests.
  PostgresSQLSRV() {
    PostgresCluster& cluster = PostgresCluster::Shared();
    // The cluster's socket folder followed by ",port" is the comma form SQLSRVServerTarget splits.
    // Without the comma, the port would fall back to 5432 and not reach the test cluster.
    module.ConnectionDetails.SQLSRVServer = cluster.Folder() + "," + std::to_string(cluster.Port());
    module.ConnectionDetails.SQLSRVDatabase = cluster.CreateDatabase();
    module.ConnectionDetails.DatabaseUsername = cluster.UserName();
  }

  // The first column of every row of `query`, one line each.
  std::string Column(const std::string& query) {
    // Runs on the fixture's own connection, which must already be connected. Each row ends in
    // "\n", so no rows gives "" and one row gives, for example, "42\n", and tests compare the
    // whole text.
    platform::odbc::Statement statement(db, query);
    statement.Execute();
    std::string text;
    while (statement.Fetch()) text += statement.Field(0).AsString() + "\n";
    return text;
  }

  // Everything installing could change: each object's identity and definition, and the rows.
  std::string Catalog() {
    // Relation and function lines carry their oid. If a second install dropped and recreated an
    // object, its oid would change and the text would differ, even with an identical definition.
    // Only plpgsql functions of the public schema are listed.
    return Column(
               "SELECT c.relname || ' ' || c.oid || ' ' || c.relkind::text || ' ' || "
               "coalesce(pg_get_viewdef(c.oid), '') FROM pg_class c JOIN pg_namespace n ON "
               "n.oid = c.relnamespace WHERE n.nspname = 'public' ORDER BY 1") +
           Column(
               "SELECT table_name || '.' || column_name || ' ' || data_type FROM "
               "information_schema.columns WHERE table_schema = 'public' ORDER BY 1") +
           Column(
               "SELECT p.proname || ' ' || p.oid || ' ' || p.prosrc FROM pg_proc p JOIN "
               "pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' AND "
               "p.prolang = (SELECT oid FROM pg_language WHERE lanname = 'plpgsql') ORDER BY 1") +
           Column("SELECT AutoConfigTypeName FROM TblLookupAutoConfigType ORDER BY 1") +
           Column("SELECT CaID FROM TblTerminal ORDER BY 1");
  }

  // Connect, then UpdateToCurrentVersion, in that order, as every connection of the module needs.
  void ConnectAndUpdate() {
    module.Connect();
    module.UpdateToCurrentVersion();
    // The reading connection is made once, on the same database, and survives the module's later
    // disconnects. A second ConnectAndUpdate therefore reuses it.
    if (!db.IsConnected()) db.Connect(SQLSRVServerTarget(module.ConnectionDetails));
  }

  TVyrDBConnectionSQLSRV module;
  platform::odbc::Connection db;
};

// Cases: "db01,6543" gives port 6543 and "db01" gives 5432. "db01,x" (not a number) and
// "db01,70000" (beyond a port's range) keep the whole text as the server name with 5432. Only the
// start is compared, because further options follow.
TEST(SQLSRVServerTargetTest, TakesAPortAfterAComma) {
  TVyrDBConnectionDetails details;
  const std::pair<std::string, std::string> cases[] = {
      {"db01,6543", "DRIVER=PostgreSQL Unicode;Servername=db01;Port=6543"},
      {"db01", "DRIVER=PostgreSQL Unicode;Servername=db01;Port=5432"},
      {"db01,x", "DRIVER=PostgreSQL Unicode;Servername=db01,x;Port=5432"},
      {"db01,70000", "DRIVER=PostgreSQL Unicode;Servername=db01,70000;Port=5432"},
  };
  for (const auto& [server, start] : cases) {
    details.SQLSRVServer = server;
    EXPECT_TRUE(SQLSRVServerTarget(details).Describe().starts_with(start)) << server;
  }
}

// With neither a password nor an explicit driver-option check, the data-source string is compared
// whole. SQLSRVServer does not appear in it, and UID comes from DatabaseUsername. The server
// target is checked for the same options with find, because its server and port come first.
TEST(SQLSRVServerTargetTest, BothTargetsLeaveAFailedStatementsTransactionToTheModule) {
  TVyrDBConnectionDetails details;
  details.ODBCDatasource = "StoreDSN";
  details.SQLSRVServer = "db01";
  details.DatabaseUsername = "quill";
  EXPECT_EQ(SQLSRVDataSourceTarget(details).Describe(),
            "DSN=StoreDSN;Protocol=7.4-0;BoolsAsChar=0;UseServerSidePrepare=1;CommLog=0;Debug=0;"
            "UID=quill");
  EXPECT_NE(SQLSRVServerTarget(details).Describe().find(";Protocol=7.4-0"), std::string::npos);
  EXPECT_NE(SQLSRVServerTarget(details).Describe().find(";CommLog=0;Debug=0"), std::string::npos);
}

// information_schema.tables lists views as well as tables, so both kinds of schema object are
// found here. Names are lowered because PostgreSQL folds unquoted names.
TEST(PostgresSQLSRVTest, InstallsTheEmbeddedDatabasesTablesAndViews) {
  testing_support::ServerTraceCapture trace;
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  ASSERT_TRUE(fixture.module.IsConnected());
  const std::string objects = fixture.Column(
      "SELECT lower(table_name) FROM information_schema.tables WHERE table_schema = 'public'");
  for (const TSchemaStatement& statement : AccessSchemaStatements()) {
    if (statement.Kind == TSchemaStatementKind::Index) continue;
    // The trailing "\n" keeps a name from matching the start of a longer one. For example,
    // tblpellixsrv must not be found inside tblpellixsrvclient.
    EXPECT_NE(objects.find(LowerCase(statement.Object) + "\n"), std::string::npos)
        << statement.Object;
  }
  // UpdateToCurrentVersion traces a failure of this step instead of raising it, so the trace is
  // the only place it would show.
  for (const testing_support::ServerTraceLine& line : trace.Lines()) {
    EXPECT_NE(line.text, "Error in StpMgtOthRunManagement");
  }
}

// The catalog is compared after a forced disconnect and a second install. Equal oids and
// definitions show nothing was recreated, and the terminal row CA1 shows the data survived.
TEST(PostgresSQLSRVTest, UpdatingAgainChangesNothingAndKeepsTheRows) {
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  fixture.db.ExecuteDirect("INSERT INTO TblTerminal (CaID, CatID) VALUES ('CA1', '12345678')");
  const std::string before = fixture.Catalog();
  fixture.module.Disconnect(true);
  fixture.ConnectAndUpdate();
  EXPECT_EQ(fixture.Catalog(), before);
  EXPECT_NE(before.find("CA1\n"), std::string::npos);
}

// A plain "=" with other letter cases finds the row, so the installed column type compares without
// case. The stored spelling "abc" is what comes back.
TEST(PostgresSQLSRVTest, TextKeysCompareWithoutCase) {
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  fixture.db.ExecuteDirect("INSERT INTO TblTerminal (CaID, CatID) VALUES ('ca1', 'abc')");
  EXPECT_EQ(fixture.Column("SELECT CatID FROM TblTerminal WHERE CaID = 'CA1' AND CatID = 'ABC'"),
            "abc\n");
}

// Reaches the cluster over TCP by address and port, with a password that must fail the connect.
TEST(PostgresSQLSRVTest, AWrongPasswordFailsTheConnectWithoutTracingIt) {
  testing_support::ServerTraceCapture trace;
  PostgresCluster& cluster = PostgresCluster::Shared();
  TVyrDBConnectionSQLSRV module;
  module.ConnectionDetails.SQLSRVServer = "127.0.0.1," + std::to_string(cluster.Port());
  module.ConnectionDetails.SQLSRVDatabase = cluster.CreateDatabase();
  module.ConnectionDetails.DatabaseUsername = cluster.UserName();
  module.ConnectionDetails.DatabasePassword = "Wrong-Secret-42";
  EXPECT_ANY_THROW(module.Connect());
  EXPECT_FALSE(module.IsConnected());
  bool sawUser = false;
  for (const testing_support::ServerTraceLine& line : trace.Lines()) {
    // Neither a trace line's text nor its error may contain the password. The "Setting username:"
    // line proves the connect was traced at all, so an empty trace cannot pass the test.
    EXPECT_EQ(line.text.find("Wrong-Secret-42"), std::string::npos);
    EXPECT_EQ(line.error.find("Wrong-Secret-42"), std::string::npos);
    sawUser |= line.text == "Setting username:" + cluster.UserName();
  }
  EXPECT_TRUE(sawUser);
}

// A client known by CaID "CA1", CatID "12345678" and the pinpad's bank code "A".
void AddTerminal(platform::odbc::Connection& db) {
  // The terminal takes the newest pinpad through max(PinpadID_PK), which links bank code "A" to
  // CaID CA1 and CatID 12345678.
  db.ExecuteDirect("INSERT INTO TblPinpad (BankCode) VALUES ('A')");
  db.ExecuteDirect(
      "INSERT INTO TblTerminal (CaID, CatID, PinpadID) SELECT 'CA1', '12345678', max(PinpadID_PK) "
      "FROM TblPinpad");
}

void FillException(TVyrCLTSRVMsg& msg, const char* caid) {
  msg.caid = caid;
  // A CatID with a trailing blank and acquirer "a" in lower case, which must still be matched to
  // the terminal AddTerminal makes.
  msg.catid = "12345678 ";
  msg.acquirer = "a";
  msg.exceptionnumber = "42";
  // Read as day, month, year, then hour, minute, second: stored as 2026-03-14 10:11:10, as the
  // check below shows.
  msg.exceptiondatetime = "14032026 101110";
}

// CaID "ca1  " finds CA1 despite case and blanks. Ident is -1 because the exception procedure has
// no @Ident. The unknown CA2 also answers success, but only one row is stored.
TEST(PostgresSQLSRVTest, InsertExceptionStoresItForTheTerminalFoundWithoutCaseOrBlanks) {
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  AddTerminal(fixture.db);
  TVyrCLTSRVMsg known;
  FillException(known, "ca1  ");
  const TDBResult stored = fixture.module.InsertException(known);
  EXPECT_TRUE(stored.Success);
  EXPECT_EQ(stored.RetCode, 0);
  EXPECT_EQ(stored.Ident, -1);
  TVyrCLTSRVMsg unknown;
  FillException(unknown, "CA2");
  EXPECT_TRUE(fixture.module.InsertException(unknown).Success);
  EXPECT_EQ(fixture.Column("SELECT ExceptionNumber || ' ' || ExceptionDateTime FROM TblException"),
            "42 2026-03-14 10:11:10\n");
}

// The table is dropped after installing, so the procedure fails inside its transaction. The answer
// is Success false, RetCode 1, Ident -1, traced under the routine InsertException.
TEST(PostgresSQLSRVTest, AFailedCallIsRolledBackAndAnsweredAsAFailure) {
  testing_support::ServerTraceCapture trace;
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  fixture.db.ExecuteDirect("DROP TABLE TblException");
  TVyrCLTSRVMsg msg;
  FillException(msg, "CA1");
  // The terminal is added before the failing call, so the retry after the update has a terminal to
  // store against.
  AddTerminal(fixture.db);
  const TDBResult failed = fixture.module.InsertException(msg);
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(failed.RetCode, 1);
  EXPECT_EQ(failed.Ident, -1);
  bool traced = false;
  for (const testing_support::ServerTraceLine& line : trace.Lines()) {
    traced |= line.routine == "InsertException" && line.text == "Error executing SQL";
  }
  EXPECT_TRUE(traced);
  // The connection is not left inside the failed transaction: the next call goes through.
  fixture.module.UpdateToCurrentVersion();
  EXPECT_TRUE(fixture.module.InsertException(msg).Success);
  EXPECT_EQ(fixture.Column("SELECT ExceptionNumber FROM TblException"), "42\n");
}

}  // namespace

namespace {

// A connected module on a fresh database, with the client "CA1"/"12345678"/"A" connected.
struct ConnectedSQLSRV : PostgresSQLSRV {
  // Sends one connect message with currentlyOnline true, so the client's terminal exists before
  // any test stores against it.
  ConnectedSQLSRV() {
    ConnectAndUpdate();
    TVyrCLTSRVMsg connect;
    Client(connect);
    connect.ppid = "PP01";
    EXPECT_TRUE(module.UpdateConnectDetails(connect, true).Success);
  }
  static void Client(TVyrCLTSRVMsg& msg) {
    msg.caid = "CA1";
    msg.catid = "12345678";
    msg.acquirer = "A";
    msg.vyrclientid = "LANE01";
  }
  // STAN is given as text, and leading zeros are dropped on storing: "000002" reads back as 2 in
  // the batch test. The fields are set before PrepareTransactionMsg runs on the message.
  static void Transaction(TVyrCLTSRVMsg& msg, const char* stan) {
    Client(msg);
    msg.stan = stan;
    msg.jnltype = "M";
    msg.responsecode = "00";
    msg.purchaseamt = "500";
    msg.clientdatetime = "14032026 101110";
    PrepareTransactionMsg("TVyrDBConnectionTest", msg);
  }
};

// Both procedures are replaced by stubs that return Ident 7 and RetCode 3 without storing
// anything. InsertTransaction succeeds whenever its procedure returns, and passes both values
// through. InsertException needs RetCode 0, so it fails with RetCode 3.
TEST(PostgresSQLSRVTest, ATransactionSucceedsWhateverRetCodeItsProcedureAnswers) {
  ConnectedSQLSRV fixture;
  for (const char* procedure :
       {"StpATXOthAddTransaction(pCatID TEXT, pCaID TEXT, pAcquirer TEXT, INOUT Ident INTEGER, "
        "INOUT RetCode INTEGER, pJnlType TEXT, pMerchantNumber TEXT, pSTAN INTEGER, "
        "pBankDateTime TIMESTAMP, pClientDateTime TIMESTAMP, pResponseCode TEXT, "
        "pTurnaroundTime INTEGER, pTxnRef TEXT, pTxnAmt DOUBLE PRECISION, pRefundAmt DOUBLE "
        "PRECISION, pCashoutAmt DOUBLE PRECISION, pTipAmt DOUBLE PRECISION, pPAN BIGINT, "
        "pExpiryDate TEXT, pCardBIN INTEGER, pAuthCode TEXT, pSettlementDate TIMESTAMP, "
        "pAccountType TEXT, pTxnType TEXT, pOriginalReversalSTAN INTEGER, pSoftwareVersion TEXT, "
        "pPPID TEXT, pOffline BOOLEAN, pReceiptPrinted BOOLEAN, pPayPassCardRead BOOLEAN, "
        "pElapsedTime INTEGER, pSuccess BOOLEAN, pCompleted BOOLEAN, pLogonSource INTEGER, "
        "pTrack2 TEXT, pMaintainLaneTable BOOLEAN, pTolmaricMode BOOLEAN, pVyrCLTName TEXT, "
        "pPellixCLTName TEXT, pVyrCLTIpAddress TEXT, pBankDescription TEXT, pPinpadPPID TEXT)",
        "StpAEXOthAddException(INOUT Ident INTEGER, INOUT RetCode INTEGER, pCatID TEXT, pCaID "
        "TEXT, pAcquirer TEXT, pExceptionNumber INTEGER, pExceptionDateTime TIMESTAMP)"}) {
    // The argument list must match the installed signature exactly, because PostgreSQL overloads
    // functions by argument types. A different list would add a second function instead of
    // replacing the one the module calls.
    fixture.db.ExecuteDirect(std::string("CREATE OR REPLACE FUNCTION ") + procedure +
                             " LANGUAGE plpgsql AS $$ BEGIN Ident := 7; RetCode := 3; END; $$");
  }
  TVyrCLTSRVMsg txn;
  ConnectedSQLSRV::Transaction(txn, "000001");
  const TDBResult stored = fixture.module.InsertTransaction(txn);
  EXPECT_TRUE(stored.Success);
  EXPECT_EQ(stored.RetCode, 3);
  EXPECT_EQ(stored.Ident, 7);
  TVyrCLTSRVMsg exception;
  ConnectedSQLSRV::Client(exception);
  const TDBResult refused = fixture.module.InsertException(exception);
  EXPECT_FALSE(refused.Success);
  EXPECT_EQ(refused.RetCode, 3);
}

// The check constraint makes storing STAN 1 raise. The answer is RetCode 1, there is exactly one
// trace line, and no row remains. STAN 2 is then stored, so the connection is usable after the
// rollback.
TEST(PostgresSQLSRVTest, ATransactionThatCannotBeStoredFailsAndLeavesNothing) {
  testing_support::ServerTraceCapture trace;
  ConnectedSQLSRV fixture;
  fixture.db.ExecuteDirect("ALTER TABLE TblTransaction ADD CONSTRAINT NoSTAN1 CHECK (STAN <> 1)");
  TVyrCLTSRVMsg txn;
  ConnectedSQLSRV::Transaction(txn, "000001");
  const TDBResult failed = fixture.module.InsertTransaction(txn);
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(failed.RetCode, 1);
  EXPECT_EQ(trace.Texts("InsertTransaction"), std::vector<std::string>{"Error executing SQL"});
  EXPECT_EQ(fixture.Column("SELECT count(*) FROM TblTransaction"), "0\n");
  TVyrCLTSRVMsg next;
  ConnectedSQLSRV::Transaction(next, "000002");
  EXPECT_TRUE(fixture.module.InsertTransaction(next).Success);
  EXPECT_EQ(fixture.Column("SELECT STAN FROM TblTransaction"), "2\n");
}

// An empty route list answers success with Ident 0 and makes no call. Three routes are three
// calls, and the answer is the last call's.
TEST(PostgresSQLSRVTest, RoutesAndClientsAreOneCallEachTheLastAnswering) {
  testing_support::ServerTraceCapture trace;
  ConnectedSQLSRV fixture;
  TVyrCLTSRVMsg routes;
  ConnectedSQLSRV::Client(routes);
  const TDBResult none = fixture.module.InsertPellixSRVRoute(routes);
  EXPECT_TRUE(none.Success);
  EXPECT_EQ(none.Ident, 0);
  for (const char* name : {"R1", "R2", "R3"}) routes.AddPellixSRVRoute(name, "C1", "H1", "L1");
  const TDBResult three = fixture.module.InsertPellixSRVRoute(routes);
  EXPECT_TRUE(three.Success);
  EXPECT_EQ(three.Ident, 0);
  EXPECT_EQ(fixture.Column("SELECT Name FROM TblPellixSRVRoute ORDER BY 1"), "R1\nR2\nR3\n");

  // A client the database cannot take ends the list: the ones before it stay stored.
  fixture.db.ExecuteDirect(
      "ALTER TABLE TblPellixSRVClient ADD CONSTRAINT NoC2 CHECK (ClientID <> 'C2')");
  TVyrCLTSRVMsg clients;
  ConnectedSQLSRV::Client(clients);
  for (const char* id : {"C1", "C2", "C3"}) clients.AddPellixSRVClient(id, "UP", "a", "1", "2");
  const TDBResult failed = fixture.module.InsertPellixSRVClient(clients);
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(fixture.Column("SELECT ClientID FROM TblPellixSRVClient"), "C1\n");
  EXPECT_EQ(trace.Texts("InsertPellixSRVClient"), std::vector<std::string>{"Error executing SQL"});
}

// Each value that does not convert is stored as a default instead of failing the call. The
// coalesce calls in the checks tell NULL apart from 0: STAN "4x2" becomes NULL, amount "12,50"
// becomes 0, and bank date "991399" (no valid date) becomes NULL. NumOfTransactions "many" and
// port "port" become 0, and batch time "03:00" becomes 0. VyrSRVPort "http", SAFCount "lots" and
// date "311399" become NULL.
TEST(PostgresSQLSRVTest, JunkItemsAreStoredWithTheirDefaults) {
  ConnectedSQLSRV fixture;
  TVyrCLTSRVMsg txn;
  ConnectedSQLSRV::Transaction(txn, "4x2");
  txn.purchaseamt = "12,50";
  txn.bankdate = "991399";
  txn.banktime = "zz";
  txn.settlementdate = "-1";
  txn.pan = "4564=ab";
  txn.turnaroundtime = "99999999999";
  txn.logonsource = "\x01";
  EXPECT_TRUE(fixture.module.InsertTransaction(txn).Success);
  TVyrCLTSRVMsg stats;
  ConnectedSQLSRV::Client(stats);
  stats.numberofpowerons = "1";
  stats.numberoftransactions = "many";
  stats.pellixsrvport = "port";
  stats.tracefilelimit = "-";
  EXPECT_TRUE(fixture.module.UpdatePellixCLTStats(stats).Success);
  TVyrCLTSRVMsg vyrCLT;
  ConnectedSQLSRV::Client(vyrCLT);
  vyrCLT.batchstarttime = "03:00";
  vyrCLT.vyrsrvport = "http";
  EXPECT_TRUE(fixture.module.UpdateVyrCLTStats(vyrCLT).Success);
  TVyrCLTSRVMsg status;
  ConnectedSQLSRV::Client(status);
  status.hardwareinceptiondate = "311399";
  status.safcount = "lots";
  status.standincreditcardlimit = "1e999";
  EXPECT_TRUE(fixture.module.UpdateDEZStats(status).Success);
  EXPECT_EQ(fixture.Column("SELECT coalesce(STAN, -1) || ' ' || TxnAmt || ' ' || "
                           "coalesce(BankDateTime::text, 'none') FROM TblTransaction"),
            "-1 0 none\n");
  EXPECT_EQ(fixture.Column("SELECT NumOfTransactions || ' ' || PellixSRVPort FROM TblPellixCLT"),
            "0 0\n");
  EXPECT_EQ(fixture.Column("SELECT BatchStartTime || ' ' || coalesce(VyrSRVPort, -1) FROM "
                           "TblVyrCLT"),
            "0 -1\n");
  EXPECT_EQ(fixture.Column("SELECT coalesce(SAFCount, -1) || ' ' || "
                           "coalesce(HardwareInceptionDate::text, 'none') FROM TblPinpad"),
            "-1 none\n");
}

// Carries bytes 1 to 255 between the markers "<" and ">". The markers keep blank and control bytes
// away from the ends, where the message's trimming acts, so every byte should survive the round
// trip.
TEST(PostgresSQLSRVTest, EveryTextByteComesBackAsItWasStored) {
  ConnectedSQLSRV fixture;
  std::string bytes = "<";
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  bytes += ">";
  TVyrCLTSRVMsg status;
  ConnectedSQLSRV::Client(status);
  status.retailernameandaddress = bytes;
  status.kvc = bytes;
  ASSERT_TRUE(fixture.module.UpdateDEZStats(status).Success);
  // The cross join has one row here because the fixture's single connect is the only one, and only
  // the first fetched row is read.
  platform::odbc::Statement read(
      fixture.db, "SELECT m.RetailerNameAndAddress, p.KVC FROM TblMerchant m, TblPinpad p");
  read.Execute();
  ASSERT_TRUE(read.Fetch());
  EXPECT_EQ(read.Field(0).AsString(), bytes);
  EXPECT_EQ(read.Field(1).AsString(), bytes);
}

// A CaID ending in blank and tab, a CatID ending in byte 1, and a lower-case acquirer still find
// the connected terminal. No second terminal is made, and the transaction joins the existing one.
TEST(PostgresSQLSRVTest, KeysMatchWithoutCaseOrBlanksAtTheEnd) {
  ConnectedSQLSRV fixture;
  TVyrCLTSRVMsg txn;
  ConnectedSQLSRV::Transaction(txn, "000001");
  txn.caid = "ca1 \t";
  txn.catid = "12345678\x01";
  txn.acquirer = "a";
  EXPECT_TRUE(fixture.module.InsertTransaction(txn).Success);
  EXPECT_EQ(fixture.Column("SELECT count(*) FROM TblTerminal"), "1\n");
  EXPECT_EQ(fixture.Column("SELECT count(*) FROM TblTransaction t JOIN TblTerminal m ON "
                           "m.TerminalID_PK = t.TerminalID"),
            "1\n");
}

}  // namespace

namespace {

// A data source set up with the driver's own defaults (booleans as texts, for one): installing
// and storing work through it as by server name.
TEST(PostgresSQLSRVTest, ADataSourceWithTheDriversDefaultsInstallsAndStores) {
  PostgresCluster& cluster = PostgresCluster::Shared();
  testing_support::TempFolder folder;
  PostgresSQLSRV fixture;
  // This data source names only the driver, server, port and database, so everything else keeps
  // the driver's defaults.
  folder.Write("odbc.ini",
               "[QuillStore]\nDriver=PostgreSQL Unicode\nServername=" + cluster.Folder() +
                   "\nPort=" + std::to_string(cluster.Port()) +
                   "\nDatabase=" + fixture.module.ConnectionDetails.SQLSRVDatabase + "\n");
  // ODBCINI points the ODBC driver manager at this file. It is process-wide, so it is set just
  // before the connects and unset as soon as both are made.
  setenv("ODBCINI", folder.File("odbc.ini").c_str(), 1);
  TVyrDBConnectionSQLSRV& module = fixture.module;
  module.ConnectionDetails.ConnectionMethod = 1;
  module.ConnectionDetails.ODBCDatasource = "QuillStore";
  EXPECT_NO_THROW(module.Connect());
  module.UpdateToCurrentVersion();
  platform::odbc::Connection viaSource;
  EXPECT_NO_THROW(viaSource.Connect(SQLSRVDataSourceTarget(module.ConnectionDetails)));
  unsetenv("ODBCINI");
  ASSERT_TRUE(module.IsConnected());
  ASSERT_TRUE(viaSource.IsConnected());
  // The fixture's reader connects by server name, because ConnectAndUpdate was not used here.
  fixture.db.Connect(SQLSRVServerTarget(module.ConnectionDetails));
  {
    // The module's option goes over the data source's: a failed statement fails its transaction.
    platform::odbc::Transaction transaction(viaSource);
    // The division by zero fails the transaction. The next statement is refused with 25P02,
    // PostgreSQL's state for a command sent in an already aborted transaction. That shows the
    // module's connection options, not the data source's defaults, decide what a failed statement
    // does.
    EXPECT_THROW(viaSource.ExecuteDirect("SELECT 1/0"), platform::odbc::OdbcError);
    try {
      viaSource.ExecuteDirect("SELECT 1");
      ADD_FAILURE() << "the transaction went on";
    } catch (const platform::odbc::OdbcError& error) {
      EXPECT_EQ(error.SqlState(), "25P02");
    }
  }
  TVyrCLTSRVMsg connect;
  ConnectedSQLSRV::Client(connect);
  EXPECT_TRUE(module.UpdateConnectDetails(connect, true).Success);
  TVyrCLTSRVMsg txn;
  ConnectedSQLSRV::Transaction(txn, "000007");
  EXPECT_TRUE(module.InsertTransaction(txn).Success);
  // Success reads back as the boolean true, although the data source leaves booleans as texts by
  // default.
  EXPECT_EQ(fixture.Column("SELECT STAN || ' ' || Success || ' ' || Offline FROM TblTransaction"),
            "7 true false\n");
}

// A console's query through `module`, as the management port hands it over: each column's name,
// kind and value in the first row.
std::vector<std::string> ConsoleAnswer(TVyrDBConnectionSQLSRV& module, const std::string& query) {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::vector<std::string> columns;
  // Replaces the module's callback each time it is called, and records only the first row: each
  // column's name, its kind as a number, and its value.
  module.OnDatabaseRequestResponse = [&](const std::string&, TDBRequestSource, const TDBResult&,
                                         const platform::odbc::DataSet* rows) {
    std::lock_guard lock(mutex);
    if (rows != nullptr && rows->RecordCount() > 0) {
      // The data set is copied, so moving to the first row leaves the module's own set where it
      // was.
      platform::odbc::DataSet first = *rows;
      first.First();
      for (size_t i = 0; i < first.Columns().size(); ++i)
        columns.push_back(first.Columns()[i].name + " " +
                          std::to_string(static_cast<int>(first.Columns()[i].kind)) + " " +
                          first.Field(i).AsString());
    }
    done = true;
    answered.notify_all();
  };
  EXPECT_TRUE(
      module.HandleVyrClientRequest("GUI1", TDBRequestSource::GUIClient, query, {}, true, true));
  std::unique_lock lock(mutex);
  // Returns whatever arrived within kHangGuard. An empty result then fails the size check of the
  // caller.
  answered.wait_for(lock, testing_support::kHangGuard, [&] { return done; });
  return columns;
}

// A console's answer gives each column the same kind and value whether the module reaches the
// database by server name or through a data source left with the driver's defaults.
TEST(PostgresSQLSRVTest, AConsoleQueryAnswersAlikeByServerNameAndThroughADataSource) {
  // The module is the same for both runs; only the connection method changes in between. Each
  // console query opens its own connection from the module's current details.
  PostgresCluster& cluster = PostgresCluster::Shared();
  testing_support::TempFolder folder;
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  fixture.db.ExecuteDirect(
      "INSERT INTO TblTerminal (CaID, CatID, CurrentlyOnline) VALUES ('CA1', 'CAT1', TRUE)");
  folder.Write("odbc.ini",
               "[QuillStore]\nDriver=PostgreSQL Unicode\nServername=" + cluster.Folder() +
                   "\nPort=" + std::to_string(cluster.Port()) +
                   "\nDatabase=" + fixture.module.ConnectionDetails.SQLSRVDatabase + "\n");
  setenv("ODBCINI", folder.File("odbc.ini").c_str(), 1);
  const std::string query =
      "SELECT CurrentlyOnline, TerminalID_PK, CaID, CurrentlyOnline AND FALSE AS Off FROM "
      "TblTerminal";
  const std::vector<std::string> byName = ConsoleAnswer(fixture.module, query);
  fixture.module.ConnectionDetails.ConnectionMethod = 1;
  fixture.module.ConnectionDetails.ODBCDatasource = "QuillStore";
  const std::vector<std::string> bySource = ConsoleAnswer(fixture.module, query);
  unsetenv("ODBCINI");
  ASSERT_EQ(byName.size(), 4u);
  // The column name is lower case because PostgreSQL folds the query's unquoted name. Its kind is
  // Boolean, not text, even through the data source that leaves booleans as texts.
  EXPECT_EQ(byName[0], "currentlyonline " +
                           std::to_string(static_cast<int>(platform::odbc::FieldKind::Boolean)) +
                           " " + platform::odbc::Value::Boolean(true).AsString());
  EXPECT_EQ(bySource, byName);
}

// A console's query sleeps (it would until the 30 s limit of a query) and another waits behind it:
// the server's stop, the pool's, cancels the one (its backend's statement ends) and answers the
// other without running it, both before it returns.
TEST(PostgresSQLSRVTest, TheStopCancelsAConsoleQueryThatRunsAndAnswersTheOneWaiting) {
  // A second module, with the fixture's details, runs inside a pool. The check of sleeping
  // backends counts only statements waiting in pg_sleep in this database, so the reader's own
  // query never counts.
  PostgresSQLSRV fixture;
  fixture.ConnectAndUpdate();
  testing_support::RequestAnswers answers;
  const auto module = std::make_shared<TVyrDBConnectionSQLSRV>();
  answers.Attach(*module);
  module->ConnectionDetails = fixture.module.ConnectionDetails;
  TVyrDBConnectionPool pool;
  pool.Replace({module});
  const auto asleep = [&] {
    return fixture.Column(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
        "wait_event = 'PgSleep'");
  };
  ASSERT_TRUE(module->HandleVyrClientRequest("GUI1", TDBRequestSource::GUIClient,
                                             "SELECT pg_sleep(60)", {}, true, true));
  // GUI2 is queued only once GUI1's statement is seen running. That way the stop meets one query
  // in progress and one waiting.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return asleep() == "1\n"; }));
  ASSERT_TRUE(module->HandleVyrClientRequest("GUI2", TDBRequestSource::GUIClient, "SELECT 1", {},
                                             true, true));
  pool.Stop();
  // The answers are read right after Stop returns with no wait, so both must have been given
  // before it returned.
  EXPECT_EQ(answers.Texts(),
            (std::vector<std::string>{"GUI1: Database module stopped. The query was cancelled",
                                      "GUI2: Database module stopped."}));
  // The sleeping backend disappears once the cancel reaches the server, which takes a wait of its
  // own.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return asleep() == "0\n"; }));
}

// A driver registration or data source may turn the driver's communication and debug logs on
// (Debian's registration does): the server's connections turn them off, by server and by data
// source alike, so no statement of theirs is written to a file of the temporary folder.
TEST(PostgresSQLSRVTest, TheDriversLogsTakeNoStatementOfTheServers) {
  PostgresCluster& cluster = PostgresCluster::Shared();
  testing_support::TempFolder folder;
  PostgresSQLSRV fixture;
  // CommLog=1 and Debug=1 in the data source switch the driver's logs on, unless the connection
  // turns them off.
  folder.Write("odbc.ini", "[QuillStore]\nDriver=PostgreSQL Unicode\nServername=" +
                               cluster.Folder() + "\nPort=" + std::to_string(cluster.Port()) +
                               "\nDatabase=" + fixture.module.ConnectionDetails.SQLSRVDatabase +
                               "\nCommLog=1\nDebug=1\n");
  setenv("ODBCINI", folder.File("odbc.ini").c_str(), 1);
  TVyrDBConnectionDetails details = fixture.module.ConnectionDetails;
  details.ConnectionMethod = 1;
  details.ODBCDatasource = "QuillStore";
  // Each connection runs a marker statement that would appear in a communication log if one were
  // written.
  for (const auto& target : {SQLSRVDataSourceTarget(details), SQLSRVServerTarget(details)}) {
    platform::odbc::Connection db;
    ASSERT_NO_THROW(db.Connect(target)) << target.Describe();
    db.ExecuteDirect("SELECT 'QuillMarker4564456445644564'");
  }
  unsetenv("ODBCINI");
  // The driver names its logs "psqlodbc_" or "mylog_", the program, the user and the process.
  const std::string ending = std::to_string(getpid()) + ".log";
  for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    // `at` is where the ending starts. The min guards names shorter than the ending, and `at > 0`
    // guarantees a character before it to test.
    const size_t at = name.size() - std::min(name.size(), ending.size());
    const bool ours = name.ends_with(ending) && at > 0 && !std::isdigit(name[at - 1]);
    if (!ours || !(name.starts_with("psqlodbc_") || name.starts_with("mylog_"))) continue;
    // No mylog_ file of this process may exist at all. A psqlodbc_ file may exist, but without the
    // marker.
    EXPECT_FALSE(name.starts_with("mylog_")) << name;
    EXPECT_EQ(testing_support::TempFolder::Read(entry.path()).find("QuillMarker"),
              std::string::npos)
        << name;
  }
}

// Commands queued while the module is away, so that its first batches take them: the new link
// prepares its statements again, and the first run of the transaction call fails.
TEST(PostgresSQLSRVTest, AFailedCommandOfABatchFailsAloneAndTheOthersAreStoredOnce) {
  testing_support::ServerTraceCapture trace;
  ConnectedSQLSRV fixture;
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::pair<std::string, TDBResult>> answers;
  fixture.module.OnDatabaseMsgResponse = [&](const std::string& id, TDBRequestSource,
                                             const TDBResult& result) {
    std::lock_guard lock(mutex);
    answers.emplace_back(id, result);
    answered.notify_all();
  };
  // STAN 1 now fails the transaction procedure. The module is then disconnected, so the messages
  // below wait in the queue and its first batch takes them together.
  fixture.db.ExecuteDirect("ALTER TABLE TblTransaction ADD CONSTRAINT NoSTAN1 CHECK (STAN <> 1)");
  fixture.module.Disconnect(true);
  auto queue = [&](const char* id, TVyrCLTSRVMsg& msg) {
    // The message is accepted while the module is away; its answer comes later through
    // OnDatabaseMsgResponse.
    EXPECT_TRUE(fixture.module.HandleVyrClientMsg(id, TDBRequestSource::VyrClient, msg));
  };
  TVyrCLTSRVMsg exception;
  ConnectedSQLSRV::Client(exception);
  exception.msgtype = "B";
  exception.subcode = "1";
  exception.exceptionnumber = "42";
  queue("exception", exception);
  for (const char* stan : {"000001", "000002", "000002", "000003"}) {
    TVyrCLTSRVMsg txn;
    ConnectedSQLSRV::Transaction(txn, stan);
    txn.msgtype = "B";
    txn.subcode = "0";
    // A duplicate is known by its bank time and reference as well.
    txn.bankdate = "140326";
    txn.banktime = "101109";
    txn.txnrefnumber = std::string("REF") + stan;
    // The STAN 1 message is queued as "bad", so its failed answer is easy to find in the list.
    queue(std::string(stan) == "000001" ? "bad" : stan, txn);
  }
  fixture.module.Connect();
  TVyrCLTSRVMsg heartbeat;
  heartbeat.msgtype = "E";
  queue("heartbeat", heartbeat);
  std::unique_lock lock(mutex);
  ASSERT_TRUE(
      answered.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() == 6; }));
  const std::pair<const char*, bool> expected[] = {{"exception", true}, {"bad", false},
                                                   {"000002", true},    {"000002", true},
                                                   {"000003", true},    {"heartbeat", true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(answers[i].first, expected[i].first);
    EXPECT_EQ(answers[i].second.Success, expected[i].second) << answers[i].first;
  }
  // RetCode 1 is the module's answer for a call that failed and was rolled back.
  EXPECT_EQ(answers[1].second.RetCode, 1);
  // The duplicate is found in its own batch; the exception, run again alone, is stored once.
  EXPECT_EQ(fixture.Column("SELECT STAN FROM TblTransaction ORDER BY 1"), "2\n3\n");
  EXPECT_EQ(fixture.Column("SELECT count(*) FROM TblException"), "1\n");
  const std::vector<std::string> lines = trace.Texts("ExecuteDBCommands");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "DB batch rolled back after a failed command. Running its commands one a "
                      "transaction"),
            lines.end());
}

}  // namespace
