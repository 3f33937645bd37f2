/*
 * Tests of the transaction report. The fixture loads log lines into a TDebugFileList, then checks
 * single entries through BuildReportLine and whole documents through BuildReportRtf, some of them
 * byte for byte against kRtfHead. Further tests cover RTF escaping, the acknowledgement rule for
 * requests, entries by message type and mode, and masking of bank messages. They also check that
 * threaded BuildReportsRtf matches one-by-one reports, that paragraph counting works, and that
 * saving under a redirected XDG_CONFIG_HOME works.
 */
#include "tools/logviewer/model/TransactionReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "common/AS2805.h"
#include "common/HexLib.h"
#include "common/UtilsFileSystem.h"
#include "testing/LoadedLog.h"
#include "tools/logviewer/model/DebugFileList.h"

namespace {

using testing_support::FixedMessage;

// The opening of every report and plain-text document: font 0 is Arial and font 1 is Courier New,
// and bold font 0 at size 20 is left on so that the title follows in bold.
constexpr std::string_view kRtfHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
    "Arial;}{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\\viewkind4\\uc1\\b\\f0\\fs20 ";

// A PIN pad RX display message of 52 characters, with fields at offsets 0, 2, 22 and 48. The
// report shows line1 and line2 as the 20-character spans that start at 2 and 22.
std::string Display(const std::string& line1, const std::string& line2) {
  return "01022026 101500PINPadRxData:" +
         FixedMessage(52, {{0, "S0"}, {2, line1}, {22, line2}, {48, "0"}});
}

class TransactionReportTest : public testing::Test {
 protected:
  // Pellix-Client is the default log kind; BankMessagesByLogKind passes VyrClient to show that the
  // kind changes entries.
  void Load(const std::vector<std::string>& lines, TLogKind logKind = TLogKind::PellixClient) {
    testing_support::LoadLogLines(list_, lines, logKind);
  }
  // The entry also gets the line's index, because it depends on neighbouring lines: a request
  // yields an entry only when the following answer acknowledges it.
  TReportLine Line(TReportMode mode, int index) {
    TReportLine line;
    BuildReportLine(mode, list_.GetItem(index), line, list_, index);
    return line;
  }

  TDebugFileList list_;
};

// The idle line gives no entry. The display entry is tabbed, so its body follows a \tab in Courier
// (f1) after the bold f0 heading, and each entry ends with two \par.
TEST_F(TransactionReportTest, OneEntryReportByteForByte) {
  // Lines before the first transaction belong to transaction 0.
  Load({Display("Hello", "World"), "01022026 101501Clientidle: waiting"});
  const std::string expected =
      std::string(kRtfHead) +
      "Till 3 (TxnRef:1)\\b0 \\par  \\par "
      "\\f0 \\b\\fs16 <<10:15:00>> <<DISPLAY ON PC-POS REQUEST>>"
      "\\f1 \\tab\\b0\\fs16 [Hello               ][World               ][0 (None)] \\par \\par}";
  EXPECT_EQ(BuildReportRtf(TReportMode::Simple, 0, list_, "Till 3 (TxnRef:1)"), expected);
}

// The title is escaped, and so is the display text. The log's escaped byte in "\5Cd" becomes a
// single backslash, which RTF then doubles.
TEST_F(TransactionReportTest, TitleHeadingsAndBodiesAreEscaped) {
  Load({Display("a{b}c\\5Cd", "")});
  const std::string rtf = BuildReportRtf(TReportMode::Simple, 0, list_, "T{1}\\x");
  EXPECT_NE(rtf.find("\\b\\f0\\fs20 T\\{1\\}\\\\x\\b0 "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("[a\\{b\\}c\\\\d   "), std::string::npos) << rtf;
  // EscapeRtf turns only a CR LF pair into a paragraph mark; a lone CR or LF passes through
  // unchanged.
  EXPECT_EQ(EscapeRtf("x\r\ny\rz\n{}"), "x \\par y\rz\n\\{\\}");
  // PlainTextRtf also ends a line at a lone LF, and it turns bold off before the text.
  EXPECT_EQ(PlainTextRtf("a{b}\nc\r\nd"), std::string(kRtfHead) + "\\b0 a\\{b\\} \\par c \\par d}");
}

// Without entries, the title and its two paragraph marks are followed directly by the closing
// brace.
TEST_F(TransactionReportTest, NoKnownMessagesGiveTheTitleOnly) {
  Load({"01022026 101501Clientidle: waiting"});
  EXPECT_EQ(BuildReportRtf(TReportMode::Simple, 0, list_, "T"),
            std::string(kRtfHead) + "T\\b0 \\par  \\par }");
}

TEST_F(TransactionReportTest, RequestsOnlyWhenAcknowledged) {
  // A 188-character request that starts with "M0001P0", giving device code 0 and transaction type
  // P in the body.
  const std::string request =
      FixedMessage(188, {{0, "M0001P0"}, {48, "000001000"}, {81, "REF1"}, {97, "101"}});
  Load({
      "01022026 101500PINPadSend Data:" + request, "01022026 101500PINPadRxData:lM",
      "01022026 101501PINPadSend Data:" + request,
      "01022026 101501PINPadRxData:LM",  // not the acknowledgement: case counts here
  });
  // The request at 0 is followed by "lM": a lower-case "l" and then the request's letter. Its
  // entry is not tabbed, and the body lists one value per CR LF line.
  const TReportLine acknowledged = Line(TReportMode::Simple, 0);
  EXPECT_EQ(acknowledged.Heading, "<<10:15:00>> <<DEZ TRANSACTION REQUEST>>");
  EXPECT_FALSE(acknowledged.Tabbed);
  EXPECT_TRUE(acknowledged.Body.starts_with(
      "Device Code: 0 (Use PC comms and PC printer)\r\nTransaction Type: P (Purchase)\r\n"))
      << acknowledged.Body;
  EXPECT_EQ(acknowledged.Body.find("Cut Receipt"), std::string::npos);
  EXPECT_EQ(acknowledged.Body.find("Merchant Number"), std::string::npos);
  EXPECT_NE(acknowledged.Body.find("Txn Ref #: REF1"), std::string::npos);
  // The request at 2 is answered by "LM", whose upper-case L does not acknowledge it, so it has no
  // entry.
  const TReportLine unacknowledged = Line(TReportMode::Simple, 2);
  EXPECT_EQ(unacknowledged.Heading, "");
  EXPECT_EQ(unacknowledged.Body, "");
}

TEST_F(TransactionReportTest, EntriesByMessageType) {
  struct Case {
    std::string line;
    TReportMode mode;
    bool tabbed;
    std::string heading;
    std::string body;
  };
  const std::string rx = "01022026 101500PINPadRxData:";
  // A print request (V1) and POS Debug lines yield entries only in Extended mode. A POS Debug line
  // drops "TEST" from its heading, turns "\0D\0a" into CR LF and trims its body.
  const Case cases[] = {
      {rx + "W00HOST0001SHA00001", TReportMode::Simple, true,
       "<<10:15:00>> <<DEZ DEVICE CONNECT REQUEST>>",
       "Subcode[0] DeviceCode[0 (Use PC comms and PC printer)] HostID[HOST0001] SHA[SHA00001]"},
      {rx + "V0C10", TReportMode::Simple, true, "<<10:15:00>> <<PRE-PRINT ON PC-POS REQUEST>>",
       "ReceiptType[C] BankApproved[1] AutoPrint[0]"},
      // A key mask request has no value named "Key Mask": the heading alone.
      {rx + "U0111110", TReportMode::Simple, true, "<<10:15:00>> <<SET KEY MASK ON POS REQUEST>>",
       ""},
      {rx + "V1C002" + FixedMessage(50, {{0, "BFirst line"}, {25, "RSecond"}}), TReportMode::Simple,
       false, "", ""},
      {rx + "V1C002" + FixedMessage(50, {{0, "BFirst line"}, {25, "RSecond"}}),
       TReportMode::Extended, false, "<<10:15:00>> <<PRINT ON PC-POS REQUEST>>",
       "First line              \r\nSecond"},
      {"01022026 101500POSPOS Debug: TESTNAME Purchase\\0D\\0awith cash", TReportMode::Extended,
       false, "NAME", "Purchase\r\nwith cash"},
      {"01022026 101500POSPOS Debug: TESTNAME Purchase", TReportMode::Simple, false, "", ""},
      {"01022026 101500POSPOS Debug: TESTEXPECTEDOUTCOME  Approved ", TReportMode::Extended, false,
       "EXPECTED OUTCOME", "Approved"},
  };
  for (const Case& c : cases) {
    // Each case is loaded alone, so its line is item 0.
    Load({c.line});
    const TReportLine line = Line(c.mode, 0);
    EXPECT_EQ(line.Tabbed, c.tabbed) << c.line;
    EXPECT_EQ(line.Heading, c.heading) << c.line;
    EXPECT_EQ(line.Body, c.body) << c.line;
  }
}

TEST_F(TransactionReportTest, BankMessagesByLogKind) {
  // An AS2805 message of type 200 carrying only field 2 (the card number) and field 11 (the STAN),
  // packed and written as hex.
  TAS2805Message msg;
  msg.MessageType = 200;
  msg.SetField(2, "4564456445644564", 16);
  msg.SetField(11, "000123", 6);
  std::string bytes;
  msg.Pack(bytes);
  const std::string hex = StrToHex(bytes);
  // The to-bank and from-bank lines put runs of 38 and 14 zeros before the hex; the entries decode
  // the message after them.
  Load({"01022026 101502PINPadMsgToBank:" + std::string(38, '0') + hex,
        "01022026 101503PINPadMsgFromBank:" + std::string(14, '0') + hex});
  const TReportLine toBank = Line(TReportMode::Simple, 0);
  EXPECT_EQ(toBank.Heading, "<<10:15:02>> <<MESSAGE TO BANK:200>>");
  // Each field is shown as "(number)name" padded to the colon, and the lines are joined with CR
  // LF. The entry itself keeps the full card number.
  EXPECT_EQ(toBank.Body,
            "(002)P A N                                   :4564456445644564\r\n"
            "(011)S T A N                                 :000123");
  // A message from the bank gets three opening angle brackets.
  EXPECT_EQ(Line(TReportMode::Simple, 1).Heading, "<<10:15:03>> <<<MESSAGE FROM BANK:200>>");
  // In the report the card number is masked.
  const std::string rtf = BuildReportRtf(TReportMode::Simple, 0, list_, "T");
  // In the RTF, the first six and last four digits are kept and the six between become stars.
  EXPECT_NE(rtf.find(":456445******4564 \\par (011)"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("4564456445644564"), std::string::npos);

  // The store server's logs give no request body.
  Load({"01022026 101502PINPadMsgToBank:" + std::string(38, '0') + hex}, TLogKind::VyrClient);
  EXPECT_EQ(Line(TReportMode::Simple, 0).Heading, "");
}

TEST_F(TransactionReportTest, ManyReportsOnSeveralThreadsAsOneByOne) {
  std::vector<std::string> lines;
  std::vector<TReportOrder> orders;
  // Transactions 1 to 300, each an acknowledged display request and its answer.
  for (int txn = 1; txn <= 300; ++txn) {
    lines.push_back("01022026 101500PINPadSend Data:G0001");
    lines.push_back("01022026 101500PINPadRxData:lG");
    lines.push_back(Display("Txn " + std::to_string(txn), ""));
    lines.push_back("01022026 101501PINPadRxData:g000000INIT OK");
    // Orders run from transaction 300 down to 1, so reports[0] holding "Txn 300" shows that
    // reports follow the order of the orders.
    orders.push_back({301 - txn, "Init " + std::to_string(301 - txn)});
  }
  // One not in the list, and transaction 0, the lines before the first.
  orders.push_back({9999, "None"});
  // Transaction 9999 has no lines and transaction 0 has no entries, yet each still takes a report
  // slot, since sizes must match.
  orders.push_back({0, "Before"});
  Load(lines);
  // Each "G0001" request acknowledged by "lG" starts a transaction.
  ASSERT_EQ(list_.TxnList.Count(), 300);
  std::vector<int> percents;
  TWorkRun run;
  run.Threads = 4;
  run.OnProgress = [&](int percent) { percents.push_back(percent); };
  std::vector<std::string> reports;
  EXPECT_TRUE(BuildReportsRtf(TReportMode::Simple, orders, list_, run, reports));
  ASSERT_EQ(reports.size(), orders.size());
  for (size_t at = 0; at < orders.size(); ++at)
    EXPECT_EQ(reports[at],
              BuildReportRtf(TReportMode::Simple, orders[at].TxnId, list_, orders[at].Title))
        << orders[at].Title;
  EXPECT_NE(reports[0].find("Txn 300"), std::string::npos);
  ASSERT_FALSE(percents.empty());
  // The last progress reported is 100.
  EXPECT_EQ(percents.back(), 100);

  std::stop_source stop;
  // With a stop requested before the call, the build returns false.
  stop.request_stop();
  run.Stop = stop.get_token();
  EXPECT_FALSE(BuildReportsRtf(TReportMode::Simple, orders, list_, run, reports));
}

TEST(TransactionReport, LineCountIsTheParagraphs) {
  // Each \par counts once: the title's two plus the one after "a" make 3.
  EXPECT_EQ(ReportLineCount("{\\rtf1 T\\b0 \\par  \\par \\f1 a \\par}"), 3);
  // Text that only looks like a paragraph mark, and other control words, are no lines.
  EXPECT_EQ(ReportLineCount("{\\rtf1 a\\\\par b\\pard c\\par}"), 1);
  EXPECT_EQ(ReportLineCount(""), 0);
}

TEST(TransactionReport, SavedPerUserThroughARename) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("report_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // Redirecting XDG_CONFIG_HOME keeps the report out of the real user's folder.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  std::string fileName;
  std::string error;
  EXPECT_TRUE(SaveReportRtf("{\\rtf1 one}", fileName, error)) << error;
  EXPECT_EQ(fileName, (folder / "quillane/tracelens/report.rtf").string());
  std::string text;
  EXPECT_TRUE(LoadFileToStr(fileName, text));
  EXPECT_EQ(text, "{\\rtf1 one}");
  // A folder in the report's place: the failure is returned.
  std::filesystem::remove(fileName);
  // A directory that sits in the report's place, with a child, makes the save fail. The error
  // names the file.
  std::filesystem::create_directories(folder / "quillane/tracelens/report.rtf/x");
  EXPECT_FALSE(SaveReportRtf("{\\rtf1 two}", fileName, error));
  EXPECT_NE(error.find("report.rtf"), std::string::npos) << error;
  // Restores the old value, or unsets the variable if it had none.
  old ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(folder);
}

}  // namespace
