#pragma once

// Keeps the write-ahead log of the embedded store database short without the writer's help, so
// no commit waits for the log's pages to be copied and synced into the database file. Every
// period a passive checkpoint copies what is committed, never waiting for a writer; once the log
// has grown past a limit (a writer busy enough never to let a passive pass catch up, which the
// log needs to start again from its beginning) it is also truncated. A truncation waits for
// every reader and holds writers back while it runs, so it runs only while the owner's own writer
// is between transactions: through the owner's gate when the writer is idle, or from the writer
// itself (BetweenTransactions) when it is busy. A writer that waited for the log inside its read
// snapshot would keep the truncation waiting, and itself, until the truncation gave up. The
// writers' own connections turn their automatic checkpoints off.
//
// Thread: Start and Stop from the owner's thread, BetweenTransactions from the owner's writer;
// the checkpoints run on a thread of their own, on a connection of their own that exists only
// between Start and Stop (db_ guards it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/qeThread.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"

struct TWalCheckpointOptions {
  // How often committed pages are copied into the database.
  std::chrono::milliseconds Period{200};
  // The log's length, in pages, from which it is truncated as well.
  int64_t TruncatePages = 4096;
};

class TAccessWalCheckpointer {
 public:
  // `sender`: the trace lines' sender, which outlives the checkpointer.
  explicit TAccessWalCheckpointer(const char* sender) : sender_(sender) {}
  ~TAccessWalCheckpointer() { Stop(); }
  TAccessWalCheckpointer(const TAccessWalCheckpointer&) = delete;
  TAccessWalCheckpointer& operator=(const TAccessWalCheckpointer&) = delete;

  // Runs the work it is given with the owner's writer held between transactions and returns
  // true; or, when the writer is busy, returns false without running it (the next period tries
  // again). Called on the checkpointer's thread; it must never wait for Stop.
  using TWriterGate = std::function<bool(const std::function<void()>& work)>;

  // Stops a running checkpointer, connects to `target` (an existing SQLite database) and starts
  // checkpointing. Raises OdbcError when the connection fails; nothing runs then.
  void Start(const platform::odbc::ConnectionTarget& target, const TWalCheckpointOptions& options,
             TWriterGate gate);
  // Waits for a checkpoint that runs (a truncation waits at most kCheckpointBusyTimeoutMs for
  // other connections), ends the thread and closes the connection. Idempotent.
  void Stop();
  bool Running() const { return thread_ != nullptr; }
  // For the owner's writer, with no transaction open: truncates the log when it has grown past
  // the limit and the checkpointer's own pass is not running. Never raises.
  void BetweenTransactions();

  // How long a truncation waits for other connections' readers and writers before it leaves the
  // log for the next period.
  static constexpr int kCheckpointBusyTimeoutMs = 100;

 private:
  void Checkpoint();
  void Truncate();
  // Runs `work` on the connection, tracing its error. REQUIRES: db_ held.
  template <typename Work>
  void Guarded(Work&& work);

  const char* sender_;
  TWalCheckpointOptions options_;
  TWriterGate gate_;
  platform::odbc::Connection db_;
  platform::odbc::Statement passive_{db_, "PRAGMA wal_checkpoint(PASSIVE)"};
  platform::odbc::Statement truncate_{db_, "PRAGMA wal_checkpoint(TRUNCATE)"};
  std::mutex dbMutex_;
  bool failing_ = false;  // the last checkpoint raised: its error is traced already
  std::atomic<bool> truncateWanted_{false};
  std::unique_ptr<TqeThread> thread_;
};
