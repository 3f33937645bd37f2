#include "store/server/clients/VyrServerClientListItem.h"

#include <gtest/gtest.h>

#include "common/StrUtils.h"
#include "testing/ClientListFixture.h"

namespace {

using testing_support::ClientListFixture;
using testing_support::ConnectRequest;
using testing_support::ConnectText;
using testing_support::ExceptionText;
using testing_support::Frame;
using testing_support::TransactionText;

const std::string kItemSocket = "00000000000000A1";

using testing_support::SequenceAnswer;

class ClientItemTest : public ClientListFixture {
 protected:
  // Runs the sequence from the connect request on: each request answered, each answer stored.
  // The kinds of the requests the server sent, in order.
  std::vector<std::string> RunSequence(const ConnectRequest& connect) {
    Receive(kItemSocket, ConnectText(connect));
    return AnswerSequence();
  }
  // The same from the store of the sequence's first step on, the client on `socket`.
  std::vector<std::string> AnswerSequence(const std::string& socket = kItemSocket) {
    std::vector<std::string> requests;
    for (int step = 0; step < 20; ++step) {
      if (stores_.empty()) break;
      AnswerStore();
      for (const std::string& kind : SentKinds()) {
        requests.push_back(kind);
        if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G')
          Receive(socket, SequenceAnswer(kind));
      }
    }
    return requests;
  }
};

TEST_F(ClientItemTest, FirstConnectAsksEveryAnswerAndStoresEach) {
  const std::vector<std::string> requests = RunSequence(ConnectRequest());
  EXPECT_EQ(requests,
            (std::vector<std::string>{"A0", "C1", "C7", "F1", "F2", "F3", "F4", "G0", "E2"}));
  // The connect request and the seven answers, each stored with the terminal's identity.
  EXPECT_TRUE(stores_.empty());
  const auto item = list_->FindClientBySocketID(kItemSocket);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->AllReceived());
  EXPECT_EQ(item->PendingStoreCount(), 0u);
}

TEST_F(ClientItemTest, ConnectIsAnsweredAtOnceAndEachAnswerStoredWithTheTerminal) {
  Receive(kItemSocket, ConnectText(ConnectRequest()));
  EXPECT_EQ(SentKinds(), std::vector<std::string>{"A0"});
  ASSERT_EQ(stores_.size(), 1u);
  EXPECT_EQ(stores_[0].MsgType, "A");
  AnswerStore();
  EXPECT_EQ(SentKinds(), std::vector<std::string>{"C1"});
  Receive(kItemSocket, SequenceAnswer("C1"));
  ASSERT_EQ(stores_.size(), 1u);
  EXPECT_EQ(stores_[0].MsgType, "C");
  EXPECT_EQ(stores_[0].CaID, PadRightStr("CA0001", 15));
  EXPECT_EQ(stores_[0].CatID, "CAT00001");
  EXPECT_EQ(stores_[0].Acquirer, "W");
  // Nothing goes out before the answer is stored.
  EXPECT_TRUE(SentKinds().empty());
}

// A sequence whose store fails, or is refused (no module takes it), sends nothing more and closes
// its connection, so the client connects again; its next connect request starts it anew.
TEST_F(ClientItemTest, FailedStoreStopsTheSequenceClosingItsConnectionUntilTheNextConnect) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "failed");
    MakeList();
    closed_.clear();
    acceptStores_ = !refused;
    Receive(kItemSocket, ConnectText(ConnectRequest()));
    EXPECT_EQ(SentKinds(), std::vector<std::string>{"A0"});
    if (!refused) {
      EXPECT_TRUE(closed_.empty());
      AnswerStore(false);
    }
    EXPECT_TRUE(SentKinds().empty());
    EXPECT_EQ(closed_, std::vector<std::string>{kItemSocket});
    EXPECT_EQ(trace_.Texts(refused ? "HandleConnectStatusNextAction" : "HandleDBResponse").back(),
              std::string("Connect sequence stopped: ") +
                  (refused ? "the database refused the answer's store"
                           : "the database did not store the answer") +
                  ". Closing the connection. VyrClientID:[LANE01          ]; CATID:[CAT00001]; "
                  "CAID:[CA0001         ];");
    acceptStores_ = true;
    EXPECT_EQ(RunSequence(ConnectRequest()).front(), "A0");
    EXPECT_EQ(closed_.size(), 1u);
  }
}

TEST_F(ClientItemTest, ConnectSubtypesOneAndTwoCompleteAtOnceWithoutStoring) {
  for (const char* subcode : {"1", "2"}) {
    ConnectRequest connect;
    connect.Subcode = subcode;
    connect.IPAddress = std::string("10.9.9.") + subcode;
    Receive(kItemSocket + subcode, ConnectText(connect));
    EXPECT_EQ(SentKinds(), (std::vector<std::string>{"A0", "E2"})) << subcode;
    EXPECT_TRUE(stores_.empty()) << subcode;
  }
}

TEST_F(ClientItemTest, CompletionSubtypeFollowsTheServerModeFlag) {
  MakeList({.BaseFolder = {}, .ServerModeFlag = false});
  ConnectRequest connect;
  connect.Subcode = "2";
  Receive(kItemSocket, ConnectText(connect));
  EXPECT_EQ(SentKinds(), (std::vector<std::string>{"A0", "E5"}));
}

TEST_F(ClientItemTest, TransactionsBackToBackAreAnsweredInOrderWithTheirOwnSubcodes) {
  RunSequence(ConnectRequest());
  Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  Receive(kItemSocket, ExceptionText("LANE01", "3"));
  ASSERT_EQ(stores_.size(), 2u);
  EXPECT_EQ(stores_[0].Subcode, "0");
  EXPECT_EQ(stores_[1].Subcode, "1");
  EXPECT_TRUE(sent_.empty());
  AnswerStore(true);
  AnswerStore(false);
  ASSERT_EQ(sent_.size(), 2u);
  TVyrCLTSRVMsg first, second;
  ASSERT_TRUE(first.UnpackMsg(sent_[0].second, true));
  ASSERT_TRUE(second.UnpackMsg(sent_[1].second, true));
  EXPECT_EQ(first.msgtype + first.subcode + first.responsecode, "B000");
  EXPECT_EQ(second.msgtype + second.subcode + second.responsecode, "B1FF");
  EXPECT_EQ(sent_[0].first, kItemSocket);
}

// A sale's store is still with the database when its lane connects again. The connect's store,
// answered first, goes on with the sequence; the sale's answer, when it comes, answers the sale
// ("FF": it failed), never the sequence.
TEST_F(ClientItemTest, EachStoreAnswerGoesToTheRequestThatAskedForIt) {
  RunSequence(ConnectRequest());
  Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  Receive(kItemSocket, ConnectText(ConnectRequest()));
  ASSERT_EQ(stores_.size(), 2u);
  EXPECT_NE(stores_[0].Tag, stores_[1].Tag);
  EXPECT_EQ(SentKinds(), std::vector<std::string>{"A0"});
  AnswerStore(true, 0, 1);
  EXPECT_EQ(SentKinds(), std::vector<std::string>{"E2"});
  AnswerStore(false);
  ASSERT_EQ(sent_.size(), 1u);
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(sent_[0].second, true));
  EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, "B0FF");
  EXPECT_TRUE(trace_.Texts("HandleDBResponse").empty());
  EXPECT_EQ(list_->FindClientBySocketID(kItemSocket)->PendingStoreCount(), 0u);
}

// A sale's store is still with the database when its lane's connection closes and the lane
// connects again. The sale's answer, "00" or "FF", goes to the connection the sale came on, which
// is gone, never to the new one: there, in the middle of its connect sequence, a lane that had
// sent the sale again would take it for the resend's.
TEST_F(ClientItemTest, AStoreAnswerGoesToTheConnectionItsRequestCameOn) {
  for (const bool success : {true, false}) {
    SCOPED_TRACE(success ? "stored" : "failed");
    MakeList();
    RunSequence(ConnectRequest());
    sent_.clear();
    Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "W"));
    list_->HandleClientDisconnect(kItemSocket, "", true);
    const std::string again = kItemSocket + "2";
    Receive(again, ConnectText(ConnectRequest()));
    ASSERT_EQ(stores_.size(), 2u);
    AnswerStore(success);
    // The new connection's connect reply, then the sale's answer on the old connection.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].first, again);
    EXPECT_EQ(sent_[1].first, kItemSocket);
    TVyrCLTSRVMsg reply;
    ASSERT_TRUE(reply.UnpackMsg(sent_[1].second, true));
    EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, success ? "B000" : "B0FF");
    EXPECT_EQ(SentKinds(), (std::vector<std::string>{"A0", "B0"}));
    // Known since its first sequence, the terminal's new one completes with its store.
    EXPECT_EQ(AnswerSequence(again), std::vector<std::string>{"E2"});
  }
}

// A connect's store is still with the database when its lane connects again, or goes and comes
// back on a new connection. Its answer, whichever it is, belongs to the sequence that ended: it
// sends nothing, and the new sequence asks its requests once each as its own stores are answered.
TEST_F(ClientItemTest, AStoreAnsweredAfterItsSequenceEndedLeavesTheNextSequenceAlone) {
  struct Case {
    const char* name;
    bool success;
    bool closedBetween;
  };
  const Case cases[] = {{"stored, connected again", true, false},
                        {"failed, connected again", false, false},
                        {"stored, closed and connected again", true, true},
                        {"failed, closed and connected again", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeList();
    const size_t lines = trace_.Texts("HandleDBResponse").size();
    Receive(kItemSocket, ConnectText(ConnectRequest()));
    std::string socket = kItemSocket;
    if (c.closedBetween) {
      list_->HandleClientDisconnect(kItemSocket, "", true);
      socket += "2";
    }
    Receive(socket, ConnectText(ConnectRequest()));
    ASSERT_EQ(stores_.size(), 2u);
    EXPECT_EQ(SentKinds(), (std::vector<std::string>{"A0", "A0"}));
    AnswerStore(c.success);
    EXPECT_TRUE(SentKinds().empty());
    const std::vector<std::string> texts = trace_.Texts("HandleDBResponse");
    ASSERT_EQ(texts.size(), lines + 1);
    EXPECT_EQ(texts.back(),
              "DB response to an earlier connect sequence ignored. VyrClientID:[LANE01          ]; "
              "CATID:[CAT00001]; CAID:[CA0001         ];");
    EXPECT_EQ(AnswerSequence(socket),
              (std::vector<std::string>{"C1", "C7", "F1", "F2", "F3", "F4", "G0", "E2"}));
    const auto item = list_->FindClientBySocketID(socket);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->AllReceived());
    EXPECT_EQ(item->PendingStoreCount(), 0u);
  }
}

TEST_F(ClientItemTest, RefusedStoreIsAnsweredFFAtOnce) {
  RunSequence(ConnectRequest());
  acceptStores_ = false;
  Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  ASSERT_EQ(sent_.size(), 1u);
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(sent_[0].second, true));
  EXPECT_EQ(reply.responsecode, "FF");
  EXPECT_EQ(list_->FindClientBySocketID(kItemSocket)->PendingStoreCount(), 0u);
  // A result that arrives anyway finds nothing pending.
  list_->HandleDBMsgResponse(list_->FindClientBySocketID(kItemSocket)->ClientID(), TDBResult());
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_FALSE(trace_.Texts("HandleDBResponse").empty());
}

TEST_F(ClientItemTest, TransactionReplyCarriesTheQueueDelay) {
  struct Case {
    uint32_t queueLength;
    int32_t queueCount;
    std::string delay;
  };
  const Case cases[] = {{501, 500, "0060"}, {500, 500, "0000"}, {0, -1, "0060"}};
  for (const Case& c : cases) {
    TVyrServerFormData settings = *ServerFormData();
    settings.DBQTxnDelayEnabled = true;
    settings.DBQTxnDelayQueueCount = c.queueCount;
    settings.DQBTxnDelaySeconds = 60;
    Settings(settings);
    RunSequence(ConnectRequest());
    sent_.clear();
    Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "W"));
    AnswerStore(true, c.queueLength);
    ASSERT_EQ(sent_.size(), 1u);
    TVyrCLTSRVMsg reply;
    ASSERT_TRUE(reply.UnpackMsg(sent_[0].second, true));
    EXPECT_EQ(reply.nexttxndelaysecs, c.delay) << c.queueLength << " " << c.queueCount;
  }
}

TEST_F(ClientItemTest, UndefinedTransactionIsAnsweredWithoutStoring) {
  RunSequence(ConnectRequest());
  sent_.clear();
  Receive(kItemSocket, TransactionText("LANE01", "", "", "W"));
  EXPECT_TRUE(stores_.empty());
  ASSERT_EQ(sent_.size(), 1u);
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(sent_[0].second, true));
  EXPECT_EQ(reply.responsecode + reply.nexttxndelaysecs, "000000");
}

TEST_F(ClientItemTest, InvalidAcquirerTakesTheTerminalsOwn) {
  RunSequence(ConnectRequest());
  Receive(kItemSocket, TransactionText("LANE01", "CA0001", "CAT00001", "D"));
  ASSERT_EQ(stores_.size(), 1u);
  EXPECT_EQ(stores_[0].Acquirer, "W");
}

TEST_F(ClientItemTest, ExceptionNumbersOneAndTwoSetThePinpadOnOrOffLine) {
  RunSequence(ConnectRequest());
  struct Case {
    std::string number;
    int requests;
    bool online;
  };
  for (const Case& c : {Case{"1", 1, true}, Case{"2", 1, false}, Case{"3", 0, false}}) {
    requests_.clear();
    Receive(kItemSocket, ExceptionText("LANE01", c.number));
    AnswerAllStores();
    ASSERT_EQ(static_cast<int>(requests_.size()), c.requests) << c.number;
    if (c.requests == 0) continue;
    EXPECT_EQ(requests_[0].Name, "StpGenUpdPinpadCurrentlyOnline");
    ASSERT_TRUE(requests_[0].Params.Find("CurrentlyOnline"));
    EXPECT_EQ(requests_[0].Params.Find("CurrentlyOnline")->BooleanValue, c.online);
  }
}

TEST_F(ClientItemTest, AutoConfigModeAsksTheDatabaseAndOtherModesComplete) {
  struct Case {
    int32_t mode;
    std::string lastSent;
    std::string identifier;
  };
  const Case cases[] = {{1, "", "LANE01"}, {2, "", "10.0.0.1"}, {7, "E2", ""}};
  for (const Case& c : cases) {
    TVyrServerFormData settings = *ServerFormData();
    settings.AutoConfigMode = c.mode;
    Settings(settings);
    MakeList();
    requests_.clear();
    const auto requests = RunSequence(ConnectRequest());
    std::erase_if(requests_, [](const auto& r) { return r.Source != TDBRequestSource::VyrClient; });
    EXPECT_EQ(requests.back(), c.mode == 7 ? "E2" : "G0") << c.mode;
    if (c.mode == 7) {
      EXPECT_TRUE(requests_.empty());
      continue;
    }
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].Name, "StpUTDSelONAutoConfigDetails");
    EXPECT_EQ(TrimRight(requests_[0].Params.Find("Identifier")->StringValue), c.identifier);
    // A row naming another terminal asks for the merchant configuration; its answer completes.
    platform::odbc::DataSet rows(
        {{"CatID", platform::odbc::FieldKind::String}, {"CaID", platform::odbc::FieldKind::String}},
        {{platform::odbc::Value::Text("CAT00009"), platform::odbc::Value::Text("CA0009")}});
    TDBResult result;
    result.TableOrStoredProc = "StpUTDSelONAutoConfigDetails";
    result.Success = true;
    list_->HandleDBRequestResponse(requests_[0].ID, TDBRequestSource::VyrClient, &rows, result);
    EXPECT_EQ(SentKinds(), std::vector<std::string>{"C6"});
    Receive(kItemSocket, SequenceAnswer("C6"));
    EXPECT_EQ(SentKinds(), std::vector<std::string>{"E2"});
  }
}

TEST_F(ClientItemTest, OtherDataResultsChangeNothing) {
  RunSequence(ConnectRequest());
  sent_.clear();
  const auto item = list_->FindClientBySocketID(kItemSocket);
  TDBResult result;
  result.TableOrStoredProc = "StpGenUpdPinpadCurrentlyOnline";
  result.Success = true;
  list_->HandleDBRequestResponse(item->ClientID(), TDBRequestSource::VyrClient, nullptr, result);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ClientItemTest, SoftwareStatusChain) {
  RunSequence(ConnectRequest());
  sent_.clear();
  requests_.clear();
  const auto item = list_->FindClientBySocketID(kItemSocket);
  using platform::odbc::FieldKind;
  using platform::odbc::Value;
  platform::odbc::DataSet rows(
      {{"LocationIndicator", FieldKind::String},
       {"Location", FieldKind::String},
       {"Filename", FieldKind::String},
       {"SoftwareDownloadID", FieldKind::Integer}},
      {{Value::Text("1"), Value::Text("C:\\Soft"), Value::Text("a.exe"), Value::Integer(4)},
       {Value::Text("1"), Value::Text("C:\\Soft"), Value::Text(""), Value::Integer(5)}});
  TDBResult result;
  result.TableOrStoredProc = "stpgenselclientsoftwarestatus";
  list_->HandleDBRequestResponse(item->ClientID(), TDBRequestSource::VyrClient, &rows, result);
  ASSERT_EQ(sent_.size(), 1u);
  TVyrCLTSRVMsg heartbeat;
  ASSERT_TRUE(heartbeat.UnpackMsg(sent_[0].second, true)) << heartbeat.LastError;
  EXPECT_EQ(heartbeat.msgtype + heartbeat.subcode, "E1");
  ASSERT_EQ(heartbeat.SoftwareDataList.Items.size(), 1u);
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[0].Name, "StpGenUpdCurrentSoftwareDownloadUpdate");
  EXPECT_EQ(requests_[0].Params.Find("SoftwareDownloadID")->IntegerValue, 5);
  EXPECT_EQ(requests_[1].Name, "StpGenUpdSoftwareDownloadUpdate");
  EXPECT_TRUE(requests_[1].Params.Find("SoftwareDownloadID")->IsNull);
  // Once the status went out, the update's result asks nothing more.
  result.TableOrStoredProc = "StpGenUpdSoftwareDownloadUpdate";
  result.Success = true;
  list_->HandleDBRequestResponse(item->ClientID(), TDBRequestSource::VyrClient, nullptr, result);
  EXPECT_EQ(requests_.size(), 2u);
}

}  // namespace
