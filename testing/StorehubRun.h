#pragma once

// storehub run as a black box, as the tests, load tests and benchmarks run it: a data folder and
// a registry folder of its own (QUILLANE_HOME and QUILLANE_REGISTRY_DIR set in this process for
// as long as the object lives; the program inherits them), ports 0 (the program takes free ones
// and the test reads which), the trace on, and the SQLite database "store.db" in the data folder.
// Test support only; the user links store_server and testing_support.

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/access/VyrDBAccessSchema.h"
#include "testing/ListeningPorts.h"
#include "testing/Processes.h"
#include "testing/StoreLane.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

namespace testing_support {

// The exit code once the process ended within `limit`; nullopt while it runs or when it died on
// a signal.
inline std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit = kHangGuard) {
  std::optional<int> code;
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        if (WIFEXITED(status)) code = WEXITSTATUS(status);
        return true;
      },
      limit);
  return code;
}

class StorehubRun {
 public:
  StorehubRun() {
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    TVyrServerRegistry& settings = Settings();
    settings.WriteInteger("VyrClientsPort", 0);
    settings.WriteInteger("VyrGUIPort", 0);
    settings.WriteInteger("TraceLevel", 2);
    settings.WriteString("AccessDatabase", "store.db");
  }
  ~StorehubRun() {
    for (pid_t pid : started_) Kill(pid);
    unsetenv("QUILLANE_HOME");
    unsetenv("QUILLANE_REGISTRY_DIR");
  }
  StorehubRun(const StorehubRun&) = delete;
  StorehubRun& operator=(const StorehubRun&) = delete;

  // The settings storehub reads at its start.
  TVyrServerRegistry& Settings() {
    if (!settings_)
      settings_.emplace(platform::Hive::LocalMachine, std::string(kServerSettingsKey));
    return *settings_;
  }

  // Starts the program, its output going to `log` in the logs folder; its process id. The ports
  // below are those of the process started last.
  pid_t Start(const std::string& log = "out.log") {
    ProcessOptions options;
    options.logFile = logs_.File(log);
    const pid_t pid = StartProcess(ProgramArguments(), options);
    started_.push_back(pid);
    currentLog_ = log;
    return pid;
  }
  // From now on the program starts as an ordinary user, as the service unit runs it: under root
  // as "nobody" (through setpriv, which keeps the process id), its data and registry folders
  // given to it at each start; under any other user as that user.
  void RunAsOrdinaryUser() { ordinaryUser_ = true; }
  // The console port, from the lines the program writes once it has started; 0 before that.
  int GUIPort() const { return NoticeNumber("storehub: consoles on port "); }
  // The discovery port, from the same lines.
  int DiscoveryPort() const { return NoticeNumber("storehub: discovery on UDP port "); }
  // The store port: the other port the program listens on; 0 while it is closed (or before the
  // program has started).
  int ClientPort() const {
    const int guiPort = GUIPort();
    if (guiPort == 0 || started_.empty()) return 0;
    for (int port : ListeningTcpPorts(started_.back()))
      if (port != guiPort) return port;
    return 0;
  }
  // Whether the store port takes connections within `limit`.
  bool WaitListening(std::chrono::milliseconds limit = kHangGuard) const {
    return WaitUntil([&] { return LoopbackAccepts(ClientPort()); }, limit);
  }
  // SIGTERM, then its exit code (nullopt when it did not end within a few seconds).
  std::optional<int> Stop(pid_t pid) {
    kill(pid, SIGTERM);
    return WaitExit(pid);
  }
  void Kill(pid_t pid) {
    if (!ProcessAlive(pid)) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The resident memory of the process in kB; -1 when it cannot be read.
  static int64_t ResidentKb(pid_t pid) { return testing_support::ResidentKb(pid); }

  std::string Trace() const { return TempFolder::Read(home_.File("VyrSRVTrace.log")); }
  bool Traced(std::string_view text) const { return Trace().find(text) != std::string::npos; }
  std::string Output(const std::string& log = "out.log") const {
    return TempFolder::Read(logs_.File(log));
  }
  std::string DatabaseFile() const { return databaseFile_; }
  // The store database in another place than the data folder (for the next start).
  void SetDatabaseFile(const std::string& path) {
    databaseFile_ = path;
    Settings().WriteString("AccessDatabase", path);
  }

  // The store database before the server first opens it: the current schema, then `sql`.
  void PrepareDatabase(const std::vector<std::string>& sql) const {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(DatabaseFile(), true));
    CreateAccessSchema(db);
    for (const std::string& statement : sql) db.ExecuteDirect(statement);
  }
  // `sql` on the store database, also while the program has it open.
  void Execute(const std::string& sql) const {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(DatabaseFile(), false));
    db.ExecuteDirect(sql);
  }
  // The first column of every row of `sql` on the store database, as text.
  std::vector<std::string> Column(const std::string& sql) const {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(DatabaseFile(), false));
    platform::odbc::Statement rows(db, sql);
    rows.Execute();
    std::vector<std::string> values;
    while (rows.Fetch()) values.push_back(rows.Field(0).AsString());
    return values;
  }
  // The first column of the first row of `sql` as a number; -1 when there is no row.
  int64_t Number(const std::string& sql) const {
    const std::vector<std::string> values = Column(sql);
    return values.empty() ? -1 : std::stoll(values.front());
  }

  TempFolder home_{"storehub-home"};
  TempFolder registry_{"storehub-registry"};
  TempFolder logs_{"storehub-logs"};

 private:
  std::vector<std::string> ProgramArguments() const {
    if (!ordinaryUser_ || geteuid() != 0) return {STOREHUB_PROGRAM};
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return {};
    for (const TempFolder* folder : {&home_, &registry_}) {
      const std::filesystem::path top = folder->Path();
      lchown(top.c_str(), nobody->pw_uid, nobody->pw_gid);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
    }
    return {FindProgram("setpriv"),
            "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid),
            "--clear-groups",
            "--",
            STOREHUB_PROGRAM};
  }
  // The number after `label` in the output of the process started last; 0 when not there yet.
  int NoticeNumber(std::string_view label) const {
    const std::string output = Output(currentLog_);
    const size_t at = output.find(label);
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + label.size());
  }

  std::optional<TVyrServerRegistry> settings_;
  std::string databaseFile_ = home_.File("store.db");
  std::vector<pid_t> started_;
  std::string currentLog_ = "out.log";
  bool ordinaryUser_ = false;
};

}  // namespace testing_support
