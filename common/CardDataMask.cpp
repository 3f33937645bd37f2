#include "common/CardDataMask.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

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

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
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
constexpr std::array<bool, 256> kTouchesWord = [] {
  std::array<bool, 256> touches{};
  for (int c = 0; c < 256; ++c) touches[c] = IsAlpha(static_cast<char>(c)) || c == '*';
  return touches;
}();

bool TouchesWord(char c) { return kTouchesWord[static_cast<unsigned char>(c)]; }

bool IsWholeGroup(std::string_view t, size_t begin, size_t end) {
  return (begin == 0 || !TouchesWord(t[begin - 1])) && (end == t.size() || !TouchesWord(t[end]));
}

// What people and terminals write between a card number's groups: blanks, tabs, non-breaking
// spaces (0xA0 in Windows-1252) and a few marks. Not ':' (times), '=' or '|' (key-value texts),
// nor quotes, which stand between the fields of a line.
constexpr std::array<bool, 256> kJoiners = [] {
  std::array<bool, 256> joiners{};
  for (const char c : std::string_view(" \t\xA0,-./_"))
    joiners[static_cast<unsigned char>(c)] = true;
  return joiners;
}();

bool IsJoiner(unsigned value) { return value < kJoiners.size() && kJoiners[value]; }

// The longest number a character reference may hold here ("&#x000A0;"), so each is read in a
// bounded number of steps.
constexpr size_t kReferenceDigitsMax = 6;

// One joiner in the text: the byte it stands for, and its length there (0: none).
struct TJoiner {
  unsigned char byte = 0;
  size_t length = 0;
};

// A joiner written as an XML character reference ("&#9;", "&#xA0;", as a console's texts and the
// server's answers to it carry them) or as "&nbsp;", which a console's XML reader drops, so the
// groups it joins run on there.
TJoiner ReferenceAt(std::string_view t, size_t at) {
  if (t.substr(at, 6) == "&nbsp;") return {0xA0, 6};
  size_t pos = at + 1;
  if (pos >= t.size() || t[pos] != '#') return {};
  ++pos;
  const bool hex = pos < t.size() && (t[pos] == 'x' || t[pos] == 'X');
  if (hex) ++pos;
  const size_t digits = pos;
  unsigned value = 0;
  for (; pos < t.size() && pos - digits < kReferenceDigitsMax; ++pos) {
    const int digit = hex ? HexDigitValue(t[pos]) : (IsDigit(t[pos]) ? t[pos] - '0' : -1);
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  if (pos == digits || pos >= t.size() || t[pos] != ';' || !IsJoiner(value)) return {};
  return {static_cast<unsigned char>(value), pos + 1 - at};
}

TJoiner JoinerAt(std::string_view t, size_t at) {
  const auto c = static_cast<unsigned char>(t[at]);
  if (kJoiners[c]) return {c, 1};
  return c == '&' ? ReferenceAt(t, at) : TJoiner{};
}

// Whether a joiner may begin with `c`: most groups are followed by something else, a quote, a
// colon or a letter, and are seen to be joined to none at a glance.
bool MayJoin(char c) { return kJoiners[static_cast<unsigned char>(c)] || c == '&'; }

// What the scan for groups stops at: a digit, or the "&" of a character reference.
constexpr std::array<bool, 256> kGroupScanStops = [] {
  std::array<bool, 256> stops{};
  for (char c = '0'; c <= '9'; ++c) stops[static_cast<unsigned char>(c)] = true;
  stops['&'] = true;
  return stops;
}();

// How a group ending at `end` is joined to the next: where the next begins (npos: it is joined
// to none) and the joiners between, a byte each, so that two joints compare as numbers.
struct TJoint {
  size_t next = std::string_view::npos;
  uint32_t joiners = 0;
};

constexpr size_t kJoinersMax = 3;

TJoint JointAt(std::string_view t, size_t end) {
  // The most common joint, read at once.
  if (end + 1 < t.size() && t[end] == ' ' && IsDigit(t[end + 1])) return {end + 1, ' '};
  TJoint joint;
  size_t pos = end;
  for (size_t count = 0; count < kJoinersMax && pos < t.size(); ++count) {
    const TJoiner joiner = JoinerAt(t, pos);
    if (joiner.length == 0) break;
    joint.joiners = joint.joiners << 8 | joiner.byte;
    pos += joiner.length;
  }
  if (pos > end && pos < t.size() && IsDigit(t[pos])) joint.next = pos;
  return joint;
}

// A store client's date and time, "ddmmyyyy hhnnss" or "ddmmyy hhnnss": a group of 8 or 6 digits
// joined to a time of day. Its 14 digits would pass the Luhn check one time in ten.
constexpr size_t kTimeDigits = 6;
constexpr size_t kLongDateDigits = 8;

bool IsTimeOfDay(std::string_view t, size_t at) {
  if (DigitRun(t, at) != kTimeDigits || !IsWholeGroup(t, at, at + kTimeDigits)) return false;
  const auto pair = [&](size_t n) { return (t[at + n] - '0') * 10 + (t[at + n + 1] - '0'); };
  return pair(0) < 24 && pair(2) < 60 && pair(4) < 60;
}

// Where a date and time starting with the group [begin, end) ends; npos when it is none.
size_t DateAndTimeEnd(std::string_view t, size_t begin, size_t end) {
  if (end - begin != kTimeDigits && end - begin != kLongDateDigits) return std::string_view::npos;
  const TJoint joint = JointAt(t, end);
  if (joint.next == std::string_view::npos || !IsTimeOfDay(t, joint.next))
    return std::string_view::npos;
  return joint.next + kTimeDigits;
}

// The groups that may end a card number with the newest. A window of consecutive groups reads as
// one in either of two shapes:
//   joined alike     every joint the same; its first and last groups of 2 digits or more, those
//                    between of 3 or more ("45320151 12830366", "45 3201 5112 8303 66",
//                    "4532 - 0151 - 1283 - 0366");
//   a card's groups  3 to 6 digits each (the last from 1), three of them of 3 or more, however
//                    they are joined ("4532 0151-1283 0366", "4000 0012 3456 2").
// Either way a window of 19 digits holds at most 7 groups, and the chain keeps no more.
class TGroupChain {
 public:
  // Groups wider than the widest a card number is written in (6-10) end a run; a group of one
  // digit only ends a window.
  static constexpr size_t kGroupMax = 10;
  static constexpr size_t kEndMin = 2;

  void Clear() {
    count_ = 0;
    digits_ = 0;
  }
  bool Empty() const { return count_ == 0; }
  size_t NewestSize() const { return At(count_ - 1).size; }

  // `joiners`: the joint between the group and the chain's newest (TJoint). REQUIRES: 1 <= size
  // <= kGroupMax, and the chain empty or its newest group of kEndMin or more.
  void Add(size_t begin, size_t size, uint32_t joiners) {
    TGroup group{begin, size, joiners, 0, 0, false, {0, 0}};
    if (count_ > 0) {
      // How far each shape reaches back follows from how far it reached to the group before.
      const TGroup& before = At(count_ - 1);
      if (size >= kEndMin) {
        const bool inside = before.joiners == joiners && before.size >= kInnerMin;
        group.alikeReach = inside ? before.alikeReach + 1 : 1;
      }
      if (size <= kCardGroupMax && before.size >= kInnerMin && before.size <= kCardGroupMax)
        group.cardReach = before.cardReach + 1;
    }
    if (count_ == kMaxGroups) {
      digits_ -= At(0).size;
      oldest_ = (oldest_ + 1) % kRing;
      --count_;
    }
    ++count_;
    At(count_ - 1) = group;
    digits_ += size;
  }

  // Masks the middle of every window of groups that ends with the newest and reads as a card
  // number: 13 to 19 digits passing the Luhn check, in one of the two shapes.
  void MaskWindowsEndingHere(std::string& t) {
    if (digits_ < kPanMin) return;  // as most runs of groups: dates, times, amounts
    const size_t newest = count_ - 1;
    const TGroup& last = At(newest);
    const size_t reach = std::min(newest, std::max(last.alikeReach, last.cardReach));
    const size_t lastWide = last.size >= kInnerMin ? 1 : 0;
    size_t digits = 0;
    int sum = 0;
    for (size_t back = 0; back <= reach; ++back) {
      TGroup& group = At(newest - back);
      // Summed on first use, so before any window masks its digits: a window is masked only
      // once every group it holds has been summed.
      if (!group.summed) Sum(t, group);
      // The window grows to the left: its digits so far decide the group's places.
      sum += group.luhn[digits % 2];
      digits += group.size;
      if (digits > kPanMax) return;
      const bool shaped =
          back <= last.alikeReach || (back <= last.cardReach && back + lastWide >= kCardWideGroups);
      if (back > 0 && digits >= kPanMin && shaped && sum % 10 == 0)
        MaskWindow(t, newest - back, digits);
    }
  }

 private:
  static constexpr size_t kInnerMin = 3;
  static constexpr size_t kCardGroupMax = 6;
  static constexpr size_t kCardWideGroups = 3;
  static constexpr size_t kMaxGroups = 7;
  static constexpr size_t kRing = 8;

  struct TGroup {
    size_t begin;  // in the text
    size_t size;
    uint32_t joiners;  // between it and the group before
    // How many groups before it the windows ending with it may begin, joined alike or as a
    // card's groups.
    size_t alikeReach;
    size_t cardReach;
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
// "4532\t0151\t1283\t0366", "45320151 12830366"), found wherever they stand in a longer run of
// groups: a card with its expiry or CVV after it, a lane number or a date before it, two cards in
// a row. Every window of whole groups that reads as a card number is masked in place, so where
// windows overlap each shows no more than its own first 6 and last 4 digits. A date and time and
// groups wider than 10 digits are something else and end a run.
void MaskGroupedCardNumbers(std::string& t) {
  TGroupChain chain;
  TJoint joint;  // how the chain's newest group is joined to the next
  size_t i = 0;
  while (i < t.size()) {
    if (!IsDigit(t[i])) {
      i = std::find_if(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(),
                       [](char c) { return kGroupScanStops[static_cast<unsigned char>(c)]; }) -
          t.begin();
      // A joiner written as a character reference is one wherever it stands: its digits are no
      // group.
      if (i < t.size() && t[i] == '&') i += std::max<size_t>(ReferenceAt(t, i).length, 1);
      continue;
    }
    const size_t begin = i;
    const size_t size = DigitRun(t, begin);
    i += size;
    const bool whole = IsWholeGroup(t, begin, i);
    const size_t dateAndTime = whole ? DateAndTimeEnd(t, begin, i) : std::string_view::npos;
    if (!whole || size > TGroupChain::kGroupMax || dateAndTime != std::string_view::npos) {
      chain.Clear();
      joint = {};
      if (dateAndTime != std::string_view::npos) i = dateAndTime;
      continue;
    }
    if (begin != joint.next || chain.Empty() || chain.NewestSize() < TGroupChain::kEndMin)
      chain.Clear();
    chain.Add(begin, size, joint.joiners);
    chain.MaskWindowsEndingHere(t);
    joint = i < t.size() && MayJoin(t[i]) ? JointAt(t, i) : TJoint{};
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
