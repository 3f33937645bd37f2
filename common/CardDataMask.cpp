#include "common/CardDataMask.h"

#include <algorithm>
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

// Every issued card number passes it; most other runs of digits do not. Characters other than
// digits (a grouped number's blanks and dashes) are passed over.
bool PassesLuhnCheck(std::string_view number) {
  int sum = 0;
  bool doubled = false;
  for (size_t i = number.size(); i-- > 0;) {
    if (!IsDigit(number[i])) continue;
    int digit = number[i] - '0';
    if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
    doubled = !doubled;
  }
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

bool IsGroupSeparator(char c) { return c == ' ' || c == '-'; }

// Whether the groups [start, end) stand alone: no letter or digit beside them, nor one joined to
// them by a dash, as the letters of a class identifier ("{12345678-1234-1234-ABCD-...}") are.
bool GroupsStandAlone(std::string_view t, size_t start, size_t end) {
  const bool before = start > 0 && (IsAlnum(t[start - 1]) ||
                                    (t[start - 1] == '-' && start > 1 && IsAlnum(t[start - 2])));
  const bool after =
      !EndsWord(t, end) || (t[end] == '-' && end + 1 < t.size() && IsAlnum(t[end + 1]));
  return !before && !after;
}

// A card number written in groups ("4564 4564 4564 4564", "3782 822463 10005"): groups of 3 to 6
// digits (the last from 1) joined by single blanks or dashes, 13 to 19 digits in all, standing
// alone and passing the Luhn check, masked in place as an unbroken one is. Wider groups are
// something else, a store client's date and time "ddmmyyyy hhnnss" among them. Each run of groups
// is looked at once, whole, so the scan stays linear; runs of one group were the unbroken pass's.
void MaskGroupedCardNumbers(std::string& t) {
  constexpr size_t kGroupMin = 3;
  constexpr size_t kGroupMax = 6;
  size_t i = 0;
  while (i < t.size()) {
    if (!IsDigit(t[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    size_t digits = 0;
    size_t groups = 0;
    bool shaped = true;  // every group as a card number's
    while (true) {
      const size_t run = DigitRun(t, i);
      digits += run;
      ++groups;
      i += run;
      shaped = shaped && run <= kGroupMax;
      if (i + 1 >= t.size() || !IsGroupSeparator(t[i]) || !IsDigit(t[i + 1])) break;
      shaped = shaped && run >= kGroupMin;  // not the last group
      ++i;
    }
    const std::string_view number = std::string_view(t).substr(start, i - start);
    if (groups > 1 && shaped && digits >= kPanMin && digits <= kPanMax &&
        GroupsStandAlone(t, start, i) && PassesLuhnCheck(number))
      MaskMiddleDigits(t.data() + start, t.data() + i);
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

// Length of the track 2 data starting at `at` with its account number; 0 when there is none.
size_t Track2Length(std::string_view t, size_t at) {
  const size_t pan = DigitRun(t, at);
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
    // A mark is copied as it stands: the "pinblock" in it marks no PIN block.
    if (c == '[') {
      const size_t mark = MarkLength(text, i);
      if (mark > 0) {
        i += mark;
        continue;
      }
    }
    if (IsDigit(c)) {
      const size_t track2 = Track2Length(text, i);
      if (track2 > 0) {
        replace(i, track2, kTrack2);
        continue;
      }
      const size_t run = DigitRun(text, i);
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
      const size_t track2 = Track2Length(text, i + 1);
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
