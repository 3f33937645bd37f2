/*
 * Schedules tasks and stores them. TScheduledTask keeps the run times, counts, limits and excluded
 * days, and saves and loads them as registry values and as a fixed-width text.
 * TExecProcessScheduledTask adds a program started detached, and TCallbackScheduledTask adds a
 * function call. TScheduledTaskList holds the tasks, owning them or not, and takes timer ticks
 * from a TScheduledTaskTimerHost such as TEventLoopTaskTimerHost. Each tick runs RunPass, which
 * advances every due task, counts and runs it unless the run is skipped, then deletes finished
 * tasks.
 */
#include "store/messages/VyrScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/process/Process.h"

namespace {

// Width of every number in the task text, so the fields start at 1, 11, 21 and so on up to 91,
// where ExcludeDays begins.
constexpr int kNumberWidth = 10;

// Interval and over-time limits count in unsigned 32-bit seconds.
int64_t SecsToMSecs(int32_t secs) { return int64_t{static_cast<uint32_t>(secs)} * 1000; }

// pos counts from 1. A position past the end, and pos 0, which wraps pos - 1 to the largest
// size_t, both give an empty view. A field that runs past the end is shortened, so a 95-character
// text gives 5 characters at position 91.
std::string_view Field(std::string_view text, size_t pos, size_t width) {
  return pos - 1 < text.size() ? text.substr(pos - 1, width) : std::string_view{};
}

// Reads the ten characters at pos, using StrToIntDef's default of 0 when they hold no number.
int32_t NumberField(std::string_view text, size_t pos) {
  return StrToIntDef(Field(text, pos, kNumberWidth), 0);
}

// Splits a parameter text into arguments: blanks and tabs separate them, double quotes group
// them and are dropped ("" gives an empty argument).
std::vector<std::string> SplitParams(std::string_view params) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  bool quoted = false;
  for (char c : params) {
    // A quote toggles quoting and marks an argument as started, so a lone "" yields an empty
    // argument. Quotes inside a word only join it, so a"b c"d gives the single argument ab cd.
    if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  // The last argument has no separator after it; for example, --all "db" gives --all and db.
  if (inArg) args.push_back(std::move(current));
  return args;
}

bool WriteTaskValues(platform::Hive root, std::string_view keyPath,
                     const std::vector<platform::RegNamedValue>& values) {
  return platform::Registry(root).WriteValues(keyPath, values);
}

[[noreturn]] void ThrowWrongType(std::string_view name) {
  throw std::runtime_error("Invalid data type for '" + std::string(name) + "'");
}

// Returns null when the value is absent. A value present with another type throws, which ends the
// whole load instead of skipping that value.
const platform::RegValue* FindTyped(const platform::RegKeyValues& values, std::string_view name,
                                    platform::RegType type) {
  const platform::RegValue* value = values.Find(name);
  if (value != nullptr && value->type != type) ThrowWrongType(name);
  return value;
}

// Whether a date-time has a time stamp: a finite day count that fits the stamp's 32-bit date.
bool HasTimeStamp(TDateTime value) {
  constexpr double kDayLimit = std::numeric_limits<int32_t>::max() - platform::kDateDelta;
  return std::isfinite(value) && std::abs(value) < kDayLimit;
}

// Stamps are stored as the raw bytes of a TDateTime, as StampValue writes them. A missing value
// leaves the stamp unchanged, a length other than sizeof(TDateTime) counts as a wrong type, and a
// day count outside HasTimeStamp's range throws.
void ReadStamp(const platform::RegKeyValues& values, std::string_view name, TTimeStamp& stamp) {
  const platform::RegValue* value = FindTyped(values, name, platform::RegType::Binary);
  if (value == nullptr) return;
  TDateTime dateTime;
  if (value->data.size() != sizeof dateTime) ThrowWrongType(name);
  std::memcpy(&dateTime, value->data.data(), sizeof dateTime);
  if (!HasTimeStamp(dateTime))
    throw std::runtime_error("Invalid date-time for '" + std::string(name) + "'");
  stamp = DateTimeToTimeStamp(dateTime);
}

// DWord values are unsigned, and the cast back to int32_t undoes NumberValue: -1 is written as
// 4294967295 and read back as -1.
void ReadNumber(const platform::RegKeyValues& values, std::string_view name, int32_t& number) {
  if (const auto* value = FindTyped(values, name, platform::RegType::DWord))
    number = static_cast<int32_t>(value->number);
}

void ReadText(const platform::RegKeyValues& values, std::string_view name, std::string& text) {
  if (const auto* value = FindTyped(values, name, platform::RegType::Text)) text = value->data;
}

// Unlike the other readers, a missing flag gives false rather than leaving the field as it was.
bool ReadFlag(const platform::RegKeyValues& values, std::string_view name) {
  const auto* value = FindTyped(values, name, platform::RegType::DWord);
  return value != nullptr && value->number != 0;
}

// The bytes are the double in the machine's own byte order, which ReadStamp copies back as they
// are.
platform::RegNamedValue StampValue(std::string_view name, TTimeStamp stamp) {
  const TDateTime dateTime = TimeStampToDateTime(stamp);
  std::string bytes(sizeof dateTime, '\0');
  std::memcpy(bytes.data(), &dateTime, sizeof dateTime);
  return {std::string(name), platform::RegValue::Binary(std::move(bytes))};
}

platform::RegNamedValue NumberValue(std::string_view name, int32_t number) {
  return {std::string(name), platform::RegValue::DWord(static_cast<uint32_t>(number))};
}

platform::RegNamedValue TextValue(std::string_view name, std::string_view text) {
  return {std::string(name), platform::RegValue::Text(std::string(text))};
}

}  // namespace

void TScheduledTask::Assign(const TScheduledTask& source) {
  FirstRunDateTime = source.FirstRunDateTime;
  LastRunDateTime = source.LastRunDateTime;
  NextRunDateTime = source.NextRunDateTime;
  RunIntervalSecs = source.RunIntervalSecs;
  RunCount = source.RunCount;
  MaxRunCount = source.MaxRunCount;
  MaxOvertimeRunSecs = source.MaxOvertimeRunSecs;
  ExcludeDays = source.ExcludeDays;
  Disabled = source.Disabled;
  TaggedForRemoval = source.TaggedForRemoval;
}

// Values are written in this order. The exec-process task pushes its own values before calling
// this.
void TScheduledTask::AppendRegistryValues(std::vector<platform::RegNamedValue>& values) const {
  values.push_back(StampValue("LastRunDateTime", LastRunDateTime));
  values.push_back(StampValue("NextRunDateTime", NextRunDateTime));
  values.push_back(StampValue("FirstRunDateTime", FirstRunDateTime));
  values.push_back(NumberValue("RunIntervalSecs", RunIntervalSecs));
  values.push_back(NumberValue("RunCount", RunCount));
  values.push_back(NumberValue("MaxRunCount", MaxRunCount));
  values.push_back(NumberValue("MaxOvertimeRunSecs", MaxOvertimeRunSecs));
  values.push_back(TextValue("ClassName", ClassName()));
  values.push_back(TextValue("ExcludeDays", ExcludeDays));
  values.push_back(NumberValue("Disabled", Disabled ? 1 : 0));
  values.push_back(NumberValue("TaggedForRemoval", TaggedForRemoval ? 1 : 0));
}

// Values missing from the key leave their fields as they were, except Disabled and
// TaggedForRemoval, which become false. A wrongly typed value throws std::runtime_error partway
// through, and the fields read before it stay changed.
void TScheduledTask::LoadRegistryValues(const platform::RegKeyValues& values) {
  ReadStamp(values, "LastRunDateTime", LastRunDateTime);
  ReadStamp(values, "NextRunDateTime", NextRunDateTime);
  ReadStamp(values, "FirstRunDateTime", FirstRunDateTime);
  ReadNumber(values, "RunIntervalSecs", RunIntervalSecs);
  ReadNumber(values, "RunCount", RunCount);
  ReadNumber(values, "MaxRunCount", MaxRunCount);
  ReadNumber(values, "MaxOvertimeRunSecs", MaxOvertimeRunSecs);
  ReadText(values, "ExcludeDays", ExcludeDays);
  Disabled = ReadFlag(values, "Disabled");
  TaggedForRemoval = ReadFlag(values, "TaggedForRemoval");
}

// All values go to the key in one WriteValues call, whose result is returned.
bool TScheduledTask::SaveToRegistry(platform::Hive root, std::string_view keyPath) const {
  std::vector<platform::RegNamedValue> values;
  AppendRegistryValues(values);
  return WriteTaskValues(root, keyPath, values);
}

// Returns false and changes nothing when the key cannot be read. A malformed value throws from
// LoadRegistryValues instead.
bool TScheduledTask::LoadFromRegistry(platform::Hive root, std::string_view keyPath) {
  const std::optional<platform::RegKeyValues> values = platform::Registry(root).ReadKey(keyPath);
  if (!values) return false;
  LoadRegistryValues(*values);
  return true;
}

// The old next run becomes the last run, and the next run moves on by enough whole intervals to
// lie after now. Example: next run 10:00, interval 60 s, now 10:02:30, so late is 150 s, intervals
// = 150 / 60 + 1 = 3, and the next run becomes 10:03. When now is before the old next run, or less
// than one interval late, the next run moves by one interval; with a zero interval it stays put.
void TScheduledTask::AdvanceNextRun(TTimeStamp now) {
  LastRunDateTime = NextRunDateTime;
  const int64_t last = TimeStampToMSecs(LastRunDateTime);
  const int64_t late = TimeStampToMSecs(now) - last;
  const int64_t interval = SecsToMSecs(RunIntervalSecs);
  int64_t intervals = 1;
  if (late > 0 && interval != 0 && late >= interval) intervals = late / interval + 1;
  NextRunDateTime = MSecsToTimeStamp(last + intervals * interval);
}

// The dayOfWeek from DecodeDateTime indexes ExcludeDays from 1, and a '1' there excludes that day.
// A day past the end of a short ExcludeDays, or a day number of 0, is never excluded.
bool TScheduledTask::IsExcludedDay(TDateTime when) const {
  const auto weekday = static_cast<size_t>(platform::DecodeDateTime(when).dayOfWeek);
  return weekday >= 1 && weekday <= ExcludeDays.size() && ExcludeDays[weekday - 1] == '1';
}

// Builds the layout FromText reads: the last, next and first stamps, each as time then date in ten
// characters, then interval, run count and maximum run count. After them come ExcludeDays padded
// to kExcludeDaysWidth, the over-time limit, and one digit each for Disabled and TaggedForRemoval.
std::string TScheduledTask::ToText() const {
  std::string text;
  text.reserve(kScheduledTaskTextLength);
  for (const TTimeStamp& stamp : {LastRunDateTime, NextRunDateTime, FirstRunDateTime}) {
    text += IntToFixedStr(stamp.Time, kNumberWidth);
    text += IntToFixedStr(stamp.Date, kNumberWidth);
  }
  text += IntToFixedStr(RunIntervalSecs, kNumberWidth);
  text += IntToFixedStr(RunCount, kNumberWidth);
  text += IntToFixedStr(MaxRunCount, kNumberWidth);
  text += PadRightStr(ExcludeDays, kExcludeDaysWidth);
  text += IntToFixedStr(MaxOvertimeRunSecs, kNumberWidth);
  text += BoolToDigit(Disabled);
  text += BoolToDigit(TaggedForRemoval);
  return text;
}

// Each field is read from its fixed position, so a short text leaves the later numbers 0.
// ExcludeDays is left-justified and filled with '0', so "01" becomes "0100000". With keepFlags,
// the flags at 108 and 109 are not touched.
void TScheduledTask::FromText(std::string_view text, bool keepFlags) {
  LastRunDateTime = {NumberField(text, 1), NumberField(text, 11)};
  NextRunDateTime = {NumberField(text, 21), NumberField(text, 31)};
  FirstRunDateTime = {NumberField(text, 41), NumberField(text, 51)};
  RunIntervalSecs = NumberField(text, 61);
  RunCount = NumberField(text, 71);
  MaxRunCount = NumberField(text, 81);
  ExcludeDays =
      JustifyStr(Field(text, 91, kExcludeDaysWidth), kExcludeDaysWidth, kJustifyLeft, '0');
  MaxOvertimeRunSecs = NumberField(text, 98);
  if (!keepFlags) {
    Disabled = Field(text, 108, 1) == "1";
    TaggedForRemoval = Field(text, 109, 1) == "1";
  }
}

// Takes the settings from a text read before some runs happened here, keeping the flags. The
// text's interval, limits and excluded days always apply. The run times and run count go back to
// this task's own when the text's next run lies a whole number of the old intervals behind ours.
void TScheduledTask::FromTextReadEarlier(std::string_view text) {
  const TTimeStamp first = FirstRunDateTime;
  const TTimeStamp last = LastRunDateTime;
  const TTimeStamp next = NextRunDateTime;
  const int32_t interval = RunIntervalSecs;
  const int32_t runCount = RunCount;
  FromText(text, true);
  // The runs move the next run on by whole intervals, so what a reader holds from before them
  // lies that many intervals back.
  const int64_t back = TimeStampToMSecs(next) - TimeStampToMSecs(NextRunDateTime);
  const int64_t step = SecsToMSecs(interval);
  // Example with a 60 s interval and our next run at 10:05: a text next run of 10:02 is 180000 ms
  // back, a multiple of 60000, so our times and count are restored. A text next run of 10:02:30 is
  // not a multiple, so the text's values stay, as they also do when the text's next run is later
  // than ours or the interval is zero.
  if (back != 0 && (back < 0 || step == 0 || back % step != 0)) return;
  FirstRunDateTime = first;
  LastRunDateTime = last;
  NextRunDateTime = next;
  RunCount = runCount;
}

// A MaxRunCount of 0 or less sets no limit on runs.
bool TScheduledTask::Finished() const {
  return TaggedForRemoval || (MaxRunCount > 0 && RunCount >= MaxRunCount);
}

// Program and parameters are copied only from another exec-process task; from any other task they
// stay as they were.
void TExecProcessScheduledTask::Assign(const TScheduledTask& source) {
  TScheduledTask::Assign(source);
  if (const auto* exec = dynamic_cast<const TExecProcessScheduledTask*>(&source)) {
    ProcessStr = exec->ProcessStr;
    ParamsStr = exec->ParamsStr;
  }
}

// Program and parameters come before the base values, and all go in one write.
bool TExecProcessScheduledTask::SaveToRegistry(platform::Hive root,
                                               std::string_view keyPath) const {
  std::vector<platform::RegNamedValue> values;
  values.push_back(TextValue("ProcessStr", ProcessStr));
  values.push_back(TextValue("ParamsStr", ParamsStr));
  AppendRegistryValues(values);
  return WriteTaskValues(root, keyPath, values);
}

// Program and parameters are cleared first, so missing values read as empty, whereas missing base
// values leave their fields as they were.
bool TExecProcessScheduledTask::LoadFromRegistry(platform::Hive root, std::string_view keyPath) {
  const std::optional<platform::RegKeyValues> values = platform::Registry(root).ReadKey(keyPath);
  if (!values) return false;
  ProcessStr.clear();
  ParamsStr.clear();
  ReadText(*values, "ProcessStr", ProcessStr);
  ReadText(*values, "ParamsStr", ParamsStr);
  LoadRegistryValues(*values);
  return true;
}

// The folder is everything up to and including the last slash and becomes the start folder, while
// a name without a slash is passed as it is with an empty folder. LastExecError is empty when the
// start returns 0. Otherwise it names the program and gives the strerror text of the returned
// number.
void TExecProcessScheduledTask::Execute() {
  const size_t slash = ProcessStr.rfind('/');
  std::string program = ProcessStr;
  std::string folder;
  if (slash != std::string::npos) {
    folder = ProcessStr.substr(0, slash + 1);
    // A relative name means the program from here, not from the folder it starts in.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(ProcessStr, failed);
    if (!failed) program = absolute;
  }
  const int error = platform::StartDetached(program, SplitParams(ParamsStr), folder);
  LastExecError =
      error == 0 ? std::string() : "Cannot start " + ProcessStr + ": " + std::strerror(error);
}

// Does nothing when no callback is set.
void TCallbackScheduledTask::Execute() {
  if (OnExecute) OnExecute(*this);
}

// Turns the millisecond counts into the event loop's durations and returns the loop's timer id.
uint64_t TEventLoopTaskTimerHost::StartTimer(uint32_t firstMs, uint32_t everyMs,
                                             std::function<void()> onTick) {
  return loop_.StartTimer(platform::EventLoop::Milliseconds(firstMs),
                          platform::EventLoop::Milliseconds(everyMs), std::move(onTick));
}

void TEventLoopTaskTimerHost::StopTimer(uint64_t id) { loop_.StopTimer(id); }

// A first interval of 0 becomes 1 ms here, so a list started from the constructor runs its first
// pass almost at once. StartTimer on its own turns 0 into a full tick instead.
TScheduledTaskList::TScheduledTaskList(bool ownsObjects, TScheduledTaskTimerHost* host, bool start,
                                       uint32_t firstIntervalMs)
    : ownsObjects_(ownsObjects), host_(host) {
  if (start) StartTimer(firstIntervalMs == 0 ? 1 : firstIntervalMs);
}

// The timer is stopped before the tasks are cleared, since its tick calls RunPass on this list.
TScheduledTaskList::~TScheduledTaskList() {
  if (timerId_ != 0) host_->StopTimer(timerId_);
  Clear();
}

// A timerId_ of 0 means no timer, so a second start is ignored, and a host id of 0 would count as
// no timer at all.
void TScheduledTaskList::StartTimer(uint32_t firstIntervalMs) {
  if (timerId_ != 0) return;
  timerId_ = host_->StartTimer(firstIntervalMs == 0 ? kTickIntervalMs : firstIntervalMs,
                               kTickIntervalMs, [this] { RunPass(); });
}

// A task is due when it is not disabled and its next run is strictly before now; one now serves
// the whole pass. The next run advances before the pass decides whether to run the task. So a run
// skipped for an excluded day, a tagged task, or lateness beyond MaxOvertimeRunSecs still moves
// the schedule on, and an over-time limit of 0 means no limit.
void TScheduledTaskList::RunPass() {
  const TDateTime nowDateTime = host_->Now();
  const TTimeStamp now = DateTimeToTimeStamp(nowDateTime);
  const int64_t nowMs = TimeStampToMSecs(now);
  size_t i = 0;
  while (i < tasks_.size()) {
    TScheduledTask& task = *tasks_[i];
    const int64_t next = TimeStampToMSecs(task.NextRunDateTime);
    if (task.Disabled || nowMs <= next) {
      ++i;
      continue;
    }
    task.AdvanceNextRun(now);
    const int64_t overtime = SecsToMSecs(task.MaxOvertimeRunSecs);
    // Example: an over-time limit of 600 s with a next run of 10:00 seen at 10:15 is 900 s late,
    // which is not below 600 s. The run is skipped and not counted, and only the schedule
    // advances.
    const bool runs = !task.IsExcludedDay(nowDateTime) && !task.TaggedForRemoval &&
                      (overtime == 0 || overtime > nowMs - next);
    if (runs) ++task.RunCount;
    // OnAdvanced sees the task after the advance and the count, but before Execute.
    if (OnAdvanced) OnAdvanced(task);
    // A finished task is then deleted without advancing i, since the erase moves the next task
    // into slot i.
    if (runs) task.Execute();
    // A console may lower MaxRunCount below RunCount: such a task is done as well.
    if (task.Finished())
      Delete(static_cast<int>(i));
    else
      ++i;
  }
}

// The list keeps the raw pointer and deletes it later only when it owns its objects. The result is
// the new task's index.
int TScheduledTaskList::Add(TScheduledTask* task) {
  tasks_.push_back(task);
  return Count() - 1;
}

// Throws std::out_of_range for an index outside 0 to Count() - 1.
TScheduledTask& TScheduledTaskList::GetTask(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *tasks_[static_cast<size_t>(index)];
}

// Matches by address, not by content.
bool TScheduledTaskList::Contains(const TScheduledTask& task) const {
  return std::find(tasks_.begin(), tasks_.end(), &task) != tasks_.end();
}

// GetTask runs first, so a bad index throws before anything is erased. The task object is deleted
// only when the list owns it.
void TScheduledTaskList::Delete(int index) {
  TScheduledTask* task = &GetTask(index);
  tasks_.erase(tasks_.begin() + index);
  if (ownsObjects_) delete task;
}

// Tasks the list does not own are only dropped from it, not deleted.
void TScheduledTaskList::Clear() {
  if (ownsObjects_) {
    for (TScheduledTask* task : tasks_) delete task;
  }
  tasks_.clear();
}
