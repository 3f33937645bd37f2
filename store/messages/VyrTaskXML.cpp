/*
 * Turns a scheduled task into the (member, text) pairs the task messages carry, and sets a task's
 * members back from such texts one at a time. Times go through TaskTimeText and
 * TryTaskTimeFromText, which write and read one fixed 12-hour form. Numbers are written with
 * IntToStr and read with TryStrToInt. ExcludeDays is fitted to its width both when written and
 * when read. NumberMember and TimeMember map a field to the task member it sets, so
 * SetTaskXMLValue can handle each group in one branch.
 */
#include "store/messages/VyrTaskXML.h"

#include <charconv>  // std::from_chars
#include <cstdio>    // std::snprintf

#include "common/ConvertError.h"
#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"

namespace {

// The digits at a 0-based position; IsDateTimeText12h has checked they are there.
int NumberAt(std::string_view text, size_t pos, size_t width) {
  // If from_chars reads no digits, the value stays 0; the caller's IsDateTimeText12h check is what
  // rules that out.
  int value = 0;
  std::from_chars(text.data() + pos, text.data() + pos + width, value);
  return value;
}

// Returns nullptr for any field that is not a number member, which tells SetTaskXMLValue to try
// the next group.
int32_t* NumberMember(TScheduledTask& task, TVyrTaskXMLField field) {
  switch (field) {
    case TVyrTaskXMLField::taskruninterval:
      return &task.RunIntervalSecs;
    case TVyrTaskXMLField::taskruncount:
      return &task.RunCount;
    case TVyrTaskXMLField::taskmaxruncount:
      return &task.MaxRunCount;
    case TVyrTaskXMLField::taskmaxovertimerun:
      return &task.MaxOvertimeRunSecs;
    default:
      return nullptr;
  }
}

TTimeStamp* TimeMember(TScheduledTask& task, TVyrTaskXMLField field) {
  switch (field) {
    case TVyrTaskXMLField::taskfirstrun:
      return &task.FirstRunDateTime;
    case TVyrTaskXMLField::tasklastrun:
      return &task.LastRunDateTime;
    case TVyrTaskXMLField::tasknextrun:
      return &task.NextRunDateTime;
    default:
      return nullptr;
  }
}

// Cut, or padded on the right with '0', to kExcludeDaysWidth: "101000011" gives "1010000", and ""
// gives "0000000".
std::string FittedExcludeDays(std::string_view text) {
  return JustifyStr(text, kExcludeDaysWidth, kJustifyLeft, '0');
}

}  // namespace

std::string TaskTimeText(TTimeStamp stamp) {
  const platform::DateTimeParts p = platform::DecodeDateTime(TimeStampToDateTime(stamp));
  // The check runs before formatting, so the year fills exactly four digits and the text keeps the
  // fixed positions TryTaskTimeFromText reads.
  if (p.year < 1 || p.year > 9999)
    throw EConvertError("Task time stamp " + IntToStr(stamp.Date) + "/" + IntToStr(stamp.Time) +
                        " lies outside the years 1 to 9999");
  // Hour 0 becomes 12 AM, 12 stays 12 PM, and 14 becomes 02 PM.
  const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d %s", p.day, p.month, p.year,
                    hour12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
  return std::string(text, static_cast<size_t>(length));
}

bool TryTaskTimeFromText(std::string_view text, TTimeStamp& stamp) {
  if (!IsDateTimeText12h(text)) return false;
  // The fields sit at fixed positions: day 0, month 3, year 6, hour 11, minutes 14, seconds 17,
  // AM/PM 20. "12" folds to 0, so 12 AM is midnight and 12 PM (0 + 12) is noon; 02 PM gives 14.
  int hour = NumberAt(text, 11, 2) % 12;
  if (SameText(text.substr(20, 2), "PM")) hour += 12;
  TDateTime value = 0;
  if (!platform::TryEncodeDateTime(NumberAt(text, 6, 4), NumberAt(text, 3, 2), NumberAt(text, 0, 2),
                                   hour, NumberAt(text, 14, 2), NumberAt(text, 17, 2), 0, value))
    return false;
  // The stamp is written only after the encode succeeds, so a refused text such as 31/02 leaves it
  // as it was.
  stamp = DateTimeToTimeStamp(value);
  return true;
}

std::vector<TVyrTaskXMLValue> TaskXMLValues(const TScheduledTask& task, int index) {
  using enum TVyrTaskXMLField;
  std::vector<TVyrTaskXMLValue> values = {
      {taskindex, IntToStr(index)},
      {taskfirstrun, TaskTimeText(task.FirstRunDateTime)},
      {tasklastrun, TaskTimeText(task.LastRunDateTime)},
      {tasknextrun, TaskTimeText(task.NextRunDateTime)},
      {taskruninterval, IntToStr(task.RunIntervalSecs)},
      {taskruncount, IntToStr(task.RunCount)},
      {taskmaxruncount, IntToStr(task.MaxRunCount)},
      {taskmaxovertimerun, IntToStr(task.MaxOvertimeRunSecs)},
      {taskexcludedays, FittedExcludeDays(task.ExcludeDays)},
  };
  // Only exec-process tasks carry the two extra members, and they follow ExcludeDays, as in
  // kVyrTaskXMLNames.
  if (const auto* exec = dynamic_cast<const TExecProcessScheduledTask*>(&task)) {
    values.push_back({taskexecprocess, exec->ProcessStr});
    values.push_back({taskexecparams, exec->ParamsStr});
  }
  return values;
}

bool SetTaskXMLValue(TExecProcessScheduledTask& task, TVyrTaskXMLField field,
                     std::string_view text) {
  if (TTimeStamp* time = TimeMember(task, field)) {
    // The parse result is dropped: an unreadable time leaves the member unchanged and still counts
    // as success.
    if (!text.empty()) TryTaskTimeFromText(text, *time);
    return true;
  }
  if (int32_t* number = NumberMember(task, field)) {
    // Empty text keeps the number and succeeds; a non-integer text gives false.
    return text.empty() || TryStrToInt(text, *number);
  }
  switch (field) {
    case TVyrTaskXMLField::taskexcludedays:
      task.ExcludeDays = FittedExcludeDays(text);
      break;
    case TVyrTaskXMLField::taskexecprocess:
      task.ProcessStr = text;
      break;
    case TVyrTaskXMLField::taskexecparams:
      task.ParamsStr = text;
      break;
    // taskindex lands here and sets nothing.
    default:
      break;
  }
  return true;
}
