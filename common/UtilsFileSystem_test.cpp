/*
 * Tests the shared file helpers against real files in temporary folders made by
 * testing_support::TempFolder. The tests cover mask matching, sorted listings with modes and
 * attribute masks, folder creation on writing, appending and overwriting, failures reported as
 * results, file times, extension changes, the no-replace rename and the reboot deletion list. The
 * reboot tests point QUILLANE_HOME at a temporary folder so the list is written there. The last
 * test runs markers on several threads while the list is rewritten repeatedly.
 */
#include "common/UtilsFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "testing/TempFolder.h"

namespace {

// EXPECT records a failed read but still returns what was read, so the caller's comparison reports
// too.
std::string Read(const std::string& fileName) {
  std::string text;
  EXPECT_TRUE(LoadFileToStr(fileName, text)) << fileName;
  return text;
}

TEST(UtilsFileSystem, MasksMatchWithoutCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  // "a.req.pro" fails "*.req" because the mask must reach the end of the name. "noext" and "abc"
  // pass through the ".*" rule, and "?" takes exactly one character.
  const Case cases[] = {
      {"Trace.LOG", "*.log", true},
      {"trace.log", "*.LOG", true},
      {"a.req", "*.req", true},
      {"a.req.pro", "*.req", false},
      {"noext", "*.*", true},
      {"x.y.z", "*.*", true},
      {"abc", "abc.*", true},
      {"C.log", "?.LOG", true},
      {"CC.log", "?.LOG", false},
      {"VyrSRVTrace0001.log", "VyrSRVTrace*.log", true},
      {"", "*", true},
      {"a", "", false},
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
  }
}

TEST(UtilsFileSystem, ListFilesSortedByNameWithModesAndAttributes) {
  testing_support::TempFolder folder;
  // The names mix case and include a hidden dot name and a name without an extension. The folder
  // "sub.txt" made below also matches "*.txt".
  for (const char* name : {"b.TXT", "a.txt", "C.log", ".hidden.txt", "noext"}) {
    ASSERT_TRUE(SaveTextFile("x", folder.File(name)));
  }
  std::filesystem::create_directory(folder.File("sub.txt"));
  const std::string f = folder.Path() + "/";

  struct Case {
    const char* mask;
    int mode;
    int attributes;
    std::vector<std::string> expected;
    int result;
  };
  // Mask 0 drops the hidden file and the folder, and faAnyFile brings both back, with
  // ".hidden.txt" sorted first. faDirectory with mode 1 adds "." and "..". Byte order puts "C.log"
  // ahead of lower-case names.
  const Case cases[] = {
      {"*.txt", 0, 0, {f + "a.txt", f + "b.TXT"}, kListNoMoreFiles},
      {"*.TXT",
       0,
       faAnyFile,
       {f + ".hidden.txt", f + "a.txt", f + "b.TXT", f + "sub.txt"},
       kListNoMoreFiles},
      {"*",
       1,
       faDirectory,
       {f + ".", f + "..", f + "C.log", f + "a.txt", f + "b.TXT", f + "noext", f + "sub.txt"},
       kListNoMoreFiles},
      {"*",
       0,
       faDirectory,
       {f + "C.log", f + "a.txt", f + "b.TXT", f + "noext", f + "sub.txt"},
       kListNoMoreFiles},
      {"*.*", 0, 0, {f + "C.log", f + "a.txt", f + "b.TXT", f + "noext"}, kListNoMoreFiles},
      {"?.LOG", 0, 0, {f + "C.log"}, kListNoMoreFiles},
      {"*.doc", 0, faAnyFile, {}, kListFileNotFound},
      {"*", 2, faAnyFile, {}, kListNoMoreFiles},
  };
  for (const Case& c : cases) {
    // The list starts non-empty to show it is cleared, also for mode 2 and for a failed listing.
    std::vector<std::string> list = {"left over"};
    EXPECT_EQ(ListFiles(folder.Path(), c.mask, c.mode, list, c.attributes), c.result) << c.mask;
    EXPECT_EQ(list, c.expected) << c.mask << " mode " << c.mode;
  }

  std::vector<std::string> list;
  // A folder already ending in "/" does not get a second one.
  EXPECT_EQ(ListAllEntries(folder.Path() + "/", "*.log", list), kListNoMoreFiles);
  EXPECT_EQ(list, std::vector<std::string>{f + "C.log"});  // no doubled delimiter
  EXPECT_EQ(ListFilesAnyAttr(folder.File("missing"), "*", 0, list), kListPathNotFound);
  EXPECT_TRUE(list.empty());
}

TEST(UtilsFileSystem, WritingCreatesFoldersAppendsAndOverwrites) {
  testing_support::TempFolder folder;
  const std::string nested = folder.File("one/two/file.txt");
  // Only the first write adds CR LF. The append then follows "second" directly.
  EXPECT_TRUE(WriteTextFile("first", nested, true));
  EXPECT_TRUE(WriteTextFile("second", nested, false));
  EXPECT_TRUE(AppendStrToFile("+third", nested));
  EXPECT_EQ(Read(nested), "first\r\nsecond+third");

  const std::string saved = folder.File("new/saved.txt");
  EXPECT_TRUE(SaveTextFile("long old text", saved));
  // The embedded NUL shows that writes use the full length. The 3-byte text replaces the longer
  // one completely.
  EXPECT_TRUE(SaveTextFile(std::string("a\0b", 3), saved));
  EXPECT_EQ(Read(saved), std::string("a\0b", 3));
  EXPECT_EQ(GetFileSizeOrError(saved), 3);

  EXPECT_TRUE(AppendStrToFile("made", folder.File("deep/er/appended.txt")));
  EXPECT_EQ(Read(folder.File("deep/er/appended.txt")), "made");
}

TEST(UtilsFileSystem, WriteTextFileWithoutFolderUsesTheCurrentFolder) {
  testing_support::TempFolder folder;
  const auto previous = std::filesystem::current_path();
  // A bare name has no parent folder, so the file opens in the current folder. The previous folder
  // is restored before the check.
  std::filesystem::current_path(folder.Path());
  EXPECT_TRUE(WriteTextFile("here", "plain.txt", true));
  std::filesystem::current_path(previous);
  EXPECT_EQ(Read(folder.File("plain.txt")), "here\r\n");
}

TEST(UtilsFileSystem, FailuresAreResultsNotExceptions) {
  testing_support::TempFolder folder;
  std::string text = "stale";
  EXPECT_FALSE(LoadFileToStr(folder.File("missing.txt"), text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(GetFileSizeOrError(folder.File("missing.txt")), -1);
  // Opening a folder for writing fails, and both writers return false.
  EXPECT_FALSE(SaveTextFile("x", folder.Path()));  // a folder is not a file
  EXPECT_FALSE(WriteTextFile("x", folder.Path(), true));
  // Of the helpers tested here, GetFileDateTime is the one that throws, and it throws for a
  // missing file.
  EXPECT_THROW(GetFileDateTime(folder.File("missing.txt")), std::system_error);
}

TEST(UtilsFileSystem, FileDateTimeIsTheLocalLastWriteTime) {
  testing_support::TempFolder folder;
  const std::string name = folder.File("dated.txt");
  ASSERT_TRUE(SaveTextFile("x", name));
  std::tm local{};
  local.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 1 is February. tm_isdst -1 lets mktime decide daylight saving.
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  // Both times are set with 250'000'000 ns, which should come back as 250 ms.
  const timespec times[2] = {{mktime(&local), 250'000'000}, {mktime(&local), 250'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  TDateTime expected = 0;
  ASSERT_TRUE(platform::TryEncodeDateTime(2024, 2, 29, 13, 45, 30, 250, expected));
  EXPECT_DOUBLE_EQ(GetFileDateTime(name), expected);
}

TEST(UtilsFileSystem, ChangeFileExtReplacesTheNamesLastExtension) {
  struct Case {
    std::string path, changed;
  };
  // A dot in a folder name is left alone, a trailing dot is replaced, and an empty path becomes
  // just the extension.
  const Case cases[] = {
      {"/in/pos1.req", "/in/pos1.pro"},
      {"/in/.req", "/in/.pro"},
      {"/in/pos.lane.2.req", "/in/pos.lane.2.pro"},
      {"/in.d/pos1", "/in.d/pos1.pro"},
      {"/in/pos1.", "/in/pos1.pro"},
      {"pos1.req", "pos1.pro"},
      {".req", ".pro"},
      {"", ".pro"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.path, ".pro"), c.changed) << c.path;
  // An empty extension removes the old one.
  EXPECT_EQ(ChangeFileExt("/in/pos1.req", ""), "/in/pos1");
}

TEST(UtilsFileSystem, NoReplaceRenameNeverReplacesItsTarget) {
  testing_support::TempFolder folder;
  const std::string from = folder.File("a.req");
  const std::string to = folder.File("a.pro");
  ASSERT_TRUE(SaveTextFile("request", from));
  ASSERT_TRUE(SaveTextFile("in progress", to));
  // A refused rename leaves both files with their contents.
  EXPECT_FALSE(RenameFileNoReplace(from, to));
  EXPECT_EQ(Read(from), "request");
  EXPECT_EQ(Read(to), "in progress");

  ASSERT_EQ(unlink(to.c_str()), 0);
  EXPECT_TRUE(RenameFileNoReplace(from, to));
  EXPECT_EQ(Read(to), "request");
  EXPECT_EQ(GetFileSizeOrError(from), -1);
  // A missing source fails.
  EXPECT_FALSE(RenameFileNoReplace(folder.File("gone"), folder.File("other")));
}

}  // namespace

namespace {

TEST(UtilsFileSystem, FilesMarkedForRebootGoAfterTheNextBootOnly) {
  testing_support::TempFolder home;
  // QUILLANE_HOME moves the program folder, so DeleteAtRestart.lst lands in the temporary folder.
  setenv("QUILLANE_HOME", home.Path().c_str(), 1);
  const std::string thisBoot = home.File("this-boot.dat");
  const std::string earlierBoot = home.File("earlier-boot.dat");
  ASSERT_TRUE(SaveTextFile("x", thisBoot));
  ASSERT_TRUE(SaveTextFile("x", earlierBoot));

  EXPECT_TRUE(DeleteFileAtReboot(thisBoot));
  EXPECT_EQ(DeleteFilesMarkedForReboot(), 0);  // the machine has not restarted
  EXPECT_EQ(GetFileSizeOrError(thisBoot), 1);

  // A mark left by an earlier boot.
  ASSERT_TRUE(AppendStrToFile("00000000-0000-0000-0000-000000000000\t" + earlierBoot + "\n",
                              home.File("DeleteAtRestart.lst")));
  // Only the added line is acted on. This boot's mark survives the rewrite, as the list check
  // below shows.
  EXPECT_EQ(DeleteFilesMarkedForReboot(), 1);
  EXPECT_EQ(GetFileSizeOrError(earlierBoot), -1);
  EXPECT_EQ(GetFileSizeOrError(thisBoot), 1);
  std::string list;
  ASSERT_TRUE(LoadFileToStr(home.File("DeleteAtRestart.lst"), list));
  EXPECT_NE(list.find(thisBoot), std::string::npos);
  EXPECT_EQ(list.find(earlierBoot), std::string::npos);
  unsetenv("QUILLANE_HOME");
}

TEST(UtilsFileSystem, MarksMadeWhileTheListIsRewrittenAreKept) {
  testing_support::TempFolder home;
  setenv("QUILLANE_HOME", home.Path().c_str(), 1);
  ASSERT_TRUE(AppendStrToFile("00000000-0000-0000-0000-000000000000\t" + home.File("gone") + "\n",
                              home.File("DeleteAtRestart.lst")));
  // Four threads mark 50 files each while the main thread rewrites the list 50 times.
  constexpr int kThreads = 4;
  constexpr int kMarks = 50;
  std::vector<std::thread> markers;
  for (int t = 0; t < kThreads; ++t) {
    markers.emplace_back([&, t] {
      for (int i = 0; i < kMarks; ++i)
        EXPECT_TRUE(DeleteFileAtReboot(home.File(std::to_string(t) + "-" + std::to_string(i))));
    });
  }
  for (int i = 0; i < 50; ++i) DeleteFilesMarkedForReboot();
  for (std::thread& marker : markers) marker.join();
  std::string list;
  ASSERT_TRUE(LoadFileToStr(home.File("DeleteAtRestart.lst"), list));
  // Exactly 200 lines remain, so no mark was lost to a rewrite. The "gone" entry is dropped even
  // though its file never existed and its unlink failed.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), kThreads * kMarks);
  EXPECT_EQ(list.find(home.File("gone")), std::string::npos);
  unsetenv("QUILLANE_HOME");
}

}  // namespace
