#pragma once

// The file interface's trace writer: a thread that appends queued lines, each stamped with the
// local date and time it was queued, to the trace file once a second (sooner once
// kFlushEarlyBytes of text wait, so a busy lane's queue stays small), and cuts the file over
// into numbered backups when it grows past its limit. Lines the file cannot take (a full disk)
// wait in a bounded backlog and are written, whole and in order, as far as room comes back.

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/TraceFile.h"
#include "common/qeThread.h"

// Thread: owned by one object (the file interface's main form), which destroys it after every
// thread that logs has ended. AddLine from any thread. queueMutex_ guards the queue, for one
// append or one take; flushMutex_ the backlog and lets one flush run at a time. Lock order:
// flushMutex_, then queueMutex_.
class TTrace : public TTraceFileSettings {
 public:
  using TRollOverEvent = std::function<void(TTrace& sender)>;
  // Backups 0000 to 1000, the oldest replaced once all exist.
  static constexpr int kDefaultBackupCount = 1001;
  // Text queued that has the thread flush before its second is up.
  static constexpr size_t kFlushEarlyBytes = 256 * 1024;

  // File settings (TTraceFileSettings): maximum size 2000000 bytes, kDefaultBackupCount backups.
  explicit TTrace(bool createSuspended = true);
  // Stops the thread and writes every line still queued.
  ~TTrace();
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;

  // "dd/mm/yyyy hh:nn:ss:zzz " in front of every line; default true.
  void SetTimeStamp(bool timeStamp) { timeStamp_ = timeStamp; }
  // Called instead of the backup renaming, on the writer thread.
  void SetOnRollOver(TRollOverEvent onRollOver) { SetRollOverEvent(*this, std::move(onRollOver)); }
  void SetPriority(TThreadPriority priority) { thread_.SetPriority(priority); }

  // Queues the line with the time now; never raises.
  void AddLine(std::string_view line) noexcept;
  // Writes what is queued on the calling thread. Lines that could not be written are kept, as
  // formatted the first time, and go out ahead of newer lines; past the backlog limit the oldest
  // are dropped and one line tells how many.
  void Flush();
  void Resume() { thread_.Resume(); }
  // Ends the thread after its last flush and waits for it.
  void Stop();

 private:
  struct Entry {
    TTraceStamp stamp;
    std::string line;
  };

  void Execute();

  std::atomic<bool> timeStamp_{true};
  TMutex queueMutex_;
  // A deque: a burst of lines between two flushes never needs a copy of the whole queue, as a
  // growing vector would, so memory follows the lines queued.
  std::deque<Entry> queue_ GUARDED_BY(queueMutex_);
  size_t queuedBytes_ GUARDED_BY(queueMutex_) = 0;
  TMutex flushMutex_;
  TTraceBacklog backlog_ GUARDED_BY(flushMutex_);
  TThreadEx thread_;  // last: its thread ends before the queue goes
};
