/*
 * Drives TVyrDBConnectionACCESS end to end on a real database file in a temporary folder. Messages
 * go in through the module's handlers, and a separate connection on the same file, reader_, checks
 * the results. The store tests cover every message kind, a rollback of one command inside a batch,
 * the cache of found terminals across rollbacks and outside changes, and a full disk on a small
 * tmpfs. The data-request tests gather the answers from OnDatabaseRequestResponse under a mutex
 * and wait for them. They cover named data sets, parameters, console queries with their refusals
 * and time limits, and the deletion of undefined terminals.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/datetime/DateTime.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/ConsoleAnswerSize.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreMessages.h"
#include "testing/TempFolder.h"
#include "testing/TmpfsMount.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::ConnectionTarget;
using platform::odbc::DataSet;
using platform::odbc::Statement;

using testing_support::kStoreMessages;
using testing_support::MessageCase;

class AccessModuleStoreTest : public ::testing::Test {
 protected:
  // The module connects first, creating the file and its schema; only then does reader_ open it,
  // without creating it.
  void SetUp() override {
    module_.ConnectionDetails.AccessDatabase = folder_.File("store.db");
    module_.Connect();
    reader_.Connect(ConnectionTarget::SqliteFile(folder_.File("store.db"), false));
  }

  TDBResult Store(const TVyrCLTSRVMsg& msg) { return stored_.Store(msg); }

  void ExecuteOnReader(const std::string& statement) { reader_.ExecuteDirect(statement); }

  std::string Scalar(const std::string& query) {
    Statement s(reader_, query);
    s.Execute();
    // An empty string when the query gives no row.
    return s.Fetch() ? s.Field(0).AsString() : std::string();
  }

  static std::unique_ptr<TVyrCLTSRVMsg> Message(const MessageCase& c) {
    return testing_support::StoreMessage(c);
  }

  testing_support::TempFolder folder_;
  testing_support::ServerTraceCapture trace_;
  TVyrDBConnectionACCESS module_;
  // Declared after module_, so it is built on a constructed module and destroyed before it.
  testing_support::ModuleAnswers stored_{module_};
  // Declared last, so it is destroyed first and closes its connection before the module and the
  // folder go.
  Connection reader_;
};

TEST_F(AccessModuleStoreTest, EveryMessageKindIsStoredThroughTheModule) {
  for (const MessageCase& c : kStoreMessages) {
    const TDBResult result = Store(*Message(c));
    EXPECT_TRUE(result.Success) << c.label;
    // Each case's check counts the row its message should leave, so "1" means exactly one row.
    EXPECT_EQ(Scalar(c.check), "1") << c.label;
  }
}

TEST_F(AccessModuleStoreTest, AFailedMessageAnswersAsAFailureAndKeepsNothing) {
  Store(*Message(kStoreMessages[0]));
  MessageCase junk = {"junk counters",
                      [](TVyrCLTSRVMsg& m) {
                        m.msgtype = "C";
                        m.stdreqtype = "1";
                        m.numberofpowerons = "12";
                        m.activexversionnumber = "9.9";
                      },
                      nullptr};
  // The second message fails alone: it answers with RetCode 1 and leaves no ActiveX row.
  const TDBResult result = Store(*Message(junk));
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.RetCode, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TblActiveXControl WHERE VersionNumber = '9.9'"), "0");
}

TEST_F(AccessModuleStoreTest, ATerminalMadeByACommandRolledBackIsMadeAgainByTheNextOfItsBatch) {
  // The first transaction fails after its new terminal is made (and found again).
  ExecuteOnReader(
      "CREATE TRIGGER TrgFail BEFORE INSERT ON TblTransaction WHEN NEW.STAN = 666 "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END");
  // Allows the first transaction to create its terminal.
  module_.AccessAllowTxnsFromUnknownClients = true;
  // Queued while disconnected, the messages are stored as one batch.
  module_.Disconnect(true);
  // STAN 666 hits the trigger after its terminal was inserted. Its savepoint rollback removes that
  // terminal, so STAN 1 must create it again rather than use the cached key.
  for (const char* stan : {"666", "1", "2"}) {
    auto msg = Message(kStoreMessages[1]);
    msg->stan = stan;
    ASSERT_TRUE(module_.HandleVyrClientMsg("CLIENT", TDBRequestSource::VyrClient, *msg));
  }
  module_.Connect();
  // Queued after the reconnect, it gives the fourth answer.
  TVyrCLTSRVMsg heartbeat;
  heartbeat.msgtype = "E";
  ASSERT_TRUE(module_.HandleVyrClientMsg("CLIENT", TDBRequestSource::VyrClient, heartbeat));
  // The batch's answers come one after another once it is committed.
  const std::vector<TDBResult> results = stored_.Results(4);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_FALSE(results[0].Success);
  EXPECT_TRUE(results[1].Success);
  EXPECT_TRUE(results[2].Success);
  EXPECT_TRUE(results[3].Success);
  // One terminal, and both stored transactions belong to it.
  EXPECT_EQ(Scalar("SELECT (SELECT COUNT(*) FROM TblTerminal) || '|' || group_concat(x.STAN) || "
                   "'|' || COUNT(t.TerminalID_PK) FROM TblTransaction x "
                   "LEFT JOIN TblTerminal t ON t.TerminalID_PK = x.TerminalID"),
            "1|1,2|2");
}

// While the disk is full stores fail and nothing of them is kept; once there is room again
// storing goes on, with no reconnection.
TEST(AccessModuleDiskTest, StoresFailWithoutBeingKeptWhileTheDiskIsFullAndResumeOnceItIsFreed) {
  // 4 << 20 is 4,194,304 bytes; where no tmpfs can be mounted, the test is skipped with the
  // reason.
  testing_support::TmpfsMount disk(4 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  testing_support::ServerTraceCapture trace;
  TVyrDBConnectionACCESS module;
  testing_support::ModuleAnswers answers(module);
  module.ConnectionDetails.AccessDatabase = disk.File("store.db");
  module.AccessAllowTxnsFromUnknownClients = true;
  module.Connect();
  std::vector<std::string> stored, failed;
  int stan = 0;
  auto store = [&] {
    auto msg = testing_support::StoreMessage(kStoreMessages[1]);
    msg->stan = std::to_string(++stan);
    // A distinct STAN and reference per store, so every answer can be matched to its row.
    msg->txnrefnumber = "REF" + std::to_string(stan);
    (answers.Store(*msg).Success ? stored : failed).push_back(std::to_string(stan));
  };
  store();
  // Twice, each time with another number of failed stores before the room comes back.
  for (const size_t failures : {5u, 6u}) {
    disk.Fill();
    // The log takes what room it had left; then every store fails.
    const size_t failedBefore = failed.size();
    // At most 2000 stores, ending as soon as the wanted number of failures is reached.
    for (int n = 0; n < 2000 && failed.size() < failedBefore + failures; ++n) store();
    ASSERT_EQ(failed.size(), failedBefore + failures) << "the disk never filled";
    disk.Free();
    const size_t storedBefore = stored.size();
    for (int n = 0; n < 10; ++n) store();
    // All 10 stores after freeing must succeed on the same connection.
    EXPECT_EQ(stored.size(), storedBefore + 10) << "storing did not resume";
  }
  EXPECT_TRUE(module.IsConnected());
  module.Disconnect(true);

  Connection reader;
  reader.Connect(ConnectionTarget::SqliteFile(disk.File("store.db"), false));
  Statement stans(reader, "SELECT STAN FROM TblTransaction ORDER BY STAN");
  stans.Execute();
  std::vector<std::string> kept;
  while (stans.Fetch()) kept.push_back(stans.Field(0).AsString());
  // The rows kept are exactly the STANs answered as stored: the failed ones left nothing behind.
  EXPECT_EQ(kept, stored);
}

TEST_F(AccessModuleStoreTest, ATerminalChangedByAnotherConnectionIsFoundAfresh) {
  module_.AccessAllowTxnsFromUnknownClients = true;
  auto first = Message(kStoreMessages[1]);
  first->stan = "1";
  ASSERT_TRUE(Store(*first).Success);
  // Between two batches another connection gives the terminal another key.
  ExecuteOnReader("UPDATE TblTerminal SET TerminalID_PK = 77");
  auto second = Message(kStoreMessages[1]);
  second->stan = "2";
  ASSERT_TRUE(Store(*second).Success);
  EXPECT_EQ(Scalar("SELECT group_concat(TerminalID) FROM TblTransaction WHERE STAN = 2"), "77");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TblTerminal"), "1");
}

}  // namespace

namespace {

struct Answer {
  TDBResult result;
  // A data set is copied in full, so a test can read its columns and rows after the callback has
  // returned.
  int rows = -1;      // -1: no data set
  std::string first;  // the first row's first field
  platform::odbc::DataSet set;
};

class AccessModuleDataRequestTest : public AccessModuleStoreTest {
 protected:
  void SetUp() override {
    AccessModuleStoreTest::SetUp();
    module_.OnDatabaseRequestResponse = [this](const std::string&, TDBRequestSource,
                                               const TDBResult& result,
                                               const platform::odbc::DataSet* rows) {
      std::lock_guard lock(mutex_);
      // Without a data set, rows is -1 and set stays empty.
      Answer answer{result, rows ? rows->RecordCount() : -1, {}, rows ? *rows : DataSet()};
      if (rows && rows->RecordCount() > 0) answer.first = rows->Field(0).AsString();
      answers_.push_back(answer);
      arrived_.notify_all();
    };
    // Gives every data-request test one terminal to find, with CaID STORE0000000001.
    Store(*Message(kStoreMessages[0]));
  }
  Answer Request(const std::string& name, TDBCmdParamList params, bool rows = true,
                 bool queryText = false, TDBRequestSource source = TDBRequestSource::GUIClient) {
    // Taken before the request: the callback needs the same mutex, so an answer cannot be counted
    // and notified between the count and the wait.
    std::unique_lock lock(mutex_);
    const size_t before = answers_.size();
    EXPECT_TRUE(
        module_.HandleVyrClientRequest("GUI", source, name, std::move(params), rows, queryText));
    // Waits at most 10 s; when no answer comes, an empty Answer with rows -1 is returned.
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() > before; });
    return answers_.size() > before ? answers_.back() : Answer{};
  }
  // The keys of the terminal SetUp stored.
  static TDBCmdParamList Keys() {
    TDBCmdParamList keys;
    keys.Add({"CaID", "STORE0000000001"});
    keys.Add({"CatID", "CAT00001"});
    keys.Add({"Acquirer", "B"});
    return keys;
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

TEST_F(AccessModuleDataRequestTest, TheTerminalListAnswersWithRows) {
  const Answer answer = Request(StpRCTSelANTerminalPinpad, {});
  EXPECT_TRUE(answer.result.Success);
  EXPECT_EQ(answer.rows, 1);
  EXPECT_EQ(answer.first, "CLIENT");
}

TEST_F(AccessModuleDataRequestTest, UpdatesTakeTheirParametersNullIncluded) {
  TDBCmdParamList params = Keys();
  // The third field marks the value as null, so the column becomes NULL.
  params.Add({"CurrentlyOnline", 0, true});
  EXPECT_TRUE(Request(StpGenUpdCurrentlyOnline, std::move(params), false).result.Success);
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline IS NULL FROM TblTerminal"), "1");
  EXPECT_TRUE(Request(StpGenUpdAllNotCurrentlyOnline, {}, false).result.Success);
  // Concatenating with '' makes the value text, so it reads "0" rather than in the boolean form a
  // typed column is given.
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline || '' FROM TblTerminal"), "0");
}

TEST_F(AccessModuleDataRequestTest, KeysFittedWithBlanksFindTheirTerminal) {
  ExecuteOnReader("UPDATE TblTerminal SET CaID = 'STORE1', CatID = 'CAT1', CurrentlyOnline = 0");
  // As the client list's items hold them: CaID fitted to 15, CatID to 8.
  TDBCmdParamList params;
  // 'STORE1' padded to 15 characters (6 plus 9 blanks) and 'CAT1' to 8 (4 plus 4).
  params.Add({"CaID", "STORE1         "});
  params.Add({"CatID", "CAT1    "});
  params.Add({"Acquirer", "B"});
  params.Add({"CurrentlyOnline", true});
  EXPECT_TRUE(Request(StpGenUpdCurrentlyOnline, std::move(params), false).result.Success);
  EXPECT_EQ(Scalar("SELECT CurrentlyOnline || '' FROM TblTerminal"), "1");
}

TEST_F(AccessModuleDataRequestTest, UnknownNamesAreRefusedWithTheirReason) {
  // The second name differs from a known one only in case, so names are matched case-sensitively.
  for (const std::string name : {"StpNoSuchThing", "stprctselanterminalpinpad"}) {
    const Answer answer = Request(name, {}, true);
    EXPECT_FALSE(answer.result.Success) << name;
    EXPECT_EQ(answer.rows, -1) << name;
    EXPECT_EQ(answer.result.ErrorText,
              "Unable to find dataset. TableOrStoreProcQueryName:[" + name + "];");
  }
  // Only the last refusal in the trace is checked.
  EXPECT_EQ(trace_.Texts("DoVyrClientDataRequest").back(),
            "Unable to find dataset. TableOrStoreProcQueryName:[stprctselanterminalpinpad];");
}

TEST_F(AccessModuleDataRequestTest, AConsoleQueryAnswersWithColumnKindsAndRows) {
  // Texts travel in CP1252; the file holds UTF-8.
  ExecuteOnReader("UPDATE TblMerchant SET RetailerNameAndAddress = 'Caf\xE9'");
  const Answer answer = Request(
      "SELECT t.CaID, t.CurrentlyOnline, t.InsertionDateTime, m.RetailerNameAndAddress, "
      "t.TerminalID_PK + 0.5 AS Half, COUNT(*) AS Count FROM TblTerminal t "
      "JOIN TblMerchant m ON m.MerchantID_PK = t.MerchantID;  -- the one terminal\n",
      {}, true, true);
  ASSERT_TRUE(answer.result.Success) << answer.result.ErrorText;
  EXPECT_EQ(answer.result.ErrorText, "");
  ASSERT_EQ(answer.rows, 1);
  using platform::odbc::FieldKind;
  // Half is TerminalID_PK + 0.5; with the one terminal's key 1 it is 1.5, a Float, while COUNT(*)
  // gives an Integer.
  const std::pair<const char*, FieldKind> columns[] = {
      {"CaID", FieldKind::String},
      {"CurrentlyOnline", FieldKind::Boolean},
      {"InsertionDateTime", FieldKind::DateTime},
      {"RetailerNameAndAddress", FieldKind::String},
      {"Half", FieldKind::Float},
      {"Count", FieldKind::Integer}};
  ASSERT_EQ(answer.set.Columns().size(), std::size(columns));
  for (size_t i = 0; i < std::size(columns); ++i) {
    EXPECT_EQ(answer.set.Columns()[i].name, columns[i].first);
    EXPECT_EQ(answer.set.Columns()[i].kind, columns[i].second) << columns[i].first;
  }
  DataSet rows = answer.set;
  rows.First();
  EXPECT_EQ(rows.FieldByName("CaID").AsString(), "STORE0000000001");
  EXPECT_TRUE(rows.FieldByName("CurrentlyOnline").AsBoolean());
  // Within one hour (1/24 of a day) of now.
  EXPECT_NEAR(rows.FieldByName("InsertionDateTime").AsDateTime(), platform::Now(), 1.0 / 24);
  EXPECT_EQ(rows.FieldByName("RetailerNameAndAddress").AsString(), "Caf\xE9");
  EXPECT_DOUBLE_EQ(rows.FieldByName("Half").AsFloat(), 1.5);
  EXPECT_EQ(rows.FieldByName("Count").AsInteger(), 1);
}

TEST_F(AccessModuleDataRequestTest, ConsoleQueriesThatCouldChangeAnythingAreRefusedOrStopped) {
  // A short limit, so the endless recursive case below is stopped after 300 ms, as its message
  // says.
  module_.ConsoleQueryTimeLimit = std::chrono::milliseconds(300);
  const std::string other = folder_.File("other.db");
  const std::string reads = "Only a query that reads may be run";
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT 1; DELETE FROM TblTerminal", "Only one statement may be run"},
      {"SELECT 1; SELECT 2", "Only one statement may be run"},
      {"DELETE FROM TblTerminal", reads},
      {"INSERT INTO TblBank (BankCode, Name) VALUES ('Z', 'Zed')", reads},
      {"UPDATE TblTerminal SET CaID = 'X'", reads},
      {"CREATE TABLE TblX (A INTEGER)", reads},
      {"ATTACH DATABASE '" + other + "' AS other", reads},
      {"VACUUM INTO '" + other + "'", reads},
      {"PRAGMA writable_schema = 1", reads},
      {"BEGIN IMMEDIATE", reads},
      {"SELECT load_extension('" + folder_.File("x.so") + "')",
       "The function load_extension may not be used"},
      {"SELECT fts3_tokenizer('simple')", "The function fts3_tokenizer may not be used"},
      {"SELECT length(zeroblob(1000000000))", "The function zeroblob may not be used"},
      {"SELECT replace(printf('%*s', 100000, ' '), ' ', 'xxxxxxxxxx')",
       ConsoleAnswerTooLargeText()},
      {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 50000) "
       "SELECT n, 'a row of the answer' FROM r",
       ConsoleAnswerTooLargeText()},
      {"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) FROM r",
       "The query ran longer than 300 ms and was stopped"},
      {"SELECT * FROM TblNoSuchTable", "no such table: TblNoSuchTable"},
      {"  -- nothing\n", "No query given"},
  };
  // A snapshot of terminals and banks, to show that none of the refused queries changed them.
  const std::string before =
      Scalar("SELECT group_concat(CaID || BankCode) FROM TblTerminal, TblBank");
  for (const auto& [text, reason] : cases) {
    const Answer answer = Request(text, {}, true, true);
    EXPECT_FALSE(answer.result.Success) << text;
    EXPECT_EQ(answer.rows, -1) << text;
    EXPECT_EQ(answer.result.ErrorText, reason) << text;
  }
  // From a store client, a query text is refused whatever it says.
  const Answer store = Request("SELECT 1", {}, true, true, TDBRequestSource::VyrClient);
  EXPECT_FALSE(store.result.Success);
  EXPECT_EQ(store.result.ErrorText, "Query texts are run for a management console only");

  EXPECT_EQ(Scalar("SELECT group_concat(CaID || BankCode) FROM TblTerminal, TblBank"), before);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TblX'"), "0");
  // Neither ATTACH nor VACUUM INTO created the other file.
  EXPECT_FALSE(std::filesystem::exists(other));
  // The module goes on storing.
  EXPECT_TRUE(Store(*Message(kStoreMessages[1])).Success);
}

// A console's query that runs until it is stopped holds no store meanwhile.
TEST_F(AccessModuleDataRequestTest, ARunawayConsoleQueryHoldsNoStore) {
  // 4 s, so the message reads "4 s" and the store below runs while the query is still going.
  module_.ConsoleQueryTimeLimit = std::chrono::seconds(4);
  ASSERT_TRUE(module_.HandleVyrClientRequest(
      "GUI", TDBRequestSource::GUIClient,
      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) FROM r", {},
      true, true));
  EXPECT_TRUE(Store(*Message(kStoreMessages[1])).Success);
  std::unique_lock lock(mutex_);
  // No answer yet, so the store did not wait for the query to end.
  EXPECT_TRUE(answers_.empty()) << "the store waited for the query";
  // 30 s leaves ample time beyond the 4 s limit.
  arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return !answers_.empty(); });
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].result.ErrorText, "The query ran longer than 4 s and was stopped");
}

TEST_F(AccessModuleDataRequestTest, UndefinedTerminalsAreDeletedWithTheirRows) {
  Store(*Message(kStoreMessages[1]));
  ExecuteOnReader("UPDATE TblPOS SET PosIp = '10.0.0.9'");
  TDBCmdParamList missing;
  missing.Add({"CaID", "STORE0000000001"});
  // Refused for the missing PosIP; the trace records the error under RemoveAllUndefinedTerminals,
  // and the terminal stays.
  const Answer refused = Request(StpSRVDelUndefinedTerminalsByIpAddress, std::move(missing), false);
  EXPECT_FALSE(refused.result.Success);
  EXPECT_EQ(refused.result.ErrorText, "Parameter PosIP missing");
  EXPECT_EQ(trace_.Texts("RemoveAllUndefinedTerminals"), std::vector<std::string>{"Error"});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TblTerminal"), "1");

  TDBCmdParamList params;
  // "caid" and "POSIP" still match, so parameter names are matched regardless of case.
  params.Add({"caid", "STORE0000000001"});
  params.Add({"POSIP", "10.0.0.9"});
  const Answer deleted = Request(StpSRVDelUndefinedTerminalsByIpAddress, std::move(params), false);
  EXPECT_TRUE(deleted.result.Success);
  // A deletion answers without a data set.
  EXPECT_EQ(deleted.rows, -1);
  // The terminal's transactions, POS and pinpad rows go with it.
  for (const char* table : {"TblTerminal", "TblTransaction", "TblPOS", "TblPinpad"})
    EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
}

}  // namespace
