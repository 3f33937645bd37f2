/*
 * Drives TVyrDBAccessOperations against a new SQLite file for each test, holding the access
 * schema, then reads the stored rows back with plain SQL and checks the captured trace lines.
 * Messages come from one Client's keys: Base fills the keys a terminal is found by, ConnectMsg
 * adds a connect's pinpad details, and TxnMsg builds a prepared purchase. Most tests first send a
 * connect so that the terminal and its detail rows exist, because the other operations only find
 * terminals; the rest show what happens without one. The tests open no transaction of their own,
 * so each operation's own transaction decides what stays.
 */
#include "store/server/db/access/VyrDBAccessOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBTxnPrep.h"
#include "store/server/db/access/VyrDBAccessSchema.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::ConnectionTarget;
using platform::odbc::Statement;

// A store client's messages, as the worker hands them over (prepared), one row per kind.
struct Client {
  // These defaults appear word for word in the expected trace texts below. The address's last
  // octet, 12, gives the Tolmaric lane number 12 and the label "Lane 012", so change these values
  // and those expectations together.
  std::string caid = "STOREA000000123";
  std::string catid = "CAT00001";
  std::string acquirer = "B";
  std::string vyrclientid = "LANE-CLIENT-0001";
  std::string ip = "10.1.2.12";
};

// Only the keys a terminal is found by (CaID, CatID, acquirer) plus the store client's name and
// address are set; every other field keeps its default, which lets a test send a message with
// nothing but keys, as the stranger's exception does.
std::unique_ptr<TVyrCLTSRVMsg> Base(const Client& c, const char* type) {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  msg->msgtype = type;
  msg->caid = c.caid;
  msg->catid = c.catid;
  msg->acquirer = c.acquirer;
  msg->vyrclientid = c.vyrclientid;
  msg->vyrclientipaddress = c.ip;
  return msg;
}

// The acquirer is also the pinpad's BankCode, so this connect makes the pinpad row "B|PP01|HW77"
// and a bank named "Bank B" under code B.
std::unique_ptr<TVyrCLTSRVMsg> ConnectMsg(const Client& c) {
  auto msg = Base(c, "A");
  msg->pellixclientid = "PCLT0001";
  msg->pinpadsoftwareversion = "SW1.0";
  msg->pinpadhardwareid = "HW77";
  msg->ppid = "PP01";
  msg->bankdescription = "Bank B";
  return msg;
}

// A purchase "M" for 12.34 with the given STAN; `flags` are the eight transaction flags.
std::unique_ptr<TVyrCLTSRVMsg> TxnMsg(const Client& c, const std::string& stan,
                                      const std::string& jnltype = "M") {
  // PrepareTransactionMsg turns these texts into stored values. The duplicate test shows the
  // result: STAN "000101" is stored as 101, amount "1234" as 12.34, and the PAN as 456456123 with
  // expiry 2812.
  auto msg = Base(c, "B");
  msg->subcode = "0";
  msg->stan = stan;
  msg->jnltype = jnltype;
  msg->txntype = "P";
  msg->bankdate = "140326";
  msg->banktime = "101112";
  msg->clientdatetime = "14032026 101110";
  msg->responsecode = "00";
  msg->txnrefnumber = "REF" + stan;
  msg->purchaseamt = "1234";
  msg->pan = "4564561234567890123=2812";
  msg->authcode = "AUTH01";
  msg->accounttype = "3";
  // The message is prepared once here, so tests that set more fields afterwards (the reversal's
  // original STAN, the advice's settlement date) call PrepareTransactionMsg again themselves.
  PrepareTransactionMsg("TVyrDBConnectionTest", *msg);
  return msg;
}

class AccessOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from an empty schema in a file of its own, so the counts of 0 and 1
    // checked below are exact.
    db_.Connect(ConnectionTarget::SqliteFile(folder_.File("store.db"), true));
    CreateAccessSchema(db_);
  }

  // The first column of the first row of `query`, as text ("" for none or NULL).
  std::string Scalar(const std::string& query) {
    // A new statement is made for each call, so any query text works; the expectations join
    // several columns with '|' to check them in one comparison.
    Statement s(db_, query);
    s.Execute();
    return s.Fetch() ? s.Field(0).AsString() : std::string();
  }
  // COUNT always yields one row, so stoi always gets a number, provided the table exists.
  int Count(const std::string& table) { return std::stoi(Scalar("SELECT COUNT(*) FROM " + table)); }

  testing_support::TempFolder folder_;
  testing_support::ServerTraceCapture trace_;
  Connection db_;
  // Declared after db_, this object is built after the connection and destroyed before it, which
  // satisfies the class's requirement that the connection outlive it.
  TVyrDBAccessOperations ops_{db_, "TVyrDBConnectionACCESS"};
  Client client_;
};

TEST_F(AccessOperationsTest, AConnectMessageMakesTheTerminalWithItsDetailRows) {
  // The true argument is the online flag the new terminal is made with; it reads back as
  // CurrentlyOnline 1 below.
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  const TTerminalKeys keys = ops_.FindTerminal(client_.caid, client_.catid, client_.acquirer);
  ASSERT_NE(keys.TerminalID, -1);
  for (int32_t id : {keys.PellixSRVID, keys.PinpadID, keys.MerchantID, keys.ActiveXControlID,
                     keys.PellixCLTID, keys.VyrCLTID, keys.POSID})
    EXPECT_NE(id, -1);
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline || '' FROM TblTerminal"), "1");
  EXPECT_EQ(Scalar("SELECT BankCode || '|' || PPID || '|' || HardwareID FROM TblPinpad"),
            "B|PP01|HW77");
  EXPECT_EQ(Scalar("SELECT Name FROM TblBank WHERE BankCode = 'B'"), "Bank B");
  // The connect makes exactly one response-code group row.
  EXPECT_EQ(Count("TblResponseCodeGroup"), 1);
  // Blank-padded keys find the same terminal.
  EXPECT_EQ(ops_.FindTerminal(client_.caid + "  ", client_.catid, "B").TerminalID, keys.TerminalID);
}

TEST_F(AccessOperationsTest, AKnownTerminalGoesOnlineAndLosesItsPellixServerRows) {
  // The terminal is made with the offline flag and then forced offline in SQL, so the later online
  // state can only come from the second connect.
  ops_.UpdateConnectDetails(*ConnectMsg(client_), false);
  db_.ExecuteDirect("UPDATE TblTerminal SET CurrentlyOnline = 0");
  auto route = Base(client_, "F");
  route->AddPellixSRVRoute("R1", "C1", "H1", "L1");
  ops_.InsertPellixSRVRoute(*route);
  ASSERT_EQ(Count("TblPellixSRVRoute"), 1);
  auto again = ConnectMsg(client_);
  again->ppid = "PP02";
  // A connect for a known terminal updates its pinpad in place (still one terminal, PPID now
  // PP02), marks it online even though false is passed, and deletes the route row stored under its
  // Pellix server.
  ops_.UpdateConnectDetails(*again, false);
  EXPECT_EQ(Count("TblTerminal"), 1);
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline || '' FROM TblTerminal"), "1");
  EXPECT_EQ(Scalar("SELECT PPID FROM TblPinpad"), "PP02");
  EXPECT_EQ(Count("TblPellixSRVRoute"), 0);
}

TEST_F(AccessOperationsTest, TheSameTransactionTwiceIsStoredOnce) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // The first insert reports Success. The second, with the same STAN on the same terminal, is
  // treated as a resend and adds no row.
  EXPECT_TRUE(ops_.InsertTransaction(*TxnMsg(client_, "000101")).Success);
  ops_.InsertTransaction(*TxnMsg(client_, "000101"));
  EXPECT_EQ(Count("TblTransaction"), 1);
  EXPECT_EQ(Scalar("SELECT STAN || '|' || TxnAmt || '|' || PAN || '|' || ExpiryDate "
                   "FROM TblTransaction"),
            "101|12.34|456456123|2812");
  // Without a STAN nothing can match: stored every time.
  ops_.InsertTransaction(*TxnMsg(client_, ""));
  // Two inserts without a STAN add two rows: 1 + 2 = 3.
  ops_.InsertTransaction(*TxnMsg(client_, ""));
  EXPECT_EQ(Count("TblTransaction"), 3);
}

TEST_F(AccessOperationsTest, TwoTerminalsWithTheSameTransactionKeysAreBothStored) {
  Client other = client_;
  other.catid = "CAT00002";
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  ops_.UpdateConnectDetails(*ConnectMsg(other), true);
  ops_.InsertTransaction(*TxnMsg(client_, "000101"));
  // The duplicate check is per terminal, so the same STAN under CatID CAT00002 counts as a
  // different transaction.
  ops_.InsertTransaction(*TxnMsg(other, "000101"));
  EXPECT_EQ(Count("TblTransaction"), 2);
}

TEST_F(AccessOperationsTest, BlankKeysCountAsStored) {
  Client blank;
  blank.caid = "   ";
  blank.catid = "";
  // With a CaID of blanks and an empty CatID, the answer is Success with Ident -1, and neither a
  // transaction nor a terminal is written.
  const TDBResult result = ops_.InsertTransaction(*TxnMsg(blank, "1"));
  EXPECT_TRUE(result.Success);
  EXPECT_EQ(result.Ident, -1);
  EXPECT_EQ(Count("TblTransaction") + Count("TblTerminal"), 0);
}

TEST_F(AccessOperationsTest, UnknownClientsFollowTheSetting) {
  ops_.Options.AccessAllowTxnsFromUnknownClients = false;
  // With unknown clients refused, the message still answers Success; it is traced with its three
  // keys and nothing is written.
  EXPECT_TRUE(ops_.InsertTransaction(*TxnMsg(client_, "7")).Success);
  EXPECT_EQ(Count("TblTransaction") + Count("TblTerminal"), 0);
  EXPECT_EQ(trace_.Texts("InsertTransaction"),
            std::vector<std::string>{"Error. Received transaction from unknown client. "
                                     "CaID:[STOREA000000123];CatID:[CAT00001];Acquirer:[B];"});

  ops_.Options.AccessAllowTxnsFromUnknownClients = true;
  // Once allowed again, the same message makes an offline terminal (CurrentlyOnline 0), and the
  // transaction points at it.
  ops_.InsertTransaction(*TxnMsg(client_, "7"));
  EXPECT_EQ(Count("TblTransaction"), 1);
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline || '' FROM TblTerminal"), "0");
  EXPECT_EQ(Scalar("SELECT t.TerminalID_PK = x.TerminalID FROM TblTerminal t, TblTransaction x"),
            "1");
}

// The terminal is made from the transaction as a connect request would make it, trimmed; the
// transaction is stored as sent, as every other is, so that its resend is known.
TEST_F(AccessOperationsTest, TheFirstTransactionOfAnUnknownClientIsStoredAsSent) {
  auto txn = TxnMsg(client_, "8");
  txn->caid = client_.caid + "  ";
  txn->merchantnumber = " MERCH01 ";
  txn->txnrefnumber = "REF8    ";
  txn->authcode = "AUTH01  ";
  txn->responsecode = "00 ";
  TVyrCLTSRVMsg resent;
  // The copy is taken before the first insert, so the resend is exactly the message as first sent,
  // whatever that insert does to it.
  resent.Assign(*txn);
  ops_.InsertTransaction(*txn);
  ops_.InsertTransaction(resent);
  // The padding is kept in the transaction row, while the terminal's CaID is stored trimmed.
  // TxnType reads back as O although the message set P.
  EXPECT_EQ(Scalar("SELECT MerchantNumber || '|' || TxnRef || '|' || AuthCode || '|' || "
                   "ResponseCode || '|' || JnlType || '|' || TxnType FROM TblTransaction"),
            " MERCH01 |REF8    |AUTH01  |00 |M|O");
  EXPECT_EQ(Scalar("SELECT CaID FROM TblTerminal"), client_.caid);
}

TEST_F(AccessOperationsTest, AReversalLinksBothTransactions) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  ops_.InsertTransaction(*TxnMsg(client_, "000101"));
  auto reversal = TxnMsg(client_, "000102", "R");
  reversal->originalreversalstan = "000101";
  // The original STAN is set after TxnMsg has already prepared the message, so it is prepared
  // again; if that preparation fails, the test stops here.
  PrepareTransactionMsg("TVyrDBConnectionTest", *reversal);
  ASSERT_TRUE(reversal->Success);
  ops_.InsertTransaction(*reversal);
  // Each row's ReversalID names the other row: 101 points to 102, and 102 points to 101.
  EXPECT_EQ(Scalar("SELECT ReversalID FROM TblTransaction WHERE STAN = 101"),
            Scalar("SELECT TransactionID_PK FROM TblTransaction WHERE STAN = 102"));
  EXPECT_EQ(Scalar("SELECT ReversalID FROM TblTransaction WHERE STAN = 102"),
            Scalar("SELECT TransactionID_PK FROM TblTransaction WHERE STAN = 101"));
}

TEST_F(AccessOperationsTest, AnAdviceCompletesTheOfflinePurchase) {
  ops_.Options.AccessAddTrack2ForOfflineTxns = true;
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // An offline purchase (Offline 1, Completed 0, Track2 'T2', CardBIN 4, AccountType 'CR', STAN
  // 55) is written straight into the table for this terminal.
  db_.ExecuteDirect(
      "INSERT INTO TblTransaction (TerminalID, JnlType, Offline, Completed, TxnAmt, RefundAmt, "
      "CashoutAmt, PAN, ExpiryDate, CardBIN, AccountType, Track2, STAN) "
      "SELECT TerminalID_PK, 'M', 1, 0, 12.34, 0, 0, 456456123, '2812', 4, 'CR', 'T2', 55 "
      "FROM TblTerminal");
  auto advice = TxnMsg(client_, "000103", "V");
  advice->settlementdate = "150326";
  PrepareTransactionMsg("TVyrDBConnectionTest", *advice);
  ASSERT_TRUE(advice->Success);
  // Advice 103 finds purchase 55 and completes it: Completed becomes 1, Track2 is cleared and the
  // settlement date is set. The advice row takes CardBIN 4 and AccountType CR from the purchase
  // and gets no Track2, even with AccessAddTrack2ForOfflineTxns on. Each row's CompletionID names
  // the other.
  ops_.InsertTransaction(*advice);
  EXPECT_EQ(Scalar("SELECT Completed || '|' || (Track2 IS NULL) || '|' || "
                   "(SettlementDate IS NOT NULL) FROM TblTransaction WHERE STAN = 55"),
            "1|1|1");
  EXPECT_EQ(Scalar("SELECT CardBIN || '|' || AccountType || '|' || (Track2 IS NULL) FROM "
                   "TblTransaction WHERE STAN = 103"),
            "4|CR|1");
  EXPECT_EQ(Scalar("SELECT a.CompletionID = o.TransactionID_PK AND o.CompletionID = "
                   "a.TransactionID_PK FROM TblTransaction a, TblTransaction o "
                   "WHERE a.STAN = 103 AND o.STAN = 55"),
            "1");
}

TEST_F(AccessOperationsTest, ACompletionLinksTheAuthorisation) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  ops_.InsertTransaction(*TxnMsg(client_, "000201", "A"));
  auto completion = TxnMsg(client_, "000202", "L");
  // A completion L sent after authorisation A is checked for Success after its insert, and both
  // rows are linked through CompletionID.
  ops_.InsertTransaction(*completion);
  ASSERT_TRUE(completion->Success);
  EXPECT_EQ(Scalar("SELECT a.CompletionID = o.TransactionID_PK AND o.CompletionID = "
                   "a.TransactionID_PK FROM TblTransaction a, TblTransaction o "
                   "WHERE a.STAN = 202 AND o.STAN = 201"),
            "1");
}

TEST_F(AccessOperationsTest, ATerminalThatLostItsPinpadStoresWithoutItAndSaysSo) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // Deleting the pinpad leaves the terminal's PinpadID naming nothing. The transaction is still
  // stored with a NULL PinpadID, and the trace line names the three keys and the missing record.
  db_.ExecuteDirect("DELETE FROM TblPinpad");
  ops_.InsertTransaction(*TxnMsg(client_, "9"));
  EXPECT_EQ(Count("TblTerminal"), 1);
  EXPECT_EQ(Scalar("SELECT (PinpadID IS NULL) || '|' || STAN FROM TblTransaction"), "1|9");
  EXPECT_EQ(trace_.Texts("InsertTransaction"),
            std::vector<std::string>{"CaID=STOREA000000123,CatID=CAT00001,Acquirer=B,Could not "
                                     "find PINpad record for this client"});
}

TEST_F(AccessOperationsTest, ExceptionsOfKnownTerminalsAreStoredOthersTraced) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto exception = Base(client_, "B");
  exception->exceptionnumber = "42";
  exception->exceptiondatetime = "14032026 101110";
  // Ident -1 is InsertException's fixed answer for a stored exception.
  EXPECT_EQ(ops_.InsertException(*exception).Ident, -1);
  EXPECT_EQ(Scalar("SELECT ExceptionNumber FROM TblException"), "42");
  Client stranger;
  stranger.catid = "NOBODY";
  // No terminal has this CatID, so the result is one trace line and no row; this message has no
  // exception fields set.
  ops_.InsertException(*Base(stranger, "B"));
  EXPECT_EQ(Count("TblException"), 1);
  EXPECT_EQ(trace_.Texts("InsertException").size(), 1u);
}

TEST_F(AccessOperationsTest, PellixClientStatisticsWithAndWithoutPowerOns) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto stats = Base(client_, "C");
  stats->numberofpowerons = "3";
  for (std::string* counter :
       {&stats->numberoftransactions, &stats->numberoflogons, &stats->numberofsettlements,
        &stats->numberofreversals, &stats->numberofmsrreads, &stats->numberofduplicatercptrequests})
    *counter = "10";
  stats->pinpadstatus = "1";
  stats->pellixsrvport = "2010";
  stats->pellixsrvstatus = "1";
  stats->pellixsrvversionnumber = "5.1";
  stats->activexversionnumber = "2.0";
  // The two statuses join to "11". The power-on count 3, port 2010 and acquirer B land on the
  // client row, status and version on the server row, and the version on the control row.
  ops_.UpdatePellixCLTStats(*stats);
  EXPECT_EQ(Scalar("SELECT PellixCLTStatus || PINpadStatus || '|' || NumOfPowerOns || '|' || "
                   "PellixSRVPort || '|' || PinpadAcquirer FROM TblPellixCLT"),
            "11|3|2010|B");
  EXPECT_EQ(Scalar("SELECT PellixSRVStatus || '|' || VersionNumber FROM TblPellixSRV"), "1|5.1");
  EXPECT_EQ(Scalar("SELECT VersionNumber FROM TblActiveXControl"), "2.0");

  stats->numberofpowerons = "0";
  stats->pinpadstatus = "0";
  // With zero power-ons, the stored count stays 3 while both statuses drop to 0.
  ops_.UpdatePellixCLTStats(*stats);
  EXPECT_EQ(Scalar("SELECT PellixCLTStatus || PINpadStatus || '|' || NumOfPowerOns "
                   "FROM TblPellixCLT"),
            "00|3");
}

TEST_F(AccessOperationsTest, AJunkCounterRollsTheWholeMessageBack) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto stats = Base(client_, "C");
  stats->numberofpowerons = "3";
  stats->numberoftransactions = "1x";
  stats->activexversionnumber = "9.9";
  // "1x" is not a number, so the operation raises, and the control version 9.9 from the same
  // message is not kept: VersionNumber is still NULL.
  EXPECT_ANY_THROW(ops_.UpdatePellixCLTStats(*stats));
  EXPECT_EQ(Scalar("SELECT VersionNumber IS NULL FROM TblActiveXControl"), "1");
}

TEST_F(AccessOperationsTest, AFailureHalfWayThroughAConnectLeavesNoRowOfIt) {
  // The pinpad insert fails after the control, merchant, client, POS and server rows.
  db_.ExecuteDirect("DROP TABLE TblPinpad");
  // The CHECK rejects BankCode B, so the connect fails at the pinpad insert after the rows named
  // above were written. All of them must be gone afterwards, the bank row included.
  db_.ExecuteDirect(
      "CREATE TABLE TblPinpad (PinpadID_PK INTEGER PRIMARY KEY, BankCode "
      "CHECK (BankCode <> 'B'), PPID, SoftwareVersion, HardwareID, "
      "ResponseCodeGroupID)");
  EXPECT_ANY_THROW(ops_.UpdateConnectDetails(*ConnectMsg(client_), true));
  for (const char* table : {"TblTerminal", "TblActiveXControl", "TblMerchant", "TblVyrCLT",
                            "TblPellixCLT", "TblPOS", "TblPellixSRV", "TblBank"})
    EXPECT_EQ(Count(table), 0) << table;
}

TEST_F(AccessOperationsTest, StoreClientStatisticsWithoutAPosRowStillUpdateTheClient) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // With the POS row removed, the store client's row is still updated (version 3.2, batch mode 1,
  // ConnectionCount 0), and the missing POS record is traced once.
  db_.ExecuteDirect("DELETE FROM TblPOS");
  auto stats = Base(client_, "G");
  stats->vyrclientversion = "3.2";
  stats->batchmode = "1";
  ops_.UpdateVyrCLTStats(*stats);
  EXPECT_EQ(Scalar("SELECT VyrCLTVersion || '|' || BatchMode || '|' || ConnectionCount "
                   "FROM TblVyrCLT"),
            "3.2|1|0");
  EXPECT_EQ(trace_.Texts("UpdateVyrCLTStats").size(), 1u);
}

TEST_F(AccessOperationsTest, PosRowKeepsItsPellixClientNameWhenNoneIsPresent) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto stats = Base(client_, "G");
  stats->pellixclientid = "PCLT0001";
  ops_.UpdateVyrCLTStats(*stats);
  // The literal PellixCLT_NOT_PRESENT leaves the POS row's client name PCLT0001 unchanged, while
  // the new address is written.
  stats->pellixclientid = "PellixCLT_NOT_PRESENT";
  stats->vyrclientipaddress = "10.1.2.13";
  ops_.UpdateVyrCLTStats(*stats);
  EXPECT_EQ(Scalar("SELECT PellixCLTName || '|' || PosIp FROM TblPOS"), "PCLT0001|10.1.2.13");
}

TEST_F(AccessOperationsTest, TerminalStatusSetsThePinpadAndMerchant) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto status = Base(client_, "C");
  status->retailernameandaddress = "Corner Shop";
  status->emvflag = "1";
  status->maxrefundlimit = "500.25";
  // A misread count that is not a number is stored as 0 instead of raising. The pinpad Status
  // stays NULL because the message sets none.
  status->cardmisreadcount = "x";
  ops_.UpdateDEZStats(*status);
  EXPECT_EQ(Scalar("SELECT RetailerNameAndAddress FROM TblMerchant"), "Corner Shop");
  EXPECT_EQ(Scalar("SELECT EMVFlag || '|' || MaxRefundLimit || '|' || CardMisReadCount || '|' "
                   "|| (Status IS NULL) FROM TblPinpad"),
            "1|500.25|0|1");
}

TEST_F(AccessOperationsTest, PellixServerStatisticsKeepTheirCountersUnderClientStatistics) {
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto stats = Base(client_, "F");
  stats->pellixsrvname = "PSRV";
  stats->pellixsrvtxnsreceived = "77";
  ops_.InsertPellixSRVStats(*stats);
  auto clientStats = Base(client_, "C");
  clientStats->pellixsrvstatus = "1";
  clientStats->pellixsrvversionnumber = "6.0";
  // Client statistics sent afterwards write their status and version into the same server row and
  // leave its name and received count 77 unchanged.
  ops_.UpdatePellixCLTStats(*clientStats);
  EXPECT_EQ(Scalar("SELECT Name || '|' || TxnReceivedCount || '|' || PellixSRVStatus || '|' || "
                   "VersionNumber FROM TblPellixSRV"),
            "PSRV|77|1|6.0");
}

TEST_F(AccessOperationsTest, PellixServerListsAreStoredPerItemOrTracedPerItem) {
  auto clients = Base(client_, "F");
  clients->AddPellixSRVClient("C1", "UP", "10.0.0.1", "5", "x");
  clients->AddPellixSRVClient("C2", "DOWN", "10.0.0.2", "1", "2");
  // With no terminal yet, each list item gives one trace line and nothing is stored.
  ops_.InsertPellixSRVClient(*clients);
  EXPECT_EQ(trace_.Texts("InsertPellixSRVClient").size(), 2u);
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // After the connect the items are stored, and C1's RxCount "x" is stored as 0.
  ops_.InsertPellixSRVClient(*clients);
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ClientID || ':' || TxCount || ':' || RxCount) FROM "
                   "TblPellixSRVClient"),
            "C1:5:0,C2:1:2");
  auto link = Base(client_, "F");
  link->pellixsrvlinkname = "LINK1";
  link->pellixsrvlinkstatus = "OK";
  ops_.InsertPellixSRVLink(*link);
  auto line = Base(client_, "F");
  line->pellixsrvlinename = "LINE1";
  line->pellixsrvlinetapiflag = "1";
  // The line message sets no link name, so LinkName reads back empty.
  ops_.InsertPellixSRVLine(*line);
  EXPECT_EQ(Scalar("SELECT Name || '|' || Status FROM TblPellixSRVLink"), "LINK1|OK");
  EXPECT_EQ(Scalar("SELECT Name || '|' || TAPI || '|' || LinkName FROM TblPellixSRVLine"),
            "LINE1|1|");
}

TEST_F(AccessOperationsTest, LanesInTolmaricModeAreNumberedByTheLastOctet) {
  ops_.Options.MaintainLaneTable = true;
  ops_.Options.TolmaricMode = true;
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  EXPECT_EQ(Scalar("SELECT LaneNumber || '|' || LaneLabel || '|' || PosIP FROM TblLane"),
            "12|Lane 012|10.1.2.12");
  EXPECT_EQ(Scalar("SELECT LaneID FROM TblTerminal"), Scalar("SELECT LaneID_PK FROM TblLane"));
  // A new address moves the lane; the transaction carries it.
  client_.ip = "10.1.2.14";
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  EXPECT_EQ(Count("TblLane"), 1);
  EXPECT_EQ(Scalar("SELECT PosIP FROM TblLane"), "10.1.2.14");
  auto stats = Base(client_, "G");
  ops_.UpdateVyrCLTStats(*stats);
  // The transaction sent after the client statistics carries the lane's key.
  ops_.InsertTransaction(*TxnMsg(client_, "5"));
  EXPECT_EQ(Scalar("SELECT LaneID FROM TblTransaction"), Scalar("SELECT LaneID_PK FROM TblLane"));
}

TEST_F(AccessOperationsTest, LanesOutsideTolmaricModeAreLabelledByClient) {
  ops_.Options.MaintainLaneTable = true;
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  // Outside Tolmaric mode the lane number is 0 and the label is the store client's name.
  EXPECT_EQ(Scalar("SELECT LaneNumber || '|' || LaneLabel FROM TblLane"), "0|LANE-CLIENT-0001");
}

TEST_F(AccessOperationsTest, EveryTextByteIsStoredAsItCame) {
  std::string bytes;
  // Every byte value except 0 is written to a text column and read back unchanged through the same
  // driver.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  ops_.UpdateConnectDetails(*ConnectMsg(client_), true);
  auto txn = TxnMsg(client_, "3");
  txn->merchantnumber = bytes;
  ops_.InsertTransaction(*txn);
  Statement read(db_, "SELECT MerchantNumber FROM TblTransaction");
  read.Execute();
  ASSERT_TRUE(read.Fetch());
  EXPECT_EQ(read.Field(0).AsString(), bytes);
}

}  // namespace
