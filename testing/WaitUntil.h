#pragma once

// Waiting for what a test checks, never for a fixed time. The limit only guards against a hang:
// it holds on a loaded 2-core machine under a sanitizer. Test support only.

#include <chrono>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::seconds kHangGuard{30};

// Polls `condition` every 5 ms until it holds or `limit` has passed; its last value.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kHangGuard) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (condition()) return true;
  return condition();
}

}  // namespace testing_support
