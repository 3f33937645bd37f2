#pragma once

// The time source of an event loop: the steady clock in programs, a clock moved by hand in tests
// so that timers can be checked to the millisecond without waiting.

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = TimePoint::duration;

  // Told when a clock that does not move by itself has been moved.
  class Listener {
   public:
    virtual void ClockMoved() = 0;

   protected:
    ~Listener() = default;
  };

  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // True when time passes by itself, so a waiter may sleep until a deadline. False for a clock
  // that moves only when told to; it then tells its listeners.
  virtual bool IsRealTime() const = 0;
  virtual void AddListener(Listener*) {}
  virtual void RemoveListener(Listener*) {}
};

class SteadyClock final : public Clock {
 public:
  // The one instance every loop uses unless given another clock.
  static SteadyClock& Instance();
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  bool IsRealTime() const override { return true; }
};

// Thread: any thread may read or move it; mutex_ guards the listeners (the time is atomic, so
// Now() never waits for a listener being told).
class ManualClock final : public Clock {
 public:
  TimePoint Now() const override;
  bool IsRealTime() const override { return false; }
  void AddListener(Listener* listener) override;
  void RemoveListener(Listener* listener) override;
  // Moves the clock forward and tells every listener.
  void Advance(std::chrono::milliseconds step);

 private:
  std::atomic<TimePoint::rep> ticks_{0};
  std::mutex mutex_;
  std::vector<Listener*> listeners_;
};

}  // namespace platform
