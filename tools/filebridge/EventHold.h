#pragma once

// The payment control's events on their way to the program's loop, held back while something
// that lets the loop run must not be interrupted by them: the backdrop going up, which a
// handler that waits (for a receipt's removal) would otherwise keep half up, prompt unseen.
// Held events run afterwards in the order they came, each from a call of its own posted to the
// loop, so one that waits lets the next run inside its wait.

#include <chrono>
#include <deque>
#include <memory>

#include "common/Mutex.h"
#include "platform/paycontrol/EventPoster.h"

// Thread: Post and PostAfter from any thread; Hold, Release and the events on the loop's. The
// loop's poster must outlive it; events still held when it ends are dropped.
class TEventHold final : public platform::EventPoster {
 public:
  explicit TEventHold(platform::EventPoster& loop) : loop_(loop) {}
  ~TEventHold() override { *alive_ = false; }
  TEventHold(const TEventHold&) = delete;
  TEventHold& operator=(const TEventHold&) = delete;

  void Post(Task task) override;
  void PostAfter(std::chrono::milliseconds delay, Task task) override;

  // Holds the events until as many Release calls have come.
  void Hold() { ++holds_; }
  void Release();
  bool Holding() const { return holds_ > 0; }

 private:
  void PostRun();
  void RunNext();

  platform::EventPoster& loop_;
  TMutex mutex_;
  std::deque<Task> events_ GUARDED_BY(mutex_);
  int holds_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the calls posted to the loop
};
