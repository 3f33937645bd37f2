/*
 * Converts between binary integers, digit text and packed BCD. IntToBCD fills its bytes from the
 * last one back, two digits at a time. BCDToInt reads them forward. DigitsToBCD packs characters
 * from the front.
 */
#include "common/BCDLib.h"

void IntToBCD(uint64_t value, uint8_t* dest, int digits) {
  // Starts at the last byte. For value 123 and 3 digits, byte 1 gets 0x23, then byte 0 gets 0x01.
  for (int i = (digits + 1) / 2 - 1; i >= 0; --i) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    dest[i] = static_cast<uint8_t>(((pair / 10) << 4) | (pair % 10));
    value /= 100;
  }
}

uint64_t BCDToInt(const uint8_t* source, int digits) {
  uint64_t result = 0;
  for (int i = 0; i < (digits + 1) / 2; ++i) {
    result = result * 10 + (source[i] >> 4);
    result = result * 10 + (source[i] & 15);
  }
  return result;
}

void DigitsToBCD(std::string_view text, uint8_t* dest, int digits) {
  auto nibble = [&](int index) -> unsigned {
    return static_cast<size_t>(index) < text.size() ? static_cast<unsigned char>(text[index]) & 15
                                                    : 0;
  };
  for (int i = 0; i < (digits + 1) / 2; ++i) {
    // An odd digit count leaves the last low nibble without a character, so it becomes F: "123"
    // gives 0x12, 0x3F.
    const unsigned low = 2 * i + 1 < digits ? nibble(2 * i + 1) : 15;
    dest[i] = static_cast<uint8_t>((nibble(2 * i) << 4) | low);
  }
}
