// The management port and discovery of the built storehub, over loopback, on a real SQLite
// database: what a console and a discovering store client see.

#include "store/server/VyrServerManagement.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrXMLMsg.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrServerSettings.h"
#include "testing/ClientListFixture.h"
#include "testing/LoopbackSockets.h"
#include "testing/Processes.h"
#include "testing/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;
using TItems = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kPassword = "s3cretpw";

// A console request in XML version 1 (type letter) or 2 (type name).
std::string Request(int version, const std::string& type, const TItems& items) {
  if (version == 1) {
    TVyrXMLMsg msg;
    msg.RootName = "vyrxmlmsg";
    msg.TypeName = type;
    for (const auto& [name, value] : items) msg.AddFieldValue(name, value);
    return msg.GetXMLText();
  }
  TVyrGUIMsg msg;
  msg.RootName = "vyrxmlmsg2";
  msg.MsgType = type;
  for (const auto& [name, value] : items) msg.Attributes.Add(name, value);
  return msg.GetXMLText();
}

std::string ManagementRequest(int version, const TItems& items) {
  return Request(version, version == 1 ? "L" : "vyrsrvmanagementrequest", items);
}

std::string QueryRequest(int version, const std::string& query) {
  return Request(version, version == 1 ? "Y" : "databasequery", {{"sqlquery", query}});
}

// Every settings item a reply carries, to be written back.
TItems SettingsItems(const TVyrCLTSRVMsg& reply) {
  TItems items;
  for (const TVyrItemInfo& info : kVyrItems) {
    const std::string_view name = info.name;
    VyrItem item{};
    if (name.starts_with("vyrsrvconfig") && FindXMLItem(name, item))
      items.emplace_back(std::string(name), reply.Item(item));
  }
  return items;
}

void Set(TItems& items, const std::string& name, const std::string& value) {
  for (auto& item : items)
    if (item.first == name) item.second = value;
}

class ManagementPort : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    settingsHolder_ = std::make_unique<TVyrServerRegistry>(platform::Hive::LocalMachine,
                                                           std::string(kServerSettingsKey));
    ASSERT_TRUE(settings()->WriteInteger("VyrClientsPort", clientPort_));
    ASSERT_TRUE(settings()->WriteInteger("VyrGUIPort", guiPort_));
    ASSERT_TRUE(settings()->WriteInteger("TraceLevel", 2));
    ASSERT_TRUE(settings()->WriteInteger("ServerMode", 2));
    ASSERT_TRUE(settings()->WriteString("AccessDatabase", "store.db"));
    ASSERT_TRUE(settings()->WriteString("DatabasePassword", kPassword));
    ASSERT_TRUE(settings()->WriteString("VyrServerIPAddress", "192.168.1.20"));
  }
  void TearDown() override {
    for (int fd : consoles_) close(fd);
    if (pid_ > 0 && testing_support::ProcessAlive(pid_)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("QUILLANE_HOME");
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  // Starts storehub and waits until its management port accepts.
  void StartServer() {
    testing_support::ProcessOptions options;
    options.logFile = home_.File("out.log");
    pid_ = testing_support::StartProcess({STOREHUB_PROGRAM}, options);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(testing_support::WaitFor([&] { return ProbeGUIPort(); }))
        << TempFolder::Read(home_.File("out.log"));
  }
  bool ProbeGUIPort() {
    const int fd = testing_support::ConnectLoopback(guiPort_);
    if (fd < 0) return false;
    close(fd);
    // The probe's close is counted before the tests count consoles.
    return testing_support::WaitFor(
        [&] { return Trace().find("GUI Socket Close") != std::string::npos; });
  }
  // A console that has read its greeting.
  int Console(std::string* greeting = nullptr) {
    const int fd = testing_support::ConnectLoopback(guiPort_);
    if (fd < 0) return -1;
    consoles_.push_back(fd);
    const std::string text = testing_support::ReadUntil(fd, "</vyrxmlmsg2>");
    if (greeting) *greeting = text;
    return fd;
  }
  std::string Ask(int fd, const std::string& request) {
    if (!testing_support::SendHashFramed(fd, request)) return {};
    return testing_support::ReadHashFramed(fd);
  }
  std::unique_ptr<TVyrCLTSRVMsg> AskMsg(int fd, const std::string& request) {
    return TVyrCLTSRVMsg::CreateFromXML(Ask(fd, request));
  }
  std::string Trace() const { return TempFolder::Read(home_.File("VyrSRVTrace.log")); }
  size_t TraceCount(std::string_view text) const {
    const std::string trace = Trace();
    size_t count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
      ++count;
    return count;
  }

  TempFolder home_{"storehub-management-home"};
  TempFolder registry_{"storehub-management-registry"};
  int clientPort_ = testing_support::FreeLoopbackPort();
  int guiPort_ = testing_support::FreeLoopbackPort();
  pid_t pid_ = -1;
  std::vector<int> consoles_;
  // Made in SetUp, once the registry folder is the test's.
  std::unique_ptr<TVyrServerRegistry> settingsHolder_;
  TVyrServerRegistry* settings() { return settingsHolder_.get(); }
};

TEST_F(ManagementPort, ANewConsoleIsGreetedWithTheVersionAndTheCounts) {
  StartServer();
  std::string greeting;
  ASSERT_GE(Console(&greeting), 0);
  TVyrGUIMsg msg(greeting);
  EXPECT_EQ(msg.RootName, "vyrxmlmsg2") << greeting;
  EXPECT_EQ(msg.MsgType, "vyrsrvguiconnectrequest");
  ASSERT_EQ(msg.Attributes.Count(), 3);
  EXPECT_EQ(msg.Attributes[0].Name, "vyrsrvversion");
  EXPECT_EQ(msg.Attributes[0].Value, GetFileVersionStr(STOREHUB_PROGRAM));
  EXPECT_EQ(msg.Attributes[1].Name, "vyrsrvvyrclientcount");
  EXPECT_EQ(msg.Attributes[1].Value, "0");
  EXPECT_EQ(msg.Attributes[2].Name, "vyrsrvguiclientcount");
  EXPECT_EQ(msg.Attributes[2].Value, "1");
}

TEST_F(ManagementPort, ReadSettingsInEitherVersionNeverCarriesThePassword) {
  StartServer();
  const int fd = Console();
  for (const int version : {1, 2}) {
    const std::string text = Ask(fd, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    EXPECT_NE(text.find(version == 1 ? "<vyrxmlmsg><L>" : "<vyrxmlmsg2>"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    EXPECT_EQ(LowerCase(text).find("vyrsrvconfigdbpassword>"), std::string::npos) << text;
    EXPECT_EQ(LowerCase(text).find("vyrsrvconfigdbpassword="), std::string::npos) << text;
    const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(reply->responsecode, "00");
    EXPECT_EQ(reply->vyrsrvmanagementtype, "1");
    EXPECT_EQ(reply->vyrsrvconfigVyrClientPort, std::to_string(clientPort_));
    EXPECT_EQ(reply->vyrsrvconfigGUIClientPort, std::to_string(guiPort_));
    EXPECT_EQ(reply->vyrsrvconfigdbSelectedDB, "1");
    EXPECT_EQ(reply->vyrsrvconfigGUIClientPortOpen, "1");
  }
  EXPECT_EQ(Trace().find(kPassword), std::string::npos);
}

TEST_F(ManagementPort, WriteSettingsStoresWhatTheConsoleReadAndChanged) {
  StartServer();
  const int fd = Console();
  for (const int version : {1, 2}) {
    const auto read = AskMsg(fd, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    const int newPort = testing_support::FreeLoopbackPort();
    TItems items = SettingsItems(*read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    items.emplace_back("vyrsrvconfigdbPassword", "");
    Set(items, "vyrsrvconfigVyrClientPort", std::to_string(newPort));
    Set(items, "vyrsrvconfigFreezeActive", "0");
    const std::string text = Ask(fd, ManagementRequest(version, items));
    const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(reply->responsecode, "00") << text;
    EXPECT_EQ(reply->vyrsrvmanagementtype, "2");
    EXPECT_EQ(settings()->ReadInteger("VyrClientsPort", 0), newPort);
    EXPECT_FALSE(settings()->ReadBool("FreezeActive", true));
    EXPECT_EQ(settings()->ReadString("DatabasePassword", ""), kPassword);
    const auto again = AskMsg(fd, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    EXPECT_EQ(again->vyrsrvconfigVyrClientPort, std::to_string(newPort));
  }
  // The database details did not change: the module was not created again.
  EXPECT_EQ(TraceCount("Creating MS-Access db module 0"), 1u);
  EXPECT_EQ(Trace().find(kPassword), std::string::npos);
}

TEST_F(ManagementPort, WriteSettingsWithAPasswordAndATraceLevelAppliesBoth) {
  StartServer();
  const int fd = Console();
  auto write = [&](const std::string& name, const std::string& value) {
    const auto read = AskMsg(fd, ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
    TItems items = SettingsItems(*read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    items.emplace_back("vyrsrvconfigdbPassword", "");
    Set(items, name, value);
    return AskMsg(fd, ManagementRequest(2, items))->responsecode;
  };
  EXPECT_EQ(write("vyrsrvconfigdbPassword", "n3wpassword"), "00");
  EXPECT_EQ(settings()->ReadString("DatabasePassword", ""), "n3wpassword");
  // A new password is a change of the database details: the modules are made again.
  EXPECT_TRUE(
      testing_support::WaitFor([&] { return TraceCount("Creating MS-Access db module 0") == 2; }));

  EXPECT_EQ(write("vyrsrvconfigTraceLevel", "1"), "00");
  EXPECT_EQ(settings()->ReadInteger("TraceLevel", 0), 1);
  // Two reads and two writes were traced; the request after the change is not.
  EXPECT_TRUE(testing_support::WaitFor([&] { return TraceCount("GUIClientRecv") == 4; }));
  AskMsg(fd, ManagementRequest(2, {{"vyrsrvmanagementtype", "0"}}));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(TraceCount("GUIClientRecv"), 4u);
  EXPECT_EQ(Trace().find("n3wpassword"), std::string::npos);
}

TEST_F(ManagementPort, AFailedWriteChangesNothingAndSaysWhy) {
  StartServer();
  const int fd = Console();
  struct Case {
    std::string item, value, reason;
  };
  const Case cases[] = {
      {"vyrsrvconfigVyrClientPort", "20x0", "vyrsrvconfigVyrClientPort"},
      {"vyrsrvconfigdbSelectedDB", "7", "Unknown database kind"},
      {"vyrsrvconfigTolmaricLastSettleDate", "someday", "vyrsrvconfigTolmaricLastSettleDate"},
  };
  for (const int version : {1, 2}) {
    for (const Case& c : cases) {
      const auto read = AskMsg(fd, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
      TItems items = SettingsItems(*read);
      items.emplace_back("vyrsrvmanagementtype", "2");
      Set(items, "vyrsrvconfigGUIClientPort", "3999");
      Set(items, c.item, c.value);
      const auto reply = AskMsg(fd, ManagementRequest(version, items));
      EXPECT_EQ(reply->responsecode, "FF") << c.item;
      EXPECT_NE(reply->responsetext.find(c.reason), std::string::npos) << reply->responsetext;
      EXPECT_EQ(settings()->ReadInteger("VyrGUIPort", 0), guiPort_);
    }
  }
}

TEST_F(ManagementPort, StatisticsCountTheConsoles) {
  StartServer();
  const int fd = Console();
  ASSERT_GE(Console(), 0);
  for (const int version : {1, 2}) {
    const auto reply = AskMsg(fd, ManagementRequest(version, {{"vyrsrvmanagementtype", "0"}}));
    EXPECT_EQ(reply->responsecode, "00");
    EXPECT_EQ(reply->vyrsrvmanagementtype, "0");
    EXPECT_EQ(reply->vyrsrvstatsguiclientscurrent, "2");
    EXPECT_EQ(reply->vyrsrvstatsvyrclientscurrent, "0");
    EXPECT_EQ(reply->vyrsrvstatstolmaricreportprintrequired, "0");
    EXPECT_GE(std::stoi(reply->vyrsrvstatsguiclientsmsgrecv), version);
  }
}

TEST_F(ManagementPort, BadRequestsAreTracedAndAnsweredOnlyWhereTheyCanBe) {
  StartServer();
  const int fd = Console();
  // Not XML, no type, an unknown type: nothing is answered; the port serves on.
  for (const std::string& text : {std::string("hello"), Request(2, "nosuchrequest", {{"a", "1"}}),
                                  Request(1, "", {}), std::string("<vyrxmlmsg2><")}) {
    ASSERT_TRUE(testing_support::SendHashFramed(fd, text));
    EXPECT_EQ(testing_support::ReadHashFramed(fd, 300ms), "") << text;
  }
  EXPECT_TRUE(testing_support::WaitFor([&] { return TraceCount("MsgType is blank") >= 3; }));
  // An "L" of no known type gets "00" alone.
  for (const char* type : {"x", "9", ""}) {
    const auto reply = AskMsg(fd, ManagementRequest(1, {{"vyrsrvmanagementtype", type}}));
    EXPECT_EQ(reply->responsecode, "00") << type;
    EXPECT_TRUE(reply->vyrsrvconfigVyrClientPort.empty());
    EXPECT_TRUE(reply->vyrsrvstatsguiclientscurrent.empty());
  }
  // A type the client list places is answered by it.
  const auto reply = AskMsg(
      fd, Request(2, "stdreqmsgrequest",
                  {{"merchantterminalid", "CA0009         CAT00009W"}, {"stdreqtype", "1"}}));
  EXPECT_EQ(reply->responsecode, "FB");
}

TEST_F(ManagementPort, ARequestForAConnectedTerminalIsRoutedAndItsAnswerForwarded) {
  StartServer();
  ASSERT_TRUE(testing_support::WaitFor([&] {
    const int probe = testing_support::ConnectLoopback(clientPort_);
    if (probe >= 0) close(probe);
    return probe >= 0;
  }));
  const int store = testing_support::ConnectLoopback(clientPort_);
  ASSERT_GE(store, 0);
  consoles_.push_back(store);
  ASSERT_TRUE(testing_support::SendHashFramed(
      store, testing_support::ConnectText(testing_support::ConnectRequest())));
  bool complete = false;
  for (int step = 0; step < 20 && !complete; ++step) {
    const std::string text = testing_support::ReadHashFramed(store);
    ASSERT_GE(text.size(), 18u) << Trace();
    const std::string kind = text[16] == 'C' ? "C" + text.substr(18, 1) : text.substr(16, 2);
    complete = kind == "E2";
    if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G')
      testing_support::SendHashFramed(store, testing_support::SequenceAnswer(kind));
  }
  ASSERT_TRUE(complete) << Trace();

  const int fd = Console();
  for (const int version : {1, 2}) {
    const TItems items = {{"merchantterminalid", "CA0001         CAT00001W"}, {"stdreqtype", "1"}};
    ASSERT_TRUE(testing_support::SendHashFramed(
        fd, Request(version, version == 1 ? "C" : "stdreqmsgrequest", items)));
    const std::string request = testing_support::ReadHashFramed(store);
    ASSERT_GE(request.size(), 19u) << Trace();
    EXPECT_EQ(request.substr(16, 3), "C01");
    ASSERT_TRUE(testing_support::SendHashFramed(
        store, testing_support::Frame("LANE01", 'C', "0") + "1" + std::string(40, '0')));
    const std::string answer = testing_support::ReadHashFramed(fd);
    EXPECT_NE(answer.find(version == 1 ? "<vyrxmlmsg>" : "<vyrxmlmsg2>"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find("CA0001         CAT00001W"), std::string::npos) << answer;
  }
}

TEST_F(ManagementPort, AConsoleFromAnAddressNotAllowedIsRefused) {
  ASSERT_TRUE(settings()->WriteString("VyrGUIAllowedAddresses", "10.9.9.0/24"));
  testing_support::ProcessOptions options;
  pid_ = testing_support::StartProcess({STOREHUB_PROGRAM}, options);
  int fd = -1;
  ASSERT_TRUE(testing_support::WaitFor(
      [&] { return (fd = testing_support::ConnectLoopback(guiPort_)) >= 0; }));
  consoles_.push_back(fd);
  char byte = 0;
  testing_support::SetReceiveTimeout(fd, 5s);
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // closed without a greeting
  EXPECT_EQ(TraceCount("GUI Socket Connect"), 0u);
}

TEST_F(ManagementPort, QueriesThatAreNoSingleSelectAreRefusedWithFF) {
  StartServer();
  const int fd = Console();
  for (const int version : {1, 2}) {
    for (const char* query :
         {"DELETE FROM TblTerminal", "SELECT 1; DELETE FROM TblTerminal", "PRAGMA user_version"}) {
      const auto reply = AskMsg(fd, QueryRequest(version, query));
      EXPECT_EQ(reply->responsecode, "FF") << query;
      EXPECT_EQ(reply->responsetext, "Only a single SELECT statement is accepted");
    }
  }
}

TEST_F(ManagementPort, AQueryWithoutADatabaseIsRefusedWithFF) {
  ASSERT_TRUE(settings()->WriteInteger("DBConnectionPoolCount", 0));
  StartServer();
  const int fd = Console();
  for (const int version : {1, 2}) {
    const auto reply = AskMsg(fd, QueryRequest(version, "SELECT 1"));
    EXPECT_EQ(reply->responsecode, "FF");
    EXPECT_EQ(reply->responsetext, "Unable to find connected DB");
  }
}

TEST_F(ManagementPort, DiscoveryAnswersTheSenderWithFiftyCharacters) {
  StartServer();
  const std::string expected = "#005000ZZ1111" +
                               PadRightStr(GetFileVersionStr(STOREHUB_PROGRAM), 16) +
                               "192.168.1.20    " + IntToFixedStr(clientPort_, 5);
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(testing_support::AskOverUDP(clientPort_, "#001100ZZab"), expected);
  EXPECT_EQ(testing_support::AskOverUDP(clientPort_, "#001102abZZ"), expected);
  for (const std::string& ignored : {std::string("!001100ZZab"), std::string("#001100YYab"),
                                     std::string("#001109ZZ"), std::string()})
    EXPECT_EQ(testing_support::AskOverUDP(clientPort_, ignored, 300ms), "") << ignored;
}

TEST_F(ManagementPort, ADiscoveryFloodIsAnsweredAtMostOncePerDatagram) {
  StartServer();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  constexpr int kSent = 2000;
  testing_support::SendDatagrams(fd, clientPort_, "#001100ZZ", kSent);
  testing_support::SetReceiveTimeout(fd, 500ms);
  int answers = 0;
  char buffer[64];
  while (recv(fd, buffer, sizeof buffer, 0) == 50) ++answers;
  close(fd);
  EXPECT_GT(answers, 0);
  EXPECT_LE(answers, kSent);
  // The server still answers.
  EXPECT_EQ(testing_support::AskOverUDP(clientPort_, "#001100ZZ").size(), 50u);
}

}  // namespace
