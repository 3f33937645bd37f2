// The scheduled backup run inside a whole server: the service loop on a clock moved by hand, the
// application main loop on a thread of its own, a real SQLite database and real sockets.

#include "store/server/VyrServerBackupRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/datetime/TimeStamp.h"
#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/server/VyrServer.h"
#include "store/server/VyrServerManagement.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "testing/ConsoleRequests.h"
#include "testing/LoopbackSockets.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreClientTexts.h"
#include "testing/StoreLane.h"
#include "testing/StorehubRun.h"
#include "testing/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::StoreLane;
using testing_support::TempFolder;
using testing_support::TItems;

// What SQLite's integrity check says of the database file.
std::string IntegrityOf(const std::string& file) {
  platform::odbc::Connection db;
  db.Connect(platform::odbc::ConnectionTarget::SqliteFile(file, false));
  platform::odbc::Statement check(db, "PRAGMA integrity_check");
  check.Execute();
  return check.Fetch() ? check.Field(0).AsString() : "no answer";
}

class BackupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    settings_ = std::make_unique<TVyrServerRegistry>(platform::Hive::LocalMachine,
                                                     std::string(kServerSettingsKey));
    // Free ports, read from the listeners.
    ASSERT_TRUE(settings_->WriteInteger("VyrClientsPort", 0));
    ASSERT_TRUE(settings_->WriteInteger("VyrGUIPort", 0));
    ASSERT_TRUE(settings_->WriteInteger("TraceLevel", 2));
    ASSERT_TRUE(settings_->WriteString("AccessDatabase", "store.db"));
    ASSERT_TRUE(settings_->WriteBool("DatabaseBackupEnabled", true));
    // Without a trailing "/": the backup still lands inside the folder.
    ASSERT_TRUE(settings_->WriteString("DatabaseBackupLocation", backups_.Path()));
    // Due a minute ago, then daily.
    TCallbackScheduledTask task;
    task.NextRunDateTime = DateTimeToTimeStamp(platform::Now() - 1.0 / 1440);
    task.RunIntervalSecs = 86400;
    ASSERT_TRUE(task.SaveToRegistry(platform::Hive::LocalMachine, TaskKey()));
    mainThread_ = std::thread([this] { mainLoop_.Run(); });
  }
  void TearDown() override {
    consoles_.clear();
    server_.reset();
    mainLoop_.Quit();
    mainThread_.join();
    unsetenv("QUILLANE_HOME");
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  void StartServer() {
    server_ = std::make_unique<TVyrServer>(
        serviceLoop_, mainLoop_, *settings_,
        [](TDBType) { return std::make_shared<TVyrDBConnectionACCESS>(); }, TServerMode{});
    server_->Start();
    server_->BackupRun().SettleTime = 50ms;
    // A Monday.
    server_->BackupRun().Now = [] {
      TDateTime monday = 0;
      platform::TryEncodeDateTime(2026, 12, 14, 2, 0, 0, 0, monday);
      return monday;
    };
  }
  // The task's first tick, on the service loop, runs the backup.
  void RunTask() {
    clock_.Advance(std::chrono::milliseconds(TVyrServer::kTaskFirstIntervalMs));
    serviceLoop_.RunDue();
  }
  // A console that has read its greeting; its socket. The greeting waits on the service loop's
  // clock once the console is counted.
  int Console() {
    const uint32_t before = server_->Statistics().GUIClientsCurrent;
    const int fd = consoles_.emplace_back(server_->VyrGUISockets().Listener().BoundPort()).Fd();
    testing_support::WaitUntil([&] { return server_->Statistics().GUIClientsCurrent > before; });
    clock_.Advance(TVyrServerManagement::kGreetingDelay);
    serviceLoop_.RunDue();
    testing_support::ReadUntil(fd, "</vyrxmlmsg2>");
    return fd;
  }
  // The trace once `line` is in it: the writer writes what is queued at its own pace.
  std::string TraceWith(std::string_view line) {
    std::string trace;
    testing_support::WaitUntil([&] {
      trace = TempFolder::Read(home_.File("VyrSRVTrace.log"));
      return trace.find(line) != std::string::npos;
    });
    return trace;
  }
  // A console's request and its reply, the service loop run meanwhile: a write is applied there.
  std::unique_ptr<TVyrCLTSRVMsg> Ask(StoreLane& console, const std::string& request) {
    if (!console.Send(request)) return nullptr;
    testing_support::WaitUntil([&] {
      serviceLoop_.RunDue();
      return testing_support::Readable(console.Fd());
    });
    return TVyrCLTSRVMsg::CreateFromXML(console.Read());
  }
  std::unique_ptr<TVyrCLTSRVMsg> ReadSettings(StoreLane& console) {
    return Ask(console, testing_support::ManagementRequest(2, {{"vyrsrvmanagementtype", "1"}}));
  }
  // Writes the settings `read` back with `changes`: the reply's response code.
  std::string WriteBack(StoreLane& console, const TVyrCLTSRVMsg& read, const TItems& changes) {
    TItems items = testing_support::SettingsItems(read);
    items.emplace_back("vyrsrvmanagementtype", "2");
    for (const auto& [name, value] : changes) testing_support::Set(items, name, value);
    const auto reply = Ask(console, testing_support::ManagementRequest(2, items));
    return reply ? reply->responsecode + reply->responsetext : "no reply";
  }
  // A run asks the consoles to leave: framed for one whose framing is known, else bare.
  static void ExpectDisconnectNotice(StoreLane& console) {
    EXPECT_NE(testing_support::ReadUntil(console.Fd(), "</vyrxmlmsg>")
                  .find(TVyrServerBackupRun::DisconnectNotice()),
              std::string::npos);
  }
  // A server whose backup has run once, its copies named apart, and a console that was asked to
  // leave by that run.
  StoreLane& ServerAfterOneRun() {
    StartServer();
    CopiesNamedApart();
    Console();
    StoreLane& console = consoles_.back();
    RunTask();
    EXPECT_EQ(Copies(), 1u) << TraceWith("task complete");
    ExpectDisconnectNotice(console);
    return console;
  }
  // The next pass of the task list: a due backup runs in it.
  void NextPass() {
    clock_.Advance(1s);
    serviceLoop_.RunDue();
  }
  // Each run names its copy a minute after the one before, so no copy replaces another.
  void CopiesNamedApart() {
    server_->BackupRun().Now = [minute = 0]() mutable {
      return platform::Now() + ++minute / 1440.0;
    };
  }
  size_t Copies() const {
    const std::filesystem::directory_iterator files(backups_.Path());
    return static_cast<size_t>(std::distance(begin(files), end(files)));
  }
  void LoadSavedTask(TScheduledTask& task) const {
    ASSERT_TRUE(task.LoadFromRegistry(platform::Hive::LocalMachine, TaskKey()));
  }
  static std::string TaskKey() {
    return std::string(kServerSettingsKey) + "\\" + std::string(kBackupTaskSubKey);
  }
  std::string Database() const { return home_.File("store.db"); }
  // The store port while it listens, else 0 (it takes another free port when it opens again).
  int ClientPort() const {
    const TServerSck& listener = server_->VyrClientSockets().Listener();
    return listener.Listening() ? listener.BoundPort() : 0;
  }

  TempFolder home_{"backup-run-home"};
  TempFolder registry_{"backup-run-registry"};
  TempFolder backups_{"backup-run-copies"};
  std::unique_ptr<TVyrServerRegistry> settings_;
  platform::ManualClock clock_;
  platform::EventLoop serviceLoop_{clock_};
  platform::EventLoop mainLoop_;
  std::thread mainThread_;
  std::unique_ptr<TVyrServer> server_;
  std::deque<testing_support::StoreLane> consoles_;
};

TEST_F(BackupRunTest, AScheduledRunCopiesTheDatabaseUnderTheWeekdayAndReopensTheStorePort) {
  ASSERT_TRUE(settings_->WriteBool(kBackupNameAsWeekdays, true));
  StartServer();
  const int console = Console();
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return testing_support::LoopbackAccepts(ClientPort()); }));

  // The copy holds every stored sale: for the server's user only, as the database is, whatever
  // the umask.
  const mode_t umaskBefore = umask(0);
  RunTask();
  umask(umaskBefore);

  // The console was asked to leave.
  EXPECT_EQ(testing_support::ReadUntil(console, "</vyrxmlmsg>"),
            TVyrServerBackupRun::DisconnectNotice());
  EXPECT_EQ(TVyrServerBackupRun::DisconnectNotice(),
            "<vyrxmlmsg><L><vyrsrvmanagementtype>3</vyrsrvmanagementtype>\n\r</L></vyrxmlmsg>");
  const std::string copy = backups_.File("store.db_Monday");
  ASSERT_TRUE(std::filesystem::exists(copy)) << TraceWith("task complete");
  EXPECT_EQ(std::filesystem::status(copy).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(IntegrityOf(copy), "ok");

  // The monitor reconnects the module, which reopens the store-client port.
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    const std::string trace = TraceWith("Enabling database monitor");
    return trace.find("\"HandleDatabaseConnect\"", trace.find("Enabling database monitor")) !=
           std::string::npos;
  }));
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    return testing_support::LoopbackAccepts(ClientPort()) && server_->Pool().AnyConnected();
  }));
  const std::string trace = TraceWith("Backup\\Compact task complete");
  for (const char* line :
       {"Backup\\Compact task started", "Disable DB monitor", "Disconnect from database",
        "Backing up database. src:[", "Database backup complete", "Enabling database monitor",
        "Backup\\Compact task complete"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  EXPECT_EQ(trace.find("Compacting database"), std::string::npos);
}

// Consoles read the settings, change one and write them back, the backup task's text with them.
// Neither a console that read before the run nor one that reads after it makes the run due again:
// a read gives the task as it runs, and the registry keeps it so for the next start.
TEST_F(BackupRunTest, ConsoleWritesOfTheSettingsRunNoBackup) {
  StartServer();
  CopiesNamedApart();
  Console();
  StoreLane& console = consoles_.back();
  const auto readBeforeTheRun = ReadSettings(console);
  ASSERT_TRUE(readBeforeTheRun);
  RunTask();
  ASSERT_EQ(Copies(), 1u) << TraceWith("task complete");
  ExpectDisconnectNotice(console);
  TCallbackScheduledTask saved;
  LoadSavedTask(saved);
  const TTimeStamp next = saved.NextRunDateTime;
  EXPECT_GT(TimeStampToMSecs(next), TimeStampToMSecs(DateTimeToTimeStamp(platform::Now())));
  // With the database back, a run made due again would copy it.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const auto read = round % 2 == 0 ? ReadSettings(console) : nullptr;
    ASSERT_TRUE(round % 2 != 0 || read);
    EXPECT_EQ(WriteBack(console, read ? *read : *readBeforeTheRun,
                        {{"vyrsrvconfigdbPassword", "pw" + std::to_string(round)}}),
              "00");
    NextPass();
  }
  EXPECT_EQ(Copies(), 1u);
  LoadSavedTask(saved);
  EXPECT_EQ(saved.NextRunDateTime, next);
  EXPECT_EQ(saved.RunCount, 1);
  const auto read = ReadSettings(console);
  ASSERT_TRUE(read);
  TCallbackScheduledTask readTask;
  readTask.FromText(read->vyrsrvconfigdbBackupScheduledTask, false);
  EXPECT_EQ(readTask.NextRunDateTime, next);
  EXPECT_EQ(readTask.RunIntervalSecs, 86400);
  const std::string trace = TraceWith("Backup\\Compact task complete");
  EXPECT_EQ(trace.find("Backup\\Compact task started"),
            trace.rfind("Backup\\Compact task started"));
}

// A console that changes the schedule has it: a new interval is saved and read back, and a next
// run it chooses in the past makes the task due at once.
TEST_F(BackupRunTest, AConsolesNewScheduleTakesEffect) {
  StoreLane& console = ServerAfterOneRun();

  auto read = ReadSettings(console);
  ASSERT_TRUE(read);
  TCallbackScheduledTask task;
  task.FromText(read->vyrsrvconfigdbBackupScheduledTask, false);
  const TTimeStamp next = task.NextRunDateTime;
  task.RunIntervalSecs = 3600;
  EXPECT_EQ(WriteBack(console, *read, {{"vyrsrvconfigdbBackupScheduledTask", task.ToText()}}),
            "00");
  NextPass();
  EXPECT_EQ(Copies(), 1u);
  TCallbackScheduledTask saved;
  LoadSavedTask(saved);
  EXPECT_EQ(saved.RunIntervalSecs, 3600);
  EXPECT_EQ(saved.NextRunDateTime, next);
  read = ReadSettings(console);
  ASSERT_TRUE(read);
  task.FromText(read->vyrsrvconfigdbBackupScheduledTask, false);
  EXPECT_EQ(task.RunIntervalSecs, 3600);
  EXPECT_EQ(task.NextRunDateTime, next);

  // A day and a half minutes back: off the task's runs, so the console's own choice. The run
  // needs the database the monitor connects again after the first.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));
  task.NextRunDateTime = MSecsToTimeStamp(TimeStampToMSecs(next) - 86400000 - 90000);
  EXPECT_EQ(WriteBack(console, *read, {{"vyrsrvconfigdbBackupScheduledTask", task.ToText()}}),
            "00");
  NextPass();
  EXPECT_EQ(Copies(), 2u) << TraceWith("task complete");
  LoadSavedTask(saved);
  EXPECT_GT(TimeStampToMSecs(saved.NextRunDateTime),
            TimeStampToMSecs(DateTimeToTimeStamp(platform::Now())));
  EXPECT_EQ(saved.RunIntervalSecs, 3600);
}

// A task that has made its last run leaves the list but not the server: consoles go on writing
// the settings, and one that gives it runs to make has them.
TEST_F(BackupRunTest, ATaskThatMadeItsLastRunCanBeGivenMore) {
  TCallbackScheduledTask once;
  once.NextRunDateTime = DateTimeToTimeStamp(platform::Now() - 1.0 / 1440);
  once.RunIntervalSecs = 86400;
  once.MaxRunCount = 1;
  ASSERT_TRUE(once.SaveToRegistry(platform::Hive::LocalMachine, TaskKey()));
  StoreLane& console = ServerAfterOneRun();

  auto read = ReadSettings(console);
  ASSERT_TRUE(read);
  EXPECT_EQ(WriteBack(console, *read, {{"vyrsrvconfigFreezeActive", "0"}}), "00");
  NextPass();
  EXPECT_EQ(Copies(), 1u);

  read = ReadSettings(console);
  ASSERT_TRUE(read);
  TCallbackScheduledTask task;
  task.FromText(read->vyrsrvconfigdbBackupScheduledTask, false);
  EXPECT_EQ(task.RunCount, 1);
  task.MaxRunCount = 2;
  ASSERT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));
  task.NextRunDateTime = DateTimeToTimeStamp(platform::Now() - 1.0 / 1440);
  EXPECT_EQ(WriteBack(console, *read, {{"vyrsrvconfigdbBackupScheduledTask", task.ToText()}}),
            "00");
  NextPass();
  EXPECT_EQ(Copies(), 2u) << TraceWith("task complete");
  ExpectDisconnectNotice(console);
  read = ReadSettings(console);
  ASSERT_TRUE(read);
  EXPECT_EQ(WriteBack(console, *read, {{"vyrsrvconfigFreezeActive", "1"}}), "00");
  NextPass();
  EXPECT_EQ(Copies(), 2u);
}

// A task with neither an interval nor a run limit would take the database off line every
// second: a console may not set one up (an empty text reads so), but may write it switched off.
TEST_F(BackupRunTest, AScheduleThatWouldRunAtEveryPassIsRefused) {
  StoreLane& console = ServerAfterOneRun();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));
  const auto read = ReadSettings(console);
  ASSERT_TRUE(read);
  const std::string stored = TempFolder::Read(registry_.File("HKLM.reg"));
  const std::string refused = "FFThe backup task needs an interval or a run limit";
  const std::string everyPass(109, '0');
  struct Case {
    std::string task;
    std::string enabled;
    std::string reply;
  };
  const Case cases[] = {
      {"", "1", refused},
      {everyPass, "1", refused},
      {everyPass, "0", "00"},
  };
  for (const Case& c : cases) {
    const std::string reply = WriteBack(console, *read,
                                        {{"vyrsrvconfigdbBackupScheduledTask", c.task},
                                         {"vyrsrvconfigdbBackupEnabled", c.enabled}});
    EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply) << c.task << " " << c.enabled;
    if (c.reply != "00") EXPECT_EQ(TempFolder::Read(registry_.File("HKLM.reg")), stored) << "saved";
    NextPass();
  }
  EXPECT_EQ(Copies(), 1u);
}

TEST_F(BackupRunTest, AStoreMessageWhileTheDatabaseIsClosedIsAnsweredFF) {
  StartServer();
  server_->BackupRun().SettleTime = 1500ms;
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return testing_support::LoopbackAccepts(ClientPort()); }));
  testing_support::StoreLane lane(ClientPort());
  ASSERT_TRUE(lane.RunConnectSequence());
  std::string reply;
  std::thread store([&] {
    // Once the run has closed the database, and before the monitor opens it again.
    if (!testing_support::WaitUntil([&] { return !server_->Pool().AnyConnected(); }, 5s)) return;
    lane.Send(testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
    reply = lane.Read();
  });
  RunTask();
  store.join();
  TVyrCLTSRVMsg msg;
  ASSERT_TRUE(msg.UnpackMsg(reply, true)) << reply;
  EXPECT_EQ(msg.msgtype + msg.subcode, "B0");
  EXPECT_EQ(msg.responsecode, "FF");
}

TEST_F(BackupRunTest, CompactionAloneMakesNoCopy) {
  ASSERT_TRUE(settings_->WriteBool("DatabaseBackupEnabled", false));
  ASSERT_TRUE(settings_->WriteBool("DatabaseBackupCompactEnabled", true));
  StartServer();
  RunTask();
  const std::string trace = TraceWith("Backup\\Compact task complete");
  EXPECT_NE(trace.find("Database compact complete"), std::string::npos) << trace;
  EXPECT_TRUE(std::filesystem::is_empty(backups_.Path()));
  EXPECT_NE(trace.find("Enabling database monitor"), std::string::npos);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));
}

TEST_F(BackupRunTest, WithoutALocationTheCopyGoesToTheDataFolder) {
  ASSERT_TRUE(settings_->WriteBool(kBackupNameAsWeekdays, true));
  ASSERT_TRUE(settings_->WriteString("DatabaseBackupLocation", ""));
  StartServer();
  RunTask();
  const std::string trace = TraceWith("Backup\\Compact task complete");
  EXPECT_NE(trace.find("Database backup complete"), std::string::npos) << trace;
  ASSERT_TRUE(std::filesystem::exists(home_.File("store.db_Monday"))) << trace;
  EXPECT_EQ(IntegrityOf(home_.File("store.db_Monday")), "ok");
}

// As the database file is: a service's working folder is "/", which no backup should depend on.
TEST_F(BackupRunTest, ARelativeLocationLiesInTheDataFolder) {
  ASSERT_TRUE(settings_->WriteBool(kBackupNameAsWeekdays, true));
  ASSERT_TRUE(settings_->WriteString("DatabaseBackupLocation", "backups"));
  std::filesystem::create_directory(home_.File("backups"));
  StartServer();
  RunTask();
  const std::string trace = TraceWith("Backup\\Compact task complete");
  EXPECT_NE(trace.find("Database backup complete"), std::string::npos) << trace;
  EXPECT_TRUE(std::filesystem::exists(home_.File("backups/store.db_Monday"))) << trace;
  EXPECT_NE(trace.find("dest:[" + home_.File("backups/store.db_Monday") + "]"), std::string::npos);
}

// The file's date stamp is the server's own: it reads whole although it passes the Luhn check.
TEST_F(BackupRunTest, TheBackupFilesStampReadsWholeInTheTrace) {
  StartServer();
  server_->BackupRun().Now = [] {
    TDateTime stamp = 0;
    platform::TryEncodeDateTime(2026, 12, 14, 2, 0, 4, 0, stamp);
    return stamp;
  };
  RunTask();
  const std::string trace = TraceWith("Backup\\Compact task complete");
  const std::string copy = backups_.File("store.db_20261214020004");
  EXPECT_TRUE(std::filesystem::exists(copy)) << trace;
  EXPECT_NE(trace.find("dest:[" + copy + "]"), std::string::npos) << trace;
}

TEST_F(BackupRunTest, AFailedCopyLeavesTheDatabaseAndTurnsTheMonitorBackOn) {
  ASSERT_TRUE(settings_->WriteString("DatabaseBackupLocation", backups_.File("missing/folder")));
  StartServer();
  RunTask();
  const std::string trace = TraceWith("Backup\\Compact task complete");
  EXPECT_NE(trace.find("An error occurred during database backup: "), std::string::npos) << trace;
  EXPECT_NE(trace.find("Enabling database monitor"), std::string::npos);
  EXPECT_EQ(IntegrityOf(Database()), "ok");
  EXPECT_TRUE(testing_support::WaitUntil([&] { return server_->Pool().AnyConnected(); }));
}

TEST_F(BackupRunTest, WithoutAConnectedModuleNothingIsDone) {
  ASSERT_TRUE(settings_->WriteInteger("DBConnectionPoolCount", 0));
  StartServer();
  RunTask();
  const std::string trace = TraceWith("Unable to find connected DB");
  EXPECT_NE(trace.find("Backup\\Compact task started"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Unable to find connected DB"), std::string::npos);
  EXPECT_EQ(trace.find("Disable DB monitor"), std::string::npos);
}

// A module whose connection never goes: no real module refuses to disconnect.
class StuckModule : public TVyrDBConnection {
 public:
  explicit StuckModule(bool access) { IsAccessModule = access; }
  ~StuckModule() override { Shutdown(); }
  bool IsConnected() const override { return true; }
};

class BackupRunAloneTest : public ::testing::Test {
 protected:
  BackupRunAloneTest() {
    run_.SettleTime = 0ms;
    run_.OnConsoleMsg = [this](const std::string& guiID, const std::string&) {
      notices_.push_back(guiID);
    };
    run_.OnAllConsolesMsg = [this](const std::string&) { notices_.push_back("all"); };
  }
  ~BackupRunAloneTest() override { unsetenv("QUILLANE_REGISTRY_DIR"); }

  testing_support::ServerTraceCapture trace_;
  TempFolder registry_{"backup-alone-registry"};
  platform::EventLoop loop_;
  TVyrDBConnectionPool pool_;
  TDBMonitorThread monitor_{&pool_, loop_};
  std::unique_ptr<TVyrServerRegistry> settings_ = [this] {
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    return std::make_unique<TVyrServerRegistry>(platform::Hive::LocalMachine,
                                                std::string(kServerSettingsKey));
  }();
  TStopSignal stop_;
  TVyrServerBackupRun run_{pool_, monitor_, *settings_, stop_};
  std::vector<std::string> notices_;
};

TEST_F(BackupRunAloneTest, AServerDatabaseIsLeftAlone) {
  pool_.Replace({std::make_shared<StuckModule>(false)});
  monitor_.SetMonitoring(true);
  run_.Execute();
  EXPECT_EQ(trace_.Texts("DBBackupOnTaskExecute"),
            (std::vector<std::string>{"Backup\\Compact task started", "Using DB 0",
                                      "DBType = SQLSRV. Exiting backup."}));
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(monitor_.GetMonitoring());
}

TEST_F(BackupRunAloneTest, AModuleThatStaysConnectedStopsTheRunAndMonitoringGoesOnAgain) {
  pool_.Replace({std::make_shared<StuckModule>(true)});
  monitor_.SetMonitoring(true);
  run_.Execute();
  EXPECT_EQ(notices_, (std::vector<std::string>{"LCLGUI", "all"}));
  const auto texts = trace_.Texts("DBBackupOnTaskExecute");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Unable to disconnect from database"),
            texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Compacting database"), texts.end());
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[texts.size() - 3], "Releasing backup object");
  EXPECT_EQ(texts[texts.size() - 2], "Enabling database monitor");
  EXPECT_EQ(texts.back(), "Backup\\Compact task complete");
  EXPECT_TRUE(monitor_.GetMonitoring());
}

// The server stops before the run has asked the consoles to leave: nothing is done, the run says
// so, and monitoring goes on as it was.
TEST_F(BackupRunAloneTest, AStopBeforeTheRunBeganLeavesEverythingAndSaysSo) {
  pool_.Replace({std::make_shared<StuckModule>(true)});
  monitor_.SetMonitoring(true);
  stop_.Stop();
  run_.Execute();
  EXPECT_EQ(notices_, (std::vector<std::string>{"LCLGUI", "all"}));
  const auto texts = trace_.Texts("DBBackupOnTaskExecute");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Backup\\Compact task stopped: the server stops. Nothing was done");
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Disable DB monitor"), texts.end());
  EXPECT_TRUE(monitor_.GetMonitoring());
}

}  // namespace
