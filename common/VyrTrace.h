#pragma once

// The store server's trace writer: a thread that takes lines from any thread without making it
// wait for the disk, and appends them to the trace file about once a second, cutting the file
// over into a bounded number of numbered backups when it grows too large. Each line is seven
// quoted, comma-separated fields. Lines the file cannot take (a full disk) wait in a bounded
// backlog and are written, whole and in order, as far as room comes back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/TraceFile.h"
#include "common/qeThread.h"

// Seven fields, each in double quotes with inner quotes doubled, joined by commas: date
// "dd/mm/yyyy", time "hh:nn:ss:zzz", the sender's class name ("nil" for none), the routine, the
// number, text 1 and text 2. A control character inside a field (below 32, 127, and the bytes
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D that Windows-1252 leaves without a character) is written as a
// backslash and two hex digits ("\0D", "\09", "\81"), so one call is always one line; other
// bytes are kept as they are.
std::string FormatVyrTraceLine(const TTraceStamp& stamp, const char* senderClass,
                               std::string_view routine, int number, std::string_view text1,
                               std::string_view text2);

// True when a line of `level` (1 error, 2 information) is written at the trace-level setting:
// 0 writes nothing, 1 errors only, 2 or more errors and information.
inline bool TraceLevelWrites(int traceLevel, int level) {
  return traceLevel != 0 && level <= traceLevel;
}

// Thread: owned by one object (the server core), which destroys it after every thread that
// logs has ended. Log and AddLine from any thread. Each queue's mutex guards its lines and is
// held by the writer while it writes that queue; flushMutex_ guards the backlog and lets one
// flush run at a time. Lock order: flushMutex_, then queueA_, then queueB_.
class TVyrTrace : public TTraceFileSettings {
 public:
  using TRollOverEvent = std::function<void(TVyrTrace& sender)>;

  // The thread starts at Resume() when created suspended. File settings (TTraceFileSettings):
  // maximum size 4194304 bytes, 1 backup.
  explicit TVyrTrace(bool createSuspended = true);
  // Stops the thread and writes every line still queued.
  ~TVyrTrace();
  TVyrTrace(const TVyrTrace&) = delete;
  TVyrTrace& operator=(const TVyrTrace&) = delete;

  // Room reserved, half in each queue; default 64.
  void SetQueueCapacity(int capacity);
  // A queue takes a line only while it holds fewer than MaxQueued / 2 (lines added between two
  // flushes; those the file could not take wait in the backlog); default 2147483647.
  void SetMaxQueued(int maxQueued) { maxQueued_ = maxQueued; }
  // Called instead of the backup renaming, on the writer thread.
  void SetOnRollOver(TRollOverEvent onRollOver) { SetRollOverEvent(*this, std::move(onRollOver)); }
  void SetPriority(TThreadPriority priority) { thread_.SetPriority(priority); }

  // Queues one line stamped now; never raises.
  void Log(const char* senderClass, std::string_view routine, int number, std::string_view text1,
           std::string_view text2 = {}) noexcept;
  // Queues the line, or drops it at the queue limit; never raises.
  void AddLine(std::string line) noexcept;
  // Writes the backlog and both queues on the calling thread. Lines that could not be written
  // wait in the backlog, ahead of newer lines; past the backlog limit the oldest are dropped and
  // one line tells how many.
  void Flush();
  void Resume() { thread_.Resume(); }
  // Ends the thread after its last flush and waits for it. Lines queued later are written by
  // Flush() or the destructor.
  void Stop();

 private:
  struct Queue {
    TMutex mutex;
    std::vector<std::string> lines GUARDED_BY(mutex);
  };

  void Execute();
  // Writes the backlog, then A, then B. Lines a write leaves behind go to the backlog, ahead of
  // every newer line, so each thread's lines reach the file in the order they were added.
  void FlushQueues() REQUIRES(flushMutex_);
  // Writes the backlog's lines in order, as many as fit; true when none is left.
  bool WriteBacklog(const Values& settings) REQUIRES(flushMutex_);
  // Writes the queue's lines in order, as many as fit, and moves the others to the backlog;
  // true when all were written.
  bool WriteQueue(Queue& queue, const Values& settings) REQUIRES(flushMutex_);
  // Moves lines `from` .. end of a queue, encoded, to the backlog and empties the queue.
  void KeepUnwritten(std::vector<std::string>& lines, size_t from, const Values& settings)
      REQUIRES(flushMutex_);

  std::atomic<size_t> queueCapacity_{64};
  std::atomic<int> maxQueued_{2147483647};
  TMutex flushMutex_;
  TTraceBacklog backlog_ GUARDED_BY(flushMutex_);
  Queue queueA_;
  Queue queueB_;
  std::atomic<bool> writingA_{false};
  TThreadEx thread_;  // last: its thread ends before the queues go
};
