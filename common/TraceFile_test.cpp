#include "common/TraceFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/UtilsFileSystem.h"
#include "testing/TempFolder.h"

namespace {

TEST(TraceFile, CutOverTargetIsTheFirstMissingBackupElseTheOldest) {
  struct Backup {
    int index;
    time_t written;
  };
  struct Case {
    const char* what;
    int backupCount;
    std::vector<Backup> present;
    int expected;
  };
  const time_t t = 1'700'000'000;
  const Case cases[] = {
      {"none yet", 3, {}, 0},
      {"first gap", 3, {{0, t}, {2, t - 50}}, 1},
      {"all present: oldest", 3, {{0, t}, {1, t - 9}, {2, t - 5}}, 1},
      {"equal times: the higher index", 3, {{0, t}, {1, t - 9}, {2, t - 9}}, 2},
      {"all equal", 3, {{0, t}, {1, t}, {2, t}}, 2},
      {"backups beyond the count are not looked at", 2, {{0, t}, {1, t + 1}, {2, t - 99}}, 0},
      {"no backups kept", 0, {{0, t}, {1, t - 9}}, 0},
      {"a negative count", -4, {{0, t}}, 0},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder folder;
    const std::string file = folder.File("VyrSRVTrace.log");
    for (const Backup& backup : c.present) {
      const std::string name = GetBackupFileName(file, backup.index);
      ASSERT_TRUE(SaveTextFile("x", name));
      const timespec times[2] = {{backup.written, 0}, {backup.written, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
    EXPECT_EQ(ChooseBackupIndex(file, c.backupCount), c.expected) << c.what;
  }
}

TEST(TraceFile, CutOverReplacesTheChosenBackup) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("VyrSRVTrace.log");
  ASSERT_TRUE(SaveTextFile("old", GetBackupFileName(file, 0)));
  ASSERT_TRUE(SaveTextFile("new", file));
  EXPECT_TRUE(CutOverTraceFile(file, 0));
  std::string text;
  EXPECT_TRUE(LoadFileToStr(folder.File("VyrSRVTrace0000.log"), text));
  EXPECT_EQ(text, "new");
  EXPECT_EQ(GetFileSizeOrError(file), -1);
}

}  // namespace
