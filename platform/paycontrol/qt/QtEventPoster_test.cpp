#include "platform/paycontrol/qt/QtEventPoster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

namespace platform {
namespace {

class QtEventPosterTest : public ::testing::Test {
 protected:
  int argc_ = 1;
  char name_[16] = "test";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
};

TEST_F(QtEventPosterTest, CallsRunLaterOnTheLoopInOrder) {
  QtEventPoster poster;
  std::vector<int> ran;
  poster.Post([&] { ran.push_back(1); });
  poster.Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(QtEventPosterTest, CallsOfADestroyedPosterAreDropped) {
  int ran = 0;
  {
    QtEventPoster poster;
    poster.Post([&] { ++ran; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

TEST_F(QtEventPosterTest, WaitInsideAPostedCallRunsTheCallsQueuedBehindIt) {
  QtEventPoster poster;
  bool second = false;
  bool seenWhileWaiting = false;
  poster.Post([&] {
    ProcessPendingEvents();
    seenWhileWaiting = second;
  });
  poster.Post([&] { second = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(seenWhileWaiting);
}

}  // namespace
}  // namespace platform
