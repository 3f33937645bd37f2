/*
 * Checks the text layouts of TVyrCLTSRVMsg against hand-written messages. Each LayoutVector gives
 * a text, its direction and the expected result, item values, transaction flags and software
 * entries. HandWrittenVectors reads each text with UnpackMsg into a fresh message and compares
 * every item. Where a builder is named, it also rebuilds the text from what was read. Helpers
 * assemble the heartbeat, transaction and configuration bodies so their fixed widths stay easy to
 * follow. The remaining tests cover builder padding and cutting, the heartbeat file count, which
 * message types are known, LastError across reads, and CharFieldToByte.
 */
#include "store/messages/VyrCLTSRVMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using enum VyrItem;
using Builder = std::string (TVyrCLTSRVMsg::*)() const;

// Passed as the fromServer argument of UnpackMsg: kFromServer reads the text as sent by the
// server.
constexpr bool kFromClient = false;
constexpr bool kFromServer = true;

// One hand-written message and what reading it must produce. The header items are not listed here;
// HandWrittenVectors derives them from the text.
struct LayoutVector {
  const char* name;
  std::string text;
  bool fromServer;
  // The value UnpackMsg must return.
  bool ok;
  // The LastError text expected after the read. It is empty for texts that fail without one.
  std::string error;
  // Every item not listed here (the frame apart) must read empty.
  std::vector<std::pair<VyrItem, std::string>> items = {};
  // TransactionFlags spelled as eight characters. Only the transaction vector sets any of them.
  std::string flags = "00000000";
  // The expected software entries as name and version pairs, untrimmed and in order.
  std::vector<std::pair<std::string, std::string>> software = {};
  // When set, building from the record that was read gives the text back.
  Builder build = nullptr;
};

// Blank padding for fixed-width fields.
std::string Blanks(size_t count) { return std::string(count, ' '); }

// A location text of 120 characters that carries the file-transfer items.
const std::string kTransferLocation =
    "SETUP.EXE           "
    "001024"
    "000010"
    "1"
    "0" +
    Blanks(86);

// A heartbeat from the server, type E subtype 1, with location indicator 3 and the 120-character
// location. A two-character file count follows, then 36 characters per file.
std::string HeartbeatWithFiles(int files) {
  std::string text =
      "CLT0000000000001E1"
      "3" +
      kTransferLocation;
  // The count field is two characters, such as "0 ", "1 " or "99".
  text += files < 10 ? std::to_string(files) + " " : std::to_string(files);
  for (int i = 0; i < files; ++i) {
    // A two-digit number keeps each name at 20 characters and each version at 16.
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    text += "FILE" + number + ".DAT" + Blanks(10);  // name, 20
    text += "1.0." + number + Blanks(10);           // version, 16
  }
  return text;
}

// The software entries that HeartbeatWithFiles writes, as the reader must give them back, blanks
// included.
std::vector<std::pair<std::string, std::string>> SoftwareFiles(int files) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < files; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    entries.emplace_back("FILE" + number + ".DAT" + Blanks(10), "1.0." + number + Blanks(10));
  }
  return entries;
}

// With indicator 3, the test expects the first 34 characters of the location to show up again as
// the download items.
std::vector<std::pair<VyrItem, std::string>> HeartbeatItems(int files) {
  return {{locationindicator, "3"},
          {location, kTransferLocation},
          {numberoffiles, files < 10 ? std::to_string(files) + " " : std::to_string(files)},
          {downloadfilename, "SETUP.EXE           "},
          {downloadpacketsize, "001024"},
          {downloadframepacketcount, "000010"},
          {downloadopenflag, "1"},
          {downloaddeleteflag, "0"}};
}

// 276 characters, with each field's body position given in the comments. The reader skips position
// 65, and positions 263 to 270 go to TransactionFlags rather than to items.
const std::string kTransactionBody =
    "ORIG000000000001"                  //   1 originalclientid
    "SW 1.02         "                  //  17 pinpadsoftwareversion
    "HW12345678901234"                  //  33 pinpadhardwareid
    "20240101 123000"                   //  49 clientdatetime
    "P"                                 //  64 jnltype
    "X"                                 //  65 not read
    "01"                                //  66 merchantnumber
    "000123"                            //  68 stan
    "010124"                            //  74 bankdate
    "123005"                            //  80 banktime
    "00"                                //  86 responsecode
    "APPROVED            "              //  88 responsetext
    "12345678"                          // 108 catid
    "123456789012345"                   // 116 caid
    "W"                                 // 131 acquirer
    "00350"                             // 132 turnaroundtime
    "REF0000000000042"                  // 137 txnrefnumber
    "000001000"                         // 153 purchaseamt
    "000000500"                         // 162 cashoutamt
    "000000000"                         // 171 refundamt
    "000000100"                         // 180 tipamt
    "4564000000000001                "  // 189 pan
    "VISA                "              // 221 carddescription
    "45"                                // 241 cardbinnumber
    "A1B2C3"                            // 243 authcode
    "020124"                            // 249 settlementdate
    "C"                                 // 255 accounttype
    "P"                                 // 256 txntype
    "000000"                            // 257 originalreversalstan
    "10000100"                          // 263 transaction flags 1-8
    "00012"                             // 271 elapsedtime
    "L";                                // 276 logonsource

// Every item the transaction body sets, in body order. The flags are checked separately.
const std::vector<std::pair<VyrItem, std::string>> kTransactionItems = {
    {originalclientid, "ORIG000000000001"},
    {pinpadsoftwareversion, "SW 1.02         "},
    {pinpadhardwareid, "HW12345678901234"},
    {clientdatetime, "20240101 123000"},
    {jnltype, "P"},
    {merchantnumber, "01"},
    {stan, "000123"},
    {bankdate, "010124"},
    {banktime, "123005"},
    {responsecode, "00"},
    {responsetext, "APPROVED            "},
    {catid, "12345678"},
    {caid, "123456789012345"},
    {acquirer, "W"},
    {turnaroundtime, "00350"},
    {txnrefnumber, "REF0000000000042"},
    {purchaseamt, "000001000"},
    {cashoutamt, "000000500"},
    {refundamt, "000000000"},
    {tipamt, "000000100"},
    {pan, "4564000000000001                "},
    {carddescription, "VISA                "},
    {cardbinnumber, "45"},
    {authcode, "A1B2C3"},
    {settlementdate, "020124"},
    {accounttype, "C"},
    {txntype, "P"},
    {originalreversalstan, "000000"},
    {elapsedtime, "00012"},
    {logonsource, "L"},
};

// The same transaction cut after body position 250: settlementdate keeps its first two
// characters, everything after it is empty and the flags read "0".
std::vector<std::pair<VyrItem, std::string>> CutTransactionItems() {
  // Relies on settlementdate coming directly before accounttype in kTransactionItems.
  std::vector<std::pair<VyrItem, std::string>> items;
  for (const auto& item : kTransactionItems) {
    if (item.first == accounttype) break;
    items.push_back(item);
  }
  // Position 250 lies inside settlementdate (249 to 254), so only its first two characters remain.
  items.back().second = "02";
  return items;
}

// 55 characters, read as a D0 body from the server or as a G0 reply from the client.
const std::string kConfigBody =
    "1"                 //  1 batchmode
    "013000"            //  2 batchstarttime
    "000060"            //  8 batchtimeinterval
    "2"                 // 14 batchtimemethod
    "0030"              // 15 batchtimeoutinterval
    "2010"              // 19 vyrsrvport
    "10.1.2.3       "   // 23 vyrsrvipaddress
    "1"                 // 38 connectonstartup
    "CLT0000000000001"  // 39 vyrclientid
    "0";                // 55 vyrclientidlocation

// vyrclientid is left out because the test adds it from the header, and the body carries the same
// identifier.
const std::vector<std::pair<VyrItem, std::string>> kConfigItems = {
    {batchmode, "1"},
    {batchstarttime, "013000"},
    {batchtimeinterval, "000060"},
    {batchtimemethod, "2"},
    {batchtimeoutinterval, "0030"},
    {vyrsrvport, "2010"},
    {vyrsrvipaddress, "10.1.2.3       "},
    {connectonstartup, "1"},
    {vyrclientidlocation, "0"},
};

// Takes a by value and appends b to it, leaving b unchanged.
template <typename T>
std::vector<T> Join(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The table ends with texts that must fail. The Y, H and lower-case types give "Unknown message
// type", while 17 characters and the empty text fail with no error text.
std::vector<LayoutVector> LayoutVectors() {
  // Sixteen characters, the full width of the client identifier.
  const std::string id = "CLT0000000000001";
  return {
      {"connect request",
       id + "A0" +
           "1.2.3.4 "              //   1 vyrclientversion
           "010124 10:20:30"       //   9 vyrclientstarttime
           "12345678"              //  24 catid
           "123456789012345"       //  32 caid
           "PP00000000000001"      //  47 ppid
           "SW 1.02         "      //  63 pinpadsoftwareversion
           "W"                     //  79 acquirer
           "192.168.1.20        "  //  80 vyrclientipaddress
           " "                     // 100 pellixsrvchange
           "HW12345678901234"      // 101 pinpadhardwareid
           "0"                     // 117 vyrcltchange
           " "                     // 118 pellixcltchange: blank reads as changed
           "1",                    // 119 pinpadchange
       kFromClient,
       true,
       "",
       {{vyrclientversion, "1.2.3.4 "},
        {vyrclientstarttime, "010124 10:20:30"},
        {catid, "12345678"},
        {caid, "123456789012345"},
        {ppid, "PP00000000000001"},
        {pinpadsoftwareversion, "SW 1.02         "},
        {acquirer, "W"},
        {vyrclientipaddress, "192.168.1.20        "},
        {pellixsrvchange, " "},
        {pinpadhardwareid, "HW12345678901234"},
        {vyrcltchange, "0"},
        {pellixcltchange, "1"},
        {pinpadchange, "1"}}},
      {"connect request without a body",
       id + "A0",
       kFromClient,
       true,
       "",
       {{vyrcltchange, "1"}, {pellixcltchange, "1"}, {pinpadchange, "1"}}},
      {"connect reply",
       id + "A0" + "0123456789ABCDEF0123456789ABCDEF" + "2.0.1   ",
       kFromServer,
       true,
       "",
       {{dynamickey, "0123456789ABCDEF0123456789ABCDEF"}, {vyrsrvversion, "2.0.1   "}},
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildVyrCLTConnectResponse},
      {"transaction", id + "B0" + kTransactionBody, kFromClient, true, "", kTransactionItems,
       "10000100"},
      {"transaction cut short", id + "B0" + kTransactionBody.substr(0, 250), kFromClient, true, "",
       CutTransactionItems()},
      {"transaction reply",
       id + "B0" + "00" + "0060",
       kFromServer,
       true,
       "",
       {{responsecode, "00"}, {nexttxndelaysecs, "0060"}},
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildTransactionResponse},
      {"exception",
       id + "B1" + "ORIG000000000001" + "SW 1.02         " + "HW12345678901234" +
           "20240101 123000" + "0042",
       kFromClient,
       true,
       "",
       {{originalclientid, "ORIG000000000001"},
        {pinpadsoftwareversion, "SW 1.02         "},
        {pinpadhardwareid, "HW12345678901234"},
        {exceptiondatetime, "20240101 123000"},
        {exceptionnumber, "0042"}}},
      {"exception reply",
       id + "B1" + "00",
       kFromServer,
       true,
       "",
       {{responsecode, "00"}},
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildExceptionResponse},
      {"configuration",
       id + "D0" + kConfigBody,
       kFromServer,
       true,
       "",
       kConfigItems,
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildVyrCLTConfigRequest},
      {"configuration with its location", id + "D0" + kConfigBody + "3" + kTransferLocation,
       kFromServer, true, "",
       Join(kConfigItems, {{configlocationindicator, "3"}, {configlocation, kTransferLocation}})},
      {"configuration reply", id + "D0" + "00", kFromClient, true, "", {{responsecode, "00"}}},
      {"heartbeat without software",
       id + "E0",
       kFromServer,
       true,
       "",
       {},
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildVyrCLTHeartbeatRequest},
      {"heartbeat with no file",
       HeartbeatWithFiles(0),
       kFromServer,
       true,
       "",
       HeartbeatItems(0),
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildVyrCLTHeartbeatRequest},
      {"heartbeat with one file", HeartbeatWithFiles(1), kFromServer, true, "", HeartbeatItems(1),
       "00000000", SoftwareFiles(1), &TVyrCLTSRVMsg::BuildVyrCLTHeartbeatRequest},
      {"heartbeat with 99 files", HeartbeatWithFiles(99), kFromServer, true, "", HeartbeatItems(99),
       "00000000", SoftwareFiles(99), &TVyrCLTSRVMsg::BuildVyrCLTHeartbeatRequest},
      {"heartbeat counting more files than it carries",
       id + "E1" + "1" + "/srv/software" + Blanks(107) + "3 " + "FILE00.DAT" + Blanks(10) +
           "1.0.00" + Blanks(10),
       kFromServer,
       true,
       "",
       {{locationindicator, "1"}, {location, "/srv/software" + Blanks(107)}, {numberoffiles, "3 "}},
       "00000000",
       {{"FILE00.DAT" + Blanks(10), "1.0.00" + Blanks(10)}, {"", ""}, {"", ""}}},
      {"heartbeat reply", id + "E0" + "00", kFromClient, true, "", {{responsecode, "00"}}},
      {"heartbeat reply with an upload",
       id + "E1" + "00" + "2" + kTransferLocation,
       kFromClient,
       true,
       "",
       {{responsecode, "00"},
        {locationindicator, "2"},
        {location, kTransferLocation},
        {downloadfilename, "SETUP.EXE           "},
        {downloadpacketsize, "001024"},
        {downloadframepacketcount, "000010"},
        {downloadopenflag, "1"},
        {downloaddeleteflag, "0"}}},
      {"statistics request",
       id + "G0",
       kFromServer,
       true,
       "",
       {},
       "00000000",
       {},
       &TVyrCLTSRVMsg::BuildVyrCLTStatsRequest},
      {"statistics reply", id + "G0" + kConfigBody, kFromClient, true, "", kConfigItems},
      {"database query type", id + "Y0" + "select 1", kFromClient, false, "Unknown message type"},
      {"UDP connect type", id + "H0", kFromClient, false, "Unknown message type"},
      {"lower-case type", id + "a0" + kTransactionBody, kFromServer, false, "Unknown message type"},
      {"17 characters", id + "A", kFromClient, false, ""},
      {"empty text", "", kFromServer, false, ""},
  };
}

TEST(VyrCLTSRVMsgTest, HandWrittenVectors) {
  for (const LayoutVector& v : LayoutVectors()) {
    SCOPED_TRACE(v.name);
    TVyrCLTSRVMsg msg;
    // Each vector starts from a fresh message, so nothing carries over from one vector to the
    // next.
    EXPECT_EQ(msg.UnpackMsg(v.text, v.fromServer), v.ok);
    EXPECT_EQ(msg.LastError, v.error);
    // Every text read must leave XMLVersion at 1.
    EXPECT_EQ(msg.XMLVersion, 1);
    std::vector<std::pair<VyrItem, std::string>> expected = v.items;
    // Texts of 18 characters or more have a full header: the identifier at 0 to 15, the type at 16
    // and the sub-code at 17.
    if (v.text.size() >= 18) {
      expected.emplace_back(vyrclientid, v.text.substr(0, 16));
      expected.emplace_back(msgtype, v.text.substr(16, 1));
      expected.emplace_back(subcode, v.text.substr(17, 1));
    }
    // Checks every item, so a field that the reader sets but the vector does not list fails the
    // test.
    for (size_t i = 0; i < kVyrItemCount; ++i) {
      const auto item = static_cast<VyrItem>(i);
      std::string want;
      for (const auto& [expectedItem, value] : expected) {
        // The last matching entry wins, so the header items appended above take precedence.
        if (expectedItem == item) want = value;
      }
      EXPECT_EQ(msg.Item(item), want) << VyrItemName(item);
    }
    EXPECT_EQ(std::string(msg.TransactionFlags.begin(), msg.TransactionFlags.end()), v.flags);
    // ASSERT stops here on a size mismatch, so the loop below never indexes past either list.
    ASSERT_EQ(msg.SoftwareDataList.Items.size(), v.software.size());
    for (size_t i = 0; i < v.software.size(); ++i) {
      EXPECT_EQ(msg.SoftwareDataList.Items[i].name, v.software[i].first);
      EXPECT_EQ(msg.SoftwareDataList.Items[i].version, v.software[i].second);
    }
    if (v.build != nullptr) {
      // A round trip: building from what was read must give back the exact text.
      EXPECT_EQ((msg.*v.build)(), v.text);
    }
  }
}

// Guards the hand-counted literals, since a miscounted field would shift every position after it.
TEST(VyrCLTSRVMsgTest, VectorBodiesHaveTheirLayoutLengths) {
  EXPECT_EQ(kTransactionBody.size(), 276u);
  // The connect request vector, with 18 header characters and a 119-character body.
  EXPECT_EQ(LayoutVectors()[0].text.size(), 18u + 119u);
  EXPECT_EQ(kConfigBody.size(), 55u);
  EXPECT_EQ(kTransferLocation.size(), 120u);
}

TEST(VyrCLTSRVMsgTest, BuildersFitTheirFields) {
  struct Case {
    const char* name;
    std::string clientId;
    std::string responseCode;
    std::string delay;
    std::string expected;
  };
  // The identifier is blank-filled to 16 and cut, and the response code is blank-filled to 2 and
  // cut. The delay is zero-filled to 4, and a longer one keeps its last four digits, so "123456"
  // gives "3456".
  const Case cases[] = {
      {"short delay zero-filled", "CLT1", "00", "5", "CLT1            B0000005"},
      {"long delay keeps its last digits", "CLT1", "00", "123456", "CLT1            B0003456"},
      {"long identifier and code cut", "CLT0000000000001XXXX", "FFX", "60",
       "CLT0000000000001B0FF0060"},
      {"empty fields", "", "", "", Blanks(16) + "B0" + "  0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVyrCLTSRVMsg msg;
    msg.vyrclientid = c.clientId;
    msg.responsecode = c.responseCode;
    msg.nexttxndelaysecs = c.delay;
    EXPECT_EQ(msg.BuildTransactionResponse(), c.expected);
  }
}

TEST(VyrCLTSRVMsgTest, EveryBuilderCutsTheClientIdentifierTo16) {
  TVyrCLTSRVMsg msg;
  msg.vyrclientid = "ABCDEFGHIJKLMNOPQRST";
  msg.subcode = "1";
  // Each builder must cut a 20-character identifier to 16, leaving the type at position 16.
  for (Builder build :
       {&TVyrCLTSRVMsg::BuildVyrCLTConnectResponse, &TVyrCLTSRVMsg::BuildTransactionResponse,
        &TVyrCLTSRVMsg::BuildExceptionResponse, &TVyrCLTSRVMsg::BuildVyrCLTConfigRequest,
        &TVyrCLTSRVMsg::BuildVyrCLTHeartbeatRequest, &TVyrCLTSRVMsg::BuildVyrCLTStatsRequest}) {
    const std::string text = (msg.*build)();
    EXPECT_EQ(text.substr(0, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_NE(text[16], 'Q');
  }
}

TEST(VyrCLTSRVMsgTest, HeartbeatCountStatesTheEntriesWritten) {
  struct Case {
    const char* name;
    std::string count;
    int entries;
    std::string countField;
    int written;
  };
  // The count written is the smaller of the stated count and the entries held, 0 for a count that
  // is not a number, and at most 99. It is left-aligned in two characters.
  const Case cases[] = {
      {"count above the list", "5", 3, "3 ", 3},
      {"count below the list", "2", 3, "2 ", 2},
      {"count not a number", "x", 3, "0 ", 0},
      {"more than two digits can state", "150", 120, "99", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVyrCLTSRVMsg msg;
    msg.subcode = "1";
    msg.numberoffiles = c.count;
    for (int i = 0; i < c.entries; ++i) msg.SoftwareDataList.AddSoftwareItem("F", "1");
    const std::string text = msg.BuildVyrCLTHeartbeatRequest();
    // Offset 18 + 121 skips the header, the location indicator and the 120-character location.
    EXPECT_EQ(text.substr(18 + 121, 2), c.countField);
    // The header, then the 123 fixed body characters, then 36 characters per file written.
    EXPECT_EQ(text.size(), 18u + 123u + 36u * static_cast<size_t>(c.written));
  }
}

TEST(VyrCLTSRVMsgTest, HeartbeatSubtypeIsTheSubcodeFittedToOneCharacter) {
  TVyrCLTSRVMsg msg;
  msg.vyrclientid = "CLT1";
  // An empty sub-code gives a blank subtype.
  EXPECT_EQ(msg.BuildVyrCLTHeartbeatRequest(), "CLT1            E ");
  msg.subcode = "27";
  // A longer sub-code keeps only its first character.
  EXPECT_EQ(msg.BuildVyrCLTHeartbeatRequest(), "CLT1            E2");
}

TEST(VyrCLTSRVMsgTest, KnownTypesAreExactCapitals) {
  struct Case {
    std::string type;
    bool known;
  };
  // Only single capitals from the listed set are known. H, J and L are not, nor are lower case,
  // empty text or two letters.
  const Case cases[] = {{"A", true},  {"B", true},  {"C", true},  {"D", true}, {"E", true},
                        {"F", true},  {"G", true},  {"Y", true},  {"I", true}, {"K", true},
                        {"M", true},  {"H", false}, {"a", false}, {"", false}, {"AB", false},
                        {"J", false}, {"L", false}};
  for (const Case& c : cases) {
    TVyrCLTSRVMsg msg;
    msg.msgtype = c.type;
    EXPECT_EQ(msg.IsKnownType(), c.known) << c.type;
  }
}

TEST(VyrCLTSRVMsgTest, LastErrorSurvivesLaterReads) {
  TVyrCLTSRVMsg msg;
  // Y0 from the client fails with "Unknown message type".
  EXPECT_FALSE(msg.UnpackMsg("CLT0000000000001Y0", kFromClient));
  EXPECT_TRUE(msg.UnpackMsg("CLT0000000000001B100", kFromServer));
  // The later successful read does not clear LastError.
  EXPECT_EQ(msg.LastError, "Unknown message type");
  EXPECT_EQ(msg.LastException, nullptr);
}

TEST(VyrCLTSRVMsgTest, CharFieldToByte) {
  // One character gives that character, while an empty or longer field gives the default.
  EXPECT_EQ(CharFieldToByte("1", '0'), '1');
  EXPECT_EQ(CharFieldToByte("", '0'), '0');
  EXPECT_EQ(CharFieldToByte("12", '0'), '0');
}

}  // namespace
