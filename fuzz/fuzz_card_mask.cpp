// Masks arbitrary text: no card number is left (a run of 13 to 19 digits with no letter or digit
// on either side that passes the Luhn check, unbroken or in groups joined by single blanks or
// dashes), and masking a masked line changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/CardDataMask.h"

namespace {

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Written here again rather than taken from the masking: the check must not share its faults.
bool Luhn(std::string_view digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int digit = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 1) digit = digit >= 5 ? digit * 2 - 9 : digit * 2;
    sum += digit;
  }
  return sum % 10 == 0;
}

bool HoldsCardNumber(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool digit = i < text.size() && text[i] >= '0' && text[i] <= '9';
    if (digit) continue;
    const size_t run = i - start;
    const bool alone =
        (start == 0 || !IsAlnum(text[start - 1])) && (i == text.size() || !IsAlnum(text[i]));
    if (run >= 13 && run <= 19 && alone && Luhn(text.substr(start, run))) return true;
    start = i + 1;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Groups of 3 to 6 digits (the last from 1) joined by single blanks or dashes, taken as far as
// they go.
bool HoldsGroupedCardNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    std::string digits;
    std::vector<size_t> groups{0};
    for (; i < text.size(); ++i) {
      if (IsDigit(text[i])) {
        digits += text[i];
        ++groups.back();
      } else if ((text[i] == ' ' || text[i] == '-') && i + 1 < text.size() &&
                 IsDigit(text[i + 1])) {
        groups.push_back(0);
      } else {
        break;
      }
    }
    bool shaped = true;
    for (size_t g = 0; g < groups.size(); ++g)
      shaped = shaped && groups[g] <= 6 && (g + 1 == groups.size() || groups[g] >= 3);
    // A letter joined by a dash continues the groups (a class identifier's).
    const bool joinedBefore =
        start > 0 && (IsAlnum(text[start - 1]) ||
                      (text[start - 1] == '-' && start > 1 && IsAlnum(text[start - 2])));
    const bool joinedAfter =
        i < text.size() &&
        (IsAlnum(text[i]) || (text[i] == '-' && i + 1 < text.size() && IsAlnum(text[i + 1])));
    const bool alone = !joinedBefore && !joinedAfter;
    if (groups.size() > 1 && shaped && digits.size() >= 13 && digits.size() <= 19 && alone &&
        Luhn(digits))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = MaskCardData(text);
  if (HoldsCardNumber(masked) || HoldsGroupedCardNumber(masked)) __builtin_trap();
  if (MaskCardData(masked) != masked) __builtin_trap();
  return 0;
}
