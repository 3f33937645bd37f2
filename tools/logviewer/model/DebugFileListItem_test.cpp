#include "tools/logviewer/model/DebugFileListItem.h"

#include <gtest/gtest.h>

#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"

namespace {

std::string Stamp(TDateTime value) {
  return value == 0 ? "0" : platform::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

constexpr std::string_view kRouteXml =
    "<KESTROVA><KESTROVA_METHOD><DoTransaction><TxnType>P</TxnType><AmtPurchase>000001000"
    "</AmtPurchase></DoTransaction></KESTROVA_METHOD></KESTROVA>";

struct LineCase {
  uint8_t kind;
  std::string line;
  std::string stamp;
  uint8_t module;
  uint8_t lineKind;
  std::string function;
  std::string data;
};

// Lines as each program writes them, one or more a log kind.
const LineCase kLineCases[] = {
    // Pellix-Client: "DDMMYYYY HHNNSS" or "DDMMYYYYHHNNSSZZZ", module tag at column 18.
    {0, "01022026 101530ClientdoSomething: abc", "2026-02-01 10:15:30.000", 1, 9, "doSomething",
     " abc"},
    {0, "01022026101530250ClientsendClientNow: x", "2026-02-01 10:15:30.250", 1, 7, "sendClientNow",
     " x"},
    {0, "01022026 101530Client: no function", "2026-02-01 10:15:30.000", 1, 9, "", " no function"},
    {0, "01022026 101530ClientPre-auth - ready", "2026-02-01 10:15:30.000", 1, 9, "Pre-auth",
     "ready"},
    {0, "01022026 101530POSrequest\\0aline: x", "2026-02-01 10:15:30.000", 3, 12, "request\\0aline",
     " x"},
    {0, "01022026 101530POSstep\\0dnext", "2026-02-01 10:15:30.000", 3, 12, "step", "next"},
    {0, "01022026 101530Registry dump --- Key\\Name: 1", "2026-02-01 10:15:30.000", 10, 12,
     "Key\\Name", " 1"},
    {0, "01022026 101530Sock>recv() 12 bytes", "2026-02-01 10:15:30.000", 6, 12, "Recv",
     "12 bytes"},
    {1, "01022026 101531PINPadRxData:ZTX: 12 34", "2026-02-01 10:15:31.000", 2, 4, "RxData",
     "1234"},
    {1, "01022026 101531PINPadSend Data:M1", "2026-02-01 10:15:31.000", 2, 1, "Send Data", "M1"},
    {1, "01022026 101531PINPadOutgoing XML <x/>", "2026-02-01 10:15:31.000", 1, 10, "Outgoing XML",
     "<x/>"},
    {1, "01022026 101531PINPadbeep", "2026-02-01 10:15:31.000", 2, 6, "", "beep"},
    {2, "01022026 101532RouterROUTE FROM A TO B\\0a" + std::string(kRouteXml),
     "2026-02-01 10:15:32.000", 8, 10, "ROUTE FROM A TO B", std::string(kRouteXml)},
    {2, "31022026 101532ClientdoSomething: abc", "0", 1, 9, "doSomething", " abc"},
    // Brenmark PIN pad: "YYMMDD HH:NN:SS.ZZZ :TX", the message from column 27 less two.
    {3, "260201 10:15:34.125 :TX  <K00>]", "2026-02-01 10:15:34.125", 2, 1, "Send Data", "K00"},
    {3, "260201 10:15:34.125 :RXC <x\x01y>]", "2026-02-01 10:15:34.125", 2, 0, "RxData", "\\01y"},
    {3, "260201 10:15:34.125 :ZZ  <K00>]", "0", 0, 12, "", ""},
    // Pellix-Server: the stamp in columns 1-15 only, the tag at 16.
    {4, "01022026 101535PINPADMsgToBank:0200ABCD", "2026-02-01 10:15:35.000", 2, 2, "MsgToBank",
     "0200ABCD"},
    {4, "01022026 101535InterfaceRorezaRxFromBank: 0210", "2026-02-01 10:15:35.000", 5, 3,
     "RorezaMsgFromBank", "0210"},
    {4, "01022026 101536[Link01]-connected", "2026-02-01 10:15:36.000", 4, 12, "[Link01]",
     "connected"},
    {4, "01022026 101537999 no tag", "2026-02-01 10:15:37.000", 0, 12, "Unknown", "999 no tag"},
    // Pellix-Server exception log: "DDMMYYYYHHNNSS", Roreza messages at column 16.
    {5, "01022026101538 RorezaMsgToBank0123456789", "2026-02-01 10:15:38.000", 5, 2, "MsgToBank",
     "0123456789"},
    {5, "01022026101538 RorezaRxFromBank: 0210AB", "2026-02-01 10:15:38.000", 5, 3, "MsgFromBank",
     "0210AB"},
    {5, "01022026101538 RorezaMsgFromBank0210", "2026-02-01 10:15:38.000", 5, 12, "Unknown",
     "RorezaMsgFromBank0210"},
    // The store server's trace: seven quoted fields.
    {6, R"("01/02/2026","10:15:39:456","TVyrServer","Create","2","Started, with ""quotes""","")",
     "2026-02-01 10:15:39.456", 1, 12, "TVyrServer:Create", R"(Started, with "quotes" - )"},
    {6, R"("01/02/2026","10:15:39:456","nil","Open","1","Cannot open","Access denied")",
     "2026-02-01 10:15:39.456", 1, 12, "nil:Open", "Cannot open - Access denied"},
    {6, R"("01/02/2026","10:15:39:456","short")", "0", 0, 12, "Unknown",
     R"("01/02/2026","10:15:39:456","short")"},
    // Kestrova Host: "HH:NN:SS.ZZZ DD/MM/YYYY", tag at column 25.
    {7, "10:15:40.789 01/02/2026 Host Rx:>>02 00 30 38<<", "2026-02-01 10:15:40.789", 5, 2,
     "MsgToBank", "02003038"},
    {7, "10:15:40.789 01/02/2026 PellixSRV Tx:>>" + std::string(94, 'a') + "45 01 02<<",
     "2026-02-01 10:15:40.789", 2, 3, "MsgFromBank", std::string(94, 'a') + "450102"},
    {7, "10:15:40.789 01/02/2026 PellixSRV Rx:>>" + std::string(94, 'a') + "99 01 02<<",
     "2026-02-01 10:15:40.789", 0, 12, "Unknown",
     "PellixSRV Rx:>>" + std::string(94, 'a') + "99 01 02<<"},
    {7, "10:15:40.789 01/02/2026 Terminal ready", "2026-02-01 10:15:40.789", 2, 12, "Unknown",
     "Terminal ready"},
    // Caldry Server: the stamp in columns 1-15 only, the tag at 16.
    {8, "01022026 101541-PinPad--MsgToBank:0200FF", "2026-02-01 10:15:41.000", 2, 2, "Msg To Bank",
     "0200FF"},
    {8, "01022026 101542-PinPad--RxData:P" + std::string(20, '.') + "\\02\\41B",
     "2026-02-01 10:15:42.000", 2, 2, "Msg To Bank", "024142"},
    {8, "01022026 101543-Sock----closed", "2026-02-01 10:15:43.000", 6, 12, "Unknown", "-closed"},
    {8, "01022026 101544 plain", "2026-02-01 10:15:44.000", 0, 12, "Unknown",
     "01022026 101544 plain"},
};

TEST(DebugFileListItem, EachLogKindReadsItsLines) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.line);
    TDebugFileList list;
    list.LoadTextGuarded(c.line, HeaderTypeOfKind(c.kind));
    ASSERT_EQ(list.Count(), 1);
    const TDebugFileListItemBase& item = list.GetItem(0);
    EXPECT_EQ(Stamp(item.DateTime), c.stamp);
    EXPECT_EQ(item.Module, c.module);
    EXPECT_EQ(item.Kind, c.lineKind);
    EXPECT_EQ(item.FunctionName(), c.function);
    EXPECT_EQ(item.Data(), c.data);
  }
}

TEST(DebugFileListItem, LinesOfNoFormatTakeTheTimeTheyAreRead) {
  TDebugFileList list;
  const TDateTime before = platform::Now();
  list.LoadTextGuarded("01022026 101530 anything at all", HeaderTypeOfKind(kKindNone));
  ASSERT_EQ(list.Count(), 1);
  const TDebugFileListItemBase& item = list.GetItem(0);
  EXPECT_GE(item.DateTime, before);
  EXPECT_LE(item.DateTime, platform::Now());
  EXPECT_EQ(item.Module, kModuleUnknown);
  EXPECT_EQ(item.Kind, kLineOther);
  EXPECT_EQ(item.FunctionName(), "Unknown");
  EXPECT_EQ(item.Data(), "01022026 101530 anything at all");
}

TEST(DebugFileListItem, NamesOfModulesAndKinds) {
  struct Case {
    std::string line;
    std::string module;
    std::string kind;
  };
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
    list.LoadTextGuarded(c.line, HeaderTypeOfKind(kKindPellixClient));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(GetModuleName(list.GetItem(0)), c.module);
    EXPECT_EQ(GetKindName(list.GetItem(0)), c.kind);
  }
}

TEST(DebugFileListItem, PinPadAndRouteLinesCarryTheirMessage) {
  TDebugFileList list;
  list.LoadTextGuarded(
      "01022026 101530PINPadRxData:G0 rest\r\n"
      "01022026 101531RouterROUTE FROM POS TO CLIENT\\0a" +
          std::string(kRouteXml) +
          "\r\n"
          "01022026 101532Clientdone: G0\r\n",
      HeaderTypeOfKind(kKindPellixClient));
  ASSERT_EQ(list.Count(), 3);
  ASSERT_NE(list.GetItem(0).Definition(), nullptr);
  EXPECT_EQ(list.GetItem(0).Definition()->MsgType, "G0");
  ASSERT_NE(list.GetItem(1).Definition(), nullptr);
  EXPECT_EQ(list.GetItem(1).Definition()->MsgType, "M");
  EXPECT_EQ(list.GetItem(2).Definition(), nullptr);
  EXPECT_EQ(GetParsedMsg(list.GetItem(2)), nullptr);

  const std::unique_ptr<TParsedMsg> route = GetParsedMsg(list.GetItem(1));
  ASSERT_NE(route, nullptr);
  ASSERT_NE(route->FindValue("purchase amount"), nullptr);
  EXPECT_EQ(route->FindValue("purchase amount")->Value, "000001000");
  EXPECT_EQ(route->FindValue("Transaction Type")->Value, "P");
  EXPECT_EQ(GetRouteText(list.GetItem(1)),
            "METHOD:DoTransaction. TxnType=P, AmtPurchase=000001000, ");
  EXPECT_EQ(GetDisplayData(list.GetItem(1)), GetRouteText(list.GetItem(1)));
  EXPECT_EQ(GetDisplayData(list.GetItem(2)), " G0");
}

TEST(DebugFileListItem, RouteTextOfEventsAndFaultyDocuments) {
  struct Case {
    std::string data;
    std::string text;
  };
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
                         HeaderTypeOfKind(kKindPellixClient));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(GetRouteText(list.GetItem(0)), c.text);
  }
  TDebugFileList list;
  list.LoadTextGuarded("01022026 101531RouterROUTE FROM A TO B\\0a<K><unclosed>",
                       HeaderTypeOfKind(kKindPellixClient));
  EXPECT_NE(GetRouteText(list.GetItem(0)).find("Error position="), std::string::npos);
}

TEST(DebugFileListItem, ItemsStayCompact) {
  // A large log costs its text plus this much a line.
  EXPECT_LE(sizeof(TDebugFileListItemBase), 40u);
}

}  // namespace
