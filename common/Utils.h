#pragma once

// Small routines the programs share: file versions, character removal and splitting, the
// command-line switches, the program folder, a message-pumping wait, clocks, the 12-hour
// date-time test and the error box.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The four numbers of a file's version, each 0..65535.
struct TQuilFileVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The version embedded in a program file; all four 0 when the file has none or cannot be read.
TQuilFileVersion GetFileVersion(const std::string& fileName);
// "Major.Minor.Release.Build"; empty when all four are 0.
std::string GetFileVersionStr(const std::string& fileName);

std::string RemoveChar(std::string_view text, char c);
// The text without every character that occurs in `chars`.
std::string RemoveChars(std::string_view text, std::string_view chars);
// Clears the list, then adds every piece between delimiters, the last one always (so "a,b,"
// gives a, b and an empty piece); an empty text adds nothing.
void SplitStr(std::string_view text, std::vector<std::string>& list, char delimiter);
// The same with a delimiter text, looked for at positions 1 to length - 1 only: a delimiter in
// the very last position is not split off. An empty delimiter gives the whole text.
void SplitStrAt(std::string_view text, std::vector<std::string>& list, std::string_view delimiter);
// The lines of a text file's bytes as a string list reads them: cut at CR LF, LF or CR; a final
// line break does not start another line. Lines keep their bytes.
std::vector<std::string> SplitTextLines(std::string_view text);
// The same lines as parts of the text, for a text too large to hold twice.
std::vector<std::string_view> SplitTextLineViews(std::string_view text);

// Waits `totalMs` on the steady clock, sleeping `stepMs` at a time and letting the application
// handle its pending messages between sleeps; leaves early when `stopOnAppEnd` is set and the
// application is terminating. Main (window) thread only.
void WaitProcessingMessages(uint32_t totalMs, uint32_t stepMs, bool stopOnAppEnd);
// How a program with windows lets WaitProcessingMessages pump its messages and see that it is
// terminating. Programs without windows set nothing.
void SetApplicationMessagePump(std::function<void()> pump, std::function<bool()> terminating);
// True when the program's terminating test says so; false when none is set.
bool ApplicationTerminating();

// The local date and time now in milliseconds, 1 January of year 1 being day 1. A wall clock:
// intervals are measured with SteadyMilliseconds.
int64_t MillisecondsNow();
// Milliseconds of the steady clock, for intervals: no wrap, no daylight-saving jump.
int64_t SteadyMilliseconds();

void* MoveBytes(void* dest, const void* source, size_t count);
void FillBytes(void* dest, uint8_t value, size_t count);

// The folder of the running program with a trailing "/" ($QUILLANE_HOME when set).
std::string GetProgramFolder();
std::string AddTrailingDelimiter(std::string_view path);

// The process's arguments, index 0 being the program path. Programs call InitCommandLine first
// thing in main.
void InitCommandLine(int argc, const char* const* argv);
int ParamCount();
std::string ParamStr(int index);

// True when argument `index` is name, -name or /name, ignoring case; with `cutAtColon` the
// argument is cut before its first ":" ("/Restart:5" matches "restart").
bool IsSwitchAt(int index, std::string_view name, bool cutAtColon);
// The first index (0 included) whose argument is the switch; -1 when none.
int FindSwitch(std::string_view name, bool cutAtColon);
bool HasSwitch(std::string_view name, bool cutAtColon);

// True for a text laid out as "dd/mm/yyyy hh:nn:ss AM/PM" with real values.
bool IsDateTimeText12h(std::string_view text);

// Shows an error to the user: a message box in programs with windows (they install the handler),
// standard error elsewhere.
void ShowErrorMessage(const std::string& text);
void SetErrorMessageHandler(std::function<void(const std::string&)> handler);
