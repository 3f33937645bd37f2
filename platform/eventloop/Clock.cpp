#include "platform/eventloop/Clock.h"

#include <algorithm>

namespace platform {

SteadyClock& SteadyClock::Instance() {
  static SteadyClock clock;
  return clock;
}

Clock::TimePoint ManualClock::Now() const {
  return TimePoint(Duration(ticks_.load(std::memory_order_acquire)));
}

void ManualClock::AddListener(Listener* listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(listener);
}

void ManualClock::RemoveListener(Listener* listener) {
  std::lock_guard lock(mutex_);
  std::erase(listeners_, listener);
}

void ManualClock::Advance(std::chrono::milliseconds step) {
  ticks_.fetch_add(std::chrono::duration_cast<Duration>(step).count(), std::memory_order_acq_rel);
  std::lock_guard lock(mutex_);
  for (Listener* listener : listeners_) listener->ClockMoved();
}

}  // namespace platform
