#pragma once

// A stop that one thread gives and another heeds in its work: a wait of the work ends at once, and
// the cancel the work gave for what it runs now (a statement that waits on a database, say) is run
// by the stopping thread. Work that begins after the stop is never run.
//
// Thread: any thread may call any member; one work at a time runs under Run. mutex_ guards stopped_
// and cancel_. Stop runs the cancel holding it, so work that ends waits for a cancel under way
// before what the cancel reaches goes; a cancel takes only locks that come after this one.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TStopSignal {
 public:
  TStopSignal() = default;
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  // Ends the waits and cancels the work under way. Idempotent.
  void Stop();
  bool Stopped() const;
  // Waits for the stop, `time` at most; true once stopped.
  bool WaitFor(std::chrono::milliseconds time) const;

  // Runs `work`, `cancel` called from the stopping thread when the stop comes meanwhile; false,
  // with `work` not run, once stopped. What `work` raises passes through.
  template <typename Work>
  bool Run(std::function<void()> cancel, Work&& work) {
    if (!Begin(std::move(cancel))) return false;
    const TWorkEnd end(*this);
    work();
    return true;
  }

 private:
  class TWorkEnd {
   public:
    explicit TWorkEnd(TStopSignal& signal) : signal_(signal) {}
    ~TWorkEnd() { signal_.End(); }
    TWorkEnd(const TWorkEnd&) = delete;
    TWorkEnd& operator=(const TWorkEnd&) = delete;

   private:
    TStopSignal& signal_;
  };

  bool Begin(std::function<void()> cancel);
  void End();

  mutable std::mutex mutex_;
  mutable std::condition_variable stopCame_;
  bool stopped_ = false;
  std::function<void()> cancel_;  // the work's under way
};
