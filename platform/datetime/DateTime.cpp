#include "platform/datetime/DateTime.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/datetime/FormatSettings.h"

namespace platform {
namespace {

// Day 0 of the platform's count, as days since 1970-01-01 (the civil-day algorithm's epoch).
constexpr int64_t kEpochShift = 25569;

constexpr std::array<const char*, 12> kShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kShortDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

void AppendNumber(std::string& out, int value, int minDigits) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char a = text[pos + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    char b = word[i];
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Whether the format holds an AM/PM marker, which turns "h" into the 12-hour clock.
bool HasAmPm(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
        StartsWithNoCase(format, i, "ampm"))
      return true;
  }
  return false;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) + kEpochShift);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999)
    return false;
  result = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + ms) / kMsPerDay;
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                       TDateTime& result) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, ms, time))
    return false;
  // Before day 0 the fraction counts forward from the start of the day all the same.
  result = date >= 0 ? date + time : date - time;
  return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts parts;
  double days = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - days) * kMsPerDay);
  if (ms >= static_cast<int64_t>(kMsPerDay)) {
    ms -= static_cast<int64_t>(kMsPerDay);
    days += value >= 0 ? 1 : -1;
  }
  const int64_t day = static_cast<int64_t>(days);
  CivilFromDays(day - kEpochShift, parts.year, parts.month, parts.day);
  // 1899-12-30 was a Saturday.
  parts.dayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
  parts.hour = static_cast<int>(ms / 3'600'000);
  parts.minute = static_cast<int>(ms / 60'000 % 60);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.ms = static_cast<int>(ms % 1000);
  return parts;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTime result = 0;
  TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms.count() % 1000),
                    result);
  return result;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  const FormatSettings& settings = ProcessFormatSettings();
  const DateTimeParts p = DecodeDateTime(value);
  const bool twelveHour = HasAmPm(format);
  const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  std::string out;
  out.reserve(format.size() + 8);
  bool lastWasHour = false;
  size_t i = 0;
  auto runOf = [&](char c) {
    size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char lower = static_cast<char>(c | 0x20);
    if (c == '\'' || c == '"') {
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    if (StartsWithNoCase(format, i, "am/pm")) {
      const bool upper = c == 'A';
      out += p.hour < 12 ? (upper ? settings.timeAMString : "am")
                         : (upper ? settings.timePMString : "pm");
      i += 5;
      continue;
    }
    if (StartsWithNoCase(format, i, "ampm")) {
      out += p.hour < 12 ? settings.timeAMString : settings.timePMString;
      i += 4;
      continue;
    }
    if (StartsWithNoCase(format, i, "a/p")) {
      const bool upper = c == 'A';
      out += p.hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
      i += 3;
      continue;
    }
    bool isHour = false;
    switch (lower) {
      case 'd': {
        const size_t n = runOf('d');
        if (n == 1)
          AppendNumber(out, p.day, 1);
        else if (n == 2)
          AppendNumber(out, p.day, 2);
        else if (n == 3)
          out += kShortDayNames[p.dayOfWeek - 1];
        else
          out += kLongDayNames[p.dayOfWeek - 1];
        i += n;
        break;
      }
      case 'm': {
        const size_t n = runOf('m');
        if (lastWasHour && n <= 2)
          AppendNumber(out, p.minute, static_cast<int>(n));
        else if (n == 1)
          AppendNumber(out, p.month, 1);
        else if (n == 2)
          AppendNumber(out, p.month, 2);
        else if (n == 3)
          out += kShortMonthNames[p.month - 1];
        else
          out += kLongMonthNames[p.month - 1];
        i += n;
        break;
      }
      case 'y': {
        const size_t n = runOf('y');
        if (n <= 2)
          AppendNumber(out, p.year % 100, 2);
        else
          AppendNumber(out, p.year, 4);
        i += n;
        break;
      }
      case 'h': {
        const size_t n = runOf('h');
        AppendNumber(out, twelveHour ? hour12 : p.hour, n >= 2 ? 2 : 1);
        i += n;
        isHour = true;
        break;
      }
      case 'n': {
        const size_t n = runOf('n');
        AppendNumber(out, p.minute, n >= 2 ? 2 : 1);
        i += n;
        break;
      }
      case 's': {
        const size_t n = runOf('s');
        AppendNumber(out, p.second, n >= 2 ? 2 : 1);
        i += n;
        break;
      }
      case 'z': {
        const size_t n = runOf('z');
        AppendNumber(out, p.ms, n >= 3 ? 3 : 1);
        i += n;
        break;
      }
      default:
        if (c == '/')
          out += settings.dateSeparator;
        else if (c == ':')
          out += settings.timeSeparator;
        else
          out += c;
        ++i;
        // Blanks and separators keep "h ... m" reading as minutes.
        if (c == ' ' || c == ':' || c == '.') isHour = lastWasHour;
        break;
    }
    if (lower != 'm') lastWasHour = isHour;
  }
  return out;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  const FormatSettings& settings = ProcessFormatSettings();
  // The order of day, month and year comes from the short date format.
  std::array<char, 3> order{};
  int found = 0;
  for (char c : settings.shortDateFormat) {
    const char lower = static_cast<char>(c | 0x20);
    if ((lower == 'd' || lower == 'm' || lower == 'y') && found < 3 &&
        (found == 0 || order[found - 1] != lower))
      order[found++] = lower;
  }
  if (found != 3) order = {'d', 'm', 'y'};

  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  auto readNumber = [&](int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos++] - '0');
      ++digits;
    }
    return digits > 0;
  };

  skipBlanks();
  int fields[3] = {0, 0, 0};
  int yearDigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (pos >= text.size() || text[pos] != settings.dateSeparator) return false;
      ++pos;
    }
    int digits = 0;
    if (!readNumber(order[k] == 'y' ? 4 : 2, fields[k], digits)) return false;
    if (order[k] == 'y') yearDigits = digits;
  }
  int day = 0, month = 0, year = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'd') day = fields[k];
    if (order[k] == 'm') month = fields[k];
    if (order[k] == 'y') year = fields[k];
  }
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;

  int hour = 0, minute = 0, second = 0, ms = 0;
  skipBlanks();
  if (pos < text.size()) {
    int digits = 0;
    if (!readNumber(2, hour, digits)) return false;
    if (pos >= text.size() || text[pos] != settings.timeSeparator) return false;
    ++pos;
    if (!readNumber(2, minute, digits)) return false;
    if (pos < text.size() && text[pos] == settings.timeSeparator) {
      ++pos;
      if (!readNumber(2, second, digits)) return false;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == settings.timeSeparator)) {
        ++pos;
        if (!readNumber(3, ms, digits)) return false;
      }
    }
    skipBlanks();
    if (pos < text.size()) {
      const std::string_view rest = text.substr(pos);
      const bool pm = StartsWithNoCase(rest, 0, "PM");
      if ((!pm && !StartsWithNoCase(rest, 0, "AM")) || rest.size() != 2) return false;
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + (pm ? 12 : 0);
    }
  }
  return TryEncodeDateTime(year, month, day, hour, minute, second, ms, result);
}

}  // namespace platform
