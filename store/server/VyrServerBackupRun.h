#pragma once

// The scheduled database backup run: the consoles are asked to leave, monitoring stops, the
// modules disconnect when their queued work is done, the embedded database is compacted and
// copied to the backup folder, and monitoring starts again in every case, so the monitor
// reconnects the modules, reloads the client list and reopens the store-client port. Store
// messages that arrive meanwhile find no connected module and are answered "FF". The server's stop
// breaks a run off wherever it is: its waits end, a compaction under way is rolled back and a copy
// under way removed, and the run says so in the trace.
//
// Thread: Execute on the service loop (the task timer); the stop from any thread; the pool and the
// monitor lock their own state.

#include <chrono>
#include <functional>
#include <string>

#include "common/StopSignal.h"
#include "platform/datetime/DateTime.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/db/DBMonitorThread.h"
#include "store/server/db/VyrDBConnectionPool.h"

// The registry value (under the settings key) that names backups after the weekday.
inline constexpr std::string_view kBackupNameAsWeekdays = "DatabaseBackupNameAsWeekdays";

class TVyrServerBackupRun {
 public:
  using TSendEvent = std::function<void(const std::string& guiID, const std::string& text)>;

  // REQUIRES: all four outlive the run.
  TVyrServerBackupRun(TVyrDBConnectionPool& pool, TDBMonitorThread& monitor,
                      TVyrServerRegistry& settings, TStopSignal& stop);

  // Sends a text to a console identifier ("LCLGUI") and to every console; set before a run.
  TSendEvent OnConsoleMsg;
  std::function<void(const std::string& text)> OnAllConsolesMsg;
  // The local time a backup is named after.
  std::function<TDateTime()> Now = platform::Now;
  // How long the consoles are given to leave, and the modules to close.
  std::chrono::milliseconds SettleTime{1000};

  // DBBackupOnTaskExecute.
  void Execute();

  // The notice that asks consoles to disconnect: XML version 1, type "L", management type 3.
  static std::string DisconnectNotice();

 private:
  // Disconnect, compaction and copy, with the monitor off; failures and a stop are traced here.
  void BackUp(const std::string& databaseFile);
  // Waits SettleTime; false, the stop traced, when the server stops meanwhile.
  bool Settle();

  TVyrDBConnectionPool& pool_;
  TDBMonitorThread& monitor_;
  TVyrServerRegistry& settings_;
  TStopSignal& stop_;
};
