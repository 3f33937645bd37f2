// The management port and discovery of the built storehub, over loopback, on a real SQLite
// database: what a console and a discovering store client see.

#include "store/server/VyrServerManagement.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrXMLMsg.h"
#include "store/server/VyrServer.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrServerSettings.h"
#include "testing/ConsoleRequests.h"
#include "testing/ListeningPorts.h"
#include "testing/LoopbackSockets.h"
#include "testing/StoreClientTexts.h"
#include "testing/StoreLane.h"
#include "testing/StorehubRun.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ManagementRequest;
using testing_support::QueryRequest;
using testing_support::Request;
using testing_support::Set;
using testing_support::SettingsItems;
using testing_support::StoreLane;
using testing_support::TItems;
using testing_support::WriteSetting;

// The password written to the registry before each start; tests check it never shows in a reply or
// in the trace.
constexpr const char* kPassword = "s3cretpw";

// Each test runs a real storehub process through StorehubRun. Consoles are loopback lanes on its
// management port, and settings are read from or written to its registry.
class ManagementPort : public ::testing::Test {
 protected:
  // The settings go into the registry before StartServer, since the server reads them as it
  // starts. The IP address is the one the discovery answer carries.
  void SetUp() override {
    TVyrServerRegistry& settings = run_.Settings();
    ASSERT_TRUE(settings.WriteInteger("ServerMode", 2));
    ASSERT_TRUE(settings.WriteString("DatabasePassword", kPassword));
    ASSERT_TRUE(settings.WriteString("VyrServerIPAddress", "192.168.1.20"));
  }

  // Starts storehub and waits until its management port accepts.
  void StartServer() {
    pid_ = run_.Start();
    ASSERT_GT(pid_, 0);
    // The server's output is printed if the management port never accepts.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ProbeGUIPort(); })) << run_.Output();
  }
  // Connects once and then waits for the trace of that connection's close. Later counts of
  // consoles, such as the greeting's console count of 1, therefore do not include the probe.
  bool ProbeGUIPort() {
    if (!testing_support::LoopbackAccepts(run_.GUIPort())) return false;
    // The probe's close is counted before the tests count consoles.
    return testing_support::WaitUntil([&] { return run_.Traced("GUI Socket Close"); });
  }
  // A console that has read its greeting (sent before the console's framing is known, so bare).
  StoreLane& Console(std::string* greeting = nullptr) {
    // A deque keeps earlier lanes in place as new ones are added, so a reference returned here
    // stays valid while a test opens more consoles.
    StoreLane& console = consoles_.emplace_back(run_.GUIPort());
    const std::string text = testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");
    if (greeting) *greeting = text;
    return console;
  }
  std::string Ask(StoreLane& console, const std::string& request) {
    // A failed send gives an empty string, which CreateFromXML is then handed as it is.
    return console.Send(request) ? console.Read() : std::string();
  }
  std::unique_ptr<TVyrCLTSRVMsg> AskMsg(StoreLane& console, const std::string& request) {
    return TVyrCLTSRVMsg::CreateFromXML(Ask(console, request));
  }
  std::string Trace() const { return run_.Trace(); }
  size_t TraceCount(std::string_view text) const {
    const std::string trace = Trace();
    size_t count = 0;
    // The search goes on from one past each hit, so overlapping occurrences count too.
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
      ++count;
    return count;
  }
  TVyrServerRegistry* settings() { return &run_.Settings(); }

  testing_support::StorehubRun run_;
  pid_t pid_ = 0;
  std::deque<StoreLane> consoles_;
};

// The console count in the greeting already includes the console being greeted, while no store
// client is connected yet.
TEST_F(ManagementPort, ANewConsoleIsGreetedWithTheVersionAndTheCounts) {
  StartServer();
  std::string greeting;
  Console(&greeting);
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

// The port alone, its loop on a clock the test moves.
TEST(ManagementGreeting, ComesAHundredMillisecondsAfterTheConsoleIsCounted) {
  // Timers on this loop fire only when the test moves the manual clock and calls RunDue, which
  // lets the greeting's delay be checked to the millisecond.
  platform::ManualClock clock;
  platform::EventLoop loop(clock);
  TQuilTCPServer gui(loop);
  TVyrServerStatistics statistics;
  TVyrServerManagement management(gui, loop, statistics, {});
  ASSERT_TRUE(gui.Listener().Listen());
  StoreLane console(gui.Listener().BoundPort());
  // The console has to be counted before the greeting timer is judged.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return statistics.GUIClientsCurrent == 1; }));
  // The port serves the console meanwhile: a request is answered ahead of the greeting.
  ASSERT_TRUE(console.Send(ManagementRequest(2, {{"vyrsrvmanagementtype", "0"}})));
  const auto reply = TVyrCLTSRVMsg::CreateFromXML(console.Read());
  EXPECT_EQ(reply->vyrsrvstatsguiclientscurrent, "1");
  // One millisecond short of kGreetingDelay nothing is due; one more millisecond runs exactly one
  // task, the greeting.
  clock.Advance(TVyrServerManagement::kGreetingDelay - 1ms);
  EXPECT_EQ(loop.RunDue(), 0);
  clock.Advance(1ms);
  EXPECT_EQ(loop.RunDue(), 1);
  const TVyrGUIMsg greeting(console.Read());
  EXPECT_EQ(greeting.MsgType, "vyrsrvguiconnectrequest");
  // As the server does: no event of the port may reach the management object once it is gone.
  gui.Stop();
}

TEST_F(ManagementPort, ReadSettingsInEitherVersionNeverCarriesThePassword) {
  StartServer();
  StoreLane& console = Console();
  // Version 1 answers under "<vyrxmlmsg><L>" and version 2 under "<vyrxmlmsg2>"; the password must
  // be absent from both.
  for (const int version : {1, 2}) {
    const std::string text =
        Ask(console, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    EXPECT_NE(text.find(version == 1 ? "<vyrxmlmsg><L>" : "<vyrxmlmsg2>"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    // The item name is searched for lowercased, in both the element form ("name>") and the
    // attribute form ("name="), so neither spelling carries the password.
    EXPECT_EQ(LowerCase(text).find("vyrsrvconfigdbpassword>"), std::string::npos) << text;
    EXPECT_EQ(LowerCase(text).find("vyrsrvconfigdbpassword="), std::string::npos) << text;
    const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(reply->responsecode, "00");
    EXPECT_EQ(reply->vyrsrvmanagementtype, "1");
    // The settings as given: 0, a free port.
    EXPECT_EQ(reply->vyrsrvconfigVyrClientPort, "0");
    EXPECT_EQ(reply->vyrsrvconfigGUIClientPort, "0");
    EXPECT_EQ(reply->vyrsrvconfigdbSelectedDB, "1");
    EXPECT_EQ(reply->vyrsrvconfigGUIClientPortOpen, "1");
  }
  // Tracing the request and the reply must not leak the stored password either.
  EXPECT_EQ(Trace().find(kPassword), std::string::npos);
}

TEST_F(ManagementPort, WriteSettingsStoresWhatTheConsoleReadAndChanged) {
  StartServer();
  StoreLane& console = Console();
  for (const int version : {1, 2}) {
    const auto read = AskMsg(console, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    // Each version writes its own port (2021, then 2022), so the second pass really changes the
    // value.
    const int newPort = 2020 + version;
    TItems items = SettingsItems(*read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    // An empty password item keeps the stored password, as the registry check below shows.
    items.emplace_back("vyrsrvconfigdbPassword", "");
    Set(items, "vyrsrvconfigVyrClientPort", std::to_string(newPort));
    Set(items, "vyrsrvconfigFreezeActive", "0");
    const std::string text = Ask(console, ManagementRequest(version, items));
    const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(reply->responsecode, "00") << text;
    EXPECT_EQ(reply->vyrsrvmanagementtype, "2");
    EXPECT_EQ(settings()->ReadInteger("VyrClientsPort", 0), newPort);
    EXPECT_FALSE(settings()->ReadBool("FreezeActive", true));
    EXPECT_EQ(settings()->ReadString("DatabasePassword", ""), kPassword);
    const auto again = AskMsg(console, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
    EXPECT_EQ(again->vyrsrvconfigVyrClientPort, std::to_string(newPort));
  }
  // The database details did not change: the module was not created again.
  EXPECT_EQ(TraceCount("Creating MS-Access db module 0"), 1u);
  EXPECT_EQ(Trace().find(kPassword), std::string::npos);
}

TEST_F(ManagementPort, WriteSettingsWithAPasswordAndATraceLevelAppliesBoth) {
  StartServer();
  StoreLane& console = Console();
  // WriteSetting returns the reply's response code for a read-then-write of one item.
  EXPECT_EQ(WriteSetting(console, "vyrsrvconfigdbPassword", "n3wpassword"), "00");
  EXPECT_EQ(settings()->ReadString("DatabasePassword", ""), "n3wpassword");
  // A new password is a change of the database details: the modules are made again, the old one
  // going with a forced disconnect.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return TraceCount("Creating MS-Access db module 0") == 2; }));
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return TraceCount("Forced disconnect. Calling db.disconnect") == 1; }));

  EXPECT_EQ(WriteSetting(console, "vyrsrvconfigTraceLevel", "1"), "00");
  EXPECT_EQ(settings()->ReadInteger("TraceLevel", 0), 1);
  // Two reads and two writes were traced; the request after the change is not.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return TraceCount("GUIClientRecv") == 4; }));
  AskMsg(console, ManagementRequest(2, {{"vyrsrvmanagementtype", "0"}}));
  // Gives the server time to trace the statistics request, if it were going to.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(TraceCount("GUIClientRecv"), 4u);
  EXPECT_EQ(Trace().find("n3wpassword"), std::string::npos);
}

// Every case also sets the console port to 3999. The port staying 0 in the registry then shows
// that a refused write saved none of its items, not just the bad one.
TEST_F(ManagementPort, AFailedWriteChangesNothingAndSaysWhy) {
  StartServer();
  StoreLane& console = Console();
  struct Case {
    std::string item, value, reason;
  };
  const Case cases[] = {
      {"vyrsrvconfigVyrClientPort", "20x0", "vyrsrvconfigVyrClientPort"},
      {"vyrsrvconfigdbSelectedDB", "7", "Unknown database kind"},
      {"vyrsrvconfigTolmaricLastSettleDate", "someday", "vyrsrvconfigTolmaricLastSettleDate"},
      // A console may not point the server at a database outside its data folder.
      {"vyrsrvconfigdbAccessDatabase", "/tmp/elsewhere.mdb", "must lie in the data folder"},
      {"vyrsrvconfigdbAccessDatabase", "../elsewhere.mdb", "must lie in the data folder"},
  };
  for (const int version : {1, 2}) {
    for (const Case& c : cases) {
      const auto read =
          AskMsg(console, ManagementRequest(version, {{"vyrsrvmanagementtype", "1"}}));
      TItems items = SettingsItems(*read);
      items.emplace_back("vyrsrvmanagementtype", "2");
      Set(items, "vyrsrvconfigGUIClientPort", "3999");
      Set(items, c.item, c.value);
      const auto reply = AskMsg(console, ManagementRequest(version, items));
      EXPECT_EQ(reply->responsecode, "FF") << c.item;
      EXPECT_NE(reply->responsetext.find(c.reason), std::string::npos) << reply->responsetext;
      EXPECT_EQ(settings()->ReadInteger("VyrGUIPort", -1), 0);
    }
  }
}

// A console's write is checked as the start checks the settings, so that none leaves a server
// that cannot start again: a port no listener takes is refused with the start's reason, and a
// backup location must lie in the data folder, links resolved, as the database file must (the
// registry may name any place, which a console then writes back unchanged). A refused write
// saves nothing; after them all the server starts again.
TEST_F(ManagementPort, WritesAreCheckedAsTheStartChecksTheSettings) {
  // A folder outside the data folder that the registry names as the backup location before the
  // start.
  testing_support::TempFolder administrators("backups-of-the-administrator");
  testing_support::TempFolder elsewhere("backups-elsewhere");
  std::filesystem::create_directory(run_.home_.File("backups"));
  // "linked" lies inside the data folder but points outside it, so it is refused once the link is
  // resolved.
  std::filesystem::create_directory_symlink(elsewhere.Path(), run_.home_.File("linked"));
  ASSERT_TRUE(settings()->WriteString("DatabaseBackupLocation", administrators.Path()));
  StartServer();
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return run_.Output().find("storehub: running;") != std::string::npos; }));
  StoreLane& console = Console();
  // The registry file is read before and after each refused write to show that nothing was saved.
  const std::string hive = run_.registry_.File("HKLM.reg");
  const std::string range = "(port out of range: ports are 1 to 65535, or 0 for a free one)";
  const std::string folder = "must lie in the data folder " + run_.home_.Path();
  struct Case {
    const char* item;
    std::string value;
    std::string reason;  // empty: written
  };
  // The first write carries back the administrator's location unchanged and is accepted. The same
  // path written later, after the location has moved to "backups", is refused.
  const Case cases[] = {
      {"vyrsrvconfigFreezeActive", "0", ""},  // the administrator's location written back
      {"vyrsrvconfigVyrClientPort", "70000", range},
      {"vyrsrvconfigVyrClientPort", "-1", range},
      {"vyrsrvconfigGUIClientPort", "65536", range},
      {"vyrsrvconfigGUIClientPort", "70000", range},
      // Ports free now: a written port is bound as the start would bind it.
      {"vyrsrvconfigVyrClientPort", std::to_string(testing_support::FreeTcpPort()), ""},
      {"vyrsrvconfigVyrClientPort", "0", ""},
      {"vyrsrvconfigGUIClientPort", std::to_string(testing_support::FreeTcpPort()), ""},
      {"vyrsrvconfigGUIClientPort", "0", ""},
      {"vyrsrvconfigdbBackupLocation", elsewhere.Path(), folder},
      {"vyrsrvconfigdbBackupLocation", "..", folder},
      {"vyrsrvconfigdbBackupLocation", "linked", folder},
      {"vyrsrvconfigdbBackupLocation", "backups", ""},
      {"vyrsrvconfigdbBackupLocation", administrators.Path(), folder},
      {"vyrsrvconfigdbBackupLocation", run_.home_.File("backups"), ""},
      {"vyrsrvconfigdbBackupLocation", "", ""},
  };
  for (const Case& c : cases) {
    // Labels each failure with the item and the value tried.
    const std::string what = std::string(c.item) + " " + c.value;
    const auto read = AskMsg(console, ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
    TItems items = SettingsItems(*read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    Set(items, c.item, c.value);
    const std::string stored = testing_support::TempFolder::Read(hive);
    const auto reply = AskMsg(console, ManagementRequest(2, items));
    EXPECT_EQ(reply->responsecode, c.reason.empty() ? "00" : "FF") << what;
    EXPECT_NE(reply->responsetext.find(c.reason), std::string::npos)
        << what << ": " << reply->responsetext;
    if (!c.reason.empty()) {
      EXPECT_EQ(testing_support::TempFolder::Read(hive), stored) << what;
    }
    // FindXMLItem maps the item's name to the VyrItem that the read-back reply is indexed by.
    VyrItem item{};
    ASSERT_TRUE(FindXMLItem(c.item, item));
    const auto again = AskMsg(console, ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
    // Reading back shows the value only when the write was accepted.
    EXPECT_EQ(again->Item(item) == c.value, c.reason.empty()) << what;
  }
  // The next start takes what was saved.
  ASSERT_EQ(run_.Stop(pid_), 0);
  // The last accepted writes were port 0, port 0 and an empty location, and these are what the
  // next start finds.
  EXPECT_EQ(settings()->ReadInteger("VyrClientsPort", -1), 0);
  EXPECT_EQ(settings()->ReadInteger("VyrGUIPort", -1), 0);
  EXPECT_EQ(settings()->ReadString("DatabaseBackupLocation", "?"), "");
  // A second start, logging to its own file, shows that the saved settings still let the server
  // start.
  const pid_t again = run_.Start("again.log");
  EXPECT_TRUE(run_.WaitListening()) << run_.Output("again.log");
  EXPECT_EQ(run_.Stop(again), 0) << run_.Output("again.log");
}

// Writes the next start could not use are refused "FF" with the reason, and nothing is saved or
// applied: ports the two listeners would share, either way round; a port another program holds;
// ports below 1024 for a server that runs as an ordinary user, as the service does; and backup
// locations where no copy can be made. After them all the server starts again.
TEST_F(ManagementPort, WritesTheNextStartCouldNotUseAreRefusedAndSaveNothing) {
  // Two distinct free ports are written before the start, so a write can try to give one listener
  // the other's port.
  const int storePort = testing_support::FreeTcpPort();
  const int consolePort = testing_support::FreeTcpPort();
  ASSERT_NE(storePort, consolePort);
  ASSERT_TRUE(settings()->WriteInteger("VyrClientsPort", storePort));
  ASSERT_TRUE(settings()->WriteInteger("VyrGUIPort", consolePort));
  // A port the test keeps bound for the whole test, standing for one another program holds.
  const testing_support::HeldTcpPort held;
  ASSERT_GT(held.Port(), 0);
  run_.home_.Write("afile", "a file, not a folder");
  const std::string readOnly = run_.home_.File("readonly");
  std::filesystem::create_directory(readOnly);
  // Only read and execute for the owner, so a server running as an ordinary user cannot write
  // there.
  std::filesystem::permissions(
      readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  run_.RunAsOrdinaryUser();
  StartServer();
  ASSERT_TRUE(run_.WaitListening()) << run_.Output();
  StoreLane& console = Console();
  const std::string hive = run_.registry_.File("HKLM.reg");
  const char* store = "vyrsrvconfigVyrClientPort";
  const char* gui = "vyrsrvconfigGUIClientPort";
  const char* location = "vyrsrvconfigdbBackupLocation";
  const std::string differ = "(the store port and the console port must differ)";
  const std::string taken = "(bind fail: Address already in use)";
  // Each folder reason is followed by the path as the console sent it and the system's error.
  // "sub/.." fails because "sub" does not exist; the path is not shortened by its text.
  const std::string folder = "must be an existing folder the server can write: ";
  struct Case {
    const char* item;
    std::string value;
    std::string reason;
  };
  std::vector<Case> cases = {
      {store, std::to_string(consolePort), differ},
      {gui, std::to_string(storePort), differ},
      {store, std::to_string(held.Port()), taken},
      {gui, std::to_string(held.Port()), taken},
      {location, "nosuch/deeper", folder + "nosuch/deeper (No such file or directory)"},
      {location, "sub/..", folder + "sub/.. (No such file or directory)"},
      {location, "afile", folder + "afile (not a folder)"},
      {location, "readonly", folder + "readonly (Permission denied)"},
  };
  // Where the system lets ordinary users have them, such ports are no fault.
  for (const int low : {1, 1023}) {
    // Ports below the system's unprivileged start are added as cases only where that start lies
    // above them.
    if (low >= testing_support::UnprivilegedPortStart()) continue;
    for (const char* item : {store, gui})
      cases.push_back({item, std::to_string(low), "(bind fail: Permission denied)"});
  }
  for (const Case& c : cases) {
    const std::string what = std::string(c.item) + " " + c.value;
    const auto read = AskMsg(console, ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
    ASSERT_TRUE(read) << what;
    TItems items = SettingsItems(*read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    Set(items, c.item, c.value);
    const std::string stored = testing_support::TempFolder::Read(hive);
    const auto reply = AskMsg(console, ManagementRequest(2, items));
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->responsecode, "FF") << what;
    EXPECT_NE(reply->responsetext.find(c.reason), std::string::npos)
        << what << ": " << reply->responsetext;
    // The registry file must be byte for byte what it was before the write.
    EXPECT_TRUE(testing_support::TempFolder::Read(hive) == stored) << what << ": saved";
    const auto again = AskMsg(console, ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
    ASSERT_TRUE(again) << what;
    // The running server keeps its original ports and its empty location after each refusal.
    EXPECT_EQ(again->vyrsrvconfigVyrClientPort, std::to_string(storePort)) << what;
    EXPECT_EQ(again->vyrsrvconfigGUIClientPort, std::to_string(consolePort)) << what;
    EXPECT_EQ(again->vyrsrvconfigdbBackupLocation, "") << what;
  }
  ASSERT_EQ(run_.Stop(pid_), 0);
  const pid_t next = run_.Start("again.log");
  EXPECT_TRUE(run_.WaitListening()) << run_.Output("again.log");
  // The restarted server binds the ports written before the first start.
  EXPECT_EQ(run_.GUIPort(), consolePort);
  EXPECT_EQ(run_.ClientPort(), storePort);
  EXPECT_EQ(run_.Stop(next), 0) << run_.Output("again.log");
}

TEST_F(ManagementPort, StatisticsCountTheConsoles) {
  StartServer();
  StoreLane& console = Console();
  // A second console, kept open, so that the current count is 2.
  Console();
  for (const int version : {1, 2}) {
    const auto reply = AskMsg(console, ManagementRequest(version, {{"vyrsrvmanagementtype", "0"}}));
    EXPECT_EQ(reply->responsecode, "00");
    EXPECT_EQ(reply->vyrsrvmanagementtype, "0");
    EXPECT_EQ(reply->vyrsrvstatsguiclientscurrent, "2");
    EXPECT_EQ(reply->vyrsrvstatsvyrclientscurrent, "0");
    EXPECT_EQ(reply->vyrsrvstatstolmaricreportprintrequired, "0");
    // Every statistics request adds to the received count, so by pass `version` at least that many
    // messages were received.
    EXPECT_GE(std::stoi(reply->vyrsrvstatsguiclientsmsgrecv), version);
  }
}

TEST_F(ManagementPort, BadRequestsAreTracedAndAnsweredOnlyWhereTheyCanBe) {
  StartServer();
  StoreLane& console = Console();
  // Not XML, no type, an unknown type: nothing is answered; the port serves on.
  for (const std::string& text : {std::string("hello"), Request(2, "nosuchrequest", {{"a", "1"}}),
                                  Request(1, "", {}), std::string("<vyrxmlmsg2><")}) {
    ASSERT_TRUE(console.Send(text));
    EXPECT_EQ(console.Read(300ms), "") << text;
  }
  // At least three of the four are traced with a blank message type.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return TraceCount("MsgType is blank") >= 3; }));
  // An "L" of no known type gets "00" alone.
  for (const char* type : {"x", "9", ""}) {
    const auto reply = AskMsg(console, ManagementRequest(1, {{"vyrsrvmanagementtype", type}}));
    EXPECT_EQ(reply->responsecode, "00") << type;
    EXPECT_TRUE(reply->vyrsrvconfigVyrClientPort.empty());
    EXPECT_TRUE(reply->vyrsrvstatsguiclientscurrent.empty());
  }
  // A type the client list places is answered by it.
  const auto reply = AskMsg(
      console, Request(2, "stdreqmsgrequest",
                       {{"merchantterminalid", "CA0009         CAT00009W"}, {"stdreqtype", "1"}}));
  EXPECT_EQ(reply->responsecode, "FB");
}

TEST_F(ManagementPort, ARequestForAConnectedTerminalIsRoutedAndItsAnswerForwarded) {
  StartServer();
  ASSERT_TRUE(run_.WaitListening());
  StoreLane store(run_.ClientPort());
  // A store lane connects as terminal CAT00001W, so requests for it have somewhere to go.
  ASSERT_TRUE(store.RunConnectSequence()) << Trace();

  StoreLane& console = Console();
  for (const int version : {1, 2}) {
    const TItems items = {{"merchantterminalid", "CA0001         CAT00001W"}, {"stdreqtype", "1"}};
    ASSERT_TRUE(console.Send(Request(version, version == 1 ? "C" : "stdreqmsgrequest", items)));
    const std::string request = store.Read();
    ASSERT_GE(request.size(), 19u) << Trace();
    // The request reaches the store lane framed, with "C01" at offset 16.
    EXPECT_EQ(request.substr(16, 3), "C01");
    ASSERT_TRUE(
        store.Send(testing_support::Frame("LANE01", 'C', "0") + "1" + std::string(40, '0')));
    const std::string answer = console.Read();
    EXPECT_NE(answer.find(version == 1 ? "<vyrxmlmsg>" : "<vyrxmlmsg2>"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find("CA0001         CAT00001W"), std::string::npos) << answer;
  }
}

// A console asks a terminal and goes before the terminal answers: the answer reaches no one, and
// the trace says so rather than that it was sent.
TEST_F(ManagementPort, AnAnswerForAConsoleThatHasGoneIsNotSaidToBeSent) {
  StartServer();
  ASSERT_TRUE(run_.WaitListening());
  StoreLane store(run_.ClientPort());
  ASSERT_TRUE(store.RunConnectSequence()) << Trace();
  std::string guiID;
  {
    StoreLane console(run_.GUIPort());
    testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg2>");
    const TItems items = {{"merchantterminalid", "CA0001         CAT00001W"}, {"stdreqtype", "1"}};
    ASSERT_TRUE(console.Send(Request(2, "stdreqmsgrequest", items)));
    const std::string request = store.Read();
    ASSERT_GE(request.size(), 19u) << Trace();
    std::string trace;
    size_t received = std::string::npos;
    ASSERT_TRUE(testing_support::WaitUntil([&] {
      trace = Trace();
      return (received = trace.find("GUIClientRecv(")) != std::string::npos;
    })) << trace;
    // 14 is the length of "GUIClientRecv(", so the ID is the text from there up to the ")".
    guiID = trace.substr(received + 14, trace.find(')', received) - received - 14);
  }
  // Two closes: the start's probe and this console.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return TraceCount("GUI Socket Close") == 2; }));
  ASSERT_TRUE(store.Send(testing_support::Frame("LANE01", 'C', "0") + "1" + std::string(40, '0')));
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    return run_.Traced("Unable to send to GUI Client. Connection closed. GUIID:[" + guiID + "]");
  })) << Trace();
  // No send is traced for the ID of the console that has gone.
  EXPECT_EQ(TraceCount("GUIClientSend(" + guiID + ")"), 0u) << Trace();
}

TEST_F(ManagementPort, AConnectRequestForATerminalGoesToItsPOSAddressAsADatagram) {
  // Store clients take the server's datagrams on port 2013.
  const int pos = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in address = testing_support::LoopbackAddress(2013);
  if (bind(pos, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(pos);
    GTEST_SKIP() << "port 2013 is taken on this machine";
  }
  StartServer();
  ASSERT_TRUE(run_.WaitListening());
  StoreLane store(run_.ClientPort());
  testing_support::ConnectRequest terminal;
  // The terminal registers loopback as its address, so the server's datagram reaches the socket
  // above.
  terminal.IPAddress = "127.0.0.1";
  ASSERT_TRUE(store.RunConnectSequence(terminal)) << Trace();

  StoreLane& console = Console();
  const auto reply =
      AskMsg(console,
             Request(2, "udpconnectrequest",
                     {{"merchantterminalid", "CA0001         CAT00001W"}, {"vyrsrvport", "2010"}}));
  EXPECT_EQ(reply->responsecode, "00");
  // Waits up to 3 s for the datagram instead of blocking forever.
  testing_support::SetReceiveTimeout(pos, 3s);
  char buffer[2048];
  const ssize_t n = recv(pos, buffer, sizeof buffer, 0);
  close(pos);
  ASSERT_GT(n, 0);
  const std::string datagram(buffer, static_cast<size_t>(n));
  EXPECT_NE(datagram.find("<vyrxmlmsg><H>"), std::string::npos) << datagram;
  // The datagram is a version 1 "H" message carrying the port the console asked for.
  EXPECT_NE(datagram.find("<vyrsrvport>2010</vyrsrvport>"), std::string::npos) << datagram;
}

TEST_F(ManagementPort, AConsoleFromAnAddressNotAllowedIsRefused) {
  ASSERT_TRUE(settings()->WriteString("VyrGUIAllowedAddresses", "10.9.9.0/24"));
  run_.Start();
  ASSERT_TRUE(run_.WaitListening());
  StoreLane console(run_.GUIPort());
  ASSERT_TRUE(console.Connected());
  EXPECT_TRUE(console.ClosedByPeer());
  // A refused console is never traced as connected.
  EXPECT_EQ(TraceCount("GUI Socket Connect"), 0u);
}

TEST_F(ManagementPort, QueriesThatAreNoSingleSelectAreRefusedWithFF) {
  StartServer();
  StoreLane& console = Console();
  for (const int version : {1, 2}) {
    for (const char* query :
         {"DELETE FROM TblTerminal", "SELECT 1; DELETE FROM TblTerminal", "PRAGMA user_version"}) {
      const auto reply = AskMsg(console, QueryRequest(version, query));
      EXPECT_EQ(reply->responsecode, "FF") << query;
      EXPECT_EQ(reply->responsetext, "Only a single SELECT statement is accepted");
    }
  }
}

// Names that columns of the schema have ("Type", "Name") are spelled as the schema spells them.
TEST_F(ManagementPort, ASelectIsAnsweredWithItsColumnsThenItsRows) {
  StartServer();
  StoreLane& console = Console();
  for (const int version : {1, 2}) {
    // The query spells the columns in lowercase, yet the answer's display names are "Type" and
    // "Name", as the schema has them.
    EXPECT_EQ(Ask(console, QueryRequest(version,
                                        "SELECT type, name FROM sqlite_master WHERE "
                                        "name IN ('TblTerminal', 'TblPinpad') ORDER BY name")),
              "<field><index>0<\\index><display>Type<\\display><type>string<\\type><\\field>"
              "<field><index>1<\\index><display>Name<\\display><type>string<\\type><\\field>"
              "<row><value>table<\\value><value>TblPinpad<\\value><\\row>"
              "<row><value>table<\\value><value>TblTerminal<\\value><\\row>");
  }
  // A SELECT with no rows is answered with its column part alone.
  EXPECT_EQ(Ask(console, QueryRequest(2, "SELECT name FROM sqlite_master WHERE name = 'none'")),
            "<field><index>0<\\index><display>Name<\\display><type>string<\\type><\\field>");
}

TEST_F(ManagementPort, AQueryTheDatabaseRefusesOrStopsIsAnsweredWithFFAndTheReason) {
  StartServer();
  StoreLane& console = Console();
  // An empty reason only requires some reason text. The six-way cross join of sqlite_master is
  // large enough that the database stops it.
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT load_extension('/tmp/none.so')", ""},
      {"SELECT * FROM NoSuchTable", "NoSuchTable"},
      {"SELECT count(*) FROM sqlite_master a, sqlite_master b, sqlite_master c, sqlite_master d, "
       "sqlite_master e, sqlite_master f",
       "was stopped"},
  };
  for (const auto& [query, reason] : cases) {
    // The stopped query may take a while, so the read waits up to 10 s.
    const std::string text = console.Send(QueryRequest(1, query)) ? console.Read(10s) : "";
    const auto reply = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(reply->responsecode, "FF") << query << "\n" << text;
    EXPECT_FALSE(reply->responsetext.empty()) << query;
    EXPECT_NE(reply->responsetext.find(reason), std::string::npos) << reply->responsetext;
  }
  // The database still answers after the refused and stopped queries, and the terminal table is
  // still empty.
  EXPECT_EQ(run_.Number("SELECT count(*) FROM TblTerminal"), 0);
}

TEST_F(ManagementPort, AQueryWithoutADatabaseIsRefusedWithFF) {
  // With a connection pool of 0 there is no connected database to run a query on.
  ASSERT_TRUE(settings()->WriteInteger("DBConnectionPoolCount", 0));
  StartServer();
  StoreLane& console = Console();
  for (const int version : {1, 2}) {
    const auto reply = AskMsg(console, QueryRequest(version, "SELECT 1"));
    EXPECT_EQ(reply->responsecode, "FF");
    EXPECT_EQ(reply->responsetext, "Unable to find connected DB");
  }
}

TEST_F(ManagementPort, DiscoveryAnswersTheSenderWithFiftyCharacters) {
  StartServer();
  // 13 characters of fixed head, then the version padded to 16, the server's IP address padded to
  // 16 and the store port in 5 digits: 13 + 16 + 16 + 5 = 50.
  const std::string expected = "#005000ZZ1111" +
                               PadRightStr(GetFileVersionStr(STOREHUB_PROGRAM), 16) +
                               "192.168.1.20    " + IntToFixedStr(run_.ClientPort(), 5);
  ASSERT_EQ(expected.size(), 50u);
  const int port = run_.DiscoveryPort();
  EXPECT_EQ(testing_support::AskOverUDP(port, "#001100ZZab"), expected);
  EXPECT_EQ(testing_support::AskOverUDP(port, "#001102abZZ"), expected);
  // Requests that differ in their first character, in the two characters after "#0011", in their
  // code or in having no text at all get no answer within 300 ms.
  for (const std::string& ignored : {std::string("!001100ZZab"), std::string("#001100YYab"),
                                     std::string("#001109ZZ"), std::string()})
    EXPECT_EQ(testing_support::AskOverUDP(port, ignored, 300ms), "") << ignored;
}

TEST_F(ManagementPort, ADiscoveryFloodIsAnsweredAtMostOncePerDatagram) {
  StartServer();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  constexpr int kSent = 2000;
  const int port = run_.DiscoveryPort();
  // Sends 2000 discovery requests as fast as they go and then counts the 50-byte answers that
  // arrive before 500 ms of silence.
  testing_support::SendDatagrams(fd, port, "#001100ZZ", kSent);
  testing_support::SetReceiveTimeout(fd, 500ms);
  int answers = 0;
  char buffer[64];
  while (recv(fd, buffer, sizeof buffer, 0) == 50) ++answers;
  close(fd);
  EXPECT_GT(answers, 0);
  // Some answers must come, and never more than one per request.
  EXPECT_LE(answers, kSent);
  // The server still answers.
  EXPECT_EQ(testing_support::AskOverUDP(port, "#001100ZZ").size(), 50u);
}

}  // namespace
