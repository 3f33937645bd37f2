#include "store/server/db/VyrDBConnectionDataModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/VyrDBCommandTransaction.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace {

using platform::odbc::ConnectionTarget;
using platform::odbc::Statement;

// A small module over a real SQLite file, batching up to `batchLimit` commands (0: none), with
// savepoints or, `runAgainAlone`, without:
// transactions are stored (STAN 666: stored, then raising; STAN 999: pointing to a parent row
// that is missing, which only the commit finds), Pellix-Server statistics fail in the
// database, terminal statistics raise, and the other operations answer at once.
class TestModule : public TVyrDBConnection {
 public:
  explicit TestModule(std::string path, size_t batchLimit = 0, bool runAgainAlone = false)
      : path_(std::move(path)) {
    if (batchLimit > 0)
      EnableBatching(db_, batchLimit,
                     runAgainAlone ? TBatchIsolation::RunAgainAlone : TBatchIsolation::Savepoints);
  }
  ~TestModule() override { Shutdown(); }

  bool IsConnected() const override { return db_.IsConnected(); }

  TDBResult InsertTransaction(TVyrCLTSRVMsg& msg) override {
    Statement insert(db_,
                     "INSERT INTO TblTransaction (STAN, JnlType, ParentID) "
                     "VALUES (:STAN, :JnlType, :ParentID)");
    ClearParamValues(insert);
    insert.ParamByName("stan").SetInteger(std::stoi(msg.stan));
    insert.ParamByName("jnltype").SetString(msg.jnltype);
    if (msg.stan == "999") insert.ParamByName("ParentID").SetInteger(1);
    TVyrDBCommandTransaction transaction(db_);
    insert.Execute();
    if (msg.stan == "666") throw std::runtime_error("stored, then failed");
    transaction.Commit();
    return Ok(7);
  }
  TDBResult InsertException(TVyrCLTSRVMsg&) override {
    if (BeforeException) BeforeException();
    return Ok(8);
  }
  TDBResult UpdateConnectDetails(TVyrCLTSRVMsg&, bool online) override {
    connectedOnline_ = online;
    return Ok(9);
  }
  TDBResult UpdatePellixCLTStats(TVyrCLTSRVMsg&) override { return Ok(-1); }
  TDBResult UpdateVyrCLTStats(TVyrCLTSRVMsg&) override { return Ok(-1); }
  TDBResult UpdateDEZStats(TVyrCLTSRVMsg&) override {
    throw std::runtime_error("terminal statistics raised");
  }
  TDBResult InsertPellixSRVStats(TVyrCLTSRVMsg&) override {
    TDBResult result;
    try {
      db_.ExecuteDirect("INSERT INTO TblMissing VALUES (1)");
    } catch (const std::exception&) {
      result.Ident = -1;
      result.Success = false;
      result.RetCode = 1;
    }
    return result;
  }
  TDBResult InsertPellixSRVClient(TVyrCLTSRVMsg&) override { return Ok(-1); }
  TDBResult InsertPellixSRVRoute(TVyrCLTSRVMsg&) override { return Ok(-1); }
  TDBResult InsertPellixSRVLink(TVyrCLTSRVMsg&) override { return Ok(-1); }
  // InsertPellixSRVLine is left to the base class.

  TDBResult DoVyrClientDataRequest(TDBCmd& cmd) override {
    if (BeforeRequest) BeforeRequest();
    Statement select(db_, "SELECT STAN FROM TblTransaction WHERE STAN >= :From ORDER BY STAN");
    select.ParamByName("From").SetInteger(cmd.Params.Find("FROM")->IntegerValue);
    select.Execute();
    platform::odbc::DataSet rows = select.FetchAll();
    TDBResult result;
    result.TableOrStoredProc = cmd.TableOrStoredProc;
    result.Success = true;
    RequestResponder()(cmd.ClientID, cmd.RequestSource, result, &rows);
    return result;
  }

  bool connectedOnline_ = false;
  // Run on the worker before an exception report is stored, and before a data request's query:
  // a test holds the worker there, or raises.
  std::function<void()> BeforeException;
  std::function<void()> BeforeRequest;

 protected:
  void DoConnect() override {
    db_.Connect(ConnectionTarget::SqliteFile(path_, true));
    db_.ExecuteDirect("PRAGMA foreign_keys = ON");
    db_.ExecuteDirect("CREATE TABLE IF NOT EXISTS TblParent (ID INTEGER PRIMARY KEY)");
    db_.ExecuteDirect(
        "CREATE TABLE IF NOT EXISTS TblTransaction (STAN INTEGER, JnlType TEXT, ParentID INTEGER "
        "REFERENCES TblParent (ID) DEFERRABLE INITIALLY DEFERRED)");
  }
  void DoDisconnect(bool) override { db_.Disconnect(); }

 private:
  static TDBResult Ok(int32_t ident) {
    TDBResult result;
    result.Ident = ident;
    result.Success = true;
    return result;
  }

  std::string path_;
  platform::odbc::Connection db_;
};

// Holds a module's worker in the next exception report it runs until Release.
class HeldCommand {
 public:
  explicit HeldCommand(TestModule& module) {
    module.BeforeException = [this, released = release_.get_future().share()] {
      started_.set_value();
      released.wait();
    };
  }
  void AwaitStarted() { started_.get_future().wait(); }
  void Release() { release_.set_value(); }

 private:
  std::promise<void> started_;
  std::promise<void> release_;
};

struct Response {
  std::string id;
  TDBRequestSource source;
  TDBResult result;
  int rows = -1;  // data requests: the rows of the data set, -1 for none
};

// Collects the module's answers, which arrive on its worker.
class Responses {
 public:
  void Attach(TVyrDBConnection& module) {
    module.OnDatabaseMsgResponse = [this](const std::string& id, TDBRequestSource source,
                                          const TDBResult& result) {
      Add({id, source, result});
    };
    module.OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource source,
                                              const TDBResult& result,
                                              const platform::odbc::DataSet* rows) {
      Add({id, source, result, rows ? rows->RecordCount() : -1});
    };
  }
  // The first `count` answers, waiting up to 10 s for them.
  std::vector<Response> WaitFor(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return items_.size() >= count; });
    return items_;
  }

 private:
  void Add(Response response) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(response));
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Response> items_;
};

// The answers are the commands `ids`, in order, each a failure: RetCode 1, no rows.
void ExpectFailures(const std::vector<Response>& answers, std::vector<std::string> ids) {
  ASSERT_EQ(answers.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(answers[i].id, ids[i]);
    EXPECT_FALSE(answers[i].result.Success) << ids[i];
    EXPECT_EQ(answers[i].result.RetCode, 1) << ids[i];
    EXPECT_EQ(answers[i].rows, -1) << ids[i];
  }
}

std::unique_ptr<TVyrCLTSRVMsg> Message(const std::string& type, const std::string& sub = "") {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  msg->msgtype = type;
  if (type == "B") msg->subcode = sub;
  if (type == "C") msg->stdreqtype = sub;
  if (type == "F") msg->pellixsrvcommand = sub;
  msg->stan = "42";
  msg->jnltype = "M";
  return msg;
}

// A module and the successor made to take its place, both connected, their answers collected; the
// successor waits for the module's work.
struct HandOverScene {
  HandOverScene(const std::string& file, const std::string& successorFile)
      : old(file), successor(std::make_shared<TestModule>(successorFile)), held(old) {
    responses.Attach(old);
    responses.Attach(*successor);
    old.Connect();
    successor->Connect();
    successor->HoldForPredecessor();
  }
  // A command under way on the module ("running", held until held.Release()) and a sale queued
  // behind it ("queued").
  void RunAndQueue() {
    ASSERT_TRUE(old.HandleVyrClientMsg("running", TDBRequestSource::VyrClient, *Message("B", "5")));
    held.AwaitStarted();
    ASSERT_TRUE(old.HandleVyrClientMsg("queued", TDBRequestSource::VyrClient, *Message("B", "0")));
  }

  TestModule old;
  std::shared_ptr<TestModule> successor;
  Responses responses;
  HeldCommand held;
};

// Every behaviour of the queue holds for a module that batches (the parameter: its limit) and
// for one that does not (0).
class VyrDBConnectionTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    module_.Connect();
    responses_.Attach(module_);
  }

  testing_support::ServerTraceCapture trace_;
  testing_support::TempFolder folder_;
  TestModule module_{folder_.File("store.db"), GetParam()};
  Responses responses_;
};

INSTANTIATE_TEST_SUITE_P(Batching, VyrDBConnectionTest, ::testing::Values(0, 1, 64),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return info.param == 0 ? std::string("None")
                                                  : "UpTo" + std::to_string(info.param);
                         });

TEST_P(VyrDBConnectionTest, EveryMessageKindGetsExactlyOneAnswerWithItsLine) {
  struct Case {
    std::string type, sub;
    std::string line;
    bool success;
    std::string query;  // TableOrStoredProc of the answer
  };
  const Case cases[] = {
      {"A", "", "ClientDBCmd REQUMSG_CONNECTMSG. Calling UpdateConnectDetails.", true,
       "UpdateConnectDetails"},
      {"B", "0", "ClientDBCmd REQUMSG_TXNTOPROCESS. Calling InsertTransaction.", true,
       "InsertTransaction"},
      {"B", "5", "ClientDBCmd REQUMSG_TXNTOPROCESS. Calling InsertException.", true,
       "InsertException"},
      {"C", "1",
       "ClientDBCmd REQUMSG_STDREQUESTMSG:STDCMD_PellixCLTSTATS. Calling "
       "UpdatePellixCLTStats.",
       true, "UpdatePellixCLTStats"},
      {"C", "2", "ClientDBCmd REQUMSG_STDREQUESTMSG:STDCMD_EFTSETTLEMENT. Returning.", false, ""},
      {"C", "6", "ClientDBCmd REQUMSG_STDREQUESTMSG:STDCMD_EFTMERCHANTCONFIG. Returning.", false,
       ""},
      {"C", "9", "ClientDBCmd REQUMSG_STDREQUESTMSG. Unknown STD Request. StdReqType:[9];", true,
       ""},
      {"D", "", "ClientDBCmd REQUMSG_CONFIGVyrCLIENT. Returning.", true, ""},
      {"E", "", "ClientDBCmd REQUMSG_VyrCLIENTHEARTBEAT. Returning.", true, ""},
      {"F", "0",
       "ClientDBCmd REQUMSG_PellixSRVCMD:PellixSRV_CLIENTLIST. Calling "
       "InsertPellixSRVClient.",
       true, "InsertPellixSRVClient"},
      {"F", "3", "ClientDBCmd REQUMSG_PellixSRVCMD:PellixSRV_LINKLIST. Returning.", true, ""},
      {"F", "x",
       "ClientDBCmd REQUMSG_PellixSRVCMD. Unknown PellixSRV Command. "
       "PellixSRVCommand:[x];",
       true, ""},
      {"G", "", "ClientDBCmd REQUMSG_VyrCLTSTATS. Calling UpdateVyrCLTStats.", true,
       "UpdateVyrCLTStats"},
      {"H", "", "Unknown message type. MsgType:[H];", false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(module_.HandleVyrClientMsg("client-" + c.type + c.sub, TDBRequestSource::VyrClient,
                                           *Message(c.type, c.sub)));
  }
  const std::vector<Response> answers = responses_.WaitFor(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  const std::vector<std::string> lines = trace_.Texts("ExecuteDBCommands");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(answers[i].id, "client-" + c.type + c.sub);
    EXPECT_EQ(answers[i].source, TDBRequestSource::VyrClient);
    EXPECT_EQ(answers[i].result.Success, c.success) << c.line;
    EXPECT_EQ(answers[i].result.TableOrStoredProc, c.query) << c.line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
  EXPECT_TRUE(module_.connectedOnline_);
  EXPECT_EQ(answers[1].result.Ident, 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(responses_.WaitFor(0).size(), std::size(cases));
}

TEST_P(VyrDBConnectionTest, FailedRaisingAndMissingOperationsAnswerFailure) {
  module_.HandleVyrClientMsg("stats", TDBRequestSource::VyrClient, *Message("F", "1"));
  module_.HandleVyrClientMsg("dez", TDBRequestSource::VyrClient, *Message("C", "7"));
  module_.HandleVyrClientMsg("line", TDBRequestSource::VyrClient, *Message("F", "6"));
  const std::vector<Response> answers = responses_.WaitFor(3);
  ASSERT_EQ(answers.size(), 3u);
  for (const Response& answer : answers) {
    EXPECT_FALSE(answer.result.Success) << answer.id;
    EXPECT_EQ(answer.result.RetCode, 1) << answer.id;
    EXPECT_EQ(answer.result.Ident, -1) << answer.id;
  }
  EXPECT_EQ(answers[1].result.TableOrStoredProc, "UpdateDEZStats");
  bool virtualLine = false;
  for (const auto& line : trace_.Lines()) {
    if (line.text == "Unhandled error Executing DB Commands" &&
        line.error.find("TVyrDBConnection.InsertPellixSRVLine is a virtual function") !=
            std::string::npos)
      virtualLine = true;
  }
  EXPECT_TRUE(virtualLine);
}

TEST_P(VyrDBConnectionTest, MalformedMessagesAreAnsweredAsFailuresAndTheNextOneRuns) {
  for (const char* type : {"", "C", "F"}) {
    ASSERT_TRUE(module_.HandleVyrClientMsg("bad", TDBRequestSource::VyrClient, *Message(type)));
  }
  module_.HandleVyrClientMsg("good", TDBRequestSource::VyrClient, *Message("B", "0"));
  const std::vector<Response> answers = responses_.WaitFor(4);
  ASSERT_EQ(answers.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(answers[i].result.Success);
  EXPECT_TRUE(answers[3].result.Success);
  const std::vector<std::string> lines = trace_.Texts("ExecuteDBCommands");
  for (const char* line : {"DBCmd.CloneMsg.MsgType is nil or DBCmd.CloneMsg.MsgType = 0",
                           "REQUMSG_STDREQUESTMSG with StdReqType length of 0",
                           "REQUMSG_PellixSRVCMD with PellixSRVCommand length of 0"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST_P(VyrDBConnectionTest, DataRequestsAnswerWithTheirRows) {
  for (const char* stan : {"1", "2", "3"}) {
    auto msg = Message("B", "0");
    msg->stan = stan;
    module_.HandleVyrClientMsg("txn", TDBRequestSource::VyrClient, *msg);
  }
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 2));
  ASSERT_TRUE(module_.HandleVyrClientRequest("console", TDBRequestSource::GUIClient,
                                             "StpSelTransactions", std::move(params), true));
  const std::vector<Response> answers = responses_.WaitFor(4);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[3].id, "console");
  EXPECT_EQ(answers[3].source, TDBRequestSource::GUIClient);
  EXPECT_EQ(answers[3].result.TableOrStoredProc, "StpSelTransactions");
  EXPECT_EQ(answers[3].rows, 2);
}

TEST_P(VyrDBConnectionTest, AnUnforcedDisconnectWaitsForTheQueueToEmpty) {
  for (int i = 0; i < 10; ++i) {
    module_.HandleVyrClientMsg("txn", TDBRequestSource::VyrClient, *Message("B", "0"));
  }
  module_.Disconnect(false);
  EXPECT_EQ(module_.QueueCount(), 0u);
  EXPECT_FALSE(module_.IsConnected());
  EXPECT_EQ(responses_.WaitFor(10).size(), 10u);
  const std::vector<std::string> lines = trace_.Texts("Disconnect");
  EXPECT_EQ(lines, (std::vector<std::string>{"UnForced disconnect. Waiting for DBQueue",
                                             "UnForced disconnect. Calling db.disconnect"}));
}

// A batching module whose commands are all queued before it connects, so that one batch takes
// them; every answer checks what another connection sees committed at that moment. The
// parameter: the batch goes without savepoints, running its commands again after a failure.
class VyrDBConnectionBatchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    module_.OnDatabaseMsgResponse = [this](const std::string& id, TDBRequestSource,
                                           const TDBResult& result) {
      std::lock_guard lock(mutex_);
      answers_.push_back({id, result.Success, Stans()});
      arrived_.notify_all();
    };
  }
  void TearDown() override { reader_.Disconnect(); }

  void Queue(const std::string& id, const std::string& type, const std::string& sub,
             const std::string& stan = "0") {
    auto msg = Message(type, sub);
    msg->stan = stan;
    ASSERT_TRUE(module_.HandleVyrClientMsg(id, TDBRequestSource::VyrClient, *msg));
  }
  // Connects, wakes the worker with a heartbeat and waits for every answer.
  void Run(size_t queued) {
    // The reader first: the answers use it as soon as the module connects.
    reader_.Connect(ConnectionTarget::SqliteFile(folder_.File("store.db"), true));
    module_.Connect();
    Queue("wake", "E", "");
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() > queued; });
  }
  // The committed transactions' STANs, as another connection reads them.
  std::string Stans() {
    Statement select(reader_, "SELECT group_concat(STAN, ',') FROM TblTransaction");
    select.Execute();
    return select.Fetch() && !select.Field(0).IsNull() ? select.Field(0).AsString() : "";
  }

  struct Answer {
    std::string id;
    bool success;
    std::string committed;  // Stans() when the answer came
  };

  testing_support::ServerTraceCapture trace_;
  testing_support::TempFolder folder_;
  TestModule module_{folder_.File("store.db"), 64, GetParam()};
  platform::odbc::Connection reader_;  // used by the worker once connected
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

INSTANTIATE_TEST_SUITE_P(Isolation, VyrDBConnectionBatchTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "RunAgainAlone" : "Savepoints";
                         });

TEST_P(VyrDBConnectionBatchTest, AFailingCommandRollsBackAloneAndAnswersComeAfterTheCommit) {
  Queue("txn1", "B", "0", "1");
  Queue("raises", "B", "0", "666");
  Queue("fails", "F", "1");
  Queue("heartbeat", "E", "");
  Queue("txn3", "B", "0", "3");
  Run(5);
  ASSERT_EQ(answers_.size(), 6u);
  const std::pair<const char*, bool> expected[] = {{"txn1", true},   {"raises", false},
                                                   {"fails", false}, {"heartbeat", true},
                                                   {"txn3", true},   {"wake", true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(answers_[i].id, expected[i].first);
    EXPECT_EQ(answers_[i].success, expected[i].second) << answers_[i].id;
  }
  // One commit held both transactions, and the first answer came after it; without savepoints
  // the first came again alone, and the one that raised left nothing in either run.
  EXPECT_EQ(answers_[0].committed, GetParam() ? "1" : "1,3");
  EXPECT_EQ(Stans(), "1,3");
  const std::vector<std::string> lines = trace_.Texts("ExecuteDBCommands");
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "DB batch rolled back after a failed command. Running its commands one a "
                       "transaction"),
            GetParam() ? 2 : 0);
}

TEST_P(VyrDBConnectionBatchTest, AFailedCommitAnswersEveryStoredCommandOfTheBatchAsAFailure) {
  Queue("txn1", "B", "0", "1");
  Queue("orphan", "B", "0", "999");
  Queue("heartbeat", "E", "");
  Run(3);
  ASSERT_EQ(answers_.size(), 4u);
  EXPECT_FALSE(answers_[0].success);
  EXPECT_FALSE(answers_[1].success);
  EXPECT_TRUE(answers_[2].success);  // answered without the database
  EXPECT_EQ(Stans(), "");
  const std::vector<std::string> lines = trace_.Texts("ExecuteDBCommands");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error committing DB batch"), lines.end());

  // The module goes on: the next command commits.
  answers_.clear();
  Queue("txn4", "B", "0", "4");
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); });
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_TRUE(answers_[0].success);
  EXPECT_EQ(answers_[0].committed, "4");
}

TEST_P(VyrDBConnectionBatchTest, AnAnswerThatRaisesLeavesTheOthersOfItsBatch) {
  auto answer = module_.OnDatabaseMsgResponse;
  module_.OnDatabaseMsgResponse = [&](const std::string& id, TDBRequestSource source,
                                      const TDBResult& result) {
    if (id == "txn1") throw std::runtime_error("the caller's answer failed");
    answer(id, source, result);
  };
  Queue("txn1", "B", "0", "1");
  Queue("txn2", "B", "0", "2");
  Run(1);
  ASSERT_EQ(answers_.size(), 2u);
  EXPECT_EQ(answers_[0].id, "txn2");
  EXPECT_EQ(answers_[1].id, "wake");
  EXPECT_EQ(Stans(), "1,2");
}

TEST_P(VyrDBConnectionBatchTest, ADataRequestFollowsTheCommitOfTheCommandsBeforeIt) {
  Queue("txn1", "B", "0", "1");
  Queue("txn2", "B", "0", "2");
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 0));
  int rows = -1;
  module_.OnDatabaseRequestResponse = [&](const std::string&, TDBRequestSource, const TDBResult&,
                                          const platform::odbc::DataSet* set) {
    std::lock_guard lock(mutex_);
    rows = set ? set->RecordCount() : -1;
    answers_.push_back({"request", true, Stans()});
    arrived_.notify_all();
  };
  ASSERT_TRUE(module_.HandleVyrClientRequest("console", TDBRequestSource::GUIClient, "Stans",
                                             std::move(params), true));
  Run(3);
  ASSERT_EQ(answers_.size(), 4u);
  EXPECT_EQ(answers_[2].id, "request");
  EXPECT_EQ(answers_[2].committed, "1,2");
  EXPECT_EQ(rows, 2);
}

// What escapes a run, whatever its type, breaks the run off: its batch is rolled back and each of
// its commands answered as a failure, a data request's too. The commands after it run as before.
TEST_P(VyrDBConnectionBatchTest, WhatEscapesARunRollsItsBatchBackAndAnswersEachOfItsCommands) {
  module_.BeforeException = [] { throw 42; };
  module_.BeforeRequest = [] { throw 42; };
  std::string requestError;
  module_.OnDatabaseRequestResponse = [&](const std::string&, TDBRequestSource,
                                          const TDBResult& result, const platform::odbc::DataSet*) {
    std::lock_guard lock(mutex_);
    requestError = result.Success ? "answered Success" : result.ErrorText;
    answers_.push_back({"request", result.Success, Stans()});
    arrived_.notify_all();
  };
  Queue("txn1", "B", "0", "1");
  Queue("raises", "B", "5");
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 0));
  ASSERT_TRUE(module_.HandleVyrClientRequest("console", TDBRequestSource::GUIClient, "Stans",
                                             std::move(params), true));
  Queue("txn3", "B", "0", "3");
  Run(4);
  ASSERT_EQ(answers_.size(), 5u);
  const std::pair<const char*, bool> expected[] = {
      {"txn1", false}, {"raises", false}, {"request", false}, {"txn3", true}, {"wake", true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(answers_[i].id, expected[i].first);
    EXPECT_EQ(answers_[i].success, expected[i].second) << answers_[i].id;
  }
  EXPECT_EQ(requestError, "exception of an unknown type");
  // The first sale went with its batch, and the third's transaction held nothing of it.
  EXPECT_EQ(answers_[3].committed, "3");
  const std::vector<std::string> lines = trace_.Texts("ThreadExecute");
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Exception occurred executing db command. Its run is answered as failures"),
            2);
}

TEST(VyrDBConnectionQueueTest, TheLimitRefusesTheCommandPastItToItsCaller) {
  testing_support::ServerTraceCapture trace;
  TestModule module("/nonexistent/never-connected.db");  // commands stay queued
  module.QueueCapacityLimit = 2000;
  const auto msg = Message("E");
  for (int i = 0; i < 2001; ++i) {
    ASSERT_TRUE(
        module.HandleVyrClientMsg("c" + std::to_string(i), TDBRequestSource::VyrClient, *msg))
        << i;
  }
  EXPECT_EQ(module.QueueCount(), 2001u);
  EXPECT_FALSE(module.HandleVyrClientMsg("late", TDBRequestSource::VyrClient, *msg));
  EXPECT_FALSE(module.HandleVyrClientRequest("late", TDBRequestSource::GUIClient, "X", {}, true));
  EXPECT_EQ(module.QueueCount(), 2001u);
  EXPECT_EQ(trace.Texts("HandleVyrClientMsg"),
            std::vector<std::string>{
                "DBCmd Queue full. Dropping DB msg. ClientID:[late]; DBCmdQueueCount:[2001];"});
  EXPECT_EQ(trace.Texts("HandleVyrClientRequest").size(), 1u);
}

// A module that lost its connection answers every command queued on it as a failure, data
// requests too, and drops it: run after the reconnection, it would answer a client that went
// meanwhile. A command picked for the module before is refused from then on; one picked after is
// taken.
TEST(VyrDBConnectionQueueTest, ALostConnectionAnswersEveryQueuedCommandAndRefusesOnesPickedBefore) {
  testing_support::ServerTraceCapture trace;
  testing_support::TempFolder folder;
  // Before the module, which answers what it still holds as it goes.
  Responses responses;
  TestModule module(folder.File("store.db"));
  responses.Attach(module);
  module.HandleVyrClientMsg("txn1", TDBRequestSource::VyrClient, *Message("B", "0"));
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 0));
  ASSERT_TRUE(module.HandleVyrClientRequest("request", TDBRequestSource::VyrClient,
                                            "StpSelTransactions", std::move(params), true));
  module.HandleVyrClientMsg("txn2", TDBRequestSource::VyrClient, *Message("B", "0"));
  const uint64_t before = module.Generation();
  EXPECT_TRUE(module.ConnectionLost());
  EXPECT_EQ(module.Generation(), before + 1);
  ExpectFailures(responses.WaitFor(3), {"txn1", "request", "txn2"});
  EXPECT_EQ(
      trace.Texts("ConnectionLost"),
      (std::vector<std::string>{"Database not connected. Dropping DB msg. ClientID:[txn1];",
                                "Database not connected. Dropping DB request. ClientID:[request];",
                                "Database not connected. Dropping DB msg. ClientID:[txn2];"}));
  EXPECT_EQ(module.QueueCount(), 0u);

  const auto picked = [&](const char* id, uint64_t generation) {
    auto cmd = std::make_unique<TDBCmd>(id, TDBRequestSource::VyrClient, *Message("E"));
    cmd->Generation = generation;
    return cmd;
  };
  EXPECT_FALSE(module.HandleVyrClientRequest(picked("before", before)));
  EXPECT_EQ(
      trace.Texts("HandleVyrClientMsg"),
      std::vector<std::string>{"Database connection lost. Dropping DB msg. ClientID:[before];"});
  EXPECT_TRUE(module.HandleVyrClientRequest(picked("after", before + 1)));
  module.Connect();
  const std::vector<Response> all = responses.WaitFor(4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].id, "after");
  EXPECT_TRUE(all[3].result.Success);
}

// A module that loses its connection while its worker runs a command: the commands queued after
// that command are failed at once, but answered after it, so every answer keeps the order its
// command came in.
TEST(VyrDBConnectionQueueTest, CommandsFailedWhileACommandRunsAreAnsweredAfterIt) {
  testing_support::ServerTraceCapture trace;
  testing_support::TempFolder folder;
  // Before the module, which answers what it still holds as it goes.
  Responses responses;
  TestModule module(folder.File("store.db"));
  responses.Attach(module);
  HeldCommand held(module);
  module.Connect();
  ASSERT_TRUE(
      module.HandleVyrClientMsg("running", TDBRequestSource::VyrClient, *Message("B", "5")));
  held.AwaitStarted();
  ASSERT_TRUE(module.HandleVyrClientMsg("queued", TDBRequestSource::VyrClient, *Message("B", "0")));
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 0));
  ASSERT_TRUE(module.HandleVyrClientRequest("request", TDBRequestSource::ClientList,
                                            "StpSelTransactions", std::move(params), true));
  EXPECT_TRUE(module.ConnectionLost());
  EXPECT_EQ(module.QueueCount(), 0u);
  EXPECT_TRUE(responses.WaitFor(0).empty());
  held.Release();

  const std::vector<Response> answers = responses.WaitFor(3);
  ASSERT_EQ(answers.size(), 3u);
  const std::pair<const char*, bool> expected[] = {
      {"running", true}, {"queued", false}, {"request", false}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(answers[i].id, expected[i].first);
    EXPECT_EQ(answers[i].result.Success, expected[i].second) << answers[i].id;
  }
  EXPECT_EQ(trace.Texts("ConnectionLost"),
            (std::vector<std::string>{
                "Database not connected. Dropping DB msg. ClientID:[queued];",
                "Database not connected. Dropping DB request. ClientID:[request];"}));
}

// A module made again hands its queued commands to its successor, which runs them before its own
// and answers each; the command under way finishes on the old module first, and a command that
// reaches the old module later follows the others.
TEST(VyrDBConnectionHandOverTest, TheSuccessorRunsWhatWasQueuedBeforeItsOwnAndAnswersEach) {
  testing_support::ServerTraceCapture trace;
  testing_support::TempFolder folder;
  HandOverScene scene(folder.File("old.db"), folder.File("new.db"));
  ASSERT_NO_FATAL_FAILURE(scene.RunAndQueue());
  TDBCmdParamList params;
  params.Add(TDBCmdParam("From", 0));
  ASSERT_TRUE(scene.old.HandleVyrClientRequest("request", TDBRequestSource::ClientList,
                                               "StpSelTransactions", std::move(params), true));
  ASSERT_TRUE(
      scene.successor->HandleVyrClientMsg("own", TDBRequestSource::VyrClient, *Message("E")));
  scene.old.HandOver(scene.successor);
  EXPECT_TRUE(scene.old.HandleVyrClientMsg("late", TDBRequestSource::VyrClient, *Message("E")));
  scene.held.Release();

  const std::vector<Response> answers = scene.responses.WaitFor(5);
  ASSERT_EQ(answers.size(), 5u);
  const char* order[] = {"running", "queued", "request", "late", "own"};
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(answers[i].id, order[i]);
    EXPECT_TRUE(answers[i].result.Success) << order[i];
  }
  // The queued sale was stored by the successor, before the request read its rows.
  EXPECT_EQ(answers[2].rows, 1);
  EXPECT_TRUE(scene.old.HandedOver());
  EXPECT_FALSE(scene.successor->HandedOver());
}

// A module that goes without a successor, or is destroyed, answers every command it still holds
// as a failure: a store "FF", a data request without rows.
TEST(VyrDBConnectionHandOverTest, WithoutASuccessorEveryQueuedCommandIsAnsweredAFailure) {
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "handed over to none");
    testing_support::ServerTraceCapture trace;
    // Never connected: its commands stay queued.
    auto module = std::make_unique<TestModule>("/nonexistent/never-connected.db");
    Responses responses;
    responses.Attach(*module);
    module->HandleVyrClientMsg("sale1", TDBRequestSource::VyrClient, *Message("B", "0"));
    module->HandleVyrClientMsg("sale2", TDBRequestSource::VyrClient, *Message("B", "0"));
    module->HandleVyrClientRequest("request", TDBRequestSource::ClientList, "StpSelTransactions",
                                   {}, true);
    if (destroyed) {
      module.reset();
    } else {
      module->HandOver(nullptr);
      EXPECT_FALSE(module->HandleVyrClientMsg("late", TDBRequestSource::VyrClient, *Message("E")));
    }
    ExpectFailures(responses.WaitFor(3), {"sale1", "sale2", "request"});
  }
}

// The server stops while a module made again still runs a command, a sale queued behind it, and
// its successor waits for its work: both are stopped before either is waited for. The command
// under way finishes; the sale, handed to the successor, is answered a failure and never stored;
// neither takes a command or connects any more.
TEST(VyrDBConnectionStopTest, WhatIsQueuedAtTheStopIsAnsweredAndNeverRunNotEvenHandedOver) {
  testing_support::ServerTraceCapture trace;
  testing_support::TempFolder folder;
  HandOverScene scene(folder.File("store.db"), folder.File("store.db"));
  ASSERT_NO_FATAL_FAILURE(scene.RunAndQueue());
  scene.old.HandOver(scene.successor);
  scene.old.Stop();
  scene.successor->Stop();
  scene.held.Release();

  const std::vector<Response> answers = scene.responses.WaitFor(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].id, "running");
  EXPECT_TRUE(answers[0].result.Success);
  EXPECT_EQ(answers[1].id, "queued");
  EXPECT_FALSE(answers[1].result.Success);
  EXPECT_EQ(answers[1].result.ErrorText, "Database module stopped.");
  EXPECT_EQ(
      trace.Texts("Stop"),
      std::vector<std::string>{"Database module stopped. Dropping DB msg. ClientID:[queued];"});
  EXPECT_FALSE(
      scene.successor->HandleVyrClientMsg("late", TDBRequestSource::VyrClient, *Message("E")));
  scene.successor->Disconnect(true);
  scene.successor->Connect();
  EXPECT_FALSE(scene.successor->IsConnected());

  platform::odbc::Connection db;
  db.Connect(ConnectionTarget::SqliteFile(folder.File("store.db"), false));
  Statement count(db, "SELECT COUNT(*) FROM TblTransaction");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.Field(0).AsInteger(), 0);
}

TEST(VyrDBCmdTest, DumpWritesEachParameterAndLeavesThemAlone) {
  TDBCmdParamList params;
  EXPECT_EQ(params.Dump(), "");
  params.Add(TDBCmdParam("Name", "abc"));
  EXPECT_EQ(params.Dump(), "{\"Name\", \"String\", \"abc\"}");
  params.Add(TDBCmdParam("Count", -5));
  params.Add(TDBCmdParam("Online", true));
  params.Add(TDBCmdParam("Store", 3, true));
  EXPECT_EQ(params.Dump(),
            "{\"Name\", \"String\", \"abc\"}{\"Count\", \"Integer\", \"-5\"}"
            "{\"Online\", \"Boolean\", \"true\"}{\"Store\", \"Integer\", \"NULL\"}");
  TDBCmdParamList nulls;
  TDBCmdParam name("Name", "abc");
  name.IsNull = true;
  nulls.Add(name);
  EXPECT_EQ(nulls.Dump(), "{\"Name\", \"String\", \"NULL\"}");
  EXPECT_EQ(nulls[0].StringValue, "abc");
  EXPECT_EQ(params.Find("online")->DataType, TDBDataType::Boolean);
  EXPECT_EQ(params.Find("Missing"), nullptr);
}

TEST(VyrDBCmdTest, AMessageCommandOwnsACopy) {
  auto msg = Message("B", "0");
  TDBCmd cmd("client", TDBRequestSource::VyrClient, *msg);
  msg->stan = "99";
  EXPECT_EQ(cmd.Kind, TDBCmdKind::StoreMsg);
  EXPECT_EQ(cmd.CloneMsg->stan, "42");
}

TEST(VyrDBCmdTest, RecordCountOfADataSet) {
  EXPECT_EQ(DatasetRecordCount(nullptr), 0);
  platform::odbc::DataSet rows({{"A"}}, {{platform::odbc::Value::Integer(1)},
                                         {platform::odbc::Value::Integer(2)},
                                         {platform::odbc::Value::Integer(3)}});
  rows.MoveTo(3);
  EXPECT_EQ(DatasetRecordCount(&rows), 3);
  EXPECT_EQ(rows.RecNo(), 3);
  platform::odbc::DataSet empty({{"A"}}, {});
  EXPECT_EQ(DatasetRecordCount(&empty), 0);
}

}  // namespace
