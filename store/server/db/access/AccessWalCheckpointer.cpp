#include "store/server/db/access/AccessWalCheckpointer.h"

#include <exception>
#include <string>
#include <utility>

#include "store/server/VyrServerLog.h"

void TAccessWalCheckpointer::Start(const platform::odbc::ConnectionTarget& target,
                                   const TWalCheckpointOptions& options, TWriterGate gate) {
  Stop();
  options_ = options;
  gate_ = std::move(gate);
  db_.Connect(target);
  try {
    db_.ExecuteDirect("PRAGMA busy_timeout = " + std::to_string(kCheckpointBusyTimeoutMs));
  } catch (...) {
    db_.Disconnect();
    throw;
  }
  failing_ = false;
  lastLogPages_ = -1;
  thread_ = std::make_unique<TqeThread>("TAccessWalCheckpointer");
  thread_->SetInterval(static_cast<int>(options_.Period.count()));
  thread_->SetCycled(true);
  thread_->SetOnExecute([this](TqeThread&) { Checkpoint(); });
  thread_->SetSuspended(false);
}

void TAccessWalCheckpointer::Stop() {
  if (thread_ == nullptr) return;
  thread_->Stop();
  thread_.reset();
  std::lock_guard lock(dbMutex_);
  wanted_ = TWalWork::None;
  db_.Disconnect();
}

template <typename Work>
void TAccessWalCheckpointer::Guarded(Work&& work) {
  try {
    work();
    failing_ = false;
  } catch (const std::exception& error) {
    // Traced once while it keeps failing; the log grows meanwhile, and each period tries again.
    if (!failing_) {
      WriteTraceException(sender_, "WalCheckpoint", kTraceLevelError, &error,
                          "Error checkpointing the database's write-ahead log");
    }
    failing_ = true;
  }
}

void TAccessWalCheckpointer::RunWanted() {
  if (wanted_ == TWalWork::Truncate) {
    // Its row starts with whether readers or writers kept it from finishing.
    truncate_.Execute();
    const bool busy = truncate_.Fetch() && truncate_.Field(0).AsInt64() != 0;
    truncate_.Close();
    if (!busy) wanted_ = TWalWork::None;
  } else if (wanted_ == TWalWork::Restart) {
    Passive();
    wanted_ = TWalWork::None;
  }
}

int64_t TAccessWalCheckpointer::Passive() {
  // Its row: whether it was kept from finishing, the log's pages, the pages copied.
  passive_.Execute();
  const int64_t logPages = passive_.Fetch() ? passive_.Field(1).AsInt64() : 0;
  passive_.Close();
  return logPages;
}

void TAccessWalCheckpointer::Checkpoint() {
  std::lock_guard lock(dbMutex_);
  Guarded([this] {
    const int64_t logPages = Passive();
    if (logPages >= options_.TruncatePages) {
      wanted_ = TWalWork::Truncate;
    } else if (logPages >= options_.RestartPages) {
      // The pages committed while the pass ran, copied with the writer between transactions:
      // the log then ends fully copied, so the writer's next commit starts it again from its
      // beginning instead of letting it grow until it is truncated. The writer waits for that
      // pass's syncs, and its next commit syncs the log's new header: so only once it is long.
      wanted_ = TWalWork::Restart;
    }
    if (wanted_ != TWalWork::None) gate_([this] { RunWanted(); });
    // Small passes often while the log grows (a long copy's writes and syncs stall the other
    // threads), seldom while nothing is written.
    const bool quiet = logPages == lastLogPages_;
    lastLogPages_ = logPages;
    thread_->SetInterval(static_cast<int>((quiet ? options_.IdlePeriod : options_.Period).count()));
  });
}

void TAccessWalCheckpointer::BetweenTransactions() {
  if (wanted_.load() == TWalWork::None) return;
  std::unique_lock lock(dbMutex_, std::try_to_lock);
  if (!lock || !db_.IsConnected()) return;
  Guarded([this] { RunWanted(); });
}
