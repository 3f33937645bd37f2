/*
 * Tests the XML tree and document only through their public calls. Trees are built by hand and
 * compared with GetXMLText byte for byte, then parsed back. Further cases cover entity decoding
 * per byte, skipped declarations, comments and PIs, and fault texts with their context and
 * position. The rest covers size and depth limits, and parsing, writing and freeing deep trees on
 * a thread with a small stack. Each test makes its own document, so no state is shared between
 * them.
 */
#include "common/VyrXmlParser.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The 256 byte values in order, 0 to 255, used to check that every byte survives writing and
// reading, both as text and as an attribute value.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Nested(2) gives "<e><e></e></e>": a document exactly `levels` deep with no text or attributes,
// for hitting the depth limit at its edge.
std::string Nested(int levels) {
  std::string xml;
  for (int i = 0; i < levels; ++i) xml += "<e>";
  for (int i = 0; i < levels; ++i) xml += "</e>";
  return xml;
}

TEST(VyrXmlParserTest, NodesByIndexAndExactName) {
  // Index lookups return nullptr for -1 and for ChildCount(); name lookups count case, so "B"
  // finds nothing.
  const TVyrXmlParser doc("<r><a/><b/></r>");
  ASSERT_TRUE(doc.Parsed());
  EXPECT_EQ(doc.Name(), "r");
  ASSERT_EQ(doc.ChildCount(), 2);
  EXPECT_EQ(doc.GetNode(0)->Name(), "a");
  EXPECT_EQ(doc.GetNode(1)->Name(), "b");
  EXPECT_EQ(doc.GetNode(2), nullptr);
  EXPECT_EQ(doc.GetNode(-1), nullptr);
  EXPECT_EQ(doc.FindNode("b"), doc.GetNode(1));
  EXPECT_EQ(doc.FindNode("B"), nullptr);
  EXPECT_EQ(doc.GetNode(0)->Parent(), &doc);
  EXPECT_EQ(doc.Parent(), nullptr);
  EXPECT_EQ(TVyrXmlNode::GetChild(nullptr, 0), nullptr);
  // The inner FindChild yields nullptr, and the outer one takes it without a check.
  EXPECT_EQ(TVyrXmlNode::FindChild(TVyrXmlNode::FindChild(&doc, "x"), "a"), nullptr);
}

TEST(VyrXmlParserTest, AttributesIgnoreCaseAndKeepOrder) {
  // A node made by its own constructor is a root without a document. The second "ZETA" replaces
  // the value of "Zeta" but keeps the first spelling and position, so two attributes remain.
  TVyrXmlNode node("n");
  node.SetAttribute("Zeta", "1");
  node.SetAttribute("alpha", "2");
  node.SetAttribute("ZETA", "3");
  ASSERT_EQ(node.Attributes().size(), 2u);
  EXPECT_EQ(node.Attributes()[0].Name, "Zeta");
  EXPECT_EQ(node.Attributes()[0].Value, "3");
  EXPECT_EQ(node.Attributes()[1].Name, "alpha");
  EXPECT_EQ(node.GetAttribute("ALPHA"), "2");
  EXPECT_EQ(node.GetAttribute("missing"), "");
  EXPECT_EQ(node.FindAttribute("missing"), nullptr);
}

TEST(VyrXmlParserTest, AttributesAreTakenOverInOrder) {
  // The value is taken already decoded ("x&y"), and the empty value of c is still an attribute.
  TVyrXmlParser doc("<r><m b=\"1\" A=\"x&amp;y\" c=\"\"/></r>");
  const std::vector<TVyrXmlAttribute> taken = doc.GetNode(0)->TakeAttributes();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].Name, "b");
  EXPECT_EQ(taken[1].Name, "A");
  EXPECT_EQ(taken[1].Value, "x&y");
  EXPECT_EQ(taken[2].Value, "");
  EXPECT_TRUE(doc.GetNode(0)->Attributes().empty());
}

TEST(VyrXmlParserTest, WritesTheLayoutByteForByte) {
  struct Case {
    bool entityCoding;
    std::string expected;
  };
  // The same tree written both ways. With coding on, values are in double quotes and <, & and CR
  // LF are written as references. With coding off, values are in single quotes and bytes are raw.
  // list has both text and children, so "head" stays on its start tag's line and its end tag gets
  // a line of its own.
  const std::vector<Case> cases = {
      {true,
       "<msg v=\"2\">\r\n"
       "  <c x=\"1\"/>\r\n"
       "  <t>a&lt;b</t>\r\n"
       "  <list n=\"&amp;\">head\r\n"
       "    <item id=\"7\"/>\r\n"
       "    <item id=\"8\">&#13;&#10;</item>\r\n"
       "  </list>\r\n"
       "</msg>"},
      {false,
       "<msg v='2'>\r\n"
       "  <c x='1'/>\r\n"
       "  <t>a<b</t>\r\n"
       "  <list n='&'>head\r\n"
       "    <item id='7'/>\r\n"
       "    <item id='8'>\r\n</item>\r\n"
       "  </list>\r\n"
       "</msg>"},
  };
  for (const auto& c : cases) {
    // With an empty text nothing is parsed, so only the flag decides how the tree is written.
    TVyrXmlParser doc(c.entityCoding, "");
    doc.SetName("msg");
    doc.SetAttribute("v", "2");
    doc.AppendChild("c")->SetAttribute("x", "1");
    doc.AppendChild("t")->SetText("a<b");
    TVyrXmlNode* list = doc.AppendChild("list");
    list->SetAttribute("n", "&");
    list->SetText("head");
    list->AppendChild("item")->SetAttribute("id", "7");
    TVyrXmlNode* item = list->AppendChild("item");
    item->SetAttribute("id", "8");
    item->SetText("\r\n");
    EXPECT_EQ(doc.GetXMLText(), c.expected) << c.entityCoding;
  }
  // The default document's root has no name, so nothing is written.
  EXPECT_EQ(TVyrXmlParser().GetXMLText(), "");
}

// Also the plain three-line form: the root's start tag, the indented empty child, the end tag.
TEST(VyrXmlParserTest, QuotesAmpersandAndControlBytesRoundTrip) {
  TVyrXmlParser doc;
  doc.SetName("r");
  doc.AppendChild("c")->SetAttribute("v", "say \"hi\" & \x07");
  const std::string text = doc.GetXMLText();
  // The quote becomes &quot;, & becomes &amp; and byte 7, being below 32, becomes &#7;.
  EXPECT_EQ(text, "<r>\r\n  <c v=\"say &quot;hi&quot; &amp; &#7;\"/>\r\n</r>");
  // This constructor parses with entity coding on, so every reference reads back as its single
  // byte.
  const TVyrXmlParser back(text);
  ASSERT_TRUE(back.Parsed());
  EXPECT_EQ(back.GetNode(0)->GetAttribute("v"), "say \"hi\" & \x07");
}

TEST(VyrXmlParserTest, EveryByteRoundTripsInTextAndAttributes) {
  TVyrXmlParser doc;
  doc.SetName("r");
  TVyrXmlNode* child = doc.AppendChild("c");
  child->SetAttribute("all", AllBytes());
  child->SetText(AllBytes());
  // A text of one blank, in an element without children, must survive the trip.
  doc.AppendChild("blank")->SetText(" ");
  const std::string text = doc.GetXMLText();
  const TVyrXmlParser back(text);
  ASSERT_TRUE(back.Parsed()) << back.ErrorText();
  EXPECT_EQ(back.GetNode(0)->GetAttribute("all"), AllBytes());
  EXPECT_EQ(back.GetNode(0)->Text(), AllBytes());
  EXPECT_EQ(back.GetNode(1)->Text(), " ");
  // The root has children, so the blank layout between them is not kept as the root's text.
  EXPECT_EQ(back.Text(), "");
  // Writing the reparsed tree gives the same bytes, so a write and read followed by a write is
  // stable.
  EXPECT_EQ(back.GetXMLText(), text);
}

TEST(VyrXmlParserTest, DecodesEntitiesToSingleBytes) {
  struct Case {
    std::string raw;
    std::string decoded;
  };
  // Hex references take x or X. Unknown names and the wrongly cased &AMP; vanish, as do references
  // over 255, references without digits, and references with a stray letter. A bare & or &; is
  // kept as written, and raw high bytes pass through unchanged.
  const std::vector<Case> cases = {
      {"&#200;", "\xC8"},
      {"&#xC8;&#Xc8;", "\xC8\xC8"},
      {"&quot;&amp;&apos;&lt;&gt;", "\"&'<>"},
      {"&#0;", std::string(1, '\0')},
      {"a&unknown;b&AMP;c", "abc"},
      {"&#256;&#;&#x;&#12a;", ""},
      {"a & b &; c&", "a & b &; c&"},
      {"\xE9\xFC\x80\xFF", "\xE9\xFC\x80\xFF"},
  };
  // Each raw form is read three ways: as text and as an attribute with coding on, both decoded,
  // and with coding off, where both come back verbatim.
  for (const auto& c : cases) {
    const TVyrXmlParser text("<r>" + c.raw + "</r>");
    ASSERT_TRUE(text.Parsed()) << c.raw;
    EXPECT_EQ(text.Text(), c.decoded) << c.raw;
    const TVyrXmlParser attribute("<r a='" + c.raw + "'/>");
    EXPECT_EQ(attribute.GetAttribute("a"), c.decoded) << c.raw;
    const TVyrXmlParser uncoded(false, "<r a='" + c.raw + "'>" + c.raw + "</r>");
    EXPECT_EQ(uncoded.GetAttribute("a"), c.raw) << c.raw;
    EXPECT_EQ(uncoded.Text(), c.raw) << c.raw;
  }
}

TEST(VyrXmlParserTest, SkipsDeclarationCommentsAndLayout) {
  const TVyrXmlParser doc(
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
      "<!DOCTYPE r [<!ELEMENT r ANY>]>\r\n"
      "<!-- head -->\r\n"
      "<r k=\"v\">\r\n"
      "  <!-- inner -->\r\n"
      "  <a><![CDATA[<x> &amp; ]]></a>\r\n"
      "  <b>  </b>\r\n"
      "  <?pi data?>\r\n"
      "</r>\r\n"
      "<!-- tail -->\r\n");
  ASSERT_TRUE(doc.Parsed()) << doc.ErrorText();
  EXPECT_EQ(doc.Name(), "r");
  EXPECT_EQ(doc.GetAttribute("k"), "v");
  ASSERT_EQ(doc.ChildCount(), 2);
  // CDATA keeps its content literally, so its "&amp;" is five bytes. When written out, that & is
  // coded again as &amp;amp;.
  EXPECT_EQ(doc.GetNode(0)->Text(), "<x> &amp; ");
  EXPECT_EQ(doc.GetNode(1)->Text(), "  ");
  // The declaration, DOCTYPE, comments and PI are not written back.
  EXPECT_EQ(doc.GetXMLText(),
            "<r k=\"v\">\r\n  <a>&lt;x&gt; &amp;amp; </a>\r\n  <b>  </b>\r\n</r>");
}

TEST(VyrXmlParserTest, BlankRunsCountOnlyWithoutChildren) {
  struct Case {
    std::string xml;
    std::string text;
  };
  // Cases: the blanks around a comment join "x" into "  x". CDATA blanks count as text. With a
  // child present, runs of only blanks are dropped. A run holding other bytes is kept whole,
  // trailing CR LF and blanks included.
  const std::vector<Case> cases = {
      {"<a> <!--c--> x</a>", "  x"},
      {"<a> <![CDATA[ ]]> </a>", "   "},
      {"<a>\r\n  <!--c-->\r\n  <b/>\r\n</a>", ""},
      {"<a>x\r\n  <b/>\r\n</a>", "x\r\n  "},
  };
  for (const auto& c : cases) {
    const TVyrXmlParser doc(c.xml);
    ASSERT_TRUE(doc.Parsed()) << c.xml;
    EXPECT_EQ(doc.Text(), c.text) << c.xml;
  }
}

TEST(VyrXmlParserTest, FaultsAreReportedWithTheirPosition) {
  struct Case {
    std::string xml;
    std::string message;
    int position;
  };
  // Each input is under 50 bytes, so the context after " near " is the whole input. The 1-based
  // position is the byte where the fault was found. Example: in "<r a \"1\"/>" that is 6, the
  // quote found where = was due. With "<r a=\"1/>", the open value is reported at its opening
  // quote.
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"", "Missing ?> in xml declaration.", 1},
      {"<!-- note", "Missing --> in xml declaration.", 1},
      {"<r><!-- note</r>", "Missing -->", 4},
      {"<r><?pi </r>", "Missing ?> in xml declaration.", 4},
      {"hello", "Missing <", 1},
      {"  \r\n", "Missing <", 5},
      {"<r a=\"1\"", "Missing >", 9},
      {"<r/ >", "Missing >", 4},
      {"<r a \"1\"/>", "missing = when parsing attributes", 6},
      {"<r a=1/>", "missing value delimiter when parsing attributes", 6},
      {"<r a=\"1/>", "missing value delimiter when parsing attributes", 6},
      {"<r>text", "Expected < when parsing text", 4},
      {"<r><a/>", "Expected < when parsing text", 8},
      {"<r><![CDATA[x</r>", "Expected ]]> when parsing CDATA section", 4},
      {"<r></s>", "End tag </s> does not match <r>", 4},
      {"<r></r", "Missing >", 7},
      {"<r><>", "Missing element name", 4},
      {"<r/><s/>", "Unexpected text after the root element", 5},
  };
  for (const auto& c : cases) {
    const TVyrXmlParser doc(c.xml);
    EXPECT_FALSE(doc.Parsed()) << c.xml;
    EXPECT_EQ(doc.ErrorText(),
              c.message + " near " + c.xml + "\r\nError position=" + std::to_string(c.position))
        << c.xml;
  }
}

TEST(VyrXmlParserTest, FaultShowsFiftyBytesAroundIt) {
  const std::string head(60, 'h');
  const std::string tail(40, 't');
  // Only b lacks a quote: a's 60-byte value is well formed, which places the fault far enough in
  // to cut the context on both sides.
  const TVyrXmlParser doc("<r a=\"" + head + "\" b=" + tail + "/>");
  ASSERT_FALSE(doc.Parsed());
  // The fault is the "t" after "b=", at offset 70: the 25 bytes before it and the 25 from it.
  EXPECT_EQ(doc.ErrorText(), "missing value delimiter when parsing attributes near " +
                                 std::string(21, 'h') + "\" b=" + std::string(25, 't') +
                                 "\r\nError position=71");
}

TEST(VyrXmlParserTest, KeepsWhatWasReadBeforeAFault) {
  // z's value opens and never closes. The earlier elements and b with y are kept; z is not added.
  const TVyrXmlParser doc("<r><a x=\"1\">t</a><b y=\"2\" z=\"3><c");
  EXPECT_FALSE(doc.Parsed());
  ASSERT_EQ(doc.ChildCount(), 2);
  EXPECT_EQ(doc.GetNode(0)->GetAttribute("x"), "1");
  EXPECT_EQ(doc.GetNode(0)->Text(), "t");
  const TVyrXmlNode* b = doc.GetNode(1);
  EXPECT_EQ(b->Name(), "b");
  EXPECT_EQ(b->GetAttribute("y"), "2");
  EXPECT_EQ(b->FindAttribute("z"), nullptr);
}

TEST(VyrXmlParserTest, LimitsSizeAndDepth) {
  struct Case {
    std::string xml;
    TVyrXmlLimits limits;
    std::string errorStart;  // empty: parses
  };
  // "<r>12345</r>" is exactly 12 bytes, so a size equal to the limit passes and 13 fails.
  // Nested(64) fits the default depth and 65 does not. MaxDepth 2 allows the root and one child
  // level.
  const std::vector<Case> cases = {
      {"<r>12345</r>", {.MaxSize = 12}, ""},
      {"<r>123456</r>",
       {.MaxSize = 12},
       "XML text of 13 bytes is larger than the limit of 12 near "},
      {Nested(64), {}, ""},
      {Nested(65), {}, "Elements nested deeper than 64 levels near "},
      {"<r><a/></r>", {.MaxDepth = 2}, ""},
      {"<r><a><b/></a></r>", {.MaxDepth = 2}, "Elements nested deeper than 2 levels near "},
  };
  for (const auto& c : cases) {
    const TVyrXmlParser doc(true, c.xml, c.limits);
    EXPECT_EQ(doc.Parsed(), c.errorStart.empty()) << c.xml;
    // Only the start is compared, as the rest holds context and position. For passing cases the
    // prefix is empty and so is the error text.
    EXPECT_EQ(doc.ErrorText().substr(0, c.errorStart.size()), c.errorStart) << c.xml;
  }
}

// Runs `work` on a thread whose stack is `stackBytes` long.
void RunOnSmallStack(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // pthread takes a non-const void*; body casts it back to the const function. work outlives the
  // thread because it is joined before returning.
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(VyrXmlParserTest, DeepTreesAreWrittenAndFreedWithoutMachineStack) {
  constexpr int kLevels = 2000;
  std::string expected;
  // Each level is indented two blanks per depth. The innermost element, empty, is written "<e/>",
  // and the end tags follow in reverse order, each after CR LF. At 2000 levels the innermost
  // indent is 3998 blanks.
  for (int i = 0; i < kLevels - 1; ++i) expected += std::string(2 * i, ' ') + "<e>\r\n";
  expected += std::string(2 * (kLevels - 1), ' ') + "<e/>";
  for (int i = kLevels - 2; i >= 0; --i) expected += "\r\n" + std::string(2 * i, ' ') + "</e>";
  // Far less stack than a frame a level would need.
  RunOnSmallStack(64 * 1024, [&] {
    // MaxDepth is raised to kLevels, since the default of 64 would fail this document.
    const TVyrXmlParser doc(true, Nested(kLevels), {.MaxDepth = kLevels});
    EXPECT_TRUE(doc.Parsed());
    EXPECT_EQ(doc.GetXMLText(), expected);
  });
  // Freed on the small stack too: a tree far deeper than any stack holds frames for.
  const std::string deep = Nested(20'000);
  RunOnSmallStack(64 * 1024, [&] {
    // MaxSize equals the exact size, which passes, as the 12-byte case shows. doc is destroyed at
    // the end of the lambda, still on the small stack.
    const TVyrXmlParser doc(true, deep, {.MaxSize = deep.size(), .MaxDepth = 20'000});
    EXPECT_TRUE(doc.Parsed());
  });
}

// Names too long to be kept inside a node, texts and attributes of nodes below the root, set
// while reading and afterwards: all are freed with the root (the sanitizer build sees a leak).
TEST(VyrXmlParserTest, LongNamesTextsAndAttributesBelowTheRoot) {
  const std::string longName(40, 'n');
  // A 40-byte element name with an attribute and text, next to a short empty sibling.
  TVyrXmlParser doc("<r><" + longName + " k=\"v\">t</" + longName + "><s/></r>");
  ASSERT_TRUE(doc.Parsed());
  TVyrXmlNode* first = doc.GetNode(0);
  TVyrXmlNode* second = doc.GetNode(1);
  EXPECT_EQ(first->Name(), longName);
  first->SetName(longName + "2");
  second->SetName(longName + "3");
  second->SetName(longName + "4");
  second->SetText(longName);
  second->SetAttribute("a", longName);
  // "A" matches "a" with case ignored, so it replaces the value and keeps the name "a".
  second->SetAttribute("A", longName + "5");
  TVyrXmlNode* added = second->AppendChild(longName + "6");
  added->SetText("x");
  // After the take, first is written without attributes, as the expected text shows.
  EXPECT_EQ(first->TakeAttributes().front().Value, "v");
  EXPECT_TRUE(first->Attributes().empty());
  EXPECT_EQ(second->GetAttribute("a"), longName + "5");
  // second has both text and a child, so its text stays on its start tag's line and its end tag is
  // indented on its own line.
  EXPECT_EQ(doc.GetXMLText(), "<r>\r\n  <" + longName + "2>t</" + longName + "2>\r\n  <" +
                                  longName + "4 a=\"" + longName + "5\">" + longName + "\r\n    <" +
                                  longName + "6>x</" + longName + "6>\r\n  </" + longName +
                                  "4>\r\n</r>");
}

TEST(VyrXmlParserTest, NodesLiveAsLongAsTheirRoot) {
  // A plain node as root, without a document. The 1000 appends grow a's child list many times, yet
  // a and every child pointer stay valid, with correct parents.
  TVyrXmlNode root("r");
  TVyrXmlNode* a = root.AppendChild("a");
  for (int i = 0; i < 1000; ++i) a->AppendChild("b" + std::to_string(i))->SetText("t");
  EXPECT_EQ(a->Parent(), &root);
  EXPECT_EQ(TVyrXmlNode::GetChild(a, 999)->Name(), "b999");
  EXPECT_EQ(TVyrXmlNode::GetChild(a, 999)->Parent(), a);
  EXPECT_EQ(TVyrXmlNode::FindChild(a, "b500")->Text(), "t");
}

}  // namespace
