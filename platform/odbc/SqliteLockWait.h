#pragma once

// A connection's wait for another connection's lock on an SQLite database. The SQLite driver's
// own wait (its "Timeout") ends neither on SQLCancel nor on sqlite3_interrupt: a statement that
// met a writer elsewhere held its thread for the whole time-out, whatever its owner was told. A
// connection made with a lock wait (ConnectionTarget::WaitForSqliteLocks) catches the database
// the driver opens and makes SQLite ask this wait instead, in steps of a few milliseconds, ended
// at once by Cancel; the driver, given 1 ms for its own, leaves the waiting to it.
//
// As the driver's did, a wait counts its time-out from each time SQLite begins one, and the driver
// tries a statement once more after SQLite gave up: a statement waits at most twice the time-out.
//
// Thread: a catch on the thread that connects; the wait on the thread whose statement waits;
// Cancel from any thread while the database is open. mutex_ guards cancelled_ and since_.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::odbc::detail {

// The SQLite database opened on this thread while the catch lives (the driver opens it inside its
// connect), or nullptr: SQLite tells every automatic extension of each open in the process.
class SqliteOpenCatch {
 public:
  SqliteOpenCatch();
  ~SqliteOpenCatch();
  SqliteOpenCatch(const SqliteOpenCatch&) = delete;
  SqliteOpenCatch& operator=(const SqliteOpenCatch&) = delete;

  void* Caught() const { return caught_; }

 private:
  void* caught_ = nullptr;
};

class SqliteLockWait {
 public:
  // Waits up to `timeout` for each lock that `db` (an open sqlite3 connection) meets, in place of
  // the driver's wait. REQUIRES: the object lives until `db` is closed.
  SqliteLockWait(void* db, std::chrono::milliseconds timeout);
  SqliteLockWait(const SqliteLockWait&) = delete;
  SqliteLockWait& operator=(const SqliteLockWait&) = delete;

  // Ends the wait under way, and each later one at once, and interrupts the statement that runs.
  // REQUIRES: `db` is open.
  void Cancel();

 private:
  static int Handler(void* self, int count);
  // SQLite's busy handler: 1 to try the lock again, 0 to give up.
  int Wait(int count);

  void* db_;
  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable cancel_;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace platform::odbc::detail
