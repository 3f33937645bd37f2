#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/files/FileSystem.h"
#include "platform/odbc/OdbcError.h"
#include "store/server/VyrServerLog.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/VyrDBMaintenance.h"
#include "store/server/db/access/VyrDBAccessRepairs.h"
#include "store/server/db/access/VyrDBAccessSchema.h"
#include "store/server/db/access/VyrDBAccessUpgrade.h"

namespace {

using platform::odbc::ConnectionTarget;

// Writers wait this long for another connection's write to end before giving up.
constexpr int kBusyTimeoutMs = 10000;

// A data source carries its own attributes; the file's settings are set on the link instead (its
// wait for other writers on the connection, which ends when the module stops).
const std::string kDataSourcePragmas[] = {
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = NORMAL",
};

// A database the module cannot write (a file it may only read, a read-only mount) would fail
// every store while the store port is open: connecting fails instead, saying why, and the monitor
// tries again. A table made in a transaction rolled back tries writing and leaves nothing (SQLite
// takes the write lock of a file it only reads without complaint).
void RequireWritable(platform::odbc::Connection& db) {
  db.ExecuteDirect("BEGIN IMMEDIATE");
  try {
    db.ExecuteDirect("CREATE TABLE VyrWritableCheck (A INTEGER)");
  } catch (const platform::odbc::OdbcError& error) {
    db.ExecuteDirect("ROLLBACK");
    throw platform::odbc::OdbcError("The database cannot be written", error.SqlState(),
                                    error.NativeCode(), error.DriverText());
  }
  db.ExecuteDirect("ROLLBACK");
}

// The process's one SQLite library (the ODBC driver's too) counts no memory: the count takes a
// process-wide lock for every allocation. Only possible before the library's first use.
void StopSqliteMemoryCount() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

TVyrDBConnectionACCESS::TVyrDBConnectionACCESS() {
  StopSqliteMemoryCount();
  IsAccessModule = true;
  EnableBatching(db_, kAccessBatchLimit);
}

TVyrDBConnectionACCESS::~TVyrDBConnectionACCESS() { Shutdown(); }

std::string TVyrDBConnectionACCESS::ResponseCodeFileName() const {
  return (std::filesystem::path(ConnectionDetails.AccessDatabase).parent_path() / "VyrRCUpdate.xml")
      .string();
}

platform::odbc::ConnectionTarget TVyrDBConnectionACCESS::Target(bool create,
                                                                int busyTimeoutMs) const {
  const TVyrDBConnectionDetails& details = ConnectionDetails;
  if (details.ConnectionMethod == 1) {
    ConnectionTarget target = ConnectionTarget::DataSource(
        details.ODBCDatasource, details.DatabaseUsername, details.DatabasePassword);
    target.WaitForSqliteLocks(busyTimeoutMs);
    return target;
  }
  return ConnectionTarget::SqliteFile(details.AccessDatabase, create, busyTimeoutMs);
}

void TVyrDBConnectionACCESS::DoConnect() {
  checkpointer_.Stop();
  operations_.ForgetFoundTerminals();
  if (db_.IsConnected()) db_.Disconnect();
  const TVyrDBConnectionDetails& details = ConnectionDetails;
  const bool dataSource = details.ConnectionMethod == 1;
  WriteTrace(SenderName(), "Connect", kTraceLevelInfo, "Connecting to ACCESS DB");
  // Made private before the driver creates it: its journal files take the database's mode. A
  // file that cannot be made here is reported by the connect.
  if (!dataSource) platform::CreatePrivateFile(details.AccessDatabase);
  db_.Connect(Target(true, kBusyTimeoutMs));
  try {
    if (dataSource) {
      for (const std::string& pragma : kDataSourcePragmas) db_.ExecuteDirect(pragma);
    }
    RequireWritable(db_);
    if (IsEmptyDatabase(db_)) {
      CreateAccessSchema(db_);
      WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
                 "Created the database with the current schema: " +
                     (dataSource ? "DSN=" + details.ODBCDatasource : details.AccessDatabase));
    }
    const std::string file = MainDatabaseFile(db_);
    std::lock_guard lock(consoleFileMutex_);
    consoleFile_ = file;
  } catch (...) {
    // A database it cannot write, or one without its schema, is no use to the operations: stay
    // disconnected, so the monitor tries again.
    db_.Disconnect();
    throw;
  }
  StartCheckpointer();
}

void TVyrDBConnectionACCESS::StartCheckpointer() {
  try {
    checkpointer_.Start(
        Target(false, TAccessWalCheckpointer::kCheckpointBusyTimeoutMs), WalCheckpointing,
        [this](const std::function<void()>& work) { return TryWithConnection(work); });
    db_.ExecuteDirect("PRAGMA wal_autocheckpoint = 0");
  } catch (const std::exception& error) {
    checkpointer_.Stop();
    WriteTraceException(SenderName(), "Connect", kTraceLevelError, &error,
                        "The write-ahead log's checkpoints stay with the commits");
  }
}

void TVyrDBConnectionACCESS::DoDisconnect(bool) {
  checkpointer_.Stop();
  db_.Disconnect();
}

void TVyrDBConnectionACCESS::UpdateToCurrentVersion() {
  WithConnection([this] {
    const TAccessUpgradeOptions options{AccessAddTrack2ForOfflineTxns, platform::Hive::LocalMachine,
                                        std::string(kServerSettingsKey)};
    UpgradeAccessSchema(db_, options, SenderName());
    RelinkSharedTerminalRecords(db_, SenderName());
    RebuildTerminalPinpadAssociations(db_, SenderName());
    RemoveAllUndefinedTerminals(db_, SenderName());
    DoTerminalConsolidator(SenderName(), &db_);
    RemoveUnallocatedRecords(db_, SenderName());
    ValidateTransactionPinpadLinks(db_, SenderName());
    if (!DoResponseCodeUpdate(SenderName(), ResponseCodeFileName(), &db_)) {
      WriteTrace(SenderName(), "UpdateToCurrentVersion", kTraceLevelError,
                 "Error in DoResponseCodeUpdate");
    }
  });
}
