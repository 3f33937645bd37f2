#pragma once

// A value that threads read and replace whole: a reader takes the current value and keeps it as
// long as it needs, unchanged; a writer puts a new value in place for the readers that come
// after. Stands in for std::atomic<std::shared_ptr<T>>, whose libstdc++ 12 load releases its
// lock with a relaxed store: the pointer it read is not ordered before the next store's write,
// a data race that ThreadSanitizer reports.

#include <memory>
#include <utility>

#include "common/Mutex.h"

// Thread: any thread may call any member; mutex_ guards value_ for the time of one copy or swap.
// A replaced value is freed outside the lock, by the last thread that holds it.
template <class T>
class TSharedSnapshot {
 public:
  TSharedSnapshot() = default;
  explicit TSharedSnapshot(std::shared_ptr<T> value) : value_(std::move(value)) {}
  TSharedSnapshot(const TSharedSnapshot&) = delete;
  TSharedSnapshot& operator=(const TSharedSnapshot&) = delete;

  std::shared_ptr<T> Load() const EXCLUDES(mutex_) {
    TMutexLock lock(mutex_);
    return value_;
  }

  void Store(std::shared_ptr<T> value) EXCLUDES(mutex_) {
    {
      TMutexLock lock(mutex_);
      value_.swap(value);
    }
  }

 private:
  mutable TMutex mutex_;
  std::shared_ptr<T> value_ GUARDED_BY(mutex_);
};
