// Masks arbitrary text: no card number is left (a run of 13 to 19 digits with no letter or digit
// on either side that passes the Luhn check, or such digits in a window of whole groups), and
// masking a masked line changes nothing. A text that holds nothing but card numbers to find (no
// character that could begin track data or a mark, no "pin" of a PIN block's marker) must come
// out exactly as a slow reference written here masks it.

#include <cctype>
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

// A joiner at `at` and the byte it stands for; its length, 0 when there is none: a blank, tab,
// 0xA0 or one of ",-./_", an XML character reference to one of them ("&#" and up to six decimal
// digits, or "&#x" and up to six hex digits, then ";"), or "&nbsp;".
size_t JoinerLength(std::string_view text, size_t at, unsigned char& byte) {
  const std::string_view joiners(" \t\xA0,-./_");
  if (joiners.find(text[at]) != std::string_view::npos) {
    byte = static_cast<unsigned char>(text[at]);
    return 1;
  }
  if (text.substr(at, 6) == "&nbsp;") {
    byte = 0xA0;
    return 6;
  }
  if (text.substr(at, 2) != "&#") return 0;
  size_t from = at + 2;
  const bool hex = from < text.size() && (text[from] == 'x' || text[from] == 'X');
  from += hex ? 1 : 0;
  const size_t semicolon = text.find(';', from);
  if (semicolon == std::string_view::npos || semicolon == from || semicolon - from > 6) return 0;
  const std::string number(text.substr(from, semicolon - from));
  const char* valid = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (number.find_first_not_of(valid) != std::string::npos) return 0;
  const unsigned long value = std::stoul(number, nullptr, hex ? 16 : 10);
  if (value > 255 || joiners.find(static_cast<char>(value)) == std::string_view::npos) return 0;
  byte = static_cast<unsigned char>(value);
  return semicolon + 1 - at;
}

// Runs of digits, but those inside a character reference to a joiner.
std::vector<Run> GroupRuns(std::string_view text) {
  std::vector<Run> runs;
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = 0;
    if (const size_t joiner = JoinerLength(text, i, byte); joiner > 1) {
      i += joiner;
    } else if (IsDigit(text[i])) {
      const size_t begin = i;
      while (i < text.size() && IsDigit(text[i])) ++i;
      runs.push_back({begin, i});
    } else {
      ++i;
    }
  }
  return runs;
}

// The joiners between two runs, a byte each, when there are one to three of them and nothing
// else; empty when the runs are not joined.
std::string Joint(std::string_view text, const Run& left, const Run& right) {
  std::string joint;
  for (size_t at = left.end; at < right.begin;) {
    unsigned char byte = 0;
    const size_t length = JoinerLength(text, at, byte);
    if (length == 0 || joint.size() == 3) return {};
    joint += static_cast<char>(byte);
    at += length;
  }
  return joint;
}

bool IsTimeOfDay(std::string_view digits) {
  return digits.size() == 6 && std::stoi(std::string(digits.substr(0, 2))) < 24 &&
         std::stoi(std::string(digits.substr(2, 2))) < 60 &&
         std::stoi(std::string(digits.substr(4, 2))) < 60;
}

// Windows of groups that read as card numbers, each as the groups it spans: every pair of first
// and last group tried. A group is a run of digits with no letter or '*' beside it and at most
// 10 digits; groups are joined by one to three joiners. A window holds 13 to 19 digits passing
// the check, and its groups are joined alike (the same joiners between each two, its ends of 2
// digits or more, the groups between of 3 or more) or are a card's groups (3 to 6 digits, the
// last from 1, three of 3 or more). A group of 6 or 8 digits joined to a time of day (a date and
// time) is in no window, nor is the time.
std::vector<std::vector<Run>> GroupedCardNumbers(std::string_view text) {
  const auto word = [](char c) { return IsLetter(c) || c == '*'; };
  const std::vector<Run> runs = GroupRuns(text);
  const auto size = [&](size_t g) { return runs[g].end - runs[g].begin; };
  const auto digitsOf = [&](size_t g) { return text.substr(runs[g].begin, size(g)); };
  const auto whole = [&](size_t g) {
    return (runs[g].begin == 0 || !word(text[runs[g].begin - 1])) &&
           (runs[g].end == text.size() || !word(text[runs[g].end]));
  };
  std::vector<bool> dateAndTime(runs.size(), false);
  for (size_t g = 0; g + 1 < runs.size(); ++g) {
    if ((size(g) == 6 || size(g) == 8) && whole(g) && whole(g + 1) &&
        !Joint(text, runs[g], runs[g + 1]).empty() && IsTimeOfDay(digitsOf(g + 1))) {
      dateAndTime[g] = dateAndTime[g + 1] = true;
      ++g;
    }
  }
  const auto usable = [&](size_t g) { return whole(g) && !dateAndTime[g] && size(g) <= 10; };
  std::vector<std::vector<Run>> found;
  for (size_t first = 0; first < runs.size(); ++first) {
    if (!usable(first)) continue;
    std::string digits(digitsOf(first));
    std::vector<std::string> joints;
    for (size_t last = first + 1; last < runs.size(); ++last) {
      const std::string joint = Joint(text, runs[last - 1], runs[last]);
      if (!usable(last) || joint.empty()) break;
      joints.push_back(joint);
      digits += digitsOf(last);
      if (digits.size() > 19) break;
      bool alike = size(first) >= 2 && size(last) >= 2;
      bool card = size(last) <= 6;
      size_t wide = size(last) >= 3 ? 1 : 0;
      for (size_t g = first; g < last; ++g) {
        if (g > first) alike = alike && size(g) >= 3;
        card = card && size(g) >= 3 && size(g) <= 6;
        wide += size(g) >= 3 ? 1 : 0;
      }
      for (const std::string& j : joints) alike = alike && j == joints.front();
      if ((alike || (card && wide >= 3)) && IsPan(digits))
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
  // Track data needs "=", "D" or "^", a PIN block the "pin" of its marker, a mark "[".
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text.find_first_of("=D^[") == std::string_view::npos &&
      lower.find("pin") == std::string::npos && masked != ReferenceMask(text))
    __builtin_trap();
  return 0;
}
