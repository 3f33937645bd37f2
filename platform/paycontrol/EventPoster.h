#pragma once

// How a payment control hands its events to the program's loop: the Qt loop in programs, a
// platform::EventLoop in tests and programs without windows.

#include <chrono>
#include <functional>

#include "platform/eventloop/EventLoop.h"

namespace platform {

class EventPoster {
 public:
  using Task = std::function<void()>;

  virtual ~EventPoster() = default;
  // Queues `task` to run on the loop thread after the current call has returned; never runs it
  // inside Post. Calls run in the order they were posted.
  virtual void Post(Task task) = 0;
  // Queues `task` to run on the loop thread once `delay` has passed.
  virtual void PostAfter(std::chrono::milliseconds delay, Task task) = 0;
};

// Posts to an EventLoop. Thread: any; the loop must outlive the poster.
class EventLoopPoster final : public EventPoster {
 public:
  explicit EventLoopPoster(EventLoop& loop) : loop_(loop) {}
  void Post(Task task) override { loop_.Post(std::move(task)); }
  void PostAfter(std::chrono::milliseconds delay, Task task) override {
    loop_.StartTimer(delay, EventLoop::Milliseconds::zero(), std::move(task));
  }

 private:
  EventLoop& loop_;
};

}  // namespace platform
