#pragma once

// What the file interface needs of its program's loop: posted calls (the payment control's
// events), a blocking hand-over from the folder monitor, timers and the end of the program. The
// Qt loop serves in the program; TEventLoopHost serves tests and benchmarks.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/eventloop/EventLoop.h"
#include "platform/paycontrol/EventPoster.h"

// A timer of the loop, stopped when it is destroyed. Thread: the loop's.
class TLoopTimer {
 public:
  virtual ~TLoopTimer() = default;
  // Calls the timer's tick every `every` from now on; restarts a running timer.
  virtual void Start(std::chrono::milliseconds every) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};

class TMainLoop {
 public:
  using Call = std::function<void()>;

  virtual ~TMainLoop() = default;
  virtual platform::EventPoster& Poster() = 0;
  // Runs the call on the loop thread and waits for it; false, without running it, once the loop
  // is ending. Any thread but the loop's.
  virtual bool Invoke(const Call& call) = 0;
  // A stopped timer that calls `tick` on the loop thread. Loop thread.
  virtual std::unique_ptr<TLoopTimer> CreateTimer(Call tick) = 0;
  // Asks the program to end once the current call returns to the loop. Loop thread.
  virtual void RequestEnd() = 0;
};

// A platform::EventLoop as the file interface's loop; the loop must outlive it.
class TEventLoopHost final : public TMainLoop {
 public:
  explicit TEventLoopHost(platform::EventLoop& loop) : loop_(loop), poster_(loop) {}

  platform::EventPoster& Poster() override { return poster_; }
  bool Invoke(const Call& call) override { return loop_.Invoke(call); }
  std::unique_ptr<TLoopTimer> CreateTimer(Call tick) override {
    return std::make_unique<TTimer>(loop_, std::move(tick));
  }
  void RequestEnd() override { loop_.Quit(); }

 private:
  class TTimer final : public TLoopTimer {
   public:
    TTimer(platform::EventLoop& loop, Call tick) : timer_(loop), tick_(std::move(tick)) {}
    void Start(std::chrono::milliseconds every) override { timer_.Start(every, every, tick_); }
    void Stop() override { timer_.Stop(); }
    bool Active() const override { return timer_.Active(); }

   private:
    platform::Timer timer_;
    Call tick_;
  };

  platform::EventLoop& loop_;
  platform::EventLoopPoster poster_;
};
