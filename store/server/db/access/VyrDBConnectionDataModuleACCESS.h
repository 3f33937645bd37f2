#pragma once

// The database module for the embedded store database: one SQLite file reached through the
// SQLite ODBC driver, in write-ahead-log mode with synchronous=NORMAL and a busy timeout. Store
// commands waiting in the queue are committed together, up to kAccessBatchLimit at a time (see
// TVyrDBConnection::EnableBatching). A
// missing or empty database gets the current schema when the module connects. While connected,
// the module's own checkpointer (TAccessWalCheckpointer) keeps the log short on a connection and
// thread of its own, so commits never wait for checkpoints. Every connection
// is followed by UpdateToCurrentVersion, which upgrades the schema, runs the repairs and the
// consolidator, and applies a response-code file lying beside the database.
//
// Thread: as TVyrDBConnection. UpdateToCurrentVersion runs on the thread that handles the
// connect, holding the connection against the worker and the monitor.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/odbc/Connection.h"
#include "store/server/db/VyrDBConnectionDataModule.h"
#include "store/server/db/access/AccessWalCheckpointer.h"
#include "store/server/db/access/VyrDBAccessDataRequests.h"
#include "store/server/db/access/VyrDBAccessOperations.h"

// The most store commands one commit holds: enough to spread a commit's cost, few enough that a
// reply waits at most some milliseconds for it.
inline constexpr size_t kAccessBatchLimit = 256;

class TVyrDBConnectionACCESS : public TVyrDBConnection {
 public:
  TVyrDBConnectionACCESS();
  ~TVyrDBConnectionACCESS() override;

  // Raises at the first schema step that fails (the caller traces "Error updating database");
  // the repairs and the maintenance jobs trace their own errors.
  void UpdateToCurrentVersion() override;
  bool IsConnected() const override { return db_.IsConnected(); }

  // The storage operations (VyrDBConnectionDataModuleACCESSOps.cpp), each in a savepoint of its
  // batch, following the module's lane, unknown-client and track-2 settings.
  TDBResult InsertTransaction(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertException(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline) override;
  TDBResult UpdatePellixCLTStats(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateVyrCLTStats(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateDEZStats(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVLink(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVRoute(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVLine(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVClient(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVStats(TVyrCLTSRVMsg& msg) override;
  // Named data sets and the deletions of undefined terminals (TVyrDBAccessDataRequests).
  TDBResult DoVyrClientDataRequest(TDBCmd& cmd) override;
  // A management console's query text, on a read-only connection of its own to the file the
  // module connected to last.
  TDBResult DoConsoleQuery(TDBCmd& cmd) override;

  // Where the response-code file is looked for: "VyrRCUpdate.xml" beside the database file.
  std::string ResponseCodeFileName() const;

  // How long a console query may run before it is stopped; set before commands arrive.
  std::chrono::milliseconds ConsoleQueryTimeLimit = kAccessConsoleQueryTimeLimit;
  // How the checkpointer keeps the log short; set before the module connects.
  TWalCheckpointOptions WalCheckpointing;

 protected:
  // ConnectionMethod 1: the data source name ODBCDatasource; otherwise the file AccessDatabase,
  // created when missing. Raises OdbcError (never naming the password), also for a database it
  // cannot write ("The database cannot be written: ...").
  void DoConnect() override;
  // Stops the checkpointer first: a disconnected module holds the file by no connection.
  void DoDisconnect(bool forced) override;
  // A wait for another connection's write lock ends too.
  void CancelStatements() override { db_.CancelStatements(); }
  const char* SenderName() const override { return "TVyrDBConnectionACCESS"; }
  // The batch hooks, keeping the terminals found for the length of a batch; before a batch the
  // checkpointer may truncate the log (TAccessWalCheckpointer::BetweenTransactions). A batch
  // takes the file's write lock before it reads, so modules (or processes) sharing the file
  // store one batch at a time rather than fail each other's.
  void BeginBatch() override;
  void RollbackToSavepoint() override;
  void CommitBatch() override;
  void RollbackBatch() override;

  platform::odbc::Connection db_;

 private:
  // The operations with the module's current settings.
  TVyrDBAccessOperations& Operations();
  // The database to connect to; a file is created only with `create`.
  platform::odbc::ConnectionTarget Target(bool create, int busyTimeoutMs) const;
  // Moves the checkpoints off the module's connection, or leaves them there (with a trace line)
  // when the checkpointer cannot connect.
  void StartCheckpointer();

  // The database file of the last connection, for console queries; consoleFileMutex_ guards it.
  std::mutex consoleFileMutex_;
  std::string consoleFile_;
  TVyrDBAccessOperations operations_{db_, "TVyrDBConnectionACCESS"};
  TVyrDBAccessDataRequests dataRequests_{db_, "TVyrDBConnectionACCESS"};
  TAccessWalCheckpointer checkpointer_{"TVyrDBConnectionACCESS"};
};
