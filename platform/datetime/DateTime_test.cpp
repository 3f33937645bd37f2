#include "platform/datetime/DateTime.h"

#include <gtest/gtest.h>

#include "platform/datetime/FormatSettings.h"

namespace platform {
namespace {

TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, ms, value));
  return value;
}

TEST(DateTimeTest, DayCountMatchesThePlatform) {
  EXPECT_EQ(Make(1899, 12, 30), 0.0);
  EXPECT_EQ(Make(1900, 1, 1), 2.0);
  EXPECT_EQ(Make(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(Make(1899, 12, 31, 12), 1.5);
  TDateTime unused = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, unused));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, unused));

  const DateTimeParts p = DecodeDateTime(Make(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.ms, 999);
  EXPECT_EQ(p.dayOfWeek, 5);  // a Thursday
}

TEST(DateTimeTest, Formats) {
  const TDateTime afternoon = Make(2024, 12, 5, 15, 4, 5, 67);
  const TDateTime midnight = Make(2024, 12, 25, 0, 30, 0, 0);
  struct Case {
    std::string format;
    TDateTime value;
    std::string expected;
  };
  const Case cases[] = {
      {"dd/mm/yyyy hh:nn:ss:zzz", afternoon, "05/12/2024 15:04:05:067"},
      {"dd/mm/yyyy hh:nn:ss AM/PM", afternoon, "05/12/2024 03:04:05 PM"},
      {"dd/mm/yyyy hh:nn:ss am/pm", midnight, "25/12/2024 12:30:00 am"},
      {"dd/mm/yyyy hh:mm:ss", afternoon, "05/12/2024 15:04:05"},
      {"d/m/yy h:n:s", afternoon, "5/12/24 15:4:5"},
      {"yyyymmddhhnnss", afternoon, "20241205150405"},
      {"dddd, d mmmm yyyy", afternoon, "Thursday, 5 December 2024"},
      {"ddd mmm", afternoon, "Thu Dec"},
      {"'at' hh\"h\"", afternoon, "at 15h"},
      {"dd-mm-yy hh:nn:ss", afternoon, "05-12-24 15:04:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
}

TEST(DateTimeTest, ReadsDatesInTheShortDateOrder) {
  struct Case {
    std::string text;
    bool ok;
    TDateTime expected;
  };
  const Case cases[] = {
      {"25/12/2024", true, Make(2024, 12, 25)},
      {"5/1/2024 03:04:05 PM", true, Make(2024, 1, 5, 15, 4, 5)},
      {"05/01/2024 12:00:00 AM", true, Make(2024, 1, 5)},
      {"5/1/24 13:04", true, Make(2024, 1, 5, 13, 4)},
      {"31/02/2024", false, 0},
      {"25/12/2024 13:04:05 PM", false, 0},
      {"25-12-2024", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = 0;
    EXPECT_EQ(TryStrToDateTime(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace platform
