/*
 * Checks three things. Task times round-trip through the 12-hour text, including midnight, noon
 * and both ends of the year range. Texts that are not real 12-hour dates are refused and leave the
 * stamp untouched. SetTaskXMLValue handles empty, bad and overlong texts as described.
 */
#include "store/messages/VyrTaskXML.h"

#include <gtest/gtest.h>

#include "common/ConvertError.h"
#include "testing/ScheduledTasks.h"

namespace {

using testing_support::Stamp;

TEST(VyrTaskXMLTest, TimesTravelOnTheTwelveHourClock) {
  struct Case {
    TTimeStamp stamp;
    std::string text;
  };
  const Case cases[] = {
      {Stamp(2026, 12, 13, 14, 5, 0), "13/12/2026 02:05:00 PM"},
      {Stamp(2026, 1, 2, 0, 0, 1), "02/01/2026 12:00:01 AM"},
      {Stamp(2026, 1, 2, 12, 59, 59), "02/01/2026 12:59:59 PM"},
      {Stamp(1, 1, 1, 11, 0, 0), "01/01/0001 11:00:00 AM"},
      {Stamp(9999, 12, 31, 23, 59, 59), "31/12/9999 11:59:59 PM"},
      {TTimeStamp{}, "30/12/1899 12:00:00 AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TaskTimeText(c.stamp), c.text);
    // Starts from a non-zero stamp, so the zero-stamp case proves the read really writes the
    // stamp.
    TTimeStamp read{1, 1};
    ASSERT_TRUE(TryTaskTimeFromText(c.text, read));
    EXPECT_EQ(read, c.stamp);
  }
  // This stamp has to be refused with EConvertError rather than turned into text.
  EXPECT_THROW(TaskTimeText(TTimeStamp{0, 4'000'000}), EConvertError);
}

TEST(VyrTaskXMLTest, OnlyTwelveHourTextsOfRealDatesAreRead) {
  // The cases are a day that does not exist, a 24-hour time, a date alone, hour 13 with PM, and
  // empty text.
  for (const std::string text : {"31/02/2026 02:05:00 PM", "13/12/2026 14:05:00", "13/12/2026",
                                 "13/12/2026 13:05:00 PM", ""}) {
    TTimeStamp stamp{7, 7};
    EXPECT_FALSE(TryTaskTimeFromText(text, stamp)) << text;
    EXPECT_EQ(stamp, (TTimeStamp{7, 7})) << text;
  }
}

TEST(VyrTaskXMLTest, MembersAreSetFromTheirTexts) {
  using enum TVyrTaskXMLField;
  TExecProcessScheduledTask task("", "");
  EXPECT_TRUE(SetTaskXMLValue(task, taskruncount, "12"));
  EXPECT_TRUE(SetTaskXMLValue(task, taskruncount, ""));
  // The bad text fails, and RunCount keeps the 12 set first, just as the empty text kept it.
  EXPECT_FALSE(SetTaskXMLValue(task, taskruncount, "1x"));
  EXPECT_EQ(task.RunCount, 12);
  // A 24-hour time is not read, yet the call still succeeds and the member keeps its zero value.
  EXPECT_TRUE(SetTaskXMLValue(task, taskfirstrun, "13/12/2026 14:05:00"));
  EXPECT_EQ(task.FirstRunDateTime, TTimeStamp{});
  EXPECT_TRUE(SetTaskXMLValue(task, taskexcludedays, "101000011"));
  EXPECT_EQ(task.ExcludeDays, "1010000");
  EXPECT_TRUE(SetTaskXMLValue(task, taskexcludedays, ""));
  EXPECT_EQ(task.ExcludeDays, "0000000");
  // taskindex is accepted but changes nothing.
  EXPECT_TRUE(SetTaskXMLValue(task, taskindex, "9"));
  EXPECT_TRUE(SetTaskXMLValue(task, taskexecparams, "-a \"b c\""));
  EXPECT_EQ(task.ParamsStr, "-a \"b c\"");
}

}  // namespace
