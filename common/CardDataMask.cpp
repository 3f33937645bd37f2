#include "common/CardDataMask.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/HexLib.h"
#include "common/StrUtils.h"

namespace {

constexpr size_t kPanMin = 13;
constexpr size_t kPanMax = 19;
constexpr size_t kKeepFirst = 6;
constexpr size_t kKeepLast = 4;
// A track's account number may be shorter than a card number on its own.
constexpr size_t kTrackPanMin = 12;
constexpr size_t kTrack1NameMax = 26;
constexpr size_t kPinSeparatorMax = 8;
constexpr size_t kPinHexMin = 4;
constexpr std::string_view kTrack1 = "track1";
constexpr std::string_view kTrack2 = "track2";
constexpr std::string_view kPinBlock = "pinblock";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsAlpha(c); }
bool IsHex(char c) { return HexDigitValue(c) >= 0; }
bool EndsWord(std::string_view t, size_t pos) { return pos >= t.size() || !IsAlnum(t[pos]); }

// A digit's part of the Luhn sum: every second one from the right is doubled.
int LuhnDigit(int digit, bool doubled) {
  if (!doubled) return digit;
  return digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
}

// Every issued card number passes it; most other runs of digits do not.
bool PassesLuhnCheck(std::string_view digits) {
  int sum = 0;
  for (size_t place = 0; place < digits.size(); ++place)
    sum += LuhnDigit(digits[digits.size() - 1 - place] - '0', place % 2 == 1);
  return sum % 10 == 0;
}

size_t DigitRun(std::string_view t, size_t from) {
  size_t pos = from;
  while (pos < t.size() && IsDigit(t[pos])) ++pos;
  return pos - from;
}

// Every digit of [begin, end) but the first 6 and the last 4 replaced by '*'; other characters
// (a grouped number's blanks and dashes) stay.
void MaskMiddleDigits(char* begin, char* end) {
  const size_t digits = static_cast<size_t>(std::count_if(begin, end, IsDigit));
  size_t seen = 0;
  for (char* c = begin; c != end; ++c) {
    if (!IsDigit(*c)) continue;
    if (seen >= kKeepFirst && seen + kKeepLast < digits) *c = '*';
    ++seen;
  }
}

// A group is a run of digits with no letter beside it, nor a '*': digits beside a masked
// number's middle are what its masking kept, never the edge of a new number.
bool TouchesWord(char c) { return IsAlpha(c) || c == '*'; }

// Where a group joined to the one ending at `end` would begin, or npos when none can: groups are
// joined by one or more blanks, or by one dash, dot or slash.
size_t NextGroupStart(std::string_view t, size_t end) {
  if (end >= t.size()) return std::string_view::npos;
  size_t next = end;
  if (t[end] == ' ') {
    while (next < t.size() && t[next] == ' ') ++next;
  } else if (t[end] == '-' || t[end] == '.' || t[end] == '/') {
    ++next;
  } else {
    return std::string_view::npos;
  }
  return next < t.size() && IsDigit(t[next]) ? next : std::string_view::npos;
}

// The groups that may end a card number with the newest: all but the newest hold 3 to 6 digits,
// so a window of them holds at most 7 (six of 3 and one of 1), and the chain keeps no more.
class TGroupChain {
 public:
  static constexpr size_t kGroupMin = 3;
  static constexpr size_t kGroupMax = 6;

  void Clear() {
    count_ = 0;
    digits_ = 0;
  }
  bool Empty() const { return count_ == 0; }
  size_t NewestSize() const { return At(count_ - 1).size; }

  // REQUIRES: 1 <= size <= kGroupMax, and the chain empty or its newest group of kGroupMin or
  // more.
  void Add(size_t begin, size_t size) {
    if (count_ == kMaxGroups) {
      digits_ -= At(0).size;
      oldest_ = (oldest_ + 1) % kRing;
      --count_;
    }
    ++count_;
    At(count_ - 1) = {begin, size, false, {0, 0}};
    digits_ += size;
  }

  // Masks the middle of every window of groups that ends with the newest and reads as a card
  // number: 13 to 19 digits passing the Luhn check, in three groups of 3 or more digits at least.
  void MaskWindowsEndingHere(std::string& t) {
    if (digits_ < kPanMin) return;  // as most runs of groups: dates, times, amounts
    const size_t newestWide = NewestSize() >= kGroupMin ? 1 : 0;
    size_t digits = 0;
    int sum = 0;
    for (size_t first = count_; first-- > 0;) {
      TGroup& group = At(first);
      // Summed on first use, so before any window masks its digits: a window is masked only
      // once every group it holds has been summed.
      if (!group.summed) Sum(t, group);
      // The window grows to the left: its digits so far decide the group's places.
      sum += group.luhn[digits % 2];
      digits += group.size;
      if (digits > kPanMax) return;
      const size_t wideGroups = count_ - 1 - first + newestWide;
      if (digits >= kPanMin && wideGroups >= 3 && sum % 10 == 0) MaskWindow(t, first, digits);
    }
  }

 private:
  static constexpr size_t kMaxGroups = 7;
  static constexpr size_t kRing = 8;

  struct TGroup {
    size_t begin;  // in the text
    size_t size;
    bool summed;  // luhn read from the digits: only once a window needs them, as few do
    int luhn[2];  // the digits' Luhn sum with the group's last digit at an even or odd place
  };

  // The index-th group, oldest first.
  TGroup& At(size_t index) { return groups_[(oldest_ + index) % kRing]; }
  const TGroup& At(size_t index) const { return groups_[(oldest_ + index) % kRing]; }

  static void Sum(std::string_view t, TGroup& group) {
    for (size_t place = 0; place < group.size; ++place) {
      const int digit = t[group.begin + group.size - 1 - place] - '0';
      group.luhn[0] += LuhnDigit(digit, place % 2 == 1);
      group.luhn[1] += LuhnDigit(digit, place % 2 == 0);
    }
    group.summed = true;
  }

  void MaskWindow(std::string& t, size_t first, size_t digits) const {
    size_t seen = 0;
    for (size_t g = first; g < count_; ++g) {
      const TGroup& group = At(g);
      for (size_t d = 0; d < group.size; ++d, ++seen) {
        if (seen >= kKeepFirst && seen + kKeepLast < digits) t[group.begin + d] = '*';
      }
    }
  }

  std::array<TGroup, kRing> groups_{};
  size_t oldest_ = 0;
  size_t count_ = 0;
  size_t digits_ = 0;  // in the chain's groups
};

// Card numbers written in groups ("4564 4564 4564 4564", "3782 822463 10005",
// "4532.0151.1283.0366"), found wherever they stand in a longer run of groups: a card with its
// expiry or CVV after it, a lane number or a date before it, two cards in a row. Every window of
// whole groups that reads as a card number is masked in place, so where windows overlap each
// shows no more than its own first 6 and last 4 digits. Groups wider than 6 digits are something
// else (a store client's date and time "ddmmyyyy hhnnss" among them) and end a run.
void MaskGroupedCardNumbers(std::string& t) {
  TGroupChain chain;
  size_t joinedAt = std::string_view::npos;  // where a group joined to the chain's newest begins
  size_t i = 0;
  while (i < t.size()) {
    if (!IsDigit(t[i])) {
      ++i;
      continue;
    }
    const size_t begin = i;
    const size_t size = DigitRun(t, begin);
    i += size;
    const bool whole =
        (begin == 0 || !TouchesWord(t[begin - 1])) && (i == t.size() || !TouchesWord(t[i]));
    if (begin != joinedAt || chain.Empty() || chain.NewestSize() < TGroupChain::kGroupMin)
      chain.Clear();
    if (!whole || size > TGroupChain::kGroupMax) {
      chain.Clear();
      joinedAt = std::string_view::npos;
      continue;
    }
    chain.Add(begin, size);
    chain.MaskWindowsEndingHere(t);
    joinedAt = NextGroupStart(t, i);
  }
}

// Length of a mark this masking writes ("[track2 36]") at `at`; 0 when there is none. Its count
// has fewer digits than a card number, so reading past a mark hides none.
size_t MarkLength(std::string_view t, size_t at) {
  if (t[at] != '[') return 0;
  for (const std::string_view kind : {kTrack1, kTrack2, kPinBlock}) {
    size_t pos = at + 1;
    if (t.substr(pos, kind.size()) != kind) continue;
    pos += kind.size();
    if (pos >= t.size() || t[pos] != ' ') continue;
    const size_t digits = DigitRun(t, ++pos);
    if (digits == 0 || digits >= kPanMin || t[pos] == '0') continue;
    pos += digits;
    if (pos < t.size() && t[pos] == ']') return pos + 1 - at;
  }
  return 0;
}

// Length of the track 2 data starting at `at` with its account number of `pan` digits; 0 when
// there is none.
size_t Track2Length(std::string_view t, size_t at, size_t pan) {
  size_t pos = at + pan;
  if (pan < kTrackPanMin || pos >= t.size() || (t[pos] != '=' && t[pos] != 'D')) return 0;
  const bool packed = t[pos] == 'D';
  const size_t rest = DigitRun(t, pos + 1);
  // Packed data always carries the expiry; a bare "D" after digits is too common to take.
  if (rest < (packed ? 4u : 1u)) return 0;
  pos += 1 + rest;
  if (packed && pos < t.size() && AsciiUpper(t[pos]) == 'F' && EndsWord(t, pos + 1)) ++pos;
  if (pos < t.size() && t[pos] == '?') ++pos;
  return pos - at;
}

// Length of the track 1 data starting at the format code "B" at `at`; 0 when there is none.
size_t Track1Length(std::string_view t, size_t at) {
  if (at >= t.size() || t[at] != 'B') return 0;
  const size_t pan = DigitRun(t, at + 1);
  size_t pos = at + 1 + pan;
  if (pan < kTrackPanMin || pan > kPanMax || pos >= t.size() || t[pos] != '^') return 0;
  const size_t nameStart = ++pos;
  // A name holds no brackets, so the replacement texts never become part of one.
  while (pos < t.size() && t[pos] != '^' && t[pos] != '\n' && t[pos] != '\r' && t[pos] != '[' &&
         t[pos] != ']' && pos - nameStart <= kTrack1NameMax) {
    ++pos;
  }
  if (pos >= t.size() || t[pos] != '^') return 0;
  ++pos;
  while (pos < t.size() && static_cast<unsigned char>(t[pos]) > ' ' && t[pos] != '?') ++pos;
  if (pos < t.size() && t[pos] == '?') ++pos;
  return pos - at;
}

// Length of a PIN block marker at `at` ("PIN block", "PIN Data", ...); 0 when there is none.
size_t PinMarkerLength(std::string_view t, size_t at) {
  if (at > 0 && IsAlpha(t[at - 1])) return 0;
  if (t.size() - at < 3 || !SameText(t.substr(at, 3), "pin")) return 0;
  size_t pos = at + 3;
  if (pos < t.size() && (t[pos] == ' ' || t[pos] == '_' || t[pos] == '-')) ++pos;
  for (std::string_view word : {std::string_view("block"), std::string_view("data")}) {
    if (t.size() - pos >= word.size() && SameText(t.substr(pos, word.size()), word) &&
        (pos + word.size() >= t.size() || !IsAlpha(t[pos + word.size()]))) {
      return pos + word.size() - at;
    }
  }
  return 0;
}

// What may stand before a track 1 without its "%": the start of a field. A replacement's "]"
// is not one, so masking a masked line finds nothing new.
bool StartsField(std::string_view t, size_t pos) {
  if (pos == 0) return true;
  const char c = t[pos - 1];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == '=' || c == ',' ||
         c == ';' || c == '"' || c == '\'' || c == '(' || c == '|';
}

bool IsPinSeparator(char c) {
  return c == ' ' || c == '\t' || c == ':' || c == '=' || c == '"' || c == '\'' || c == '[' ||
         c == '(';
}

// Length of the hex value at `at`: one run of digits, or pairs separated by single blanks.
size_t PinValueLength(std::string_view t, size_t at) {
  size_t pos = at;
  while (pos < t.size() && IsHex(t[pos])) ++pos;
  if (pos - at == 2) {
    while (pos + 2 < t.size() && t[pos] == ' ' && IsHex(t[pos + 1]) && IsHex(t[pos + 2]) &&
           EndsWord(t, pos + 3)) {
      pos += 3;
    }
  }
  // Digits that run into a masked card number's middle ("*") or into a mark went on before
  // masking, with a letter after them: no PIN block.
  const bool ends =
      EndsWord(t, pos) && (pos >= t.size() || (t[pos] != '*' && MarkLength(t, pos) == 0));
  return pos - at >= kPinHexMin && ends ? pos - at : 0;
}

// The characters that may begin what MaskCardData replaces, or a mark it copies as it stands.
constexpr std::array<bool, 256> kMayStart = [] {
  std::array<bool, 256> mayStart{};
  for (char c = '0'; c <= '9'; ++c) mayStart[static_cast<unsigned char>(c)] = true;
  for (const char c : std::string_view("[;%BpP")) mayStart[static_cast<unsigned char>(c)] = true;
  return mayStart;
}();

void AppendLength(std::string& out, std::string_view kind, size_t length) {
  out += '[';
  out += kind;
  out += ' ';
  out += std::to_string(length);
  out += ']';
}

std::string TrackMark(std::string_view kind, std::string_view data) {
  std::string mark;
  if (!data.empty()) AppendLength(mark, kind, data.size());
  return mark;
}

}  // namespace

std::string MaskCardData(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  const auto replace = [&](size_t at, size_t length, std::string_view kind) {
    out.append(text.substr(copied, at - copied));
    AppendLength(out, kind, length);
    i = copied = at + length;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (!kMayStart[static_cast<unsigned char>(c)]) {
      ++i;
      continue;
    }
    // A mark is copied as it stands: the "pinblock" in it marks no PIN block.
    if (c == '[') {
      const size_t mark = MarkLength(text, i);
      if (mark > 0) {
        i += mark;
        continue;
      }
    }
    if (IsDigit(c)) {
      const size_t run = DigitRun(text, i);
      const size_t track2 = Track2Length(text, i, run);
      if (track2 > 0) {
        replace(i, track2, kTrack2);
        continue;
      }
      // Track 1's account number follows its format code "B" and ends at a "^".
      const bool track1 =
          i > 0 && text[i - 1] == 'B' && i + run < text.size() && text[i + run] == '^';
      const bool alone = (i == 0 || !IsAlnum(text[i - 1]) || track1) && EndsWord(text, i + run);
      if (run >= kPanMin && run <= kPanMax && alone && PassesLuhnCheck(text.substr(i, run))) {
        out.append(text.substr(copied, i - copied));
        out.append(text.substr(i, kKeepFirst));
        out.append(run - kKeepFirst - kKeepLast, '*');
        out.append(text.substr(i + run - kKeepLast, kKeepLast));
        copied = i + run;
      }
      i += run;
      continue;
    }
    if (c == ';') {
      const size_t track2 = Track2Length(text, i + 1, DigitRun(text, i + 1));
      if (track2 > 0) {
        replace(i, track2 + 1, kTrack2);
        continue;
      }
    }
    if (c == '%' || (c == 'B' && StartsField(text, i))) {
      const size_t start = c == '%' ? i + 1 : i;
      const size_t track1 = Track1Length(text, start);
      if (track1 > 0) {
        replace(i, track1 + (start - i), kTrack1);
        continue;
      }
    }
    if (c == 'p' || c == 'P') {
      const size_t marker = PinMarkerLength(text, i);
      if (marker > 0) {
        size_t pos = i + marker;
        while (pos < text.size() && pos - (i + marker) < kPinSeparatorMax &&
               IsPinSeparator(text[pos])) {
          ++pos;
        }
        const size_t value = PinValueLength(text, pos);
        if (value > 0) {
          replace(pos, value, kPinBlock);
          continue;
        }
        i += marker;
        continue;
      }
    }
    ++i;
  }
  out.append(text.substr(copied));
  // Grouped numbers last, in the text as masked so far, so that masking a masked text finds
  // nothing new.
  MaskGroupedCardNumbers(out);
  return out;
}

std::string MaskCardNumber(std::string_view number) {
  std::string masked(number);
  MaskMiddleDigits(masked.data(), masked.data() + masked.size());
  return masked;
}

std::string MaskTrack1(std::string_view data) { return TrackMark(kTrack1, data); }

std::string MaskTrack2(std::string_view data) { return TrackMark(kTrack2, data); }
