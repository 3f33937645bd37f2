/*
 * Tests for the trace writer. They check the line format, the level filter and the line encodings,
 * and how lines reach the file: from many threads at once, past the queue limit, across size
 * cut-overs, a roll-over handler, an unwritable folder, a full disk and injected write faults, and
 * at Stop or destruction. Most tests create the trace suspended and call Flush on the test thread,
 * so nothing is written behind their back. They read the file back with CrLfLines and
 * VyrTraceFields.
 */
#include "common/VyrTrace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/UtilsFileSystem.h"
#include "testing/FaultyFiles.h"
#include "testing/FileLines.h"
#include "testing/TempFolder.h"
#include "testing/TextShape.h"
#include "testing/VyrTraceLines.h"

namespace {

using testing_support::CrLfLines;
using testing_support::VyrTraceFields;

// Sets the access and modification times to `seconds`, so the cut-over test can decide which
// backup was written longest ago.
void SetWriteTime(const std::string& fileName, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, fileName.c_str(), times, 0), 0);
}

// Fixed date, time and 45 ms, so whole expected lines can be spelled out. The milliseconds show as
// "045" in the time field.
TTraceStamp FixedStamp() {
  TTraceStamp stamp{};
  std::memcpy(stamp.date, "05/03/2024", 10);
  std::memcpy(stamp.time, "07:08:09", 8);
  stamp.ms = 45;
  return stamp;
}

TEST(VyrTrace, LineIsSevenQuotedFields) {
  struct Case {
    const char* sender;
    std::string routine;
    int number;
    std::string text1;
    std::string text2;
    std::string expected;
  };
  // The date and time fields every case starts with. The time field is the time plus the
  // milliseconds padded to three digits.
  const std::string head = "\"05/03/2024\",\"07:08:09:045\",";
  const Case cases[] = {
      {"TVyrServer", "Create", 2, "********** Vyr-Server Started **********", "",
       head + "\"TVyrServer\",\"Create\",\"2\",\"********** Vyr-Server Started **********\",\"\""},
      {nullptr, "Run", 1, "x", "boom", head + "\"nil\",\"Run\",\"1\",\"x\",\"boom\""},
      {"T", "R", 2, "say \"hi\", then \"\"", "",
       head + "\"T\",\"R\",\"2\",\"say \"\"hi\"\", then \"\"\"\"\",\"\""},
      {"T", "R", 2, "peer\r\n\"fake\",\"line\"", "a\nb",
       head + "\"T\",\"R\",\"2\",\"peer\\0D\\0A\"\"fake\"\",\"\"line\"\"\",\"a\\0Ab\""},
      {"T", "R", -7, "", "", head + "\"T\",\"R\",\"-7\",\"\",\"\""},
      // Windows-1252 letters stay; tabs, bells and DEL are escaped.
      {"T", "R", 2,
       "Caf\xE9\tbell\x07"
       "del\x7F",
       "", head + "\"T\",\"R\",\"2\",\"Caf\xE9\\09bell\\07del\\7F\",\"\""},
      // The bytes that are no character in Windows-1252, C1 controls to a terminal, are escaped
      // too; the euro sign and the other letters of 0x80-0x9F stay.
      {"T", "R", 2, "\x80\x81\x8D\x8E\x8F\x90\x9D\x9F", "",
       head + "\"T\",\"R\",\"2\",\"\x80\\81\\8D\x8E\\8F\\90\\9D\x9F\",\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatVyrTraceLine(FixedStamp(), c.sender, c.routine, c.number, c.text1, c.text2),
              c.expected);
  }
}

// The stamp is the current time, so only the shape of the line is compared, not its digits.
TEST(VyrTrace, StampIsLocalDateAndTimeWithFixedSeparators) {
  const std::string line = FormatVyrTraceLine(TraceStampNow(), nullptr, "R", 2, "", "");
  EXPECT_TRUE(testing_support::HasShape(line, R"("99/99/9999","99:99:99:999","nil","R","2","","")"))
      << line;
}

TEST(VyrTrace, LevelFilter) {
  struct Case {
    int traceLevel;
    int level;
    bool written;
  };
  // Worked cases: {1, 2} writes nothing because 2 <= 1 fails, {-1, 1} writes nothing because 1 <=
  // -1 fails, and {5, 2} writes information.
  const Case cases[] = {{0, 1, false}, {0, 2, false}, {1, 1, true}, {1, 2, false},
                        {2, 1, true},  {2, 2, true},  {5, 2, true}, {-1, 1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(TraceLevelWrites(c.traceLevel, c.level), c.written) << c.traceLevel << "/" << c.level;
  }
}

// Eight producers log 5000 lines each while another thread flushes in a loop. The file must hold
// all 40000 lines, each whole, and each thread's lines must be in the order it logged them.
TEST(VyrTrace, EightThreadsWriteWholeLinesEachInItsOrder) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("VyrSRVTrace.log");
  constexpr int kThreads = 8;
  constexpr int kLines = 5000;
  {
    // Not suspended: the writer thread runs too, and the destructor at the end of the block writes
    // whatever is still queued.
    TVyrTrace trace(false);
    trace.SetFileName(file);
    // Encoding 0 writes bytes as they are, so the fields read back exactly as FormatVyrTraceLine
    // made them.
    trace.SetEncoding(0);
    std::atomic<bool> done{false};
    std::thread flusher([&] {
      while (!done) trace.Flush();  // many queue swaps while the producers run
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&trace, t] {
        for (int i = 0; i < kLines; ++i) {
          trace.Log(t % 2 ? "TVyrServerClientList" : nullptr, "Worker" + std::to_string(t), 2,
                    std::to_string(i) + " say \"hi\", ok", "line\r\nbreak");
        }
      });
    }
    for (auto& producer : producers) producer.join();
    done = true;
    flusher.join();
  }
  std::vector<int> next(kThreads, 0);
  const auto lines = CrLfLines(file);
  ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
  for (const std::string& line : lines) {
    const auto fields = VyrTraceFields(line);
    ASSERT_EQ(fields.size(), 7u) << line;
    // The routine is "Worker" plus the thread number, so skipping its six letters gives the
    // thread.
    const int t = std::stoi(fields[3].substr(6));
    EXPECT_EQ(fields[2], t % 2 ? "TVyrServerClientList" : "nil");
    EXPECT_EQ(fields[4], "2");
    // VyrTraceFields has undone the doubled quotes, so the plain text is compared.
    ASSERT_EQ(fields[5], std::to_string(next[t]) + " say \"hi\", ok") << "thread " << t;
    EXPECT_EQ(fields[6], "line\\0D\\0Abreak");
    ++next[t];
  }
}

TEST(VyrTrace, WrittenLineEncodings) {
  struct Case {
    int encoding;
    std::string expected;
  };
  // Encoding 0 keeps every byte. Encoding 1 writes the tab and 0xE9 as a backslash and two hex
  // digits. Encoding 2 writes every byte as "\x" and two hex digits.
  const Case cases[] = {{0, "a\tb\xE9"}, {1, "a\\09b\\E9"}, {2, "\\x61\\x09\\x62\\xE9"}};
  for (const Case& c : cases) {
    testing_support::TempFolder folder;
    TVyrTrace trace;
    trace.SetFileName(folder.File("t.log"));
    trace.SetEncoding(c.encoding);
    trace.AddLine("a\tb\xE9");
    trace.Flush();
    EXPECT_EQ(CrLfLines(folder.File("t.log")), std::vector<std::string>{c.expected}) << c.encoding;
  }
}

TEST(VyrTrace, QueueLimitDropsLinesBeyondHalfOfMaxQueued) {
  testing_support::TempFolder folder;
  TVyrTrace trace;
  trace.SetFileName(folder.File("t.log"));
  trace.SetMaxQueued(10);
  for (int i = 1; i <= 6; ++i) trace.AddLine("line " + std::to_string(i));
  trace.Flush();
  trace.AddLine("after flush");
  trace.Flush();
  EXPECT_EQ(
      CrLfLines(folder.File("t.log")),
      (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5", "after flush"}));
}

// Each round writes its tag and a 1000-byte filler past the 1000-byte limit, so every flush cuts
// the file over into one of the 3 backups.
TEST(VyrTrace, CutOverKeepsTheBackupCountAndReplacesTheOldest) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("VyrSRVTrace.log");
  TVyrTrace trace;
  trace.SetFileName(file);
  trace.SetMaxFileSize(1000);
  trace.SetBackupCount(3);
  const std::string filler(1000, 'x');
  const auto backup = [&](int index) { return GetBackupFileName(file, index); };

  struct Round {
    int expectedBackup;  // where this round's lines end up
  };
  // Backups made in order, then the one written longest ago is replaced each time.
  const Round rounds[] = {{0}, {1}, {2}, {0}, {1}};
  // Each backup gets a write time one second later than the one before, so the earliest round's
  // backup is always the oldest.
  time_t written = 1'700'000'000;
  for (size_t r = 0; r < std::size(rounds); ++r) {
    const std::string tag = "round " + std::to_string(r);
    trace.AddLine(tag);
    trace.AddLine(filler);
    trace.Flush();
    EXPECT_EQ(GetFileSizeOrError(file), -1) << tag;  // cut over: the next write starts anew
    const std::string target = backup(rounds[r].expectedBackup);
    ASSERT_FALSE(CrLfLines(target).empty()) << tag;
    EXPECT_EQ(CrLfLines(target).front(), tag);
    SetWriteTime(target, written++);
  }
  EXPECT_EQ(GetFileSizeOrError(backup(3)), -1);
  EXPECT_EQ(backup(3), folder.File("VyrSRVTrace0003.log"));

  // Five bytes stay under the limit, so no cut-over follows and the file keeps the line.
  trace.AddLine("small");
  trace.Flush();
  EXPECT_EQ(CrLfLines(file), std::vector<std::string>{"small"});  // not over the size: stays
}

// Each 19-byte line is over the 10-byte limit, so each of the three flushes calls the handler. The
// handler renames nothing, so the file keeps all three lines and no backup 0 appears.
TEST(VyrTrace, RollOverEventReplacesTheRenaming) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("t.log");
  TVyrTrace trace;
  int calls = 0;
  trace.SetFileName(file);
  trace.SetMaxFileSize(10);
  trace.SetOnRollOver([&](TVyrTrace& sender) {
    EXPECT_EQ(&sender, &trace);
    ++calls;
  });
  for (int i = 0; i < 3; ++i) {
    trace.AddLine("more than ten bytes");
    trace.Flush();
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(CrLfLines(file).size(), 3u);
  EXPECT_EQ(GetFileSizeOrError(GetBackupFileName(file, 0)), -1);
}

TEST(VyrTrace, LinesStayQueuedInOrderUntilTheFileCanBeWritten) {
  testing_support::TempFolder folder;
  // The folder "later" does not exist yet, so the file cannot be opened until it is made.
  const std::string file = folder.File("later/t.log");
  TVyrTrace trace;
  trace.SetFileName(file);
  trace.AddLine("first");
  trace.Flush();  // the folder is missing: nothing can be written
  trace.AddLine("second");
  trace.Flush();
  std::filesystem::create_directory(folder.File("later"));
  trace.AddLine("third");
  trace.Flush();
  // The first two lines waited in the backlog and reach the file ahead of "third", once each.
  EXPECT_EQ(CrLfLines(file), (std::vector<std::string>{"first", "second", "third"}));
}

// A flush whose first queue does not fit while lines wait in the second: the second queue's
// lines are newer and must not reach the file ahead of the first queue's.
TEST(VyrTrace, LinesKeepTheirOrderWhenTheDiskIsFull) {
  struct Case {
    const char* label;
    int64_t space;          // bytes left while the flush runs
    bool secondQueueFails;  // else the first one does
  };
  const Case cases[] = {
      {"first queue too large, second fits", 7, false},
      {"first queue fits, second does not", 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::TempFolder folder;
    const std::string file = folder.File("t.log");
    TVyrTrace trace;
    trace.SetFileName(file);
    trace.SetEncoding(0);
    // The queue written first holds these three lines. The handler adds "4", "5" and, in the
    // second case, "6" during that write, so they land in the other queue and are newer.
    for (const char* line : {"1", "2", "3"}) trace.AddLine(line);  // "1\r\n2\r\n3\r\n": 9 bytes
    testing_support::FaultyFiles files;
    files.spaceLeft = c.space;
    bool added = false;
    files.beforeWrite = [&] {
      // While the first queue is written, the same thread goes on in the second.
      if (added) return;
      added = true;
      for (const char* line : {"4", "5"}) trace.AddLine(line);
      if (c.secondQueueFails) trace.AddLine("6");
    };
    {
      // The flushes inside this block use the files with limited space. After the block, writing
      // has room again.
      const platform::ScopedFileSystem scoped(files);
      trace.Flush();
      trace.AddLine("7");
      trace.Flush();  // the disk is still full
    }
    trace.AddLine("8");
    trace.Flush();  // space again
    // Every line appears exactly once, in the order added, whichever queue failed. "6" appears
    // only in the case that adds it.
    const std::vector<std::string> expected =
        c.secondQueueFails ? std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}
                           : std::vector<std::string>{"1", "2", "3", "4", "5", "7", "8"};
    EXPECT_EQ(CrLfLines(file), expected);
  }
}

TEST(VyrTrace, FailedShortAndFullWritesKeepOrderWithoutRepeats) {
  // For each fault, the helper adds lines around it and returns exactly the lines the file must
  // then hold.
  for (const auto& fault : testing_support::WriteFaults(3)) {
    testing_support::TempFolder folder;
    const std::string file = folder.File("t.log");
    TVyrTrace trace;
    trace.SetFileName(file);
    const std::vector<std::string> expected = testing_support::AddLinesAcrossAFault(trace, fault);
    EXPECT_EQ(CrLfLines(file), expected);
  }
}

TEST(VyrTrace, StoppingWritesTheLastLines) {
  testing_support::TempFolder folder;
  const std::string file = folder.File("t.log");
  {
    TVyrTrace trace(false);
    trace.SetFileName(file);
    for (int i = 0; i < 1000; ++i) trace.Log(nullptr, "Stop", 2, std::to_string(i));
    // Stop ends the thread after its last flush, so the 1000 lines are written. "after stop" is
    // queued later and is written by the destructor.
    trace.Stop();
    trace.Log(nullptr, "Stop", 2, "after stop");
  }
  const auto lines = CrLfLines(file);
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(VyrTraceFields(lines.back())[5], "after stop");
}

TEST(VyrTrace, BackupFileNames) {
  struct Case {
    const char* fileName;
    int index;
    const char* expected;
  };
  // The index is written as four digits before the extension. 12345 keeps only "2345", and a name
  // without an extension gets the digits in front, as in "0007abc".
  const Case cases[] = {
      {"VyrSRVTrace.log", 3, "VyrSRVTrace0003.log"},
      {"/var/q/VyrSRVTrace.log", 0, "/var/q/VyrSRVTrace0000.log"},
      {"t.log", 12345, "t2345.log"},
      {"abc", 7, "0007abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetBackupFileName(c.fileName, c.index), c.expected);
}

}  // namespace
