#pragma once

// A scheduled task as the task-management message (attributes of a "task" element) and XML
// version 1 (one element a member, a value a task) carry it: the same member names, the same
// texts. Times travel as "dd/mm/yyyy hh:nn:ss AM/PM".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/messages/VyrScheduler.h"

enum class TVyrTaskXMLField : uint8_t {
  taskindex,
  taskfirstrun,
  tasklastrun,
  tasknextrun,
  taskruninterval,
  taskruncount,
  taskmaxruncount,
  taskmaxovertimerun,
  taskexcludedays,
  taskexecprocess,
  taskexecparams,
};

// The member names, in writing order (indexed by TVyrTaskXMLField).
inline constexpr std::array<std::string_view, 11> kVyrTaskXMLNames = {
    "taskindex",       "taskfirstrun",    "tasklastrun",     "tasknextrun",
    "taskruninterval", "taskruncount",    "taskmaxruncount", "taskmaxovertimerun",
    "taskexcludedays", "taskexecprocess", "taskexecparams",
};

constexpr std::string_view TaskXMLName(TVyrTaskXMLField field) {
  return kVyrTaskXMLNames[static_cast<size_t>(field)];
}

struct TVyrTaskXMLValue {
  TVyrTaskXMLField field;
  std::string text;
};

// The texts of the task at `index` in writing order: its index, the three times, the four
// numbers in decimal, ExcludeDays fitted to 7 with "0" on the right, and for an exec-process
// task its process and parameters. Throws EConvertError for a time stamp outside the years 1 to
// 9999, which the time form cannot hold.
std::vector<TVyrTaskXMLValue> TaskXMLValues(const TScheduledTask& task, int index);

// Sets one member from its text: a time only when the text is a 12-hour date-time (otherwise the
// member keeps its value), a number only when the text is not empty, ExcludeDays fitted to 7.
// False, with the member unchanged, when a number's text is not an integer. taskindex is not
// read: a task's place is its position.
bool SetTaskXMLValue(TExecProcessScheduledTask& task, TVyrTaskXMLField field,
                     std::string_view text);

// "dd/mm/yyyy hh:nn:ss AM/PM" of a time stamp; the zero stamp gives the date-time 0. Throws
// EConvertError outside the years 1 to 9999.
std::string TaskTimeText(TTimeStamp stamp);
// The time stamp of a text IsDateTimeText12h accepts; false for any other text.
bool TryTaskTimeFromText(std::string_view text, TTimeStamp& stamp);
