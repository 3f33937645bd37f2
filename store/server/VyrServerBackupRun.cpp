/*
 * Runs the scheduled backup and compaction of the Access database file. Execute picks a connected
 * module from the pool, asks the local and remote consoles to disconnect, and waits SettleTime.
 * BackUp then runs while TMonitorOff holds monitoring off: it frees retired modules, disconnects
 * all modules, waits again, and compacts and/or copies the file as the current form data asks. The
 * shared stop signal ends each wait and is handed to TAccessDBBackup. A stop at any step is
 * therefore traced as "stopped" rather than as an error.
 */
#include "store/server/VyrServerBackupRun.h"

#include "store/messages/VyrMsgXML1.h"
#include "store/server/VyrServerLog.h"
#include "store/server/VyrServerManagement.h"
#include "store/server/VyrServerManagementItems.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/access/AccessDBBackup.h"

namespace {

constexpr const char* kBackupRunSender = "TVyrServer";
constexpr const char* kRoutine = "DBBackupOnTaskExecute";

// Every line the run writes goes under one sender and routine, so a run reads as one block in the
// trace.
void BackupTrace(int level, const TTraceText& text) {
  WriteTrace(kBackupRunSender, kRoutine, level, text);
}

// Monitoring back on however the run ends.
class TMonitorOff {
 public:
  // Monitoring goes off in the constructor and back on in the destructor. An early return or an
  // exception inside the scope still re-enables the monitor, which then reconnects the modules.
  explicit TMonitorOff(TDBMonitorThread& monitor) : monitor_(monitor) {
    BackupTrace(kTraceLevelInfo, "Disable DB monitor");
    monitor_.SetMonitoring(false);
  }
  ~TMonitorOff() {
    BackupTrace(kTraceLevelInfo, "Enabling database monitor");
    monitor_.SetMonitoring(true);
  }
  TMonitorOff(const TMonitorOff&) = delete;
  TMonitorOff& operator=(const TMonitorOff&) = delete;

 private:
  TDBMonitorThread& monitor_;
};

}  // namespace

TVyrServerBackupRun::TVyrServerBackupRun(TVyrDBConnectionPool& pool, TDBMonitorThread& monitor,
                                         TVyrServerRegistry& settings, TStopSignal& stop)
    : pool_(pool), monitor_(monitor), settings_(settings), stop_(stop) {}

bool TVyrServerBackupRun::Settle() {
  // A true result from WaitFor means the stop came during the wait; a plain timeout lets the run
  // go on.
  if (!stop_.WaitFor(SettleTime)) return true;
  BackupTrace(kTraceLevelError, "Backup\\Compact task stopped: the server stops. Nothing was done");
  return false;
}

std::string TVyrServerBackupRun::DisconnectNotice() {
  TVyrXMLMsg notice;
  notice.RootName = "vyrxmlmsg";
  notice.TypeName = "L";
  notice.AddFieldValue("vyrsrvmanagementtype",
                       std::to_string(static_cast<int>(TVyrSRVManagementType::DisconnectNotice)));
  return notice.GetXMLText();
}

void TVyrServerBackupRun::Execute() {
  try {
    BackupTrace(kTraceLevelInfo, "Backup\\Compact task started");
    const int index = pool_.PickConnection();
    const std::shared_ptr<TVyrDBConnection> module = pool_.Module(index);
    // A negative index or an empty module both end the run before any console is told to leave.
    if (index < 0 || !module) {
      BackupTrace(kTraceLevelError, "Unable to find connected DB");
      return;
    }
    BackupTrace(kTraceLevelInfo, "Using DB " + std::to_string(index));
    // Only an Access module has a file to compact and copy; for any other database type the run
    // ends here, and the consoles are never disturbed.
    if (!module->IsAccessModule) {
      BackupTrace(kTraceLevelInfo, "DBType = SQLSRV. Exiting backup.");
      return;
    }
    const std::string notice = DisconnectNotice();
    BackupTrace(kTraceLevelInfo, "Sending request for local GUI client to disconnect");
    // Consoles are asked to leave before the wait, so they stop using the database; a handler left
    // unset is simply skipped.
    if (OnConsoleMsg) OnConsoleMsg(std::string(kLocalGUIID), notice);
    BackupTrace(kTraceLevelInfo, "Sending request for remote GUI clients to disconnect");
    if (OnAllConsolesMsg) OnAllConsolesMsg(notice);
    if (!Settle()) return;
    {
      // The inner scope re-enables monitoring before the final line is traced.
      TMonitorOff monitorOff(monitor_);
      BackUp(module->ConnectionDetails.AccessDatabase);
      BackupTrace(kTraceLevelInfo, "Releasing backup object");
    }
    BackupTrace(kTraceLevelInfo,
                stop_.Stopped() ? "Backup\\Compact task stopped" : "Backup\\Compact task complete");
  } catch (const std::exception& e) {
    WriteTraceException(kBackupRunSender, kRoutine, kTraceLevelError, &e,
                        "Error running the backup task");
  }
}

void TVyrServerBackupRun::BackUp(const std::string& databaseFile) {
  // Handing the stop signal to the backup object lets a stop reach a compaction or copy already
  // under way.
  TAccessDBBackup backup(&stop_);
  BackupTrace(kTraceLevelInfo, "Disconnect from database");
  // Modules a console's change made again hold the file too until they are freed.
  pool_.FreeRetired();
  pool_.DisconnectAll(false);
  if (!Settle()) return;
  // Any module still connected after the wait ends the run, because the file would still be held
  // open.
  for (const auto& module : pool_.Modules()) {
    if (module->IsConnected()) {
      BackupTrace(kTraceLevelError, "Unable to disconnect from database");
      return;
    }
  }
  // The flags are read at run time, so a console's latest settings decide the work. With both
  // flags off, the run only disconnects the modules.
  const auto data = ServerFormData();
  // A copy needs no compaction: the file is rebuilt only when that is asked for.
  if (data->DatabaseBackupCompactEnabled) {
    BackupTrace(kTraceLevelInfo, "Compacting database");
    if (!backup.Compact(databaseFile)) {
      BackupTrace(kTraceLevelError,
                  stop_.Stopped()
                      ? "Database compact stopped: the server stops. The database is as it was"
                      : "An error occurred compacting the database: " + backup.LastError);
      return;
    }
    BackupTrace(kTraceLevelInfo, "Database compact complete");
  }
  if (data->DatabaseBackupEnabled) {
    BackupTrace(kTraceLevelInfo, "Building backup filename");
    bool weekdays = false;
    // A registry error keeps weekdays false, so the backup is named by date and the run goes on.
    try {
      weekdays = settings_.ReadBool(kBackupNameAsWeekdays, false);
    } catch (const ERegistryException& e) {
      WriteTraceException(kBackupRunSender, kRoutine, kTraceLevelError, &e, "Backup named by date");
    }
    // The name is built from the folder, the source file, the weekday flag and Now(), which can be
    // replaced to fix the time.
    const std::string dest =
        AccessBackupFileName(BackupFolderPath(*data), databaseFile, weekdays, Now());
    BackupTrace(kTraceLevelInfo, "Backing up database. src:[" + TraceWhole(databaseFile) +
                                     "];dest:[" + TraceWhole(dest) + "];");
    if (!backup.Copy(databaseFile, dest)) {
      BackupTrace(kTraceLevelError,
                  stop_.Stopped()
                      ? "Database backup stopped: the server stops. No copy was made"
                      : "An error occurred during database backup: " + backup.LastError);
      return;
    }
    BackupTrace(kTraceLevelInfo, "Database backup complete");
  }
}
