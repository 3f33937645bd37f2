/*
 * Tests the trace routines end to end: each fixture test points the process-wide writer at a trace
 * file in a temporary folder, writes lines through WriteTrace or WriteTraceException, then flushes
 * and splits the file into fields to check which lines were written and what they carry. As the
 * assertions read them, field 2 is the sender, 3 the routine, 4 the level digit, 5 the text and 6
 * the exception message. TearDown puts the writer, level and password back to where they start, so
 * no test sees another's settings. The TraceSafeText tests check masking and password cutting on
 * the text alone, without a file.
 */
#include "store/server/VyrServerLog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/VyrTrace.h"
#include "testing/FileLines.h"
#include "testing/TempFolder.h"
#include "testing/VyrTraceLines.h"

namespace {

using testing_support::VyrTraceFields;

// Lines go to a trace file in a temporary folder, written when the test asks.
class VyrServerLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file name is set before the writer is handed over, so every line of the test lands in
    // the folder's file.
    trace_->SetFileName(folder_.File("VyrSRVTrace.log"));
    SetServerTrace(trace_);
  }
  void TearDown() override {
    // All three process-wide values go back to their start: no writer, level 0, and an empty
    // password, which is under 4 characters and so cuts nothing.
    SetServerTrace(nullptr);
    SetServerTraceLevel(0);
    SetTracePassword("");
  }

  // The fields of every line written so far.
  std::vector<std::vector<std::string>> Lines() {
    // Lines are queued before they reach the file, so the file is read only after a flush.
    trace_->Flush();
    std::vector<std::vector<std::string>> lines;
    for (const auto& line : testing_support::CrLfLines(folder_.File("VyrSRVTrace.log"))) {
      lines.push_back(VyrTraceFields(line));
    }
    return lines;
  }

  testing_support::TempFolder folder_;
  // Shared ownership matches SetServerTrace; the fixture keeps its own reference, so Lines can
  // still flush and read the file after a test has replaced the server's writer.
  std::shared_ptr<TVyrTrace> trace_ = std::make_shared<TVyrTrace>();
};

TEST_F(VyrServerLogTest, TheTraceLevelChoosesTheLines) {
  struct Case {
    int traceLevel;
    std::vector<std::string> written;
  };
  // -1 writes nothing, like 0, and 3 writes what 2 writes.
  const Case cases[] = {
      {0, {}},  {1, {"error"}}, {2, {"error", "information"}}, {3, {"error", "information"}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    // Removing the file makes each case read only the lines it wrote itself.
    std::filesystem::remove(folder_.File("VyrSRVTrace.log"));
    SetServerTraceLevel(c.traceLevel);
    EXPECT_EQ(ServerTraceLevel(), c.traceLevel);
    WriteTrace("TVyrServer", "Start", kTraceLevelError, "error");
    WriteTrace("TVyrServer", "Start", kTraceLevelInfo, "information");
    std::vector<std::string> written;
    for (const auto& fields : Lines()) written.push_back(fields.at(5));
    EXPECT_EQ(written, c.written) << "trace level " << c.traceLevel;
  }
}

TEST_F(VyrServerLogTest, LineFields) {
  SetServerTraceLevel(2);
  const std::runtime_error error("database is locked");
  WriteTraceException("TVyrDBConnection", "Connect", kTraceLevelError, &error, "Cannot connect");
  WriteTrace(nullptr, "ReadDataFromRegistry", kTraceLevelInfo, "no sender");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  // The first two fields are not checked; the rest are sender, routine, level digit, text and
  // exception message.
  EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 2, lines[0].end()),
            (std::vector<std::string>{"TVyrDBConnection", "Connect", "1", "Cannot connect",
                                      "database is locked"}));
  EXPECT_EQ(std::vector<std::string>(lines[1].begin() + 2, lines[1].end()),
            (std::vector<std::string>{"nil", "ReadDataFromRegistry", "2", "no sender", ""}));
}

// While one lives on a thread, that thread's errors are written as information; other threads'
// are not.
TEST_F(VyrServerLogTest, ErrorsAsInformationConcernTheThreadThatAsksForIt) {
  SetServerTraceLevel(2);
  {
    TTraceErrorsAsInformation quiet;
    { TTraceErrorsAsInformation nested; }
    WriteTrace("TVyrServer", "Retry", kTraceLevelError, "quiet error");
    // The other thread has no scope of its own, so its error keeps level 1.
    std::thread([] { WriteTrace("TVyrServer", "Other", kTraceLevelError, "other error"); }).join();
  }
  WriteTrace("TVyrServer", "Retry", kTraceLevelError, "error again");
  std::vector<std::string> written;
  for (const auto& fields : Lines()) written.push_back(fields.at(4) + " " + fields.at(5));
  EXPECT_EQ(written, (std::vector<std::string>{"2 quiet error", "1 other error", "1 error again"}));
  // At level 1 a demoted error is a level-2 line and is dropped; the three lines already in the
  // file stay, so the count is still 3.
  SetServerTraceLevel(1);
  TTraceErrorsAsInformation quiet;
  WriteTrace("TVyrServer", "Retry", kTraceLevelError, "left out at level 1");
  EXPECT_EQ(Lines().size(), 3u);
}

TEST_F(VyrServerLogTest, CardDataIsMaskedInTextAndException) {
  SetServerTraceLevel(2);
  const std::runtime_error error("bad track ;4564456445644564=25121011234567890?");
  WriteTraceException("TVyrServerClientListItem", "ProcessMsg", kTraceLevelError, &error,
                      "M0 4564456445644564 %B4564456445644564^CITIZEN/JOHN^2512101000?");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The card number keeps its first six and last four digits with stars between, and the track
  // data is replaced by a bracketed marker, both in the text and in the exception message.
  EXPECT_EQ(lines[0][5], "M0 456445******4564 [track1 43]");
  EXPECT_EQ(lines[0][6], "bad track [track2 36]");
}

// 800000123452015 passes the Luhn check, as about one CaID in ten does. What the server marks as
// its own reads whole; a label alone marks nothing, so a peer cannot have its card number read
// whole by writing one before it.
TEST(TraceSafeText, OnlyTheValuesTheServerMarksReadWhole) {
  struct Case {
    TTraceText text;
    std::string safe;
  };
  const Case cases[] = {
      {"Unknown client. CaID:[" + TraceWhole("800000123452015") + "];",
       "Unknown client. CaID:[800000123452015];"},
      {"CaID:[" + TraceWhole("800000123452015") + "]; card 4564456445644564",
       "CaID:[800000123452015]; card 456445******4564"},
      {"CaID:[4564456445644564];", "CaID:[456445******4564];"},
      {"SocketID:[4564456445644564];", "SocketID:[456445******4564];"},
  };
  // The case's source text is printed when it fails.
  for (const Case& c : cases) EXPECT_EQ(TraceSafeText(c.text), c.safe) << c.text.Text();
}

// The password is cut out of the whole parts too.
TEST_F(VyrServerLogTest, ThePasswordIsCutOutOfWholeParts) {
  SetTracePassword("Pa55word!");
  // The password is replaced by "***" even inside a part marked with TraceWhole.
  EXPECT_EQ(TraceSafeText("File:[" + TraceWhole("/data/Pa55word!.db") + "]"),
            "File:[/data/***.db]");
}

TEST_F(VyrServerLogTest, ThePasswordNeverReachesALine) {
  SetServerTraceLevel(2);
  SetTracePassword("Pa55word!");
  // What a failed connect can bring along: driver texts quoting the connection string, a
  // password in braces, the password on its own.
  const std::runtime_error errors[] = {
      std::runtime_error("[unixODBC] connect failed: DSN=VyrDATA;UID=sa;PWD=Pa55word!;"),
      std::runtime_error("Driver={PostgreSQL Unicode};Server=db;password={Pa55;word!};Port=5432"),
      std::runtime_error("password authentication failed (Pa55word!)"),
  };
  for (const auto& error : errors) {
    WriteTraceException("TVyrServer", "DataModuleCreate", kTraceLevelError, &error,
                        "Error connecting to database. Username: sa, PWD=Pa55word!");
  }
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& fields : lines) {
    for (const auto& field : fields) {
      // Both halves are checked, so a password left partly in a field also fails.
      EXPECT_EQ(field.find("Pa55"), std::string::npos) << field;
      EXPECT_EQ(field.find("word!"), std::string::npos) << field;
    }
  }
  // The PWD= value is cut up to its ";", and the ";" stays.
  EXPECT_EQ(lines[0][6], "[unixODBC] connect failed: DSN=VyrDATA;UID=sa;PWD=***;");
  // The value in braces is cut whole, including the ";" inside it, and the braces go with it.
  EXPECT_EQ(lines[1][6], "Driver={PostgreSQL Unicode};Server=db;password=***;Port=5432");
  // The password on its own is cut wherever it stands.
  EXPECT_EQ(lines[2][6], "password authentication failed (***)");
}

TEST_F(VyrServerLogTest, ShortPasswordsAndOrdinaryWordsStay) {
  SetTracePassword("sa");
  // "sa" has fewer than 4 characters, so it is not cut from ordinary text.
  EXPECT_EQ(TraceSafeText("Username: sa, Database: VyrDATA"), "Username: sa, Database: VyrDATA");
  EXPECT_EQ(TraceSafeText("NewPWD=x"), "NewPWD=x");  // not an attribute of its own
}

TEST_F(VyrServerLogTest, WithoutAWriterNothingHappens) {
  SetServerTraceLevel(2);
  // With no writer the line is dropped rather than kept, so the file is still empty after the
  // writer comes back.
  SetServerTrace(nullptr);
  EXPECT_EQ(ServerTrace(), nullptr);
  WriteTrace("TVyrServer", "Stop", kTraceLevelError, "dropped");
  SetServerTrace(trace_);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
