/*
 * Table-driven tests fix each routine's alignment. IntToBCD is right-aligned and writes nothing
 * past its bytes. BCDToInt adds nibbles above 9 unchecked. DigitsToBCD is left-aligned, ends an
 * odd count with F and reads missing characters as 0.
 */
#include "common/BCDLib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BCDLibTest, IntToBCDIsRightAligned) {
  struct Case {
    uint64_t value;
    int digits;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {123, 3, {0x01, 0x23}},
      {12345, 4, {0x23, 0x45}},
      {0, 2, {0x00}},
      {100000000000, 12, {0x10, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // The buffer has one byte more than expected, set to 0xEE, so any write past (digits + 1) / 2
    // bytes shows in the final check.
    std::vector<uint8_t> out(c.expected.size() + 1, 0xEE);
    IntToBCD(c.value, out.data(), c.digits);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.expected) << c.value;
    EXPECT_EQ(out.back(), 0xEE);
  }
}

TEST(BCDLibTest, BCDToIntTakesNibblesUnchecked) {
  const uint8_t plain[] = {0x01, 0x23};
  EXPECT_EQ(BCDToInt(plain, 4), 123u);
  // Three digits still read two bytes, and the leading 0 nibble leaves 123 unchanged.
  EXPECT_EQ(BCDToInt(plain, 3), 123u);
  const uint8_t wild[] = {0x1A};
  EXPECT_EQ(BCDToInt(wild, 2), 20u);  // 1 * 10 + 10
}

TEST(BCDLibTest, DigitsToBCDIsLeftAligned) {
  struct Case {
    std::string text;
    int digits;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"123", 3, {0x12, 0x3F}},
      {"4564=12", 7, {0x45, 0x64, 0xD1, 0x2F}},
      {"12", 4, {0x12, 0x00}},  // missing characters count as 0
      {"?", 1, {0xFF}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.expected.size());
    DigitsToBCD(c.text, out.data(), c.digits);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

}  // namespace
