#pragma once

// The event loop of a program without windows: calls posted from any thread, timers that any
// thread starts and stops, and a blocking "run this on the loop thread" for threads that must
// hand work over and wait for it. An idle loop sleeps on a condition variable until something
// is posted or the next timer is due.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/eventloop/Clock.h"

namespace platform {

// Thread: Run() (or RunDue()) makes the calling thread the loop thread; every other member may
// be called from any thread. mutex_ guards the calls, the timers and the state flags.
class EventLoop : private Clock::Listener {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  using Milliseconds = std::chrono::milliseconds;

  explicit EventLoop(Clock& clock = SteadyClock::Instance());
  // REQUIRES: Run() has returned or never ran. Calls not yet run are dropped.
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Serves calls and timers on the calling thread until Quit(). Returns at once after Quit().
  void Run();
  // Runs, on the calling thread, every call posted so far and every timer due at the clock's
  // present time, without waiting; returns how many ran. For loops driven by hand (tests).
  int RunDue();
  // Ends Run() after the call in progress. Final: calls posted later are dropped, and callers
  // waiting in Invoke() for a call that will not run return false.
  void Quit();
  bool Quitting() const;
  bool IsLoopThread() const;

  // Queues a call for the loop thread, in order. Dropped after Quit().
  void Post(Task task);
  // Runs the call on the loop thread and waits until it has run. On the loop thread itself it
  // runs at once. An exception of the call is raised again in the caller. False when the loop
  // quit before running it.
  bool Invoke(const Task& task);

  // The timer first fires `first` after now, then every `every` (0: once). Ticks missed while
  // the loop was busy are merged into one. Ties fire in the order the timers were started.
  TimerId StartTimer(Milliseconds first, Milliseconds every, Task task);
  // After it returns the timer fires no more; called from another thread it also waits for a
  // tick of that timer in progress. False when the timer was not running.
  bool StopTimer(TimerId id);
  bool TimerActive(TimerId id) const;

  // Where exceptions of posted calls and timers go (the loop goes on); standard error by
  // default. Set it before Run().
  void SetExceptionHandler(std::function<void(std::string_view what)> handler);

 private:
  struct InvokeState;
  struct Call {
    Task task;
    std::shared_ptr<InvokeState> invoke;  // set for Invoke(): the caller waits on it
  };
  struct TimerEntry {
    Clock::TimePoint due;
    Clock::Duration every;
    std::shared_ptr<const Task> task;
  };

  void ClockMoved() override;
  void Signal();  // REQUIRES: mutex_ held
  bool RunOne(std::unique_lock<std::mutex>& lock);
  void RunGuarded(const Task& task);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the loop thread waits here
  std::condition_variable finished_;  // Invoke() and StopTimer() callers wait here
  std::deque<Call> calls_;
  std::map<TimerId, TimerEntry> timers_;
  std::set<std::pair<Clock::TimePoint, TimerId>> schedule_;
  TimerId nextTimerId_ = 1;
  TimerId runningTimer_ = 0;
  uint64_t generation_ = 0;  // moves on every change the waiting loop must look at
  bool quit_ = false;
  std::thread::id loopThread_;
  std::function<void(std::string_view)> exceptionHandler_;
};

// A timer owned by an object: stopped when it is destroyed, so its call never outlives the
// owner. Thread: owned by one thread; the loop it runs on may be another.
class Timer {
 public:
  explicit Timer(EventLoop& loop) : loop_(loop) {}
  ~Timer() { Stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Restarts the timer when it runs already.
  void Start(EventLoop::Milliseconds first, EventLoop::Milliseconds every, EventLoop::Task task);
  void Stop();
  bool Active() const { return id_ != 0 && loop_.TimerActive(id_); }

 private:
  EventLoop& loop_;
  EventLoop::TimerId id_ = 0;
};

}  // namespace platform
