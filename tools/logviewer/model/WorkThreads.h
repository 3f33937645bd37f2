#pragma once

// How the model spreads the work of loading or searching a large log over the machine's cores: a
// fixed set of parts, each on a thread of its own, all joined before the call returns.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

// Texts below this are read by one thread.
inline constexpr size_t kMinBytesAThread = 4 << 20;
inline constexpr unsigned kMaxWorkThreads = 8;
// Lines a working thread goes through between two looks at its stop token, so that a stop ends
// the work within moments.
inline constexpr size_t kStopCheckLines = 4096;

// The cores this process may run on (its affinity, as taskset or a container sets it).
inline unsigned UsableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The threads worth using for `amount` of work when each should have at least `minAThread`.
inline unsigned WorkThreadCount(size_t amount, size_t minAThread = kMinBytesAThread) {
  const unsigned cores = UsableCores();
  const size_t byAmount = std::max<size_t>(1, amount / minAThread);
  return static_cast<unsigned>(std::min<size_t>({cores, kMaxWorkThreads, byAmount}));
}

// How a piece of work that the model spreads over threads runs.
struct TWorkRun {
  // The work is done by this many threads (1: the calling thread alone); more than one needs
  // input that any thread may read while the work runs.
  unsigned Threads = 1;
  // Told on the calling thread, while the work runs, of the percentage done so far.
  std::function<void(int percent)> OnProgress;
  // Asked between steps: once a stop is requested the work ends early, its result incomplete.
  std::stop_token Stop;
};

// Runs `work(index)` for every index 0 .. count - 1, each on a thread of its own (index 0 on the
// calling thread), and returns when all have ended. `work` must not throw.
template <typename Work>
void RunOnThreads(size_t count, const Work& work) {
  std::vector<std::jthread> threads;
  for (size_t index = 1; index < count; ++index)
    threads.emplace_back([&work, index] { work(index); });
  if (count > 0) work(0);
}

// Runs `work(index)` for every index 0 .. count - 1, each on a thread of its own, and `watch()` on
// the calling thread meanwhile; returns when `watch` has returned and every thread has ended.
// `work` must not throw.
template <typename Work, typename Watch>
void RunOnThreadsWatched(size_t count, const Work& work, const Watch& watch) {
  std::vector<std::jthread> threads;
  for (size_t index = 0; index < count; ++index)
    threads.emplace_back([&work, index] { work(index); });
  watch();
}

// How far threads sharing a piece of work have come, for the thread that started them to report
// meanwhile (with RunOnThreadsWatched).
class TWorkProgress {
 public:
  explicit TWorkProgress(size_t threads) : running_(threads) {}

  // Working threads: `done` more units have been done.
  void Add(size_t done) {
    done_.fetch_add(done, std::memory_order_relaxed);
    Changed();
  }
  // Working threads: this thread has ended.
  void Ended() {
    running_.fetch_sub(1, std::memory_order_release);
    Changed();
  }
  // Watching thread: tells `report` the count of units done whenever it grows, until every
  // working thread has ended; the last report counts all of them.
  template <typename Report>
  void Follow(const Report& report) {
    for (;;) {
      const uint32_t seen = changes_.load(std::memory_order_acquire);
      const bool ended = running_.load(std::memory_order_acquire) == 0;
      report(done_.load(std::memory_order_relaxed));
      if (ended) return;
      changes_.wait(seen, std::memory_order_acquire);
    }
  }
  // Watching thread: as Follow, telling `onProgress` (when set) each new percentage of `total`
  // units done.
  void FollowPercent(size_t total, const std::function<void(int percent)>& onProgress) {
    int told = -1;
    Follow([&](size_t done) {
      const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
      if (percent == told || !onProgress) return;
      told = percent;
      onProgress(percent);
    });
  }

 private:
  void Changed() {
    changes_.fetch_add(1, std::memory_order_release);
    changes_.notify_one();
  }

  std::atomic<size_t> done_{0};
  std::atomic<size_t> running_;
  std::atomic<uint32_t> changes_{0};
};
