#include "tools/filebridge/qt/QtLoopHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdint>

#include "testing/QtTestApp.h"
#include "testing/WaitUntil.h"

namespace {

// Qt's timers count milliseconds in an int; a longer interval (a receipt's time-out in seconds
// as a technician may type it) must not come round to a short one.
TEST(QtLoopHostTest, AnIntervalBeyondQtsRangeIsNotCutShort) {
  testing_support::QtTestApp();
  TQtLoopHost host;
  bool longFired = false;
  bool shortFired = false;
  const auto longTimer = host.CreateTimer([&] { longFired = true; });
  const auto shortTimer = host.CreateTimer([&] { shortFired = true; });
  longTimer->Start(std::chrono::milliseconds((int64_t{1} << 32) + 10));  // 10 in an int
  shortTimer->Start(std::chrono::milliseconds(50));
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    QCoreApplication::processEvents();
    return shortFired;
  }));
  EXPECT_FALSE(longFired);
  EXPECT_TRUE(longTimer->Active());
}

}  // namespace
