#pragma once

// Compaction and backup copies of the embedded store database. Compact rebuilds the file in
// place (VACUUM), so the database is never deleted; Copy writes a consistent snapshot (VACUUM
// INTO, readable while other connections write) to a temporary name beside the backup and
// renames it over the old backup only once complete. A copy is mode 0600 from its creation,
// whatever the umask, as the database is. A failure leaves the database and the old backup as
// they were, and says why in LastError. So does a stop: the statement under way is cancelled (a
// compaction rolled back, a copy's temporary file removed), and nothing begins after it.
//
// Thread: one owner at a time; each call opens and closes its own connection. The stop may come
// from any thread.

#include <string>

#include "common/StopSignal.h"
#include "platform/datetime/DateTime.h"

namespace platform::odbc {
class Connection;
}

// LastError after a stop.
inline constexpr const char* kAccessBackupStopped = "Stopped by the server's stop";

class TAccessDBBackup {
 public:
  // REQUIRES: `stop`, when given, outlives the object.
  explicit TAccessDBBackup(TStopSignal* stop = nullptr) : stop_(stop) {}

  bool Compact(const std::string& fileName);
  bool Copy(const std::string& source, const std::string& dest);
  const std::string& GetLastError() const { return LastError; }

  std::string LastError;

 private:
  // Runs `work` on `db`, the statement it runs cancelled at the stop; false, `work` not run and
  // LastError set, once stopped.
  template <typename Work>
  bool Stoppable(platform::odbc::Connection& db, Work&& work);
  bool Stopped() const { return stop_ != nullptr && stop_->Stopped(); }

  TStopSignal* stop_;
};

// The backup of `databaseFile` in `location` (a "/" added when missing): the file's name, "_"
// and the weekday's full name in the process's format settings (`weekdays`), else
// "yyyymmddhhnnss" of `now`.
std::string AccessBackupFileName(const std::string& location, const std::string& databaseFile,
                                 bool weekdays, TDateTime now);
