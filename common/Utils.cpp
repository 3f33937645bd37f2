/*
 * Gathers small process-wide helpers: file version numbers, character removal and text splitting,
 * clocks and a message-pumping wait, the stored command line and its switch tests, a 12-hour
 * date-time check and error reporting. The callbacks and the argument copy live in one lazily
 * built Application record behind a single mutex. Readers copy a callback out under the lock and
 * call it after releasing the lock. InitCommandLine must run before ParamCount, ParamStr or the
 * switch tests can see any argument.
 */
#include "common/Utils.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "common/StrUtils.h"
#include "platform/datetime/DateTime.h"
#include "platform/files/Folders.h"
#include "platform/version/VersionNote.h"

namespace {

// State shared by every thread. Callbacks are copied out and run unlocked, so a callback may call
// a setter here without locking the non-recursive mutex a second time.
struct Application {
  std::mutex lock;
  std::function<void()> pump;
  std::function<bool()> terminating;
  std::function<void(const std::string&)> errorHandler;
  std::vector<std::string> arguments;
};

// A function-local static is built on first use with thread-safe initialisation, so it exists for
// any caller.
Application& App() {
  static Application app;
  return app;
}

// A number of `width` digits at 1-based `position`, or -1.
int FixedNumber(std::string_view text, size_t position, size_t width) {
  // `position` counts from 1. For "29/02/2024 01:05:09 PM", position 7 with width 4 needs 10
  // characters and takes "2024"; a shorter text gives -1.
  if (text.size() < position - 1 + width) return -1;
  int32_t value = 0;
  const std::string_view piece = text.substr(position - 1, width);
  // Only plain digits pass, so a sign or blank in the field gives -1 before the parse.
  for (char c : piece)
    if (c < '0' || c > '9') return -1;
  return TryStrToInt(piece, value) ? value : -1;
}

}  // namespace

TQuilFileVersion GetFileVersion(const std::string& fileName) {
  platform::VersionNumbers numbers{};
  if (!platform::ReadVersionNote(fileName, numbers)) return {};
  // Only the low 16 bits of each number are kept, so 0x00030007 yields 7.
  auto word = [](uint32_t n) { return static_cast<int>(n & 0xFFFF); };
  return {word(numbers[0]), word(numbers[1]), word(numbers[2]), word(numbers[3])};
}

std::string GetFileVersionStr(const std::string& fileName) {
  const TQuilFileVersion v = GetFileVersion(fileName);
  if (v.Major == 0 && v.Minor == 0 && v.Release == 0 && v.Build == 0) return {};
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Release) +
         "." + std::to_string(v.Build);
}

std::string RemoveChar(std::string_view text, char c) { return RemoveChars(text, {&c, 1}); }

std::string RemoveChars(std::string_view text, std::string_view chars) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (chars.find(c) == std::string_view::npos) result += c;
  return result;
}

void SplitStr(std::string_view text, std::vector<std::string>& list, char delimiter) {
  list.clear();
  if (text.empty()) return;
  size_t start = 0;
  // Each delimiter closes a piece, so "a,,b" gives "a", "" and "b". The rest after the last
  // delimiter is added below, even when empty.
  for (size_t found = text.find(delimiter); found != std::string_view::npos;
       found = text.find(delimiter, start)) {
    list.emplace_back(text.substr(start, found - start));
    start = found + 1;
  }
  list.emplace_back(text.substr(start));
}

void SplitStrAt(std::string_view text, std::vector<std::string>& list, std::string_view delimiter) {
  list.clear();
  if (text.empty()) return;
  if (delimiter.empty()) {
    list.emplace_back(text);
    return;
  }
  size_t start = 0;
  size_t pos = 0;
  // Matches start at 1-based positions 1 .. length - 1, i.e. 0-based below length - 1.
  while (pos + 1 < text.size()) {
    const size_t found = text.find(delimiter, pos);
    // A match at the last index is not split off: "a,b," with "," stops at index 3 and leaves "b,"
    // as the final piece. "a--b--" with "--" splits at 1 and 4 and ends with an empty piece.
    if (found == std::string_view::npos || found + 1 >= text.size()) break;
    list.emplace_back(text.substr(start, found - start));
    start = pos = found + delimiter.size();
  }
  list.emplace_back(text.substr(std::min(start, text.size())));
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  const std::vector<std::string_view> lines = SplitTextLineViews(text);
  // Copies each view into its own string, so the result outlives `text`, which the views of
  // SplitTextLineViews point into.
  return {lines.begin(), lines.end()};
}

std::vector<std::string_view> SplitTextLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // CR LF is one break, and a lone CR or LF is one each, so "a\r\rb" gives "a", "" and "b".
    // After a final break `start` reaches or passes the size, so no empty line is added.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

void SetApplicationMessagePump(std::function<void()> pump, std::function<bool()> terminating) {
  std::lock_guard<std::mutex> guard(App().lock);
  App().pump = std::move(pump);
  App().terminating = std::move(terminating);
}

bool ApplicationTerminating() {
  // An unset test reads as false, and a set test runs without the mutex held.
  std::function<bool()> terminating;
  {
    std::lock_guard<std::mutex> guard(App().lock);
    terminating = App().terminating;
  }
  return terminating && terminating();
}

void WaitProcessingMessages(uint32_t totalMs, uint32_t stepMs, bool stopOnAppEnd) {
  std::function<void()> pump;
  std::function<bool()> terminating;
  {
    std::lock_guard<std::mutex> guard(App().lock);
    pump = App().pump;
    terminating = App().terminating;
  }
  // The callbacks are taken once, so changes made during the wait do not affect it. With totalMs 0
  // the loop never runs and nothing is pumped.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
  while (std::chrono::steady_clock::now() < end) {
    if (stepMs != 0) {
      const auto left = end - std::chrono::steady_clock::now();
      // The last sleep is cut to the time left: 250 ms in steps of 100 sleeps 100, 100 and 50,
      // pumping after each sleep.
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(stepMs), left));
    }
    if (pump) pump();
    if (stopOnAppEnd && terminating && terminating()) return;
    // With no step and no pump there is nothing to wait on, so the thread yields each turn instead
    // of spinning.
    if (stepMs == 0 && !pump) std::this_thread::yield();
  }
}

int64_t MillisecondsNow() {
  const TDateTime now = platform::Now();
  const double days = now + platform::kDateDelta;
  // The day count is shifted by kDateDelta, and adding 0.5 before truncation rounds a positive
  // value to the nearest millisecond.
  return static_cast<int64_t>(days * platform::kMsPerDay + 0.5);
}

int64_t SteadyMilliseconds() {
  // The steady clock's epoch is unspecified, so only differences between two results carry
  // meaning.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void* MoveBytes(void* dest, const void* source, size_t count) {
  return std::memmove(dest, source, count);
}

void FillBytes(void* dest, uint8_t value, size_t count) { std::memset(dest, value, count); }

std::string GetProgramFolder() { return platform::ProgramFolder(); }

std::string AddTrailingDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

void InitCommandLine(int argc, const char* const* argv) {
  std::lock_guard<std::mutex> guard(App().lock);
  // The arguments are copied into strings, so argv need not outlive the call. A second call
  // replaces the list.
  App().arguments.assign(argv, argv + argc);
}

int ParamCount() {
  std::lock_guard<std::mutex> guard(App().lock);
  // Index 0, the program path, is not counted. Before InitCommandLine the count is 0.
  return App().arguments.empty() ? 0 : static_cast<int>(App().arguments.size()) - 1;
}

std::string ParamStr(int index) {
  std::lock_guard<std::mutex> guard(App().lock);
  if (index < 0 || static_cast<size_t>(index) >= App().arguments.size()) return {};
  return App().arguments[index];
}

bool IsSwitchAt(int index, std::string_view name, bool cutAtColon) {
  // An index past the count gives false. A negative index reads as an empty argument.
  if (index > ParamCount()) return false;
  std::string argument = ParamStr(index);
  if (cutAtColon) {
    const size_t colon = argument.find(':');
    if (colon != std::string::npos) argument.resize(colon);
  }
  const std::string_view arg = argument;
  // With cutAtColon, "/Restart:5" is cut to "/Restart"; its single leading "/" is then dropped and
  // the rest matches "restart" ignoring case.
  return SameText(arg, name) ||
         (!arg.empty() && (arg[0] == '-' || arg[0] == '/') && SameText(arg.substr(1), name));
}

int FindSwitch(std::string_view name, bool cutAtColon) {
  // The loop starts at 0, so the program path is tested as well.
  for (int i = 0; i <= ParamCount(); ++i)
    if (IsSwitchAt(i, name, cutAtColon)) return i;
  return -1;
}

bool HasSwitch(std::string_view name, bool cutAtColon) {
  return FindSwitch(name, cutAtColon) != -1;
}

bool IsDateTimeText12h(std::string_view text) {
  const int day = FixedNumber(text, 1, 2);
  const int month = FixedNumber(text, 4, 2);
  const int year = FixedNumber(text, 7, 4);
  const int hour = FixedNumber(text, 12, 2);
  const int minute = FixedNumber(text, 15, 2);
  const int second = FixedNumber(text, 18, 2);
  // The fields hold -1 when the text is short. This length test ensures the suffix characters at
  // 0-based 20 and 21 exist.
  if (text.size() < 22) return false;
  const std::string suffix = UpperCase(text.substr(20, 2));
  // The date must exist and the hour fit the 12-hour clock, or the conversion that follows
  // this test would fail on it.
  TDateTime unused = 0;
  // "29/02/2024 01:05:09 pm" passes: the date exists in a leap year, hour 1 lies in 1..12 and the
  // suffix upper-cases to "PM". An hour of 00 fails.
  return platform::TryEncodeDate(year, month, day, unused) && hour >= 1 && hour <= 12 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         (suffix == "AM" || suffix == "PM");
}

void SetErrorMessageHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> guard(App().lock);
  App().errorHandler = std::move(handler);
}

void ShowErrorMessage(const std::string& text) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> guard(App().lock);
    handler = App().errorHandler;
  }
  // With no handler installed, the text goes to standard error followed by a newline.
  if (handler)
    handler(text);
  else
    std::cerr << text << '\n';
}
