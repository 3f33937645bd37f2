/*
 * Checks how a TVyrMsg record travels through the two XML forms and back: version 2 (TVyrGUIMsg,
 * one attribute per item on an element named after the type) and version 1 (TVyrXMLMsg, one
 * element per value under an element named by the type letter). The writers ConvertVyrMsgToGUIMsg
 * and ConvertVyrMsgToXMLMsg are checked against exact texts. The readers ConvertGUIMsgToVyrMsg and
 * ConvertXMLMsgToVyrMsg are checked against parsed messages, and TVyrCLTSRVMsg::CreateFromXML is
 * checked on how it picks the version from the root. The helpers near the end fill every XML item
 * with a distinct value, so a round trip through either version can be compared item by item.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/StrUtils.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrMsgXML1.h"
#include "store/messages/VyrMsgXML2.h"
#include "store/messages/VyrTaskXML.h"
#include "testing/ScheduledTasks.h"

namespace {

using testing_support::AddBackupTask;
using testing_support::Stamp;

// Compares two tasks by class name and fixed-width text, then compares exec-process tasks by
// program and parameters, which ToText does not carry. The ASSERT stops the test when only one
// side is an exec-process task, before either pointer is dereferenced.
void ExpectSameTaskText(const TScheduledTask& actual, const TScheduledTask& expected) {
  EXPECT_EQ(actual.ClassName(), expected.ClassName());
  EXPECT_EQ(actual.ToText(), expected.ToText());
  const auto* a = dynamic_cast<const TExecProcessScheduledTask*>(&actual);
  const auto* e = dynamic_cast<const TExecProcessScheduledTask*>(&expected);
  ASSERT_EQ(a == nullptr, e == nullptr);
  if (a != nullptr) {
    EXPECT_EQ(a->ProcessStr, e->ProcessStr);
    EXPECT_EQ(a->ParamsStr, e->ParamsStr);
  }
}

// Items below kVyrXmlItemCount must be found from their upper-cased name and must give back their
// own index. Items from kVyrXmlItemCount on must not be found, even under their exact name.
TEST(VyrMsgXMLTest, EveryXMLItemIsFoundByItsNameWithoutCase) {
  std::set<std::string> folded;
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    const std::string_view name = kVyrItems[i].name;
    VyrItem found = VyrItem::accounttype;
    if (i < kVyrXmlItemCount) {
      // Folding every XML name to upper case must give no duplicate, since the lookup ignores case
      // and two such names could not be told apart.
      EXPECT_TRUE(folded.insert(UpperCase(name)).second) << name;
      ASSERT_TRUE(FindXMLItem(UpperCase(name), found)) << name;
      EXPECT_EQ(found, static_cast<VyrItem>(i)) << name;
    } else {
      EXPECT_FALSE(FindXMLItem(name, found)) << name << " travels in no XML form";
    }
  }
  VyrItem found = VyrItem::accounttype;
  // Near misses must fail: an empty name, a trailing blank, an extra character, a prefix, a
  // version-1 element name that is not an item, and a longer name. The lookup matches whole names
  // only.
  for (const std::string_view name : {"", "newsoftwarename", "caid ", "caidx", "cai",
                                      "vyrsrvconfigTolmaricAutoPrintOnSettlementAndMore"})
    EXPECT_FALSE(FindXMLItem(name, found)) << name;
}

TEST(VyrMsgXMLTest, TypeNamesOfBothVersions) {
  struct Case {
    std::string msgtype;
    std::string written2;  // version-2 name written
    std::string written1;  // version-1 type written
  };
  // "Lx" shows that only the first character chooses the type. "Z", lower-case "l" and an empty
  // msgtype give no name in either version, so the letter is case-sensitive when writing.
  const Case cases[] = {
      {"A", "connectresponse", "A"},
      {"B", "txntoprocessrequest", "B"},
      {"C", "stdreqmsgresponse", "C"},
      {"D", "vyrclientconfigresponse", "D"},
      {"E", "vyrclientheartbeatresponse", "E"},
      {"F", "pellixsrvresponse", "F"},
      {"G", "vyrclientstatsresponse", "G"},
      {"H", "udpconnectresponse", "H"},
      {"I", "retrievetracedataresponse", "I"},
      {"J", "udpretrievetracefilesresponse", "J"},
      {"K", "taskmanagementresponse", "K"},
      {"Lx", "vyrsrvmanagementresponse", "L"},
      {"Y", "databasequery", "Y"},
      {"Z", "", ""},
      {"l", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msgtype);
    TVyrMsg msg;
    msg.msgtype = c.msgtype;
    TVyrGUIMsg guiMsg;
    ConvertVyrMsgToGUIMsg(msg, guiMsg);
    EXPECT_EQ(guiMsg.MsgType, c.written2);
    TVyrXMLMsg xmlMsg;
    ConvertVyrMsgToXMLMsg(msg, xmlMsg);
    EXPECT_EQ(xmlMsg.TypeName, c.written1);
  }

  struct ReadCase {
    std::string typeName;
    int version;
    std::string msgtype;  // what the record had is "q"
  };
  // Version-2 request names match whatever their case, while response names and a bare letter are
  // not read. Version 1 takes only the letters C to H, L and Y, case-sensitively, and a version-2
  // name means nothing there.
  const ReadCase reads[] = {
      {"stdreqmsgrequest", 2, "C"},
      {"VyrClientConfigRequest", 2, "D"},
      {"vyrclientheartbeatrequest", 2, "E"},
      {"PELLIXSRVREQUEST", 2, "F"},
      {"vyrclientstatsrequest", 2, "G"},
      {"udpconnectrequest", 2, "H"},
      {"vyrsrvmanagementREQUEST", 2, "L"},
      {"databasequery", 2, "Y"},
      {"vyrsrvmanagementresponse", 2, "q"},
      {"connectresponse", 2, "q"},
      {"L", 2, "q"},
      {"C", 1, "C"},
      {"D", 1, "D"},
      {"E", 1, "E"},
      {"F", 1, "F"},
      {"G", 1, "G"},
      {"H", 1, "H"},
      {"L", 1, "L"},
      {"Y", 1, "Y"},
      {"K", 1, "q"},
      {"A", 1, "q"},
      {"l", 1, "q"},
      {"databasequery", 1, "q"},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.typeName);
    TVyrMsg msg;
    // Starting from "q" makes an unread type visible, because the reader then leaves msgtype as it
    // was instead of clearing it.
    msg.msgtype = "q";
    if (c.version == 2) {
      TVyrGUIMsg guiMsg;
      guiMsg.MsgType = c.typeName;
      ConvertGUIMsgToVyrMsg(guiMsg, msg);
    } else {
      TVyrXMLMsg xmlMsg;
      xmlMsg.TypeName = c.typeName;
      ConvertXMLMsgToVyrMsg(xmlMsg, msg);
    }
    EXPECT_EQ(msg.msgtype, c.msgtype);
  }
}

// The expected text shows the attributes in item-table order, not in the order they were set. It
// also shows "\r\n" line breaks with a two-space indent, and the response name chosen from msgtype
// "L".
TEST(VyrMsgXMLTest, Version2WritesNonEmptyItemsInTableOrder) {
  TVyrMsg msg;
  msg.msgtype = "L";
  msg.vyrsrvconfigTraceLevel = "2";
  msg.responsecode = "00";
  msg.vyrsrvmanagementtype = "0";
  msg.caid = "  ";  // only empty items are left out
  TVyrGUIMsg guiMsg;
  ConvertVyrMsgToGUIMsg(msg, guiMsg);
  EXPECT_EQ(guiMsg.GetXMLText(),
            "<vyrxmlmsg2>\r\n"
            "  <vyrsrvmanagementresponse caid=\"  \" msgtype=\"L\" responsecode=\"00\" "
            "vyrsrvmanagementtype=\"0\" vyrsrvconfigTraceLevel=\"2\"/>\r\n"
            "</vyrxmlmsg2>");
}

// An exec-process task must survive both directions, and a callback task must make either
// direction throw EVyrTaskTypeError.
TEST(VyrMsgXMLTest, Version2CopiesOnlyExecProcessTasks) {
  TVyrMsg msg;
  const TExecProcessScheduledTask& backup = AddBackupTask(msg.TaskList);
  TVyrGUIMsg guiMsg;
  ConvertVyrMsgToGUIMsg(msg, guiMsg);
  ASSERT_EQ(guiMsg.TaskList.Count(), 1);
  ExpectSameTaskText(guiMsg.TaskList.GetTask(0), backup);
  TVyrMsg back;
  ConvertGUIMsgToVyrMsg(guiMsg, back);
  ASSERT_EQ(back.TaskList.Count(), 1);
  ExpectSameTaskText(back.TaskList.GetTask(0), backup);

  // msgtype "K" would write "taskmanagementresponse". An empty MsgType on the refused message
  // therefore shows that the conversion stopped after the tasks and before the type name.
  msg.TaskList.Add(std::make_unique<TCallbackScheduledTask>());
  msg.msgtype = "K";
  TVyrGUIMsg refused;
  try {
    ConvertVyrMsgToGUIMsg(msg, refused);
    FAIL() << "a callback task was converted";
  } catch (const EVyrTaskTypeError& error) {
    EXPECT_STREQ(error.what(), "TExecProcessScheduledTask is the only supported task type");
  }
  EXPECT_EQ(refused.TaskList.Count(), 1);  // those before it were copied
  EXPECT_EQ(refused.MsgType, "");          // and the conversion stopped there

  TVyrGUIMsg request;
  request.TaskList.Add(std::make_unique<TCallbackScheduledTask>());
  TVyrMsg record;
  EXPECT_THROW(ConvertGUIMsgToVyrMsg(request, record), EVyrTaskTypeError);
}

// The first of two attributes that differ only in case wins, and an unknown attribute is ignored.
// location lands in SoftwareDataList, all three software entries are read, and the Pellix-Server
// client list stays empty.
TEST(VyrMsgXMLTest, Version2ReaderTakesTheFirstAttributeOfANameAndTheSoftwareList) {
  TVyrGUIMsg guiMsg(
      "<vyrxmlmsg2><vyrclientheartbeatrequest CAID=\"first\" caid=\"second\" msgtype=\"E\" "
      "unknown=\"x\" location=\"\\\\server\\share\" numberoffiles=\"3\">"
      "<softwaredatalist><softwareitem name=\"a\" version=\"1\"/><softwareitem name=\"b\" "
      "version=\"2\"/><softwareitem name=\"c\" version=\"3\"/></softwaredatalist>"
      "<pellixsrvclientlist><pellixsrvclient clientid=\"c1\"/></pellixsrvclientlist>"
      "</vyrclientheartbeatrequest></vyrxmlmsg2>");
  TVyrMsg msg;
  msg.catid = "kept";
  std::string value = "unchanged";
  // "Caid" matches the first of "CAID" and "caid". The failed lookup that follows must leave this
  // value in place.
  EXPECT_TRUE(GetGUIMsgValue(guiMsg, "Caid", value));
  EXPECT_EQ(value, "first");
  EXPECT_FALSE(GetGUIMsgValue(guiMsg, "catid", value));
  EXPECT_EQ(value, "first");
  ConvertGUIMsgToVyrMsg(guiMsg, msg);
  EXPECT_EQ(msg.caid, "first");
  // catid has no attribute, so the value set before the conversion stays.
  EXPECT_EQ(msg.catid, "kept");
  EXPECT_EQ(msg.msgtype, "E");
  EXPECT_EQ(msg.numberoffiles, "3");
  EXPECT_EQ(msg.SoftwareDataList.location, "\\\\server\\share");
  ASSERT_EQ(msg.SoftwareDataList.Items.size(), 3u);
  EXPECT_EQ(msg.SoftwareDataList.Items[2].name, "c");
  EXPECT_EQ(msg.SoftwareDataList.Items[2].version, "3");
  EXPECT_TRUE(msg.PellixSRVClientList.empty());
}

// The expected text gives version 1's order: software entries, seven card-total members, the link
// names with the plain pellixsrvlinkname item added after them, statuses, line names and
// LinkLineNames. Then come the task group, stdreqtype written twice, msgtype and the remaining
// items, all separated by "\n\r".
TEST(VyrMsgXMLTest, Version1WritesGroupsThenTheTypeThenTheItems) {
  TVyrMsg msg;
  msg.msgtype = "C";
  msg.stdreqtype = "3";
  msg.responsecode = "00";
  msg.pellixsrvlinkname = "plain";
  msg.SoftwareDataList.AddSoftwareItem("app", "1.0");
  msg.AddCardData("VISA", "100", "1", "0", "2", "300", "3", "+", "400", "4");
  msg.AddPellixSRVLink("k1", "up", "n1");
  msg.AddPellixSRVLink("k2", "dn", "n2");
  msg.LinkLineNames = {"n1"};
  // ExcludeDays "1" is written as "1000000", padded with "0" to seven days.
  AddBackupTask(msg.TaskList).ExcludeDays = "1";
  // The callback task still fills a slot in every shared task element, with zero stamps and
  // counts. It adds no program or parameters value, so those two elements hold one value for two
  // indexes.
  msg.TaskList.Add(std::make_unique<TCallbackScheduledTask>());
  TVyrXMLMsg xmlMsg;
  ConvertVyrMsgToXMLMsg(msg, xmlMsg);
  EXPECT_EQ(xmlMsg.GetXMLText(),
            "<vyrxmlmsg><C>"
            "<newsoftwarename>app</newsoftwarename>\n\r"
            "<newsoftwareversionnumber>1.0</newsoftwareversionnumber>\n\r"
            "<cardnameindex>VISA</cardnameindex>\n\r"
            "<totalpurchaseamt>100</totalpurchaseamt>\n\r"
            "<numberpurchase>1</numberpurchase>\n\r"
            "<totalcashoutamt>0</totalcashoutamt>\n\r"
            "<numbercashout>2</numbercashout>\n\r"
            "<totalrefundamt>300</totalrefundamt>\n\r"
            "<numberrefund>3</numberrefund>\n\r"
            "<pellixsrvlinkname>k1</pellixsrvlinkname>\n\r"
            "<pellixsrvlinkname>k2</pellixsrvlinkname>\n\r"
            "<pellixsrvlinkname>plain</pellixsrvlinkname>\n\r"
            "<pellixsrvlinkstatus>up</pellixsrvlinkstatus>\n\r"
            "<pellixsrvlinkstatus>dn</pellixsrvlinkstatus>\n\r"
            "<pellixsrvlinklinename>n1</pellixsrvlinklinename>\n\r"
            "<pellixsrvlinklinename>n2</pellixsrvlinklinename>\n\r"
            "<pellixsrvlinklinenames>n1</pellixsrvlinklinenames>\n\r"
            "<taskindex>0</taskindex>\n\r"
            "<taskindex>1</taskindex>\n\r"
            "<taskfirstrun>13/12/2026 02:05:00 PM</taskfirstrun>\n\r"
            "<taskfirstrun>30/12/1899 12:00:00 AM</taskfirstrun>\n\r"
            "<tasklastrun>12/12/2026 02:05:00 PM</tasklastrun>\n\r"
            "<tasklastrun>30/12/1899 12:00:00 AM</tasklastrun>\n\r"
            "<tasknextrun>14/12/2026 12:05:00 AM</tasknextrun>\n\r"
            "<tasknextrun>30/12/1899 12:00:00 AM</tasknextrun>\n\r"
            "<taskruninterval>86400</taskruninterval>\n\r"
            "<taskruninterval>0</taskruninterval>\n\r"
            "<taskruncount>3</taskruncount>\n\r"
            "<taskruncount>0</taskruncount>\n\r"
            "<taskmaxruncount>0</taskmaxruncount>\n\r"
            "<taskmaxruncount>0</taskmaxruncount>\n\r"
            "<taskmaxovertimerun>600</taskmaxovertimerun>\n\r"
            "<taskmaxovertimerun>0</taskmaxovertimerun>\n\r"
            "<taskexcludedays>1000000</taskexcludedays>\n\r"
            "<taskexcludedays>0000000</taskexcludedays>\n\r"
            "<taskexecprocess>/usr/bin/backup</taskexecprocess>\n\r"
            "<taskexecparams>--all \"db\"</taskexecparams>\n\r"
            "<stdreqtype>3</stdreqtype>\n\r"
            "<stdreqtype>3</stdreqtype>\n\r"
            "<msgtype>C</msgtype>\n\r"
            "<responsecode>00</responsecode>\n\r"
            "</C></vyrxmlmsg>");
}

// A task whose next run cannot be written as a date text cuts the task group off there. Every task
// element holds values only for the tasks before it, and items after the group, such as
// responsecode, are still written.
TEST(VyrMsgXMLTest, Version1TaskThatCannotBeWrittenEndsTheTaskGroupWhole) {
  TVyrMsg msg;
  AddBackupTask(msg.TaskList);
  AddBackupTask(msg.TaskList).NextRunDateTime = TTimeStamp{0, 4'000'000};  // past the year 9999
  AddBackupTask(msg.TaskList);
  msg.responsecode = "00";
  TVyrXMLMsg xmlMsg;
  ConvertVyrMsgToXMLMsg(msg, xmlMsg);
  ASSERT_NE(xmlMsg.FindField("taskindex"), nullptr);
  EXPECT_EQ(xmlMsg.FindField("taskindex")->Values, std::vector<std::string>{"0"});
  EXPECT_EQ(xmlMsg.FindField("tasknextrun")->Values.size(), 1u);
  EXPECT_NE(xmlMsg.FindField("responsecode"), nullptr);
}

// Checks when the version-1 reader accepts list entries. Software entries are limited both by
// numberoffiles and by the values present, and there are none when the count is not a number. A
// card-totals entry needs all ten members, and a task needs an integer run count and a parameters
// value for each index.
TEST(VyrMsgXMLTest, Version1ReaderGroups) {
  struct Case {
    std::string name;
    std::string elements;
    size_t software;
    size_t cards;
    size_t tasks;
  };
  const std::string software =
      "<newsoftwarename>a</newsoftwarename><newsoftwarename>b</newsoftwarename>"
      "<newsoftwarename>c</newsoftwarename><newsoftwareversionnumber>1</newsoftwareversionnumber>"
      "<newsoftwareversionnumber>2</newsoftwareversionnumber>"
      "<newsoftwareversionnumber>3</newsoftwareversionnumber>";
  const std::string sevenCardMembers =
      "<cardnameindex>VISA</cardnameindex><totalpurchaseamt>1</totalpurchaseamt>"
      "<numberpurchase>1</numberpurchase><totalcashoutamt>0</totalcashoutamt>"
      "<numbercashout>0</numbercashout><totalrefundamt>0</totalrefundamt>"
      "<numberrefund>0</numberrefund>";
  const std::string lastThree =
      "<totalssign>+</totalssign><totalsamount>1</totalsamount><totalscount>1</totalscount>";
  // The odd last-run text, the empty next run and the empty maximum run count do not stop a task
  // from being read. Only the run count and the missing parameters decide that.
  auto task = [](std::string runCount, bool withParams) {
    return "<taskindex>0</taskindex><taskfirstrun>13/12/2026 02:05:00 PM</taskfirstrun>"
           "<tasklastrun>x</tasklastrun><tasknextrun></tasknextrun>"
           "<taskruninterval>60</taskruninterval><taskruncount>" +
           runCount +
           "</taskruncount><taskmaxruncount></taskmaxruncount>"
           "<taskmaxovertimerun>0</taskmaxovertimerun><taskexcludedays>01</taskexcludedays>"
           "<taskexecprocess>/bin/p</taskexecprocess>" +
           (withParams ? "<taskexecparams>-a</taskexecparams>" : "");
  };
  const Case cases[] = {
      {"two of three software entries", "<numberoffiles>2</numberoffiles>" + software, 2, 0, 0},
      {"a count past the values", "<numberoffiles>5</numberoffiles>" + software, 3, 0, 0},
      {"count not a number", "<numberoffiles>x</numberoffiles>" + software, 0, 0, 0},
      {"seven card members are not an entry",
       "<numberofcardtotals>1</numberofcardtotals>" + sevenCardMembers, 0, 0, 0},
      {"ten card members",
       "<numberofcardtotals>1</numberofcardtotals>" + sevenCardMembers + lastThree, 0, 1, 0},
      {"a task", task("2", true), 0, 0, 1},
      {"a run count that is not an integer", task("x", true), 0, 0, 0},
      {"parameters that do not pair with the indexes", task("2", false), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVyrXMLMsg xmlMsg("<vyrxmlmsg><L>" + c.elements + "</L></vyrxmlmsg>");
    TVyrMsg msg;
    ConvertXMLMsgToVyrMsg(xmlMsg, msg);
    EXPECT_EQ(msg.SoftwareDataList.Items.size(), c.software);
    EXPECT_EQ(msg.CardDataList.size(), c.cards);
    EXPECT_EQ(msg.TaskList.Count(), static_cast<int>(c.tasks));
    // Every case reads the element letter L as msgtype, whatever happened to the lists.
    EXPECT_EQ(msg.msgtype, "L");
  }

  // Reads one task in full to check each field conversion: the 12-hour date text, interval, run
  // count, ExcludeDays filled on the right with "0", program and parameters.
  TVyrXMLMsg xmlMsg("<vyrxmlmsg><K>" + task("2", true) + "</K></vyrxmlmsg>");
  TVyrMsg msg;
  ConvertXMLMsgToVyrMsg(xmlMsg, msg);
  ASSERT_EQ(msg.TaskList.Count(), 1);
  const auto& read = dynamic_cast<const TExecProcessScheduledTask&>(msg.TaskList.GetTask(0));
  EXPECT_EQ(read.FirstRunDateTime, Stamp(2026, 12, 13, 14, 5, 0));
  EXPECT_EQ(read.LastRunDateTime, TTimeStamp{});  // not a 12-hour text: the default stays
  EXPECT_EQ(read.RunIntervalSecs, 60);
  EXPECT_EQ(read.RunCount, 2);
  EXPECT_EQ(read.ExcludeDays, "0100000");
  EXPECT_EQ(read.ProcessStr, "/bin/p");
  EXPECT_EQ(read.ParamsStr, "-a");
  EXPECT_EQ(msg.msgtype, "");  // K is no request type
}

// The version-1 reader takes the first of repeated elements, matches element names whatever their
// case and skips unknown elements. An item with no element keeps its value, and GetXMLMsgValue
// follows the same rules.
TEST(VyrMsgXMLTest, Version1ItemsTakeTheFirstValue) {
  TVyrXMLMsg xmlMsg(
      "<vyrxmlmsg><C><stdreqtype>3</stdreqtype>\n\r<stdreqtype>3</stdreqtype>\n\r"
      "<PellixSrvLinkName>k1</PellixSrvLinkName><pellixsrvlinkname>k2</pellixsrvlinkname>"
      "<other>x</other></C></vyrxmlmsg>");
  TVyrMsg msg;
  msg.caid = "kept";
  ConvertXMLMsgToVyrMsg(xmlMsg, msg);
  EXPECT_EQ(msg.stdreqtype, "3");
  EXPECT_EQ(msg.pellixsrvlinkname, "k1");
  EXPECT_EQ(msg.caid, "kept");
  std::string value = "unchanged";
  EXPECT_FALSE(GetXMLMsgValue(xmlMsg, "caid", value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_TRUE(GetXMLMsgValue(xmlMsg, "STDREQTYPE", value));
  EXPECT_EQ(value, "3");
}

// CreateFromXML must return a message with no LastError for every text here. Only a root named
// exactly "vyrxmlmsg2" selects version 2, and a declaration may come before it. Version 1 is read
// even when it is not well-formed. A version-2 text cut short still yields its type and
// attributes, and a text that is empty or not XML gives an empty version-1 message.
TEST(VyrMsgXMLTest, CreateFromXMLDetectsTheVersion) {
  struct Case {
    std::string name;
    std::string text;
    int version;
    std::string msgtype;
    std::string responsecode;
  };
  const Case cases[] = {
      {"version 2", "<vyrxmlmsg2><vyrsrvmanagementrequest responsecode=\"00\"/></vyrxmlmsg2>", 2,
       "L", "00"},
      {"version 2 with a declaration",
       "<?xml version=\"1.0\"?>\r\n<vyrxmlmsg2><databasequery responsecode=\"01\"/></vyrxmlmsg2>",
       2, "Y", "01"},
      {"version 1", "<vyrxmlmsg><L><responsecode>02</responsecode>\n\r</L></vyrxmlmsg>", 1, "L",
       "02"},
      {"root of another case is version 1",
       "<VYRXMLMSG2><L><responsecode>03</responsecode></L></VYRXMLMSG2>", 1, "L", "03"},
      {"version 1 that is not well-formed XML",
       "<vyrxmlmsg><H><responsecode>a & b</responsecode>\n\r</H></vyrxmlmsg>", 1, "H", "a & b"},
      {"version 2 cut short",
       "<vyrxmlmsg2><pellixsrvrequest responsecode=\"04\"><pellixsrvroutelist>", 2, "F", "04"},
      {"not XML", "hello", 1, "", ""},
      {"empty", "", 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto msg = TVyrCLTSRVMsg::CreateFromXML(c.text);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->XMLVersion, c.version);
    EXPECT_EQ(msg->msgtype, c.msgtype);
    EXPECT_EQ(msg->responsecode, c.responsecode);
    EXPECT_EQ(msg->LastError, "");
  }
}

// A distinct value for every item; version 2 carries any byte, version 1 anything but "<" and
// NUL.
std::string SampleValue(size_t index, bool version2) {
  // The index keeps the values distinct. The blanks, ampersand, quotes and tab, and for version 2
  // the "<", control byte, byte above 127 and CR LF, must all survive escaping and reading back.
  std::string value = "v" + std::to_string(index) + " &>\"'\t";
  if (version2) value += "<\x07\xC8\r\n";
  return value;
}

// Only the XML items are set. msgtype is then replaced by "L", because the sample text starts with
// "v", which has no type name in either version.
void FillXMLItems(TVyrMsg& msg, bool version2) {
  for (size_t i = 0; i < kVyrXmlItemCount; ++i)
    msg.Item(static_cast<VyrItem>(i)) = SampleValue(i, version2);
  msg.msgtype = "L";
}

// Items past kVyrXmlItemCount must arrive empty, since neither form carries them, and the XML
// items must arrive unchanged.
void ExpectXMLItemsTravelled(const TVyrMsg& from, const TVyrMsg& to) {
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    const std::string expected =
        i < kVyrXmlItemCount ? from.Item(static_cast<VyrItem>(i)) : std::string();
    EXPECT_EQ(to.Item(static_cast<VyrItem>(i)), expected) << kVyrItems[i].name;
  }
}

// Round-trips every XML item through each version and reads it back through CreateFromXML, which
// must also report the version it detected.
TEST(VyrMsgXMLTest, EveryItemTravelsThroughBothVersions) {
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    TVyrCLTSRVMsg msg;
    FillXMLItems(msg, version == 2);
    // downloadpacketdata is not an XML item, so the reading side must show it empty.
    msg.downloadpacketdata = "fixed-width only";
    std::string text;
    if (version == 2) {
      TVyrGUIMsg guiMsg;
      ConvertVyrMsgToGUIMsg(msg, guiMsg);
      text = guiMsg.GetXMLText();
    } else {
      TVyrXMLMsg xmlMsg;
      ConvertVyrMsgToXMLMsg(msg, xmlMsg);
      text = xmlMsg.GetXMLText();
    }
    const auto read = TVyrCLTSRVMsg::CreateFromXML(text);
    EXPECT_EQ(read->XMLVersion, version);
    ExpectXMLItemsTravelled(msg, *read);
  }
}

TEST(VyrMsgXMLTest, ListsTravelAsEachVersionCarriesThem) {
  TVyrMsg msg;
  msg.msgtype = "F";
  msg.SoftwareDataList.AddSoftwareItem("app", "1.0");
  msg.SoftwareDataList.AddSoftwareItem("lib", "");
  msg.numberoffiles = "2";
  msg.AddPellixSRVClient("c1", "ok", "10.0.0.1", "5", "6");
  // The ampersand in the host id must come back through attribute escaping.
  msg.AddPellixSRVRoute("r1", "c1", "h&1", "k1");
  msg.AddPellixSRVLink("k1", "up", "n1");
  msg.AddPellixSRVLine("n1", "modem", "1", "up");
  msg.AddCardData("VISA", "100", "1", "0", "0", "0", "0", "+", "100", "1");
  const TExecProcessScheduledTask& backup = AddBackupTask(msg.TaskList);

  // Version 2 replies carry the Pellix-Server lists and the card totals; a console reads all
  // but the card totals back. Software entries and tasks are not written.
  TVyrGUIMsg guiMsg;
  ConvertVyrMsgToGUIMsg(msg, guiMsg);
  // Parsing the written text stands in for a console reading the reply.
  const TVyrGUIMsg console(guiMsg.GetXMLText());
  EXPECT_EQ(console.PellixSRVClientList[0].clientaddress, "10.0.0.1");
  EXPECT_EQ(console.PellixSRVRouteList[0].hostid, "h&1");
  EXPECT_EQ(console.PellixSRVLinkList[0].linklinename, "n1");
  EXPECT_EQ(console.PellixSRVLineList[0].lineltype, "modem");
  EXPECT_TRUE(console.CardDataList.empty());
  EXPECT_TRUE(console.SoftwareDataList.Items.empty());
  EXPECT_EQ(console.TaskList.Count(), 0);

  // Version 1 carries software entries and tasks both ways.
  TVyrXMLMsg xmlMsg;
  ConvertVyrMsgToXMLMsg(msg, xmlMsg);
  const auto read = TVyrCLTSRVMsg::CreateFromXML(xmlMsg.GetXMLText());
  ASSERT_EQ(read->SoftwareDataList.Items.size(), 2u);
  EXPECT_EQ(read->SoftwareDataList.Items[0].version, "1.0");
  EXPECT_EQ(read->SoftwareDataList.Items[1].name, "lib");
  ASSERT_EQ(read->TaskList.Count(), 1);
  ExpectSameTaskText(read->TaskList.GetTask(0), backup);
  EXPECT_TRUE(read->CardDataList.empty());  // seven of the ten members travel
  // Version 1 writes the link names, but reading does not rebuild the link list.
  EXPECT_TRUE(read->PellixSRVLinkList.empty());
}

}  // namespace
