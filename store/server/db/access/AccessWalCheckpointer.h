#pragma once

// Keeps the write-ahead log of the embedded store database short without the writer's help, so
// no commit waits for the log's pages to be copied and synced into the database file. Every
// period a passive checkpoint copies what is committed, never waiting for a writer. A log
// starts again from its beginning only once it is wholly copied while its writer is between
// transactions, which a busy writer never lets a passive pass see: so once the log is long the
// pages committed during the last pass are copied with the writer held between transactions
// (through the owner's gate when the writer is idle, or from the writer itself,
// BetweenTransactions, when it is busy). The writer waits for that pass's syncs and its next
// commit syncs the log's new header, which is why it waits for a long log. Should the log
// still grow past a limit it is truncated the same way: a truncation waits for every reader and
// holds writers back while it runs. A writer that waited for the log inside its read snapshot
// would keep that work waiting, and itself, until it gave up. The writers' own connections turn
// their automatic checkpoints off.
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
  // How often committed pages are copied into the database while the log grows, and how often
  // a log that did not grow is looked at.
  std::chrono::milliseconds Period{10};
  std::chrono::milliseconds IdlePeriod{200};
  // The log's length, in pages, from which it is truncated as well (a writer that never lets
  // it start again).
  int64_t TruncatePages = 131072;
  // The log's length, in pages, from which it is made to start again from its beginning.
  int64_t RestartPages = 32768;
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
  // For the owner's writer, with no transaction open: copies the last pages or truncates the log
  // when that is due and the checkpointer's own pass is not running. Never raises.
  void BetweenTransactions();

  // How long a truncation waits for other connections' readers and writers before it leaves the
  // log for the next period.
  static constexpr int kCheckpointBusyTimeoutMs = 100;

 private:
  void Checkpoint();
  // Copies what the log holds into the database; the log's length in pages.
  int64_t Passive();
  // The work the writer is wanted between its transactions for. REQUIRES: db_ held.
  void RunWanted();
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
  bool failing_ = false;       // the last checkpoint raised: its error is traced already
  int64_t lastLogPages_ = -1;  // the log's length at the last pass
  enum class TWalWork { None, Restart, Truncate };
  std::atomic<TWalWork> wanted_{TWalWork::None};
  std::unique_ptr<TqeThread> thread_;
};
