/*
 * Tests pin down the scheduler by its behaviour: single passes over a task list, the timing of the
 * first and later passes, catching up after gaps and wall-clock jumps, removal at the run count,
 * the advance callback and task exceptions. They also check next-run stepping, the 109-character
 * text form and reading back an earlier read text. Registry storage and process starting are
 * tested too. Pass tests drive a real event loop on a hand-moved clock, and the host's Now reads
 * that clock, so a pass happens only inside Advance and sees a date-time the test sets exactly.
 * Registry tests point the store at a fresh temporary folder per test.
 */
#include "store/messages/VyrScheduler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/registry/Registry.h"
#include "testing/TempFolder.h"

namespace {

using std::chrono::milliseconds;

// 10 June 2024 is a Monday.
TDateTime June10(int hour, int minute, int second) {
  // Starts at 0 so a date that fails to encode fails the test and still returns a defined value.
  TDateTime value = 0;
  EXPECT_TRUE(platform::TryEncodeDateTime(2024, 6, 10, hour, minute, second, 0, value));
  return value;
}

// Task fields hold time stamps while the clock and cases work in TDateTime, so every expected
// value goes through this conversion.
TTimeStamp Stamp(TDateTime value) { return DateTimeToTimeStamp(value); }

// A task that counts its runs.
struct CountingTask : TCallbackScheduledTask {
  CountingTask() {
    // Captures this, so a CountingTask must stay at its address while listed; each Execute adds
    // one to runs.
    OnExecute = [this](TScheduledTask&) { ++runs; };
  }
  int runs = 0;
};

// A task list on a real event loop whose clock moves by hand; the local date-time moves with it
// from `start`, plus any jump of the wall clock alone.
class TaskPassTest : public ::testing::Test {
 protected:
  TDateTime Now() const {
    // The manual clock's elapsed time, not the real time, decides the date-time a pass sees.
    const auto elapsed = std::chrono::duration_cast<milliseconds>(clock_.Now().time_since_epoch());
    // TDateTime counts days, so milliseconds are divided by the milliseconds in a day: after 1000
    // ms the result is start plus one second. jump_ is also in days and models the wall clock
    // moving without the loop's clock.
    return start_ + static_cast<double>(elapsed.count()) / platform::kMsPerDay + jump_;
  }
  void Advance(int64_t ms) {
    clock_.Advance(milliseconds(ms));
    // Runs only the timers that are due at the new clock time; the timer fires inside this call,
    // never on its own.
    loop_.RunDue();
  }
  // One pass a second.
  void AdvanceSeconds(int seconds) {
    // With a 1000 ms tick each step makes exactly one pass.
    for (int i = 0; i < seconds; ++i) Advance(1000);
  }

  // Monday 13:30:00, the time every pass-test expectation is worked from.
  TDateTime start_ = June10(13, 30, 0);
  double jump_ = 0;
  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  // The host asks the fixture for the time, so jump_ and the manual clock both reach the run pass.
  TEventLoopTaskTimerHost host_{loop_, [this] { return Now(); }};
};

TEST_F(TaskPassTest, OnePassOverOneTask) {
  struct Case {
    const char* name;
    // A zero date-time converts to the zero time stamp a new task has.
    TDateTime next;  // 0: a new task
    int32_t interval;
    int32_t maxOvertime = 0;
    std::string excludeDays = "00000000";
    int32_t maxRunCount = 0;
    int32_t runCount = 0;
    bool disabled = false;
    bool tagged = false;
    // Expected after one pass at 13:30:00 on a Monday.
    int runs = 0;
    TDateTime last = 0;
    TDateTime nextAfter = 0;
    // A removed task has no last or next values to check, since the list no longer holds it.
    bool removed = false;
  };
  const TDateTime ten = June10(10, 0, 0);
  const TDateTime two = June10(14, 0, 0);
  const Case cases[] = {
      {.name = "late task runs once and skips the missed intervals",
       .next = ten,
       .interval = 3600,
       .runs = 1,
       .last = ten,
       .nextAfter = two},
      {.name = "too late to run still advances",
       .next = ten,
       .interval = 3600,
       .maxOvertime = 600,
       .runs = 0,
       .last = ten,
       .nextAfter = two},
      {.name = "late within the over-time limit runs",
       .next = ten,
       .interval = 3600,
       .maxOvertime = 4 * 3600,
       .runs = 1,
       .last = ten,
       .nextAfter = two},
      {.name = "excluded weekday advances without running",
       .next = ten,
       .interval = 3600,
       .excludeDays = "0100000",
       .runs = 0,
       .last = ten,
       .nextAfter = two},
      {.name = "other excluded weekdays run",
       .next = ten,
       .interval = 3600,
       .excludeDays = "1011111",
       .runs = 1,
       .last = ten,
       .nextAfter = two},
      {.name = "due exactly now is not yet due",
       .next = June10(13, 30, 0),
       .interval = 3600,
       .runs = 0,
       .last = 0,
       .nextAfter = June10(13, 30, 0)},
      {.name = "disabled task is left alone",
       .next = ten,
       .interval = 3600,
       .disabled = true,
       .runs = 0,
       .last = 0,
       .nextAfter = ten},
      {.name = "interval 0 runs and stays due",
       .next = ten,
       .interval = 0,
       .runs = 1,
       .last = ten,
       .nextAfter = ten},
      {.name = "maximum of one run: runs once and goes",
       .next = ten,
       .interval = 3600,
       .maxRunCount = 1,
       .runs = 1,
       .removed = true},
      {.name = "count past a lowered maximum: goes",
       .next = ten,
       .interval = 3600,
       .maxRunCount = 2,
       .runCount = 5,
       .runs = 1,
       .removed = true},
      {.name = "tagged for removal goes without running",
       .next = ten,
       .interval = 3600,
       .tagged = true,
       .runs = 0,
       .removed = true},
      {.name = "new task is due at the first pass",
       .next = 0,
       .interval = 60,
       .runs = 1,
       .last = 0,
       .nextAfter = June10(13, 31, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's Advance(1) moves the shared clock one more millisecond; taking one more
    // millisecond off jump_ each time keeps every case's pass at exactly 13:30:00.
    jump_ -= 1 / platform::kMsPerDay;  // the pass, 1 ms after the start, comes at 13:30:00
    // The list lives inside the loop body, so its destructor stops its timer before the next case
    // starts its own.
    TScheduledTaskList list(false, &host_);
    CountingTask task;
    task.NextRunDateTime = Stamp(c.next);
    task.RunIntervalSecs = c.interval;
    task.MaxOvertimeRunSecs = c.maxOvertime;
    task.ExcludeDays = c.excludeDays;
    task.MaxRunCount = c.maxRunCount;
    task.RunCount = c.runCount;
    task.Disabled = c.disabled;
    task.TaggedForRemoval = c.tagged;
    list.Add(&task);
    // StartTimer(1) puts the pass 1 ms ahead, which the following Advance(1) reaches.
    list.StartTimer(1);
    Advance(1);

    EXPECT_EQ(task.runs, c.runs);
    // The run count rises only with a real run, never for a skipped or too-late advance.
    EXPECT_EQ(task.RunCount, c.runCount + c.runs);
    EXPECT_EQ(list.Count(), c.removed ? 0 : 1);
    if (!c.removed) {
      EXPECT_EQ(task.LastRunDateTime, Stamp(c.last));
      EXPECT_EQ(task.NextRunDateTime, Stamp(c.nextAfter));
    }
  }
}

TEST_F(TaskPassTest, FirstPassAfterTheGivenIntervalThenEverySecond) {
  TScheduledTaskList list(true, &host_);
  auto* task = new CountingTask;  // interval 0: runs at every pass
  list.Add(task);
  // 5000 ms to the first pass; the default task has interval 0 and a zero next run, so it runs at
  // every pass.
  list.StartTimer(5000);
  Advance(4999);
  EXPECT_EQ(task->runs, 0);
  Advance(1);
  EXPECT_EQ(task->runs, 1);
  // A second StartTimer is ignored: the next pass stays 1000 ms after the previous one, not 1 ms
  // away.
  list.StartTimer(1);  // running already: no change
  Advance(999);
  EXPECT_EQ(task->runs, 1);
  Advance(1);
  EXPECT_EQ(task->runs, 2);
}

TEST_F(TaskPassTest, FirstIntervalDefaults) {
  struct Case {
    const char* name;
    bool startAtCreation;
    int64_t firstPassMs;
  };
  for (const Case& c : {Case{"StartTimer(0): one tick interval", false, 1000},
                        Case{"started at creation with 0: at once", true, 1}}) {
    SCOPED_TRACE(c.name);
    // Each case gets its own clock and loop, so the pass time counts from zero.
    platform::ManualClock clock;
    platform::EventLoop loop(clock);
    // A fixed date-time; the zero next run makes the task due whatever the time.
    TEventLoopTaskTimerHost host(loop, [] { return June10(12, 0, 0); });
    TScheduledTaskList list(true, &host, c.startAtCreation, 0);
    auto* task = new CountingTask;
    list.Add(task);
    if (!c.startAtCreation) list.StartTimer(0);
    clock.Advance(milliseconds(c.firstPassMs - 1));
    loop.RunDue();
    EXPECT_EQ(task->runs, 0);
    clock.Advance(milliseconds(1));
    loop.RunDue();
    EXPECT_EQ(task->runs, 1);
  }
}

TEST_F(TaskPassTest, CatchUpAfterAGapRunsOnce) {
  TScheduledTaskList list(true, &host_);
  auto* task = new CountingTask;
  task->NextRunDateTime = Stamp(June10(13, 30, 30));
  task->RunIntervalSecs = 60;
  list.Add(task);
  list.StartTimer(1000);
  // Passes come at 13:30:01 to 13:30:31; only the last is strictly after 13:30:30, so one run and
  // next becomes 13:31:30.
  AdvanceSeconds(31);  // due once: at the first pass after 13:30:30
  EXPECT_EQ(task->runs, 1);
  EXPECT_EQ(task->NextRunDateTime, Stamp(June10(13, 31, 30)));

  // Two hours without passes end at 15:30:31; the single pass runs once, records 13:31:30 as last,
  // and steps whole minutes to 15:31:30 rather than running 120 times.
  Advance(2 * 3600 * 1000);  // the loop was held up two hours: the missed ticks make one pass
  EXPECT_EQ(task->runs, 2);
  EXPECT_EQ(task->LastRunDateTime, Stamp(June10(13, 31, 30)));
  EXPECT_EQ(task->NextRunDateTime, Stamp(June10(15, 31, 30)));

  // One day in TDateTime units: the next pass is at 15:30:32 the next day, so the task runs once
  // more and its next run steps to 15:31:30 on that day.
  jump_ = 1;  // the wall clock moves a day on: one run, next due after the new now
  Advance(1000);
  EXPECT_EQ(task->runs, 3);
  EXPECT_EQ(task->NextRunDateTime, Stamp(June10(15, 31, 30) + 1));
}

TEST_F(TaskPassTest, IntervalZeroRunsEveryPassUntilItsRunCount) {
  TScheduledTaskList list(false, &host_);
  CountingTask task;
  task.MaxRunCount = 3;
  list.Add(&task);
  list.StartTimer(1000);
  // Two runs after two passes: below the maximum of 3, so still listed.
  AdvanceSeconds(2);
  EXPECT_EQ(list.Count(), 1);
  AdvanceSeconds(3);
  // The third run reaches the maximum and the same pass removes the task; later passes find an
  // empty list.
  EXPECT_EQ(task.runs, 3);
  EXPECT_EQ(list.Count(), 0);
}

// The owner saves a task's schedule as the pass leaves it, before a long run begins, and also
// when the task is too late to run.
TEST_F(TaskPassTest, TheOwnerIsToldOfEachAdvanceBeforeTheTaskRuns) {
  TScheduledTaskList list(false, &host_);
  CountingTask onTime;
  // Half an hour late and hourly: it runs and its next run steps to 14:00.
  onTime.NextRunDateTime = Stamp(June10(13, 0, 0));
  onTime.RunIntervalSecs = 3600;
  CountingTask tooLate;
  tooLate.NextRunDateTime = Stamp(June10(10, 0, 0));
  tooLate.RunIntervalSecs = 3600;
  // Four hours' lateness is over the 600-second limit, so it advances without a run.
  tooLate.MaxOvertimeRunSecs = 600;
  CountingTask notDue;
  // Not due before 15:00, so the pass neither advances it nor reports it.
  notDue.NextRunDateTime = Stamp(June10(15, 0, 0));
  for (CountingTask* task : {&onTime, &tooLate, &notDue}) list.Add(task);
  struct Told {
    const TScheduledTask* task;
    TTimeStamp next;
    int32_t runCount;
    int runs;
  };
  std::vector<Told> told;
  list.OnAdvanced = [&](TScheduledTask& task) {
    // Captures the state at callback time; runs still 0 for onTime proves the report comes before
    // Execute.
    told.push_back(
        {&task, task.NextRunDateTime, task.RunCount, static_cast<CountingTask&>(task).runs});
  };
  list.StartTimer(1000);
  Advance(1000);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].task, &onTime);
  EXPECT_EQ(told[0].next, Stamp(June10(14, 0, 0)));
  // The run is counted before the report, although Execute has not happened yet.
  EXPECT_EQ(told[0].runCount, 1);
  EXPECT_EQ(told[0].runs, 0);
  EXPECT_EQ(onTime.runs, 1);
  EXPECT_EQ(told[1].task, &tooLate);
  EXPECT_EQ(told[1].next, Stamp(June10(14, 0, 0)));
  // A too-late advance is reported with its run count unchanged.
  EXPECT_EQ(told[1].runCount, 0);
  EXPECT_EQ(tooLate.runs, 0);
}

TEST_F(TaskPassTest, ExceptionOfATaskEndsThatPassOnly) {
  std::string reported;
  // The loop hands an exception that escapes a tick to this handler instead of letting it
  // propagate.
  loop_.SetExceptionHandler([&](std::string_view what) { reported = what; });
  TScheduledTaskList list(true, &host_);
  auto* failing = new TCallbackScheduledTask;
  int failingRuns = 0;
  failing->OnExecute = [&](TScheduledTask&) {
    // Throws only on its first call, so the second pass runs it cleanly.
    if (++failingRuns == 1) throw std::runtime_error("backup failed");
  };
  auto* second = new CountingTask;
  list.Add(failing);
  list.Add(second);
  list.StartTimer(1000);
  Advance(1000);
  EXPECT_NE(reported.find("backup failed"), std::string::npos);
  // The first task's exception ended the pass before the second task ran.
  EXPECT_EQ(second->runs, 0);
  Advance(1000);
  EXPECT_EQ(failingRuns, 2);
  // The following pass starts afresh at the first task; both interval-0 tasks run.
  EXPECT_EQ(second->runs, 1);
}

TEST(ScheduledTaskTest, AdvanceNextRunSkipsWholeIntervals) {
  CountingTask task;
  task.NextRunDateTime = Stamp(June10(10, 0, 0));
  task.RunIntervalSecs = 3600;
  // At exactly one interval late the old due time 11:00 is not past, so the next run steps to
  // 12:00, strictly after now.
  task.AdvanceNextRun(Stamp(June10(11, 0, 0)));  // exactly one interval late
  EXPECT_EQ(task.NextRunDateTime, Stamp(June10(12, 0, 0)));
  // Even when now is before the due time the next run still moves one interval, from 12:00 to
  // 13:00, with 12:00 becoming last.
  task.AdvanceNextRun(Stamp(June10(11, 30, 0)));  // before the due time: one interval on
  EXPECT_EQ(task.LastRunDateTime, Stamp(June10(12, 0, 0)));
  EXPECT_EQ(task.NextRunDateTime, Stamp(June10(13, 0, 0)));
}

TEST(ScheduledTaskTest, TextForm) {
  const std::string zeros(kScheduledTaskTextLength, '0');
  const std::string full =
      "0000000001"  // LastRunDateTime time
      "0000000002"  // date
      "0000000003"  // NextRunDateTime time
      "0000000004"  // date
      "0000000005"  // FirstRunDateTime time
      "0000000006"  // date
      "0000003600"  // RunIntervalSecs
      "0000000007"  // RunCount
      "0000000009"  // MaxRunCount
      "0100001"     // ExcludeDays
      "0000000600"  // MaxOvertimeRunSecs
      "1"           // Disabled
      "0";          // TaggedForRemoval
  ASSERT_EQ(full.size(), kScheduledTaskTextLength);

  CountingTask fresh;
  // A fresh task's eight-character exclude string still writes seven flags, so its text is all
  // zeros.
  EXPECT_EQ(fresh.ToText(), zeros);

  struct Case {
    const char* name;
    std::string text;
    bool keepFlags;
    // The brace order of each stamp follows the text's order: time field first, then date.
    TTimeStamp last, next, first;
    int32_t interval, runCount, maxRunCount, maxOvertime;
    std::string excludeDays;
    bool disabled, tagged;
    bool roundTrips;
  };
  const Case cases[] = {
      {"new task", zeros, false, {}, {}, {}, 0, 0, 0, 0, "0000000", false, false, true},
      {"every field",
       full,
       false,
       {1, 2},
       {3, 4},
       {5, 6},
       3600,
       7,
       9,
       600,
       "0100001",
       true,
       false,
       true},
      {"flags kept",
       full.substr(0, 107) + "01",
       true,
       {1, 2},
       {3, 4},
       {5, 6},
       3600,
       7,
       9,
       600,
       "0100001",
       true,
       true,
       false},
      {"short text",
       "0000000005",
       false,
       {5, 0},
       {},
       {},
       0,
       0,
       0,
       0,
       "0000000",
       false,
       false,
       false},
      {"malformed number",
       "00000000x1" + full.substr(10),
       false,
       {0, 2},
       {3, 4},
       {5, 6},
       3600,
       7,
       9,
       600,
       "0100001",
       true,
       false,
       false},
      {"short exclude days",
       full.substr(0, 90) + "01",
       false,
       {1, 2},
       {3, 4},
       {5, 6},
       3600,
       7,
       9,
       0,
       "0100000",
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingTask task;
    // Both flags start true, so a case expecting false proves the text's flags were read.
    task.Disabled = true;
    task.TaggedForRemoval = true;
    task.FromText(c.text, c.keepFlags);
    EXPECT_EQ(task.LastRunDateTime, c.last);
    EXPECT_EQ(task.NextRunDateTime, c.next);
    EXPECT_EQ(task.FirstRunDateTime, c.first);
    EXPECT_EQ(task.RunIntervalSecs, c.interval);
    EXPECT_EQ(task.RunCount, c.runCount);
    EXPECT_EQ(task.MaxRunCount, c.maxRunCount);
    EXPECT_EQ(task.MaxOvertimeRunSecs, c.maxOvertime);
    EXPECT_EQ(task.ExcludeDays, c.excludeDays);
    EXPECT_EQ(task.Disabled, c.disabled);
    EXPECT_EQ(task.TaggedForRemoval, c.tagged);
    if (c.roundTrips) {
      EXPECT_EQ(task.ToText(), c.text);
    }
  }
}

// A console reads the task, runs may move it on meanwhile, and the console sends the text back,
// changed or not: only a next run of its own choosing moves the task's times.
TEST(ScheduledTaskTest, ATextReadBeforeRunsLeavesTheTimesTheRunsGave) {
  struct Case {
    const char* name;
    int32_t liveInterval;
    TDateTime readNext;  // the next run the text holds
    int32_t readInterval;
    std::string readDays = "0000000";
    bool timesTaken;  // the text's times and run count, else the task's
  };
  const TDateTime next = June10(14, 0, 0);
  // The live task is due at 14:00 hourly, with last 13:00 and 5 runs; the read text has other
  // times and 2 runs.
  const Case cases[] = {
      {"the task's own text", 3600, next, 3600, "0000000", false},
      {"read a run earlier", 3600, June10(13, 0, 0), 3600, "0000000", false},
      {"read three runs earlier", 3600, June10(11, 0, 0), 3600, "0000000", false},
      {"a new interval read a run earlier", 3600, June10(13, 0, 0), 7200, "0000000", false},
      {"new weekdays", 3600, June10(12, 0, 0), 3600, "0100000", false},
      {"a next run between the runs", 3600, June10(13, 30, 0), 3600, "0000000", true},
      {"a later next run", 3600, June10(15, 0, 0), 3600, "0000000", true},
      {"an earlier next run of a task that does not advance", 0, June10(13, 0, 0), 0, "0000000",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingTask live;
    live.FirstRunDateTime = Stamp(June10(9, 0, 0));
    live.LastRunDateTime = Stamp(June10(13, 0, 0));
    live.NextRunDateTime = Stamp(next);
    live.RunIntervalSecs = c.liveInterval;
    live.RunCount = 5;
    CountingTask read;
    read.FirstRunDateTime = Stamp(June10(8, 0, 0));
    read.LastRunDateTime = Stamp(June10(7, 0, 0));
    read.NextRunDateTime = Stamp(c.readNext);
    read.RunIntervalSecs = c.readInterval;
    read.RunCount = 2;
    read.MaxRunCount = 9;
    read.MaxOvertimeRunSecs = 600;
    read.ExcludeDays = c.readDays;
    read.Disabled = true;
    read.TaggedForRemoval = true;
    live.FromTextReadEarlier(read.ToText());
    const CountingTask& times = c.timesTaken ? read : live;
    EXPECT_EQ(live.NextRunDateTime, c.timesTaken ? read.NextRunDateTime : Stamp(next));
    EXPECT_EQ(live.LastRunDateTime, times.LastRunDateTime);
    EXPECT_EQ(live.FirstRunDateTime, times.FirstRunDateTime);
    // The run count moves with the times: the text's 2 only when they are taken, else the task's
    // 5.
    EXPECT_EQ(live.RunCount, c.timesTaken ? 2 : 5);
    // The rules are the text's, the flags the task's.
    EXPECT_EQ(live.RunIntervalSecs, c.readInterval);
    EXPECT_EQ(live.MaxRunCount, 9);
    EXPECT_EQ(live.MaxOvertimeRunSecs, 600);
    EXPECT_EQ(live.ExcludeDays, c.readDays);
    // The read task's true flags never reach the live task.
    EXPECT_FALSE(live.Disabled);
    EXPECT_FALSE(live.TaggedForRemoval);
  }
}

// Every test gets its own registry store.
class TaskRegistryTest : public ::testing::Test {
 protected:
  // Overwrites the variable, so tasks, which are given only a hive and key, write into this test's
  // folder.
  void SetUp() override { setenv("QUILLANE_REGISTRY_DIR", folder_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("QUILLANE_REGISTRY_DIR"); }

  // The store the tasks write to, named explicitly so nothing lands outside the test's folder.
  platform::Registry Store() const {
    // The same store opened by path, for checking the stored values directly.
    return platform::Registry(platform::Hive::LocalMachine, folder_.Path());
  }

  testing_support::TempFolder folder_;
  const std::string key_ = "\\Software\\Quillane\\Vyr\\Vyr-SERVER\\DatabaseBackupTask";
};

void ExpectSameTask(const TScheduledTask& a, const TScheduledTask& b) {
  EXPECT_EQ(a.FirstRunDateTime, b.FirstRunDateTime);
  EXPECT_EQ(a.LastRunDateTime, b.LastRunDateTime);
  EXPECT_EQ(a.NextRunDateTime, b.NextRunDateTime);
  EXPECT_EQ(a.RunIntervalSecs, b.RunIntervalSecs);
  EXPECT_EQ(a.RunCount, b.RunCount);
  EXPECT_EQ(a.MaxRunCount, b.MaxRunCount);
  EXPECT_EQ(a.MaxOvertimeRunSecs, b.MaxOvertimeRunSecs);
  EXPECT_EQ(a.ExcludeDays, b.ExcludeDays);
  EXPECT_EQ(a.Disabled, b.Disabled);
  EXPECT_EQ(a.TaggedForRemoval, b.TaggedForRemoval);
}

TEST_F(TaskRegistryTest, TaskListWrittenAndReadBack) {
  // No host: a list only for holding tasks, never started.
  TScheduledTaskList saved(true);
  auto* backup = new TCallbackScheduledTask;
  backup->FirstRunDateTime = Stamp(June10(1, 0, 0));
  backup->LastRunDateTime = Stamp(June10(2, 0, 0));
  // Half a second past the hour shows that a fraction of a second survives the store.
  backup->NextRunDateTime = Stamp(June10(3, 0, 0) + 0.5 / 86400);
  backup->RunIntervalSecs = 86400;
  backup->RunCount = 12;
  backup->MaxRunCount = 100;
  backup->MaxOvertimeRunSecs = 3600;
  backup->ExcludeDays = "1000001";
  backup->Disabled = true;
  saved.Add(backup);
  auto* exec = new TExecProcessScheduledTask("/opt/tools/compact", "--all \"a b\"");
  exec->TaggedForRemoval = true;
  saved.Add(exec);
  saved.Add(new TExecProcessScheduledTask("", ""));  // a new task: zero time stamps

  for (int i = 0; i < saved.Count(); ++i)
    ASSERT_TRUE(
        saved.GetTask(i).SaveToRegistry(platform::Hive::LocalMachine, key_ + std::to_string(i)));

  TScheduledTaskList loaded(true);
  // The loaded tasks start with other values so each comparison proves the stored value replaced
  // them.
  loaded.Add(new TCallbackScheduledTask);
  loaded.Add(new TExecProcessScheduledTask("old", "old"));
  // A non-zero first run that the stored zero time stamp must overwrite.
  auto* fresh = new TExecProcessScheduledTask("old", "old");
  fresh->FirstRunDateTime = Stamp(June10(9, 0, 0));
  loaded.Add(fresh);
  for (int i = 0; i < loaded.Count(); ++i) {
    ASSERT_TRUE(
        loaded.GetTask(i).LoadFromRegistry(platform::Hive::LocalMachine, key_ + std::to_string(i)));
    // The list has no class check: index i of each list holds the same class, so each task reads
    // the key its counterpart wrote.
    ExpectSameTask(loaded.GetTask(i), saved.GetTask(i));
  }
  EXPECT_EQ(dynamic_cast<TExecProcessScheduledTask&>(loaded.GetTask(1)).ProcessStr,
            "/opt/tools/compact");
  EXPECT_EQ(dynamic_cast<TExecProcessScheduledTask&>(loaded.GetTask(1)).ParamsStr, "--all \"a b\"");
  EXPECT_EQ(fresh->FirstRunDateTime, TTimeStamp{});
  EXPECT_EQ(fresh->ProcessStr, "");

  // The stored form: date-times as 8-byte doubles (0 for a new task), class name for
  // information, process and parameters first.
  const auto values = Store().ReadKey(key_ + "2");
  ASSERT_TRUE(values);
  EXPECT_EQ(values->Items().front().name, "ProcessStr");
  const platform::RegValue* first = values->Find("FirstRunDateTime");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, platform::RegType::Binary);
  // A new task's date-time is written as eight zero bytes, not left out.
  EXPECT_EQ(first->data, std::string(8, '\0'));
  EXPECT_EQ(values->Find("ClassName")->data, "TExecProcessScheduledTask");
  EXPECT_EQ(values->Find("RunIntervalSecs")->type, platform::RegType::DWord);
  // ClassName is written for information, so the callback task's key names its own class.
  EXPECT_EQ(Store().ReadKey(key_ + "0")->Find("ClassName")->data, "TCallbackScheduledTask");
}

TEST_F(TaskRegistryTest, MissingKeyLeavesTheTaskAndCreatesNothing) {
  TExecProcessScheduledTask exec("/bin/x", "-y");
  TCallbackScheduledTask callback;
  for (TScheduledTask* task : std::initializer_list<TScheduledTask*>{&exec, &callback}) {
    task->RunCount = 4;
    EXPECT_FALSE(task->LoadFromRegistry(platform::Hive::LocalMachine, key_));
    EXPECT_EQ(task->RunCount, 4);
  }
  EXPECT_EQ(exec.ProcessStr, "/bin/x");
  // Loading only reads: a failed load must not leave an empty key behind.
  EXPECT_FALSE(Store().KeyExists(key_));
}

TEST_F(TaskRegistryTest, AbsentValuesKeepTheirMembersButFlagsReadFalse) {
  // Only RunCount exists under the key, so this write is what creates it.
  ASSERT_TRUE(Store().WriteDWord(key_, "RunCount", 9));
  TExecProcessScheduledTask task("/bin/x", "-y");
  task.RunIntervalSecs = 60;
  task.Disabled = true;
  task.TaggedForRemoval = true;
  ASSERT_TRUE(task.LoadFromRegistry(platform::Hive::LocalMachine, key_));
  EXPECT_EQ(task.RunCount, 9);
  EXPECT_EQ(task.RunIntervalSecs, 60);
  EXPECT_FALSE(task.Disabled);
  EXPECT_FALSE(task.TaggedForRemoval);
  // The exec task's strings read empty when absent, unlike the schedule's numbers, which keep
  // their values.
  EXPECT_EQ(task.ProcessStr, "");
  EXPECT_EQ(task.ParamsStr, "");
}

std::string DateTimeBytes(double value) {
  // The double's raw bytes in host order, as a stored date-time holds them.
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

TEST_F(TaskRegistryTest, ValueThatIsNotOfItsTypeThrows) {
  struct Case {
    const char* name;
    std::string value;
    std::string bytes;  // written as binary when `value` is empty
  };
  const Case cases[] = {
      {"RunCount", "9", ""},
      {"NextRunDateTime", "", "1234"},
      {"NextRunDateTime", "", DateTimeBytes(std::numeric_limits<double>::quiet_NaN())},
      {"LastRunDateTime", "", DateTimeBytes(std::numeric_limits<double>::infinity())},
      {"FirstRunDateTime", "", DateTimeBytes(1.067e11)},  // days past a 32-bit date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes under its own key, so no earlier bad value remains to decide the result.
    const std::string key = key_ + c.name;
    ASSERT_TRUE(c.value.empty() ? Store().WriteBinary(key, c.name, c.bytes)
                                : Store().WriteText(key, c.name, c.value));
    TCallbackScheduledTask task;
    EXPECT_THROW(task.LoadFromRegistry(platform::Hive::LocalMachine, key), std::runtime_error);
  }
}

// The started program runs on its own; give it a moment to create its last file.
void WaitForFile(const std::string& path) {
  // Polls every 10 ms for up to 10 seconds and returns either way; the checks that follow decide
  // the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(10));
}

TEST(ExecProcessTaskTest, StartsTheProgramWithItsArgumentsInItsFolderWithoutAShell) {
  testing_support::TempFolder folder;
  const std::string program = folder.File("touch");
  // The link makes the temporary folder the program's own folder, where relative file names land.
  std::filesystem::create_symlink("/usr/bin/touch", program);
  // The quoted pair makes one argument with a blank; $(id) and the leading semicolon would be
  // changed by a shell but are plain names here.
  TExecProcessScheduledTask task(program, "\"a b.txt\" $(id).txt ;c.txt");
  task.Execute();
  EXPECT_EQ(task.LastExecError, "");
  // ;c.txt is the last argument, so once it exists the others have been made too.
  WaitForFile(folder.File(";c.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("a b.txt")));
  EXPECT_TRUE(std::filesystem::exists(folder.File("$(id).txt")));
  EXPECT_TRUE(std::filesystem::exists(folder.File(";c.txt")));
}

TEST(ExecProcessTaskTest, RelativeProgramIsNamedFromTheCurrentFolder) {
  testing_support::TempFolder folder;
  std::filesystem::create_directory(folder.File("bin"));
  std::filesystem::create_symlink("/usr/bin/touch", folder.File("bin/touch"));
  const std::filesystem::path here = std::filesystem::current_path();
  // Executes from inside the folder so the relative program name resolves against it.
  std::filesystem::current_path(folder.Path());
  TExecProcessScheduledTask task("bin/touch", "made.txt");
  task.Execute();
  // Restored straight after Execute so a failing check cannot leave the process in the temporary
  // folder.
  std::filesystem::current_path(here);
  EXPECT_EQ(task.LastExecError, "");
  // made.txt lands in bin, the program's own folder, not in the current folder.
  WaitForFile(folder.File("bin/made.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("bin/made.txt")));
}

TEST(ExecProcessTaskTest, ProgramThatCannotStartLeavesItsReason) {
  TExecProcessScheduledTask task("/nonexistent/tool", "");
  task.Execute();
  // The reason joins the program name with the system's error text.
  EXPECT_EQ(task.LastExecError, "Cannot start /nonexistent/tool: No such file or directory");
}

TEST(ExecProcessTaskTest, AssignCopiesProcessOnlyFromAnotherExecTask) {
  TExecProcessScheduledTask source("/bin/a", "-x");
  source.RunCount = 3;
  TExecProcessScheduledTask target("/bin/b", "-y");
  target.Assign(source);
  EXPECT_EQ(target.ProcessStr, "/bin/a");
  EXPECT_EQ(target.RunCount, 3);
  TCallbackScheduledTask callback;
  callback.RunCount = 5;
  target.Assign(callback);
  // A callback source has no process, so ProcessStr keeps the earlier copy while the schedule
  // still follows the source.
  EXPECT_EQ(target.ProcessStr, "/bin/a");
  EXPECT_EQ(target.RunCount, 5);
}

}  // namespace
