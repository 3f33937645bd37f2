/*
 * Tests the line readers of each log kind by loading single lines through
 * TDebugFileList::LoadTextGuarded and checking the items built: the stamp, module and kind, and
 * the function and data texts read again from the line. Further tests cover the module and kind
 * names, the message definitions found for PIN pad and route lines, and the route text of methods,
 * events and faulty XML. They also check the item's size bound and the refusal of a line too long
 * for an int.
 */
#include "tools/logviewer/model/DebugFileListItem.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/MilliStamp.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"

namespace {

using testing_support::MilliStamp;

// A single route method, DoTransaction, with a transaction type and a purchase amount; the
// definition it finds has MsgType M.
constexpr std::string_view kRouteXml =
    "<KESTROVA><KESTROVA_METHOD><DoTransaction><TxnType>P</TxnType><AmtPurchase>000001000"
    "</AmtPurchase></DoTransaction></KESTROVA_METHOD></KESTROVA>";

// One line read by the header type of `kind`, and what that line must give. `stamp` is written as
// MilliStamp prints it, and "0" stands for the zero DateTime of a line whose stamp is invalid
// (31022026 names no day).
struct LineCase {
  TLogKind kind;
  std::string line;
  std::string stamp;
  TLogModule module;
  TLineKind lineKind;
  std::string function;
  std::string data;
};

// Lines as each program writes them, one or more a log kind.
const LineCase kLineCases[] = {
    // Pellix-Client: "DDMMYYYY HHNNSS" or "DDMMYYYYHHNNSSZZZ", module tag at column 18.
    {TLogKind::PellixClient, "01022026 101530ClientdoSomething: abc", "2026-02-01 10:15:30.000",
     TLogModule::Client, TLineKind::Client, "doSomething", " abc"},
    {TLogKind::PellixClient, "01022026101530250ClientsendClientNow: x", "2026-02-01 10:15:30.250",
     TLogModule::Client, TLineKind::SendClient, "sendClientNow", " x"},
    {TLogKind::PellixClient, "01022026 101530Client: no function", "2026-02-01 10:15:30.000",
     TLogModule::Client, TLineKind::Client, "", " no function"},
    {TLogKind::PellixClient, "01022026 101530ClientPre-auth - ready", "2026-02-01 10:15:30.000",
     TLogModule::Client, TLineKind::Client, "Pre-auth", "ready"},
    {TLogKind::PellixClient, "01022026 101530POSrequest\\0aline: x", "2026-02-01 10:15:30.000",
     TLogModule::Pos, TLineKind::Other, "request\\0aline", " x"},
    {TLogKind::PellixClient, "01022026 101530POSstep\\0dnext", "2026-02-01 10:15:30.000",
     TLogModule::Pos, TLineKind::Other, "step", "next"},
    {TLogKind::PellixClient, "01022026 101530Registry dump --- Key\\Name: 1",
     "2026-02-01 10:15:30.000", TLogModule::Registry, TLineKind::Other, "Key\\Name", " 1"},
    {TLogKind::PellixClient, "01022026 101530Sock>recv() 12 bytes", "2026-02-01 10:15:30.000",
     TLogModule::Socket, TLineKind::Other, "Recv", "12 bytes"},
    {TLogKind::PellixClientSelvane, "01022026 101531PINPadRxData:ZTX: 12 34",
     "2026-02-01 10:15:31.000", TLogModule::PinPad, TLineKind::InternalMsgToBank, "RxData", "1234"},
    {TLogKind::PellixClientSelvane, "01022026 101531PINPadSend Data:M1", "2026-02-01 10:15:31.000",
     TLogModule::PinPad, TLineKind::TxData, "Send Data", "M1"},
    {TLogKind::PellixClientSelvane, "01022026 101531PINPadOutgoing XML <x/>",
     "2026-02-01 10:15:31.000", TLogModule::Client, TLineKind::Route, "Outgoing XML", "<x/>"},
    {TLogKind::PellixClientSelvane, "01022026 101531PINPadbeep", "2026-02-01 10:15:31.000",
     TLogModule::PinPad, TLineKind::PinPad, "", "beep"},
    {TLogKind::PellixClientV3,
     "01022026 101532RouterROUTE FROM A TO B\\0a" + std::string(kRouteXml),
     "2026-02-01 10:15:32.000", TLogModule::Router, TLineKind::Route, "ROUTE FROM A TO B",
     std::string(kRouteXml)},
    {TLogKind::PellixClientV3, "31022026 101532ClientdoSomething: abc", "0", TLogModule::Client,
     TLineKind::Client, "doSomething", " abc"},
    // Brenmark PIN pad: "YYMMDD HH:NN:SS.ZZZ :TX", the message from column 27 less two.
    {TLogKind::PellixClientBrenmark, "260201 10:15:34.125 :TX  <K00>]", "2026-02-01 10:15:34.125",
     TLogModule::PinPad, TLineKind::TxData, "Send Data", "K00"},
    {TLogKind::PellixClientBrenmark, "260201 10:15:34.125 :RXC <x\x01y>]",
     "2026-02-01 10:15:34.125", TLogModule::PinPad, TLineKind::RxData, "RxData", "\\01y"},
    {TLogKind::PellixClientBrenmark, "260201 10:15:34.125 :ZZ  <K00>]", "0", TLogModule::Unknown,
     TLineKind::Other, "", ""},
    // Pellix-Server: the stamp in columns 1-15 only, the tag at 16.
    {TLogKind::PellixServer, "01022026 101535PINPADMsgToBank:0200ABCD", "2026-02-01 10:15:35.000",
     TLogModule::PinPad, TLineKind::MsgToBank, "MsgToBank", "0200ABCD"},
    {TLogKind::PellixServer, "01022026 101535InterfaceRorezaRxFromBank: 0210",
     "2026-02-01 10:15:35.000", TLogModule::Interface, TLineKind::MsgFromBank, "RorezaMsgFromBank",
     "0210"},
    {TLogKind::PellixServer, "01022026 101536[Link01]-connected", "2026-02-01 10:15:36.000",
     TLogModule::Host, TLineKind::Other, "[Link01]", "connected"},
    {TLogKind::PellixServer, "01022026 101537999 no tag", "2026-02-01 10:15:37.000",
     TLogModule::Unknown, TLineKind::Other, "Unknown", "999 no tag"},
    // Pellix-Server exception log: "DDMMYYYYHHNNSS", Roreza messages at column 16.
    {TLogKind::PellixServerExLog, "01022026101538 RorezaMsgToBank0123456789",
     "2026-02-01 10:15:38.000", TLogModule::Interface, TLineKind::MsgToBank, "MsgToBank",
     "0123456789"},
    {TLogKind::PellixServerExLog, "01022026101538 RorezaRxFromBank: 0210AB",
     "2026-02-01 10:15:38.000", TLogModule::Interface, TLineKind::MsgFromBank, "MsgFromBank",
     "0210AB"},
    {TLogKind::PellixServerExLog, "01022026101538 RorezaMsgFromBank0210", "2026-02-01 10:15:38.000",
     TLogModule::Interface, TLineKind::Other, "Unknown", "RorezaMsgFromBank0210"},
    // The store server's trace: seven quoted fields.
    {TLogKind::VyrClient,
     R"("01/02/2026","10:15:39:456","TVyrServer","Create","2","Started, with ""quotes""","")",
     "2026-02-01 10:15:39.456", TLogModule::Client, TLineKind::Other, "TVyrServer:Create",
     R"(Started, with "quotes" - )"},
    {TLogKind::VyrClient,
     R"("01/02/2026","10:15:39:456","nil","Open","1","Cannot open","Access denied")",
     "2026-02-01 10:15:39.456", TLogModule::Client, TLineKind::Other, "nil:Open",
     "Cannot open - Access denied"},
    {TLogKind::VyrClient, R"("01/02/2026","10:15:39:456","short")", "0", TLogModule::Unknown,
     TLineKind::Other, "Unknown", R"("01/02/2026","10:15:39:456","short")"},
    // Kestrova Host: "HH:NN:SS.ZZZ DD/MM/YYYY", tag at column 25.
    {TLogKind::KestrovaHost, "10:15:40.789 01/02/2026 Host Rx:>>02 00 30 38<<",
     "2026-02-01 10:15:40.789", TLogModule::Interface, TLineKind::MsgToBank, "MsgToBank",
     "02003038"},
    {TLogKind::KestrovaHost,
     "10:15:40.789 01/02/2026 PellixSRV Tx:>>" + std::string(94, 'a') + "45 01 02<<",
     "2026-02-01 10:15:40.789", TLogModule::PinPad, TLineKind::MsgFromBank, "MsgFromBank",
     std::string(94, 'a') + "450102"},
    {TLogKind::KestrovaHost,
     "10:15:40.789 01/02/2026 PellixSRV Rx:>>" + std::string(94, 'a') + "99 01 02<<",
     "2026-02-01 10:15:40.789", TLogModule::Unknown, TLineKind::Other, "Unknown",
     "PellixSRV Rx:>>" + std::string(94, 'a') + "99 01 02<<"},
    {TLogKind::KestrovaHost, "10:15:40.789 01/02/2026 Terminal ready", "2026-02-01 10:15:40.789",
     TLogModule::PinPad, TLineKind::Other, "Unknown", "Terminal ready"},
    // Caldry Server: the stamp in columns 1-15 only, the tag at 16.
    {TLogKind::CaldryServer, "01022026 101541-PinPad--MsgToBank:0200FF", "2026-02-01 10:15:41.000",
     TLogModule::PinPad, TLineKind::MsgToBank, "Msg To Bank", "0200FF"},
    {TLogKind::CaldryServer,
     "01022026 101542-PinPad--RxData:P" + std::string(20, '.') + "\\02\\41B",
     "2026-02-01 10:15:42.000", TLogModule::PinPad, TLineKind::MsgToBank, "Msg To Bank", "024142"},
    {TLogKind::CaldryServer, "01022026 101543-Sock----closed", "2026-02-01 10:15:43.000",
     TLogModule::Socket, TLineKind::Other, "Unknown", "-closed"},
    {TLogKind::CaldryServer, "01022026 101544 plain", "2026-02-01 10:15:44.000",
     TLogModule::Unknown, TLineKind::Other, "Unknown", "01022026 101544 plain"},
};

// Each case gets a fresh list, so its line becomes item 0 alone. A failed ASSERT_EQ returns from
// the test body and leaves the remaining cases unchecked.
TEST(DebugFileListItem, EachLogKindReadsItsLines) {
  for (const LineCase& c : kLineCases) {
    // Failures show the line under test.
    SCOPED_TRACE(c.line);
    TDebugFileList list;
    // HeaderTypeOfKind gives the header type whose log kind picks the line format. A line whose
    // reading throws ends the load with no item, which fails the count.
    list.LoadTextGuarded(c.line, HeaderTypeOfKind(c.kind));
    ASSERT_EQ(list.Count(), 1);
    const TDebugFileListItemBase& item = list.GetItem(0);
    // Stamps are compared to the millisecond. A Pellix-Client line in the 15-character form gets
    // .000, and one in the 17-character form gets its ZZZ digits, e.g. .250.
    EXPECT_EQ(MilliStamp(item.DateTime), c.stamp);
    EXPECT_EQ(item.Module, c.module);
    EXPECT_EQ(item.Kind, c.lineKind);
    // FunctionName and Data read the line again through ReadFields, so these checks cover that
    // second read, with the stored stamp kept, as well as the first.
    EXPECT_EQ(item.FunctionName(), c.function);
    EXPECT_EQ(item.Data(), c.data);
  }
}

// A line of no format is not searched for a stamp, so even one that begins like a Pellix stamp
// takes the time it is loaded.
TEST(DebugFileListItem, LinesOfNoFormatTakeTheTimeTheyAreRead) {
  TDebugFileList list;
  // Taken before the load, so the item's stamp must lie between this value and the Now read
  // afterwards.
  const TDateTime before = platform::Now();
  list.LoadTextGuarded("01022026 101530 anything at all", HeaderTypeOfKind(TLogKind::None));
  ASSERT_EQ(list.Count(), 1);
  const TDebugFileListItemBase& item = list.GetItem(0);
  EXPECT_GE(item.DateTime, before);
  EXPECT_LE(item.DateTime, platform::Now());
  EXPECT_EQ(item.Module, TLogModule::Unknown);
  EXPECT_EQ(item.Kind, TLineKind::Other);
  // With no format, the function is "Unknown" and the data is the whole line.
  EXPECT_EQ(item.FunctionName(), "Unknown");
  EXPECT_EQ(item.Data(), "01022026 101530 anything at all");
}

// Names come from the fixed tables where the kind has one, and from the line otherwise.
TEST(DebugFileListItem, NamesOfModulesAndKinds) {
  struct Case {
    std::string line;
    std::string module;
    std::string kind;
  };
  // RxData:k00 is a plain RX Data kind and ZRX: marks an internal message from bank. The route
  // name shortens to RT:. KESTROVACSA_ marks a Csa line, named Unknown. A File Start line has the
  // Unknown module but a kind name of its own.
  const Case cases[] = {
      {"01022026 101530PINPadRxData:k00", "PINpad", "RX Data"},
      {"01022026 101530PINPadRxData:ZRX: 01", "PINpad", "Internal Msg From Bank"},
      {"01022026 101530RouterROUTE FROM A TO B\\0a<x/>", "Routing", "RT: A TO B"},
      {"01022026 101530ClientKESTROVACSA_Init: go", "Client", "Unknown"},
      {"01022026 101530ClientprocessPINpadEvent: 1", "Client", "processPINpadEvent"},
      {"01022026 101530File Start...... Client start: 4.1", "Unknown", "Client start"},
      {"01022026 101530Bucket Statistics --- Totals: 1,2", "BucketStats", "Totals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TDebugFileList list;
    list.LoadTextGuarded(c.line, HeaderTypeOfKind(TLogKind::PellixClient));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(GetModuleName(list.GetItem(0)), c.module);
    EXPECT_EQ(GetKindName(list.GetItem(0)), c.kind);
  }
}

// Three CR LF lines: a PIN pad RX line whose data starts with G0, a route line carrying kRouteXml,
// and a client line whose data also holds G0.
TEST(DebugFileListItem, PinPadAndRouteLinesCarryTheirMessage) {
  TDebugFileList list;
  list.LoadTextGuarded(
      "01022026 101530PINPadRxData:G0 rest\r\n"
      "01022026 101531RouterROUTE FROM POS TO CLIENT\\0a" +
          std::string(kRouteXml) +
          "\r\n"
          "01022026 101532Clientdone: G0\r\n",
      HeaderTypeOfKind(TLogKind::PellixClient));
  ASSERT_EQ(list.Count(), 3);
  // The PIN pad line finds its definition by the message type G0.
  ASSERT_NE(list.GetItem(0).Definition(), nullptr);
  EXPECT_EQ(list.GetItem(0).Definition()->MsgType, "G0");
  // The route line finds its definition by the message name DoTransaction.
  ASSERT_NE(list.GetItem(1).Definition(), nullptr);
  EXPECT_EQ(list.GetItem(1).Definition()->MsgType, "M");
  // Only PIN pad and route lines look up a definition, so G0 in a client line's data finds none,
  // and GetParsedMsg gives nullptr.
  EXPECT_EQ(list.GetItem(2).Definition(), nullptr);
  EXPECT_EQ(GetParsedMsg(list.GetItem(2)), nullptr);

  // Fields are found by the names the definition gives them, not by their XML tags.
  const std::unique_ptr<TParsedMsg> route = GetParsedMsg(list.GetItem(1));
  ASSERT_NE(route, nullptr);
  ASSERT_NE(route->FindValue("purchase amount"), nullptr);
  EXPECT_EQ(route->FindValue("purchase amount")->Value, "000001000");
  EXPECT_EQ(route->FindValue("Transaction Type")->Value, "P");
  // Fields come in document order, each followed by a comma and a space.
  EXPECT_EQ(GetRouteText(list.GetItem(1)),
            "METHOD:DoTransaction. TxnType=P, AmtPurchase=000001000, ");
  EXPECT_EQ(GetDisplayData(list.GetItem(1)), GetRouteText(list.GetItem(1)));
  // The data of a non-route line is returned as read, with its leading space kept.
  EXPECT_EQ(GetDisplayData(list.GetItem(2)), " G0");
}

// Each case is a router line's data after the route name.
TEST(DebugFileListItem, RouteTextOfEventsAndFaultyDocuments) {
  struct Case {
    std::string data;
    std::string text;
  };
  // The cases are an event message, an empty METHOD node that gives way to the event, a document
  // with neither node (empty text), and data that does not start with '<' (returned as it is).
  const Case cases[] = {
      {"<K><KESTROVA_EVENT><TransactionEvent><STAN>12</STAN></TransactionEvent>"
       "</KESTROVA_EVENT></K>",
       "EVENT :TransactionEvent. STAN=12, "},
      {"<K><KESTROVA_METHOD/><KESTROVA_EVENT><StatusEvent/></KESTROVA_EVENT></K>",
       "EVENT :StatusEvent. "},
      {"<K><Other/></K>", ""},
      {"plain text", "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    TDebugFileList list;
    list.LoadTextGuarded("01022026 101531RouterROUTE FROM A TO B\\0a" + c.data,
                         HeaderTypeOfKind(TLogKind::PellixClient));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(GetRouteText(list.GetItem(0)), c.text);
  }
  // An unclosed document shows the parser's error text, which contains its error position.
  TDebugFileList list;
  list.LoadTextGuarded("01022026 101531RouterROUTE FROM A TO B\\0a<K><unclosed>",
                       HeaderTypeOfKind(TLogKind::PellixClient));
  EXPECT_NE(GetRouteText(list.GetItem(0)).find("Error position="), std::string::npos);
}

// Any field added to the item must keep it within this bound; the 16-bit definition index and
// 32-bit text length help meet it.
TEST(DebugFileListItem, ItemsStayCompact) {
  // A large log costs its text plus this much a line.
  EXPECT_LE(sizeof(TDebugFileListItemBase), 40u);
}

TEST(DebugFileListItem, ALineLongerThanAnIntIsRefused) {
  // Only the length is looked at before the refusal, so no such line need exist.
  const char byte = 'x';
  // 2^31 is 2147483648, one more than the largest int and so the smallest length refused.
  const std::string_view huge(&byte, size_t{1} << 31);
  TLineFields fields;
  try {
    TDebugFileListItemBase item(TLineFormat::None, 41, huge, 0, fields, {});
    // Reached only if the constructor returned instead of throwing.
    ADD_FAILURE() << "taken";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "Line 42 is longer than 2147483647 bytes");
  }
}

}  // namespace
