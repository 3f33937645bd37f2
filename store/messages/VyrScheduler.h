#pragma once

// Scheduled tasks: a task knows when it first ran, last ran and runs next, its interval, how
// often it has run and may run, the weekdays it must skip and how late it may start. A task list
// runs the due ones once a second through a timer of its host. Message records carry task lists
// that are never started; they only transport tasks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/DateTime.h"
#include "platform/datetime/TimeStamp.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/registry/Registry.h"

// Length of the text form.
inline constexpr size_t kScheduledTaskTextLength = 109;

// The weekday flags ExcludeDays writes and reads, Sunday to Saturday.
inline constexpr int kExcludeDaysWidth = 7;

class TScheduledTask {
 public:
  TScheduledTask() = default;
  TScheduledTask(const TScheduledTask&) = delete;
  TScheduledTask& operator=(const TScheduledTask&) = delete;
  virtual ~TScheduledTask() = default;

  // "TScheduledTask", "TExecProcessScheduledTask" or "TCallbackScheduledTask".
  virtual std::string_view ClassName() const { return "TScheduledTask"; }
  // Copies the schedule, the counters and both flags.
  virtual void Assign(const TScheduledTask& source);
  virtual void Execute() = 0;

  // Writes the task's values under the key of the hive, creating the key when missing; false,
  // with nothing written, when the key cannot be written.
  virtual bool SaveToRegistry(platform::Hive root, std::string_view keyPath) const;
  // Reads the values present under an existing key (a missing flag reads as false); false, with
  // the task unchanged, when the key does not exist. Throws std::runtime_error when a value has
  // the wrong type or a stored date-time is no time stamp (not finite, or days beyond 32 bits).
  virtual bool LoadFromRegistry(platform::Hive root, std::string_view keyPath);

  // Moves NextRunDateTime past `now` by whole intervals; LastRunDateTime becomes the old due time.
  void AdvanceNextRun(TTimeStamp now);
  bool IsExcludedDay(TDateTime when) const;

  // The 109-character text form (numbers zero-filled to 10 digits).
  std::string ToText() const;
  // Reads the text form; malformed numbers read as 0 and a short text gives empty trailing
  // fields. With keepFlags, Disabled and TaggedForRemoval stay as they are.
  void FromText(std::string_view text, bool keepFlags);
  // Reads a text form that someone took from this task earlier and sends back, changed or not
  // (a console's settings): the interval, the run limit, the over-time limit and the excluded
  // days are the text's. Its times and run count are the text's only when its next run is a new
  // choice; a next run that is this task's own, or an earlier one of its runs (its next run less
  // whole intervals, which a reader from before those runs holds), leaves the task's times and
  // run count as they are. The flags stay.
  void FromTextReadEarlier(std::string_view text);
  // Whether the run pass has done with the task: tagged, or its run count reached.
  bool Finished() const;

  TTimeStamp FirstRunDateTime;
  TTimeStamp LastRunDateTime;
  TTimeStamp NextRunDateTime;
  int32_t RunIntervalSecs = 0;  // 0: the due time never advances
  int32_t RunCount = 0;
  int32_t MaxRunCount = 0;               // 0: no limit
  int32_t MaxOvertimeRunSecs = 0;        // 0: no limit
  std::string ExcludeDays = "00000000";  // character w = "1": skip weekday w (1 = Sunday)
  bool Disabled = false;
  bool TaggedForRemoval = false;

 protected:
  void AppendRegistryValues(std::vector<platform::RegNamedValue>& values) const;
  void LoadRegistryValues(const platform::RegKeyValues& values);
};

// Starts a program with an argument list, never through a shell.
class TExecProcessScheduledTask : public TScheduledTask {
 public:
  TExecProcessScheduledTask(std::string processStr, std::string paramsStr)
      : ProcessStr(std::move(processStr)), ParamsStr(std::move(paramsStr)) {}

  std::string_view ClassName() const override { return "TExecProcessScheduledTask"; }
  void Assign(const TScheduledTask& source) override;
  // Starts ProcessStr with ParamsStr split into arguments (blanks separate them, double quotes
  // group them) in the program's own folder, and does not wait for it. A program that cannot be
  // started leaves its reason in LastExecError; a started one empties it.
  void Execute() override;
  // ProcessStr and ParamsStr come first, then the schedule.
  bool SaveToRegistry(platform::Hive root, std::string_view keyPath) const override;
  bool LoadFromRegistry(platform::Hive root, std::string_view keyPath) override;

  std::string ProcessStr;
  std::string ParamsStr;
  std::string LastExecError;
};

class TCallbackScheduledTask : public TScheduledTask {
 public:
  std::string_view ClassName() const override { return "TCallbackScheduledTask"; }
  // Calls OnExecute with this task when it is set.
  void Execute() override;

  std::function<void(TScheduledTask& sender)> OnExecute;
};

// Where a task list's timer runs and what time it is. Every tick happens on the thread that owns
// the list.
class TScheduledTaskTimerHost {
 public:
  virtual ~TScheduledTaskTimerHost() = default;
  // Starts a timer: `onTick` after `firstMs`, then every `everyMs`. Returns a non-zero id.
  virtual uint64_t StartTimer(uint32_t firstMs, uint32_t everyMs, std::function<void()> onTick) = 0;
  virtual void StopTimer(uint64_t id) = 0;
  // The local date and time the run pass compares due times with.
  virtual TDateTime Now() = 0;
};

// The host in programs: a timer of an event loop, whose thread runs the passes, and the local
// clock (or another date-time source, for tests).
class TEventLoopTaskTimerHost final : public TScheduledTaskTimerHost {
 public:
  explicit TEventLoopTaskTimerHost(platform::EventLoop& loop,
                                   std::function<TDateTime()> now = platform::Now)
      : loop_(loop), now_(std::move(now)) {}

  uint64_t StartTimer(uint32_t firstMs, uint32_t everyMs, std::function<void()> onTick) override;
  void StopTimer(uint64_t id) override;
  TDateTime Now() override { return now_(); }

 private:
  platform::EventLoop& loop_;
  std::function<TDateTime()> now_;
};

// Owned by one thread (in storehub the service thread); nothing is locked.
class TScheduledTaskList {
 public:
  static constexpr uint32_t kTickIntervalMs = 1000;

  // `host` may be null for a list that is never started (message records). With `start`, the
  // timer starts at once (a first interval of 0 becomes 1 ms).
  explicit TScheduledTaskList(bool ownsObjects, TScheduledTaskTimerHost* host = nullptr,
                              bool start = false, uint32_t firstIntervalMs = 0);
  TScheduledTaskList(const TScheduledTaskList&) = delete;
  TScheduledTaskList& operator=(const TScheduledTaskList&) = delete;
  // Stops the timer, then frees the tasks when the list owns them.
  ~TScheduledTaskList();

  // The first pass comes after `firstIntervalMs` (0: after one tick interval), every later pass
  // one tick interval after the previous one. Does nothing while the timer runs.
  // REQUIRES: the list has a host.
  void StartTimer(uint32_t firstIntervalMs);

  // Told of each due task once a pass has moved its next run on (and counted the run it makes),
  // before the task executes: the owner may keep the task's saved form in step.
  std::function<void(TScheduledTask& task)> OnAdvanced;

  // Returns the new task's index. An owning list frees the task when it is removed; the
  // unique_ptr form is for owning lists. A task's Execute may add tasks to its list but must not
  // remove any.
  int Add(TScheduledTask* task);
  int Add(std::unique_ptr<TScheduledTask> task) { return Add(task.release()); }
  // Throws std::out_of_range for an index outside 0..Count() - 1.
  TScheduledTask& GetTask(int index) const;
  // Whether the task is in the list (a list that does not own it may have removed it).
  bool Contains(const TScheduledTask& task) const;
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(tasks_.size()); }
  bool OwnsObjects() const { return ownsObjects_; }

 private:
  // One pass over the list: runs the tasks that are due and allowed, removes the tagged ones and
  // those that reached their run count. An exception of a task's Execute ends the pass and
  // reaches the host's tick; the next pass starts afresh.
  void RunPass();

  std::vector<TScheduledTask*> tasks_;
  bool ownsObjects_;
  TScheduledTaskTimerHost* host_;
  uint64_t timerId_ = 0;
};
