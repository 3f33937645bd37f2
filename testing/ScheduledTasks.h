#pragma once

// Scheduled tasks for the tests of the message codecs. Test support only.

#include <gtest/gtest.h>

#include <memory>

#include "store/messages/VyrScheduler.h"

namespace testing_support {

inline TTimeStamp Stamp(int year, int month, int day, int hour, int minute, int second) {
  TDateTime value = 0;
  EXPECT_TRUE(platform::TryEncodeDateTime(year, month, day, hour, minute, second, 0, value));
  return DateTimeToTimeStamp(value);
}

// An exec-process task whose three times differ (one of them after midnight), with counters
// and weekdays set; appended to `tasks`.
inline TExecProcessScheduledTask& AddBackupTask(TScheduledTaskList& tasks) {
  auto task = std::make_unique<TExecProcessScheduledTask>("/usr/bin/backup", "--all \"db\"");
  task->FirstRunDateTime = Stamp(2026, 12, 13, 14, 5, 0);
  task->LastRunDateTime = Stamp(2026, 12, 12, 14, 5, 0);
  task->NextRunDateTime = Stamp(2026, 12, 14, 0, 5, 0);
  task->RunIntervalSecs = 86400;
  task->RunCount = 3;
  task->MaxOvertimeRunSecs = 600;
  task->ExcludeDays = "1000001";
  TExecProcessScheduledTask& added = *task;
  tasks.Add(std::move(task));
  return added;
}

}  // namespace testing_support
