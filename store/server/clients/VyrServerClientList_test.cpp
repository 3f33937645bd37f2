/*
 * Drives the client list directly, with no database: the fixture keeps what the list hands out
 * (queued stores, data requests, texts sent to lanes, console and UDP replies, identified sockets
 * and trace lines), and the tests feed it connect texts, terminal-list datasets and console
 * requests. They check the list's lookups, the counters it numbers records and terminals with, how
 * connections are counted against the freeze guard, and how console requests are routed. Stores
 * are answered through the fixture's AnswerStore/AnswerAllStores, so each step of a connect
 * sequence runs only when a test answers it.
 */
#include "store/server/clients/VyrServerClientList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "common/StrUtils.h"
#include "platform/datetime/DateTime.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrTerminalIdentity.h"
#include "testing/ClientListFixture.h"

namespace {

using platform::odbc::FieldKind;
using platform::odbc::Value;
using testing_support::ClientListFixture;
using testing_support::ConnectRequest;
using testing_support::ConnectText;
using testing_support::Frame;

// The terminal list as the database gives it.
platform::odbc::DataSet TerminalRows(std::vector<std::vector<std::string>> rows) {
  // Every value goes in as text, and each inner vector must hold six texts in the column order
  // below; a shorter row leaves the dataset with fewer values than columns.
  std::vector<std::vector<Value>> values;
  for (const auto& row : rows) {
    std::vector<Value> v;
    for (const auto& text : row) v.push_back(Value::Text(text));
    values.push_back(std::move(v));
  }
  // Column order matches the row order used by every Load call in this file: CaID, CatID,
  // Acquirer, pinpad, lane name, POS address.
  return platform::odbc::DataSet({{"CaID", FieldKind::String},
                                  {"CatID", FieldKind::String},
                                  {"Acquirer", FieldKind::String},
                                  {"PinpadHardwareID", FieldKind::String},
                                  {"VyrCLTName", FieldKind::String},
                                  {"PosIp", FieldKind::String}},
                                 std::move(values));
}

// Adds helpers for loading terminals, counting items and running a connect through to its end.
class ClientListTest : public ClientListFixture {
 protected:
  // Hands the list a successful dataset under the id, source and procedure name of its
  // terminal-list request, as if the database had answered it.
  void Load(std::vector<std::vector<std::string>> rows) {
    const platform::odbc::DataSet dataset = TerminalRows(std::move(rows));
    TDBResult result;
    result.TableOrStoredProc = "stprctselanterminalpinpad";
    result.Success = true;
    list_->HandleDBRequestResponse("VyrCLTLIST", TDBRequestSource::ClientList, &dataset, result);
  }
  // Reads the item count through the list's Read accessor rather than touching Items directly.
  size_t ItemCount() {
    return list_->Items.Read([](const TVyrServerClientItemList& l) { return l.Items.size(); });
  }
  // Answers every queued store after the connect text, so the list's connect sequence can move on;
  // parserMode 2 is used below for a terminal's connect carried by a proxy.
  void Connect(const std::string& socketID, const ConnectRequest& connect, int parserMode = 1) {
    Receive(socketID, ConnectText(connect), parserMode);
    AnswerAllStores();
  }
};

TEST_F(ClientListTest, LoadedTerminalReconnectCompletesAtOnce) {
  Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"}});
  const auto loaded = list_->FindClientByTIDMIDAcquirer("CA0001", "CAT00001", "W");
  ASSERT_TRUE(loaded);
  // Loaded fields are kept padded: CaID to 15 characters, VyrClientID to 16.
  EXPECT_EQ(loaded->CaID(), PadRightStr("CA0001", 15));
  EXPECT_EQ(loaded->VyrClientID(), PadRightStr("LANE01", 16));
  Receive("S1", ConnectText(ConnectRequest()));
  // A terminal already loaded from the database queues a single store of type "A"; answering it
  // brings "A0" and then "E2", with no question steps between them, and the loaded item is reused
  // rather than a second one made.
  ASSERT_EQ(stores_.size(), 1u);
  EXPECT_EQ(stores_[0].MsgType, "A");
  AnswerStore();
  EXPECT_EQ(SentKinds(), (std::vector<std::string>{"A0", "E2"}));
  EXPECT_EQ(list_->FindClientBySocketID("S1"), loaded);
  EXPECT_EQ(ItemCount(), 1u);
}

// A connection counts as identified once its terminal's connect request is taken, and only then
// may it offer the server a file.
TEST_F(ClientListTest, OnlyAnIdentifiedConnectionMayOfferAnUpload) {
  Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"}});
  const std::string offer = testing_support::UploadOfferText("LANE01", "trace.zip");
  // Before any connect on S1 the offer is dropped: nothing is listed, nothing is answered and no
  // socket is marked identified.
  Receive("S1", offer);
  EXPECT_EQ(list_->UploadList->Count(), 0u);
  EXPECT_TRUE(SentKinds().empty());
  EXPECT_TRUE(identified_.empty());

  Connect("S1", ConnectRequest());
  EXPECT_EQ(identified_, std::vector<std::string>{"S1"});
  // Discards what the connect sent, so the kinds read next come only from the offer.
  SentKinds();
  Receive("S1", offer);
  EXPECT_EQ(list_->UploadList->Count(), 1u);
  const std::vector<std::string> kinds = SentKinds();
  // The offer's reply kind is "M" followed by a space.
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "M "), kinds.end());
  // Naming the terminal does not make another connection it.
  Receive("S2", testing_support::UploadOfferText("LANE01", "other.zip"));
  // S2 names LANE01 but never connected, so its offer is not listed.
  EXPECT_EQ(list_->UploadList->Count(), 1u);
  EXPECT_EQ(identified_, std::vector<std::string>{"S1"});
}

// MakeList rebuilds the list on each pass, so the second pass runs with both hash maps disabled
// and starts with no items.
TEST_F(ClientListTest, LookupsByEveryKeyWithAndWithoutTheDisableSettings) {
  for (const bool disabled : {false, true}) {
    MakeList({.BaseFolder = {},
              .DisableSocketIDHashMap = disabled,
              .DisableVyrClientIDHashMap = disabled});
    Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"},
          {"CA0002", "CAT00002", "", "HW02", "LANE02", "10.0.0.2"}});
    Connect("S1", ConnectRequest());
    const auto item = list_->FindClientBySocketID("S1");
    ASSERT_TRUE(item) << disabled;
    EXPECT_EQ(list_->FindClientByVyrClientID(PadRightStr("LANE01", 16), true, false), item);
    EXPECT_EQ(list_->FindClientByClientID(item->ClientID()), item);
    EXPECT_EQ(list_->FindClientByTIDMIDAcquirer("CA0001", "CAT00001", "W"), item);
    EXPECT_EQ(list_->FindClientWithIP(" 10.0.0.1 ", false, false), item);
    // A terminal without an acquirer is never found by its full key; one that has not
    // connected is not found among the connected.
    EXPECT_FALSE(list_->FindClientByTIDMIDAcquirer("CA0002", "CAT00002", ""));
    // With the second argument true only connected terminals match; LANE02 was loaded but never
    // connected.
    EXPECT_FALSE(list_->FindClientByVyrClientID(PadRightStr("LANE02", 16), true, false));
    EXPECT_TRUE(list_->FindClientByVyrClientID(PadRightStr("LANE02", 16), false, false));
    // A new connection moves the terminal: found under the new socket only.
    Connect("S2", ConnectRequest());
    EXPECT_EQ(list_->FindClientBySocketID("S2"), item) << disabled;
    EXPECT_FALSE(list_->FindClientBySocketID("S1")) << disabled;
    // Two items are the two loaded terminals; moving S1's terminal to S2 made no new item.
    EXPECT_EQ(ItemCount(), 2u);
  }
}

TEST_F(ClientListTest, CaIDMapKeyIsFittedTo15) {
  // Empty CaID and CatID make an undefined terminal whose CaID is "UNDEFINED" (nine characters),
  // while its MIDMap bucket key is padded to fifteen with six trailing spaces.
  ConnectRequest connect;
  connect.CaID = "";
  connect.CatID = "";
  Connect("S1", connect);
  // Read needs a result from the lambda, hence the unused return value.
  list_->Items.Read([](const TVyrServerClientItemList& l) {
    EXPECT_EQ(l.MIDMap.Bucket("UNDEFINED      ").Items.size(), 1u);
    EXPECT_EQ(l.MIDMap.Bucket("UNDEFINED      ").Items[0]->CaID(), "UNDEFINED");
    return 0;
  });
}

// The ID is day, month, hour, minute, second and a six-digit counter: 25 12 13 05 09 then 999999;
// the counter is used and then advanced, so the next ID wraps it to 000000.
TEST_F(ClientListTest, NewRecordIDWrapsItsCounter) {
  TDateTime date = 0, time = 0;
  ASSERT_TRUE(platform::TryEncodeDate(2026, 12, 25, date));
  ASSERT_TRUE(platform::TryEncodeTime(13, 5, 9, 0, time));
  list_->SetRecordCounter(999999);
  EXPECT_EQ(list_->NewRecordID(date + time), "2512130509999999");
  EXPECT_EQ(list_->NewRecordID(date + time), "2512130509000000");
}

// Both counters read and write the registry value "UndefinedCatID" but wrap differently: from
// 99999999 the fake-terminal counter gives "00000000" and stores 1, while the undefined counter
// gives "99999999", stores 100000000 and only wraps to "00000000" on the next call; the fake
// counter then continues at "00000001".
TEST_F(ClientListTest, CatIDCountersShareOneValue) {
  TVyrServerRegistry registry(platform::Hive::LocalMachine, std::string(kServerSettingsKey));
  ASSERT_TRUE(registry.WriteInteger("UndefinedCatID", 99999999));
  EXPECT_EQ(list_->GetNextFakeTerminalCatID(), "00000000");
  EXPECT_EQ(registry.ReadInteger("UndefinedCatID", -1), 1);
  ASSERT_TRUE(registry.WriteInteger("UndefinedCatID", 99999999));
  EXPECT_EQ(list_->GetNextUndefinedCatID(), "99999999");
  EXPECT_EQ(registry.ReadInteger("UndefinedCatID", -1), 100000000);
  EXPECT_EQ(list_->GetNextUndefinedCatID(), "00000000");
  EXPECT_EQ(list_->GetNextFakeTerminalCatID(), "00000001");
}

// Two threads draw 40 numbers each from the two counters at once; 80 distinct values mean no
// number was handed out twice across the shared value.
TEST_F(ClientListTest, CatIDCountersNeverGiveOneNumberTwice) {
  std::vector<std::string> numbers[2];
  std::thread a([&] {
    for (int i = 0; i < 40; ++i) numbers[0].push_back(list_->GetNextUndefinedCatID());
  });
  std::thread b([&] {
    for (int i = 0; i < 40; ++i) numbers[1].push_back(list_->GetNextFakeTerminalCatID());
  });
  a.join();
  b.join();
  std::set<std::string> all(numbers[0].begin(), numbers[0].end());
  all.insert(numbers[1].begin(), numbers[1].end());
  EXPECT_EQ(all.size(), 80u);
}

// The undefined terminal keeps CaID "UNDEFINED" and CatID "00000000" across a disconnect and
// reconnect on a new socket, stays a single item, and the next undefined number is "00000001".
TEST_F(ClientListTest, UndefinedTerminalIsNumberedAndFoundAgainFromItsAddress) {
  ConnectRequest connect;
  connect.CaID = "";
  connect.CatID = "00000000";
  Connect("S1", connect);
  const auto item = list_->FindClientBySocketID("S1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->CaID(), "UNDEFINED");
  EXPECT_EQ(item->CatID(), "00000000");
  list_->HandleClientDisconnect("S1", "", true);
  Connect("S2", connect);
  EXPECT_EQ(list_->FindClientBySocketID("S2"), item);
  EXPECT_EQ(item->CatID(), "00000000");
  EXPECT_EQ(ItemCount(), 1u);
  EXPECT_EQ(list_->GetNextUndefinedCatID(), "00000001");
}

// With undefined terminals refused, a CaID of one space and an empty CatID make the request
// undefined; it gets no reply and no item.
TEST_F(ClientListTest, UndefinedTerminalIsIgnoredWhenNotAllowed) {
  TVyrServerFormData settings = *ServerFormData();
  settings.AllowUndefinedTerminals = false;
  Settings(settings);
  ConnectRequest connect;
  connect.CaID = " ";
  connect.CatID = "";
  Receive("S1", ConnectText(connect));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(ItemCount(), 0u);
}

// Subcode "2" marks a fake client: each connect makes a new item with CaID "FAKECLIENT" and its
// own CatID, even on the same socket.
TEST_F(ClientListTest, FakeClientsAlwaysGetANewItem) {
  ConnectRequest connect;
  connect.Subcode = "2";
  Connect("S1", connect);
  Connect("S1", connect);
  EXPECT_EQ(ItemCount(), 2u);
  list_->Items.Read([](const TVyrServerClientItemList& l) {
    for (const auto& item : l.Items) EXPECT_EQ(item->CaID(), "FAKECLIENT");
    EXPECT_NE(l.Items[0]->CatID(), l.Items[1]->CatID());
    return 0;
  });
  // Their connection's end removes them.
  list_->HandleClientDisconnect("S1", "", true);
  // Each close of S1 removes one fake item, so two closes leave none.
  list_->HandleClientDisconnect("S1", "", true);
  EXPECT_EQ(ItemCount(), 0u);
}

// Subcode "1" makes P1 a proxy; the second connect, read with parser mode 2, is a terminal's
// connect carried over the proxy's socket.
TEST_F(ClientListTest, ProxyCloseMarksItsTerminalsOffLineAndGoes) {
  Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"}});
  ConnectRequest proxy;
  proxy.VyrClientID = "PROXY";
  proxy.Subcode = "1";
  proxy.IPAddress = "10.0.0.50";
  Connect("P1", proxy);
  ASSERT_TRUE(list_->IsProxyRunningOnSocket("P1"));
  Connect("P1", ConnectRequest(), 2);
  const auto terminal = list_->FindClientByTIDMIDAcquirer("CA0001", "CAT00001", "W");
  ASSERT_TRUE(terminal);
  EXPECT_TRUE(terminal->AllReceived());
  // Cleared so that only the requests the proxy's close makes are counted.
  requests_.clear();
  list_->HandleClientDisconnect("P1", "", true);
  EXPECT_FALSE(terminal->AllReceived());
  EXPECT_FALSE(list_->IsProxyRunningOnSocket("P1"));
  // Closing the proxy keeps the terminal's item but marks it not AllReceived and queues one
  // StpGenUpdCurrentlyOnline request from the list itself.
  EXPECT_EQ(ItemCount(), 1u);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].Name, "StpGenUpdCurrentlyOnline");
  EXPECT_EQ(requests_[0].Source, TDBRequestSource::ClientList);
}

// Subcode "8" on a connected socket is a disconnect request: answered "E4", and the item stays on
// the socket but is no longer AllReceived.
TEST_F(ClientListTest, DisconnectRequestSetsTheTerminalOffLineAndSaysGoodbye) {
  Connect("S1", ConnectRequest());
  sent_.clear();
  ConnectRequest disconnect;
  disconnect.Subcode = "8";
  Receive("S1", ConnectText(disconnect));
  EXPECT_EQ(SentKinds(), std::vector<std::string>{"E4"});
  EXPECT_FALSE(list_->FindClientBySocketID("S1")->AllReceived());
}

// Whatever connection a terminal's requests come on, they carry one order key, the terminal's;
// so do the list's own requests for it (the off-line marking when its connection closes).
TEST_F(ClientListTest, ATerminalsRequestsCarryItsOrderKeyOnEveryConnection) {
  // The key expected on every store and request is the one TerminalOrderKey builds from CaID,
  // CatID and acquirer.
  Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"}});
  const std::string key = TerminalOrderKey("CA0001", "CAT00001", "W");
  for (const char* socket : {"S1", "S2"}) {
    Receive(socket, ConnectText(ConnectRequest()));
    Receive(socket, testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  }
  // Four stores: a connect and a transaction on each of S1 and S2, all under the same terminal's
  // key.
  ASSERT_EQ(stores_.size(), 4u);
  for (const auto& store : stores_) EXPECT_EQ(store.Terminal, key) << store.MsgType;
  AnswerAllStores();
  requests_.clear();
  list_->HandleClientDisconnect("S2", "", true);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].Name, "StpGenUpdCurrentlyOnline");
  EXPECT_EQ(requests_[0].Terminal, key);

  // Another terminal goes with another key.
  ConnectRequest other;
  other.CatID = "CAT00002";
  Receive("S3", ConnectText(other));
  // AnswerAllStores emptied stores_, so the one store here is S3's connect, keyed by CatID
  // CAT00002.
  ASSERT_EQ(stores_.size(), 1u);
  EXPECT_EQ(stores_[0].Terminal, TerminalOrderKey("CA0001", "CAT00002", "W"));
}

// Each case is traced and left unanswered: too short, unknown type 'Z', a blank VyrClientID under
// proxy parser mode, an 'E' from a lane never connected, and a disconnect request from a socket
// with no client.
TEST_F(ClientListTest, BadInputIsTracedAndNotAnswered) {
  struct Case {
    std::string text;
    int parserMode;
    std::string line;
  };
  const Case cases[] = {
      {"short", 1, "VyrCLTSRVMsg Last Error:"},
      {Frame("LANE01", 'Z', "0") + "4564456445644564", 1,
       "VyrCLTSRVMsg Last Error:Unknown message type"},
      {Frame("", 'E', "0") + std::string(20, ' '), 2,
       "Msg from PellixSRV proxy client with blank VyrClientID. SocketID:[S9];"},
      {Frame("LANE09", 'E', "0") + std::string(20, ' '), 1,
       "Client is null at the end of HandleVyrClientMessage."},
      {ConnectText({.Subcode = "8"}), 1, "Client is null at the end of HandleVyrClientMessage."},
  };
  for (const Case& c : cases) {
    // Takes and drops earlier trace lines, so each case is matched only against its own.
    trace_.Take();
    Receive("S9", c.text, c.parserMode);
    EXPECT_TRUE(sent_.empty()) << c.text;
    bool found = false;
    for (const std::string& line : trace_.Take()) found |= line.find(c.line) != std::string::npos;
    EXPECT_TRUE(found) << c.line;
  }
  EXPECT_EQ(ItemCount(), 0u);
}

// A store client's connect request counts once it is identified as a store terminal; proxy and
// fake connections, and messages of connected clients, count nothing.
TEST_F(ClientListTest, IdentifiedStoreConnectsCountWithTheGuard) {
  // Uses its own guard and a list with no events, so connects are counted without any store being
  // queued; the constructor's numbers are passed as they stand.
  TFreezeNewConnections guard(loop_, true, 100, 1000, 5000);
  TVyrServerClientEvents none;
  TVyrServerClientList list(loop_, guard, {.BaseFolder = folder_.Path() + "/"}, none);
  struct Case {
    const char* label;
    std::string text;
    int counted;
  };
  const Case cases[] = {
      {"new terminal", ConnectText(ConnectRequest()), 1},
      {"the same terminal again", ConnectText(ConnectRequest()), 1},
      {"new undefined terminal", ConnectText({.VyrClientID = "LANE05", .CaID = "", .CatID = ""}),
       1},
      {"the undefined terminal again",
       ConnectText({.VyrClientID = "LANE05", .CaID = "", .CatID = ""}), 1},
      {"proxy", ConnectText({.VyrClientID = "PROXY1", .Subcode = "1"}), 0},
      {"fake client", ConnectText({.VyrClientID = "FAKE01", .Subcode = "2"}), 0},
      {"transaction", testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"), 0},
  };
  // Each case arrives on a fresh socket; a terminal or undefined lane seen before still counts 1
  // again.
  int socket = 0;
  for (const Case& c : cases) {
    const int before = guard.Count();
    list.HandleVyrClientMessage("S" + std::to_string(++socket), 1, c.text);
    EXPECT_EQ(guard.Count() - before, c.counted) << c.label;
  }
}

TEST_F(ClientListTest, AFrozenGuardDropsAConnectRequestWithItsThawTime) {
  // The first connect and the direct CountConnection bring the count to two, after which this
  // guard refuses.
  TFreezeNewConnections guard(loop_, true, 2, 1000, 5000);
  TVyrServerClientEvents none;
  TVyrServerClientList list(loop_, guard, {.BaseFolder = folder_.Path() + "/"}, none);
  list.HandleVyrClientMessage("S1", 1, ConnectText(ConnectRequest()));
  guard.CountConnection();
  ASSERT_FALSE(guard.CanAccept());
  trace_.Take();
  // The refused connect is traced with its thaw time, gets no item and is not counted, leaving the
  // count at two.
  list.HandleVyrClientMessage("S2", 1, ConnectText({.VyrClientID = "LANE02", .CaID = "CA0002"}));
  bool found = false;
  for (const std::string& line : trace_.Take()) {
    found |= line.find("Connection Freeze Active. Ignoring new client connection. ThawTime:[") !=
             std::string::npos;
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(list.FindClientBySocketID("S2"));
  EXPECT_EQ(guard.Count(), 2);
}

// Request builds the parsed console message the list routes; stdreqtype is "1" only for type "C".
class ManagementRoutingTest : public ClientListTest {
 protected:
  std::unique_ptr<TVyrCLTSRVMsg> Request(const std::string& type, int xmlVersion,
                                         const std::string& merchantTerminalID) {
    auto msg = std::make_unique<TVyrCLTSRVMsg>();
    msg->msgtype = type;
    msg->XMLVersion = xmlVersion;
    msg->merchantterminalid = merchantTerminalID;
    msg->stdreqtype = type == "C" ? "1" : "";
    return msg;
  }
};

// With no terminal connected, an "H" naming none is answered "FB" with "Vyr-Client not connected",
// in the wrapper of the console's XML version.
TEST_F(ManagementRoutingTest, NoTerminalAnswersFBInTheConsolesVersion) {
  for (const int version : {1, 2}) {
    gui_.clear();
    auto msg = Request("H", version, "");
    list_->HandleVyrGUIMessage("G1", "<request/>", *msg);
    ASSERT_EQ(gui_.size(), 1u);
    EXPECT_EQ(gui_[0].first, "G1");
    const std::string& text = gui_[0].second;
    EXPECT_NE(text.find(version == 1 ? "<vyrxmlmsg>" : "<vyrxmlmsg2"), std::string::npos) << text;
    EXPECT_NE(text.find("FB"), std::string::npos) << text;
    EXPECT_NE(text.find("Vyr-Client not connected"), std::string::npos) << text;
  }
}

// The trace line quotes the console text with the password attribute emptied and the "\r\n"
// removed.
TEST_F(ManagementRoutingTest, TheUnroutedLineQuotesTheConsolesTextWithoutItsPassword) {
  const std::string text =
      "<vyrxmlmsg2><request msgtype=\"C\" stdreqtype=\"1\" merchantterminalid=\"CA0009         "
      "CAT00009W\" vyrsrvconfigdbPassword=\"s3cret\"/>\r\n</vyrxmlmsg2>";
  auto msg = Request("C", 2, "CA0009         CAT00009W");
  trace_.Take();
  list_->HandleVyrGUIMessage("G1", text, *msg);
  EXPECT_EQ(trace_.Texts("HandleVyrGUIMessage"),
            std::vector<std::string>{
                "Client could not be found to handle GUI message GUIID=[G1] MsgStr=[<vyrxmlmsg2>"
                "<request msgtype=\"C\" stdreqtype=\"1\" merchantterminalid=\"CA0009         "
                "CAT00009W\" vyrsrvconfigdbPassword=\"\"/></vyrxmlmsg2>]"});
}

// An "H" with no terminal and a server port goes out as one UDP broadcast to "S1|" carrying the
// port; the console gets "udpconnectresponse" with "00" or the failure text depending on whether
// the send succeeds.
TEST_F(ManagementRoutingTest, MatchAnyConnectRequestGoesAsABroadcast) {
  Connect("S1", ConnectRequest());
  for (const bool sends : {true, false}) {
    udpSends_ = sends;
    udp_.clear();
    gui_.clear();
    auto msg = Request("H", 2, "");
    msg->vyrsrvport = "2010";
    list_->HandleVyrGUIMessage("G1", "<request/>", *msg);
    ASSERT_EQ(udp_.size(), 1u);
    EXPECT_EQ(udp_[0].first, "S1|");
    EXPECT_NE(udp_[0].second.find("<vyrsrvport>2010</vyrsrvport>"), std::string::npos);
    ASSERT_EQ(gui_.size(), 1u);
    EXPECT_NE(gui_[0].second.find("udpconnectresponse"), std::string::npos) << gui_[0].second;
    EXPECT_NE(gui_[0].second.find(sends ? "\"00\"" : "Could not send connect request"),
              std::string::npos)
        << gui_[0].second;
  }
}

// The key is given in lower case yet reaches LANE01, whose answer comes back to console G7 with
// the key in upper case.
TEST_F(ManagementRoutingTest, NamedTerminalTakesTheRequestAndItsAnswersGoBack) {
  Load({{"CA0001", "CAT00001", "W", "HW01", "LANE01", "10.0.0.1"}});
  Connect("S1", ConnectRequest());
  for (const int version : {1, 2}) {
    sent_.clear();
    gui_.clear();
    const std::string key = "ca0001         CAT00001w";
    auto msg = Request("C", version, key);
    list_->HandleVyrGUIMessage("G7", "<request/>", *msg);
    EXPECT_EQ(SentKinds(), std::vector<std::string>{"C1"});
    // Nothing goes back to the console until the lane answers; the lane's "C" reply is then
    // forwarded to G7 in the console's XML version.
    EXPECT_TRUE(gui_.empty());
    Receive("S1", Frame("LANE01", 'C', "0") + "1" + std::string(40, '0'));
    ASSERT_EQ(gui_.size(), 1u) << version;
    EXPECT_EQ(gui_[0].first, "G7");
    EXPECT_NE(gui_[0].second.find(version == 1 ? "<vyrxmlmsg>" : "<vyrxmlmsg2"), std::string::npos);
    EXPECT_NE(gui_[0].second.find("CA0001         CAT00001W"), std::string::npos);
  }
  // A key that names no terminal is answered by the list.
  gui_.clear();
  // This key names no loaded terminal, so the list answers "FB" itself.
  auto other = Request("C", 1, "CA0009         CAT00009W");
  list_->HandleVyrGUIMessage("G7", "<request/>", *other);
  ASSERT_EQ(gui_.size(), 1u);
  EXPECT_NE(gui_[0].second.find("FB"), std::string::npos);
}

}  // namespace
