/*
 * Checks the hold's order of events, its runs inside a waiting event, and what it drops when it
 * ends.
 */
#include "tools/filebridge/EventHold.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/eventloop/EventLoop.h"

namespace {

class EventHoldTest : public ::testing::Test {
 protected:
  void Event(char name) {
    events_.Post([this, name] { ran_ += name; });
  }

  platform::EventLoop loop_;
  platform::EventLoopPoster poster_{loop_};
  TEventHold events_{poster_};
  std::string ran_;
};

TEST_F(EventHoldTest, HeldEventsRunInTheirOrderOnceReleased) {
  Event('a');
  events_.Hold();
  Event('b');
  events_.Hold();
  // The run call for 'a' was posted before the Hold but finds it held, so nothing runs.
  loop_.RunDue();
  EXPECT_EQ(ran_, "");
  events_.Release();
  loop_.RunDue();
  EXPECT_EQ(ran_, "");  // held until the last release
  Event('c');
  events_.Release();
  Event('d');
  // The loop now has five runs queued for four events: c's own, three from the last Release, and
  // d's. One of them finds the queue empty.
  loop_.RunDue();
  EXPECT_EQ(ran_, "abcd");
  events_.Release();  // one too many changes nothing
  Event('e');
  loop_.RunDue();
  EXPECT_EQ(ran_, "abcde");
}

// An event that waits, letting the loop run, lets the events behind it run meanwhile.
TEST_F(EventHoldTest, EventsBehindOneThatWaitsRunInItsWait) {
  events_.Hold();
  events_.Post([this] {
    ran_ += "wait(";
    // This nested RunDue runs the calls posted for b and c, so they finish inside this event.
    loop_.RunDue();
    ran_ += ")";
  });
  Event('b');
  Event('c');
  events_.Release();
  loop_.RunDue();
  EXPECT_EQ(ran_, "wait(bc)");
}

TEST_F(EventHoldTest, EventsLeftWhenItEndsAreDropped) {
  {
    TEventHold events(poster_);
    events.Hold();
    events.Post([this] { ran_ += 'x'; });
    // Even after a delay of zero, this posts through the ended hold, whose alive flag is already
    // false, so 'y' is never queued.
    events.PostAfter(std::chrono::milliseconds(0), [this] { ran_ += 'y'; });
  }
  loop_.RunDue();
  EXPECT_EQ(ran_, "");
}

}  // namespace
