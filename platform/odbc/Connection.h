#pragma once

// One ODBC connection. Statements made on it (Statement) stay valid across a reconnection: they
// are prepared again on first use after it.
//
// Thread: one owner thread makes every call, except IsConnected and CancelStatements, which any
// thread may call.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/OdbcError.h"
#include "platform/odbc/SqliteLockWait.h"

namespace platform::odbc {

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to `target`, closing an earlier link first. Raises OdbcError (its text never holds
  // the password); a connection that fails stays closed.
  void Connect(const ConnectionTarget& target);
  // Connects again to the last target given to Connect.
  // REQUIRES: Connect was called before.
  void Reconnect();
  // Closes the link; an open transaction is rolled back by the driver. Never raises.
  void Disconnect();

  // Open, and no call has shown the link dead (SQLSTATE 08xxx or the driver's connection-dead
  // attribute). A dead link stays dead until Connect or Reconnect.
  bool IsConnected() const { return open_.load() && !dead_.load(); }
  // The target last connected to, without its password.
  std::string Describe() const { return target_.Describe(); }
  // The driver's library name ("psqlodbcw.so"), once connected.
  const std::string& DriverName() const { return driverName_; }
  // How long a statement waits for another connection's lock on SQLite
  // (ConnectionTarget::lockWaitMs); 0 when the driver's own wait applies.
  std::chrono::milliseconds LockWait() const {
    return std::chrono::milliseconds(target_.lockWaitMs);
  }

  // Cancels the statement the owner runs now (on SQLite, its wait for a lock too), and fails each
  // one it starts after that (SQLSTATE HY008) until the next Connect, so that an owner that must
  // end never waits on a statement that itself waits, for a lock held elsewhere say. A commit
  // after it rolls the transaction back and fails likewise: nothing is kept after a cancel. Any
  // thread.
  void CancelStatements();
  // Whether the owner is inside a statement now. Any thread.
  bool Running();

  // Runs one statement without parameters or rows (DDL, SET, ...).
  void ExecuteDirect(std::string_view statement);

  // Explicit transactions (see Transaction): automatic commit off until Commit or Rollback.
  // REQUIRES: connected; StartTransaction: none open.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  // For the layer's own units: the handles, the text form the driver takes, the number of the
  // current link (it changes at every Connect), the statements made on it, and failure notes.
  void* Handle() const { return dbc_; }
  bool Unicode() const { return traits_.unicode; }
  const DriverTraits& Traits() const { return traits_; }
  uint64_t Link() const { return link_; }
  void Register(Statement* statement);
  void Unregister(Statement* statement);
  // REQUIRES: connected; raises OdbcError (SQLSTATE 08003) otherwise.
  void RequireConnected(std::string_view context) const;
  // Marks `stmt` as the one the owner runs until EndRunning, for CancelStatements; raises
  // OdbcError (SQLSTATE HY008) instead when statements are cancelled.
  void BeginRunning(void* stmt, std::string_view context);
  void EndRunning();
  // Notes an error raised by a call on this connection: a link failure, or the driver saying
  // the connection is dead, marks it dead. Returns `error` for the caller to raise.
  const OdbcError& Noted(const OdbcError& error);

 private:
  void EndTransaction(short completion);
  // The wait for other connections' locks that `target` asks for, once connected to it; `db`: the
  // SQLite database the driver opened, or nullptr when none was caught.
  void WaitForLocks(const ConnectionTarget& target, void* db);
  bool Cancelled();
  // Rolls back after a failed end of a transaction. The database may have ended it itself
  // (SQLite rolls a transaction back when a write or its commit fails for a full disk or an I/O
  // error) while the driver still counts it open, so that its rollback fails and every later
  // statement would run outside any transaction. Then an empty transaction is begun, so that the
  // driver's rollback ends it and the driver counts none again. True when the database had none
  // open.
  bool AbandonTransaction();
  void SetAutoCommit(bool on);

  ConnectionTarget target_;
  void* dbc_ = nullptr;
  std::atomic<bool> open_{false};
  std::atomic<bool> dead_{false};
  DriverTraits traits_;
  std::string driverName_;
  uint64_t link_ = 0;
  bool inTransaction_ = false;
  std::vector<Statement*> statements_;
  std::mutex running_;           // guards the three below, for CancelStatements
  void* runningStmt_ = nullptr;  // the statement the owner runs now
  bool cancelled_ = false;       // by CancelStatements, until the next Connect
  // On SQLite; it goes only once the database is closed.
  std::unique_ptr<detail::SqliteLockWait> lockWait_;
};

}  // namespace platform::odbc
