// Masks arbitrary text: no card number is left (a run of 13 to 19 digits with no letter or digit
// on either side that passes the Luhn check, or such digits in a window of whole groups), and
// masking a masked line changes nothing. A text that holds nothing but card numbers to find (no
// character that could begin track data, a PIN block or a mark) must come out exactly as a slow
// reference written here masks it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/CardDataMask.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }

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

bool IsPan(std::string_view digits) {
  return digits.size() >= 13 && digits.size() <= 19 && Luhn(digits);
}

struct Run {
  size_t begin;
  size_t end;
};

std::vector<Run> DigitRuns(std::string_view text) {
  std::vector<Run> runs;
  for (size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    runs.push_back({begin, i});
  }
  return runs;
}

// Unbroken card numbers: runs with no letter or digit on either side.
std::vector<Run> UnbrokenCardNumbers(std::string_view text) {
  std::vector<Run> found;
  for (const Run& run : DigitRuns(text)) {
    const bool alone = (run.begin == 0 || !IsAlnum(text[run.begin - 1])) &&
                       (run.end == text.size() || !IsAlnum(text[run.end]));
    if (alone && IsPan(text.substr(run.begin, run.end - run.begin))) found.push_back(run);
  }
  return found;
}

// Windows of groups that read as card numbers, each as the groups it spans: every pair of first
// and last group tried. A group is a run of digits with no letter or '*' beside it; groups are
// joined by blanks only, or by one '-', '.' or '/'; all but a window's last hold 3 to 6 digits,
// the last 1 to 6, at least three hold 3 or more.
std::vector<std::vector<Run>> GroupedCardNumbers(std::string_view text) {
  const auto word = [](char c) { return IsLetter(c) || c == '*'; };
  const std::vector<Run> runs = DigitRuns(text);
  const auto whole = [&](const Run& run) {
    return (run.begin == 0 || !word(text[run.begin - 1])) &&
           (run.end == text.size() || !word(text[run.end]));
  };
  const auto joined = [&](const Run& left, const Run& right) {
    const std::string_view between = text.substr(left.end, right.begin - left.end);
    if (between == "-" || between == "." || between == "/") return true;
    return !between.empty() && between.find_first_not_of(' ') == std::string_view::npos;
  };
  std::vector<std::vector<Run>> found;
  for (size_t first = 0; first < runs.size(); ++first) {
    for (size_t last = first; last < runs.size(); ++last) {
      if (!whole(runs[last]) || (last > first && !joined(runs[last - 1], runs[last]))) break;
      std::string digits;
      size_t wide = 0;
      bool shaped = true;
      for (size_t g = first; g <= last; ++g) {
        const size_t size = runs[g].end - runs[g].begin;
        digits += text.substr(runs[g].begin, size);
        wide += size >= 3 ? 1 : 0;
        shaped = shaped && size <= 6 && (g == last || size >= 3);
      }
      if (digits.size() > 19) break;
      if (shaped && wide >= 3 && IsPan(digits))
        found.emplace_back(runs.begin() + first, runs.begin() + last + 1);
    }
  }
  return found;
}

// The digits of `runs` but their first 6 and last 4 replaced by '*'.
void MaskMiddle(std::string& text, const std::vector<Run>& runs) {
  size_t digits = 0;
  for (const Run& run : runs) digits += run.end - run.begin;
  size_t seen = 0;
  for (const Run& run : runs) {
    for (size_t i = run.begin; i < run.end; ++i, ++seen)
      if (seen >= 6 && seen + 4 < digits) text[i] = '*';
  }
}

// For texts with no track data, PIN block or mark to find: unbroken numbers first, then the
// windows of groups in what that left.
std::string ReferenceMask(std::string_view text) {
  std::string masked(text);
  for (const Run& run : UnbrokenCardNumbers(text)) MaskMiddle(masked, {run});
  const std::string unbroken = masked;
  for (const std::vector<Run>& window : GroupedCardNumbers(unbroken)) MaskMiddle(masked, window);
  return masked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = MaskCardData(text);
  if (!UnbrokenCardNumbers(masked).empty() || !GroupedCardNumbers(masked).empty()) __builtin_trap();
  if (MaskCardData(masked) != masked) __builtin_trap();
  // Track data needs "=", "D" or "^", a PIN block "p" or "P", a mark "[".
  if (text.find_first_of("=D^pP[") == std::string_view::npos && masked != ReferenceMask(text))
    __builtin_trap();
  return 0;
}
