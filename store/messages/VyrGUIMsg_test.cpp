/*
 * Tests that pin down the exact text GetXMLText produces and what the text constructor and Parse
 * read back. They cover the root and Version, the message element's name and its ordered
 * attributes, and every list's entries. They also cover case-insensitive names, unknown elements,
 * malformed input and a second Parse into the same message. Each test builds its own messages, so
 * the tests do not depend on one another.
 */
#include "store/messages/VyrGUIMsg.h"

#include <gtest/gtest.h>

namespace {

// Flattens Attributes into pairs so a whole ordered list can be checked in one EXPECT_EQ, with
// both sides printed on a mismatch.
std::vector<std::pair<std::string, std::string>> AttributesOf(const TVyrGUIMsg& msg) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < msg.Attributes.Count(); ++i)
    pairs.emplace_back(msg.Attributes[i].Name, msg.Attributes[i].Value);
  return pairs;
}

TEST(VyrGUIMsgTest, WritesTheMessageElementAndItsListsInOrder) {
  TVyrGUIMsg msg;
  msg.RootName = "vyrxmlmsg2";
  msg.MsgType = "pellixsrvresponse";
  msg.Attributes.Add("responsecode", "00");
  // Exercises entity coding: "&", "<", ">" and quotes become named entities, and the control byte
  // 0x07 becomes "&#7;".
  msg.Attributes.Add("responsetext", "A&B <\"ok\">\x07");
  // Added before the line list but expected after it, because GetXMLText writes lists in a fixed
  // order, not in order of adding.
  msg.AddCardData("VISA", "1000", "2", "", "", "", "", "+", "1000", "2");
  msg.AddPellixSRVLine("line1", "modem", "1", "up");
  msg.AddPellixSRVLink("link1", "up", "line1");
  msg.AddPellixSRVRoute("r1", "c1", "h1", "link1");
  msg.AddPellixSRVClient("c1", "ok", "10.0.0.1", "5", "6");
  msg.AddPellixSRVClient("c2", "", "", "", "");
  // The software item, link-line name and task are set only so that the expected text proves none
  // of them is written.
  msg.SoftwareDataList.AddSoftwareItem("app", "1.0");
  msg.LinkLineNames.push_back("line1");
  msg.TaskList.Add(std::make_unique<TExecProcessScheduledTask>("/bin/true", ""));
  // Lines end in CRLF, each level is indented two spaces, and there is no XML declaration or final
  // line break.
  EXPECT_EQ(
      msg.GetXMLText(),
      "<vyrxmlmsg2>\r\n"
      "  <pellixsrvresponse responsecode=\"00\" "
      "responsetext=\"A&amp;B &lt;&quot;ok&quot;&gt;&#7;\">\r\n"
      "    <pellixsrvclientlist>\r\n"
      "      <pellixsrvclient clientid=\"c1\" clientstatus=\"ok\" clientaddress=\"10.0.0.1\" "
      "clienttxcount=\"5\" clientrxcount=\"6\"/>\r\n"
      "      <pellixsrvclient clientid=\"c2\" clientstatus=\"\" clientaddress=\"\" "
      "clienttxcount=\"\" clientrxcount=\"\"/>\r\n"
      "    </pellixsrvclientlist>\r\n"
      "    <pellixsrvroutelist>\r\n"
      "      <pellixsrvroute name=\"r1\" clientid=\"c1\" hostid=\"h1\" linkname=\"link1\"/>\r\n"
      "    </pellixsrvroutelist>\r\n"
      "    <pellixsrvlinklist>\r\n"
      "      <pellixsrvlink name=\"link1\" linkstatus=\"up\" linklinename=\"line1\"/>\r\n"
      "    </pellixsrvlinklist>\r\n"
      "    <pellixsrvlinelist>\r\n"
      "      <pellixsrvline name=\"line1\" lineltype=\"modem\" linepriority=\"1\" "
      "linestatus=\"up\"/>\r\n"
      "    </pellixsrvlinelist>\r\n"
      "    <carddatalist>\r\n"
      "      <carddata cardnameindex=\"VISA\" totalpurchaseamt=\"1000\" numberpurchase=\"2\" "
      "totalcashoutamt=\"\" numbercashout=\"\" totalrefundamt=\"\" numberrefund=\"\" "
      "totalssign=\"+\" totalsamount=\"1000\" totalscount=\"2\"/>\r\n"
      "    </carddatalist>\r\n"
      "  </pellixsrvresponse>\r\n"
      "</vyrxmlmsg2>");

  // No attributes and all lists empty: the message element must close itself with no list
  // elements.
  TVyrGUIMsg bare;
  bare.RootName = "vyrxmlmsg2";
  bare.MsgType = "databasequery";
  EXPECT_EQ(bare.GetXMLText(), "<vyrxmlmsg2>\r\n  <databasequery/>\r\n</vyrxmlmsg2>");
}

TEST(VyrGUIMsgTest, ReadsAttributesInOrderAndListsWithoutCase) {
  // The input mixes case in element and attribute names and uses a single-quoted value. It also
  // has an unknown attribute, an unknown element, a card list that must be ignored and a second
  // message element that must not be read.
  TVyrGUIMsg msg(
      "<?xml version=\"1.0\"?>\r\n"
      "<vyrxmlmsg2>\r\n"
      "  <PellixSrvRequest Caid='123' pellixsrvcommand=\"2\" responsetext=\"a&amp;b&#200;\">\r\n"
      "    <PELLIXSRVROUTELIST>\r\n"
      "      <PellixSrvRoute NAME=\"r1\" clientid=\"c1\" linkname=\"l1\" other=\"x\"/>\r\n"
      "      <somethingelse name=\"ignored\"/>\r\n"
      "    </PELLIXSRVROUTELIST>\r\n"
      "    <softwaredatalist><softwareitem name=\"app\" version=\"2.1\"/>"
      "<softwareitem name=\"lib\"/></softwaredatalist>\r\n"
      "    <carddatalist><carddata cardnameindex=\"VISA\"/></carddatalist>\r\n"
      "    <pellixsrvclientlist><pellixsrvclient clientid=\"c9\"/></pellixsrvclientlist>\r\n"
      "    <pellixsrvlinklist><pellixsrvlink name=\"k\" linkstatus=\"up\"/></pellixsrvlinklist>\r\n"
      "    <pellixsrvlinelist><pellixsrvline name=\"n\" linestatus=\"dn\"/></pellixsrvlinelist>\r\n"
      "  </PellixSrvRequest>\r\n"
      "  <second a=\"b\"/>\r\n"
      "</vyrxmlmsg2>");
  EXPECT_EQ(msg.RootName, "vyrxmlmsg2");
  EXPECT_EQ(msg.Version, "2");
  EXPECT_EQ(msg.MsgType, "PellixSrvRequest");
  EXPECT_EQ(AttributesOf(msg),
            (std::vector<std::pair<std::string, std::string>>{
                {"Caid", "123"}, {"pellixsrvcommand", "2"}, {"responsetext", "a&b\xC8"}}));
  ASSERT_EQ(msg.PellixSRVRouteList.size(), 1u);
  const TVyrMsgPellixSRVRoute& route = msg.PellixSRVRouteList[0];
  EXPECT_EQ(route.name, "r1");
  EXPECT_EQ(route.clientid, "c1");
  // hostid is absent from the element, so it reads as empty.
  EXPECT_EQ(route.hostid, "");
  EXPECT_EQ(route.linkname, "l1");
  ASSERT_EQ(msg.SoftwareDataList.Items.size(), 2u);
  EXPECT_EQ(msg.SoftwareDataList.Items[0].version, "2.1");
  EXPECT_EQ(msg.SoftwareDataList.Items[1].name, "lib");
  EXPECT_EQ(msg.SoftwareDataList.Items[1].version, "");
  // Card totals are present in the text but are never read.
  EXPECT_TRUE(msg.CardDataList.empty());
  ASSERT_EQ(msg.PellixSRVClientList.size(), 1u);
  EXPECT_EQ(msg.PellixSRVClientList[0].clientid, "c9");
  ASSERT_EQ(msg.PellixSRVLinkList.size(), 1u);
  EXPECT_EQ(msg.PellixSRVLinkList[0].linkstatus, "up");
  ASSERT_EQ(msg.PellixSRVLineList.size(), 1u);
  EXPECT_EQ(msg.PellixSRVLineList[0].linestatus, "dn");
}

TEST(VyrGUIMsgTest, VersionComesFromTheExactRootName) {
  struct Case {
    std::string text;
    std::string root;
    std::string version;
    std::string msgType;
  };
  // Each case varies the root: another case gives "1", the version 1 root gives "1", a childless
  // root leaves MsgType empty, and non-XML text still runs Parse, giving an empty root and Version
  // "1".
  const Case cases[] = {
      {"<vyrxmlmsg2><x/></vyrxmlmsg2>", "vyrxmlmsg2", "2", "x"},
      {"<VYRXMLMSG2><x/></VYRXMLMSG2>", "VYRXMLMSG2", "1", "x"},
      {"<vyrxmlmsg><L><a>1</a>\n\r</L></vyrxmlmsg>", "vyrxmlmsg", "1", "L"},
      {"<vyrxmlmsg2/>", "vyrxmlmsg2", "2", ""},
      {"not xml at all", "", "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TVyrGUIMsg msg(c.text);
    EXPECT_EQ(msg.RootName, c.root);
    EXPECT_EQ(msg.Version, c.version);
    EXPECT_EQ(msg.MsgType, c.msgType);
  }
}

// The text stops inside a tag after a bare attribute name, "oops".
TEST(VyrGUIMsgTest, MalformedTextGivesWhatWasReadBeforeTheFault) {
  TVyrGUIMsg msg(
      "<vyrxmlmsg2><vyrsrvmanagementrequest vyrsrvmanagementtype=\"1\">"
      "<pellixsrvlinelist><pellixsrvline name=\"a\"/><pellixsrvline name=\"b\" oops>");
  EXPECT_EQ(msg.Version, "2");
  EXPECT_EQ(msg.MsgType, "vyrsrvmanagementrequest");
  EXPECT_EQ(AttributesOf(msg),
            (std::vector<std::pair<std::string, std::string>>{{"vyrsrvmanagementtype", "1"}}));
  // The second line's element and the attribute before the fault were read.
  ASSERT_EQ(msg.PellixSRVLineList.size(), 2u);
  EXPECT_EQ(msg.PellixSRVLineList[0].name, "a");
  EXPECT_EQ(msg.PellixSRVLineList[1].name, "b");
}

// A second Parse replaces MsgType but appends attributes, so x="1" stays ahead of y="2".
TEST(VyrGUIMsgTest, ParseAppendsToWhatTheMessageHolds) {
  TVyrGUIMsg msg("<vyrxmlmsg2><a x=\"1\"/></vyrxmlmsg2>");
  msg.Parse("<vyrxmlmsg2><b y=\"2\"/></vyrxmlmsg2>");
  EXPECT_EQ(msg.MsgType, "b");
  EXPECT_EQ(AttributesOf(msg),
            (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", "2"}}));
}

}  // namespace
