/*
 * Checks the hand-made version-1 XML form. Writing is byte exact: values are not escaped, NUL
 * characters are dropped, and each element ends with LF then CR. Scanning keeps the form's quirks,
 * which the table of cases records with the fields each text must yield. Field lookup ignores case
 * and returns the first match.
 */
#include "store/messages/VyrXMLMsg.h"

#include <gtest/gtest.h>

#include "common/QuilLists.h"

namespace {

using FieldList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Flattens the fields into plain pairs, so a whole message can be compared with == and printed
// when it differs.
FieldList FieldsOf(const TVyrXMLMsg& msg) {
  FieldList fields;
  for (const auto& field : msg.Fields) fields.emplace_back(field.Name, field.Values);
  return fields;
}

// "A" joins field "a" because names ignore case, so "2" is written before "b". The embedded NUL of
// "n\0l" disappears, giving "nl".
TEST(VyrXMLMsgTest, WritesEachValueAsAnElementFollowedByLineFeedThenCarriageReturn) {
  TVyrXMLMsg msg;
  msg.RootName = "vyrxmlmsg";
  msg.TypeName = "x";
  msg.AddFieldValue("a", "1");
  msg.AddFieldValue("b", "<&\"'>");
  msg.AddFieldValue("A", "2");
  msg.AddFieldValue("c", std::string("n\0l", 3));
  EXPECT_EQ(msg.GetXMLText(),
            "<vyrxmlmsg><x>"
            "<a>1</a>\n\r"
            "<a>2</a>\n\r"
            "<b><&\"'></b>\n\r"
            "<c>nl</c>\n\r"
            "</x></vyrxmlmsg>");
}

TEST(VyrXMLMsgTest, ScansTheFormAndItsQuirks) {
  struct Case {
    std::string name;
    std::string text;
    std::string root;
    std::string type;
    FieldList fields;
  };
  // In "value ends at the first </", "a" takes "1<b>2". ReadElement keeps the "/" of the stray
  // "</a>", so "/a" gets an empty value and swallows "</x>" as its closing tag. The type tag is
  // never met, and "</r>" becomes "/r". The last character is never scanned, so "12345" yields
  // "1234" and "<vyrxmlmsg" yields the root "vyrxmlms".
  const Case cases[] = {
      {"written form",
       "<vyrxmlmsg><x><a>1</a>\n\r<a>2</a>\n\r</x></vyrxmlmsg>",
       "vyrxmlmsg",
       "x",
       {{"a", {"1", "2"}}}},
      {"names without case",
       "<vyrxmlmsg><x><a>1</a>\n\r<A>2</A>\n\r</x></vyrxmlmsg>",
       "vyrxmlmsg",
       "x",
       {{"a", {"1", "2"}}}},
      {"closing name not compared",
       "<r><x><a>1</b><b>2</a></x></r>",
       "r",
       "x",
       {{"a", {"1"}}, {"b", {"2"}}}},
      {"value ends at the first </",
       "<r><x><a>1<b>2</b></a></x></r>",
       "r",
       "x",
       {{"a", {"1<b>2"}}, {"/a", {""}}, {"/r", {""}}}},
      {"text between elements skipped",
       "  <r>\r\n<x> junk <a>1</a> more\n<b></b></x></r>",
       "r",
       "x",
       {{"a", {"1"}}, {"b", {""}}}},
      {"stops at a tag named like the type",
       "<r><x><a>1</a></x><a>2</a></r>",
       "r",
       "x",
       {{"a", {"1"}}}},
      {"type compared with case",
       "<r><x><a>1</a></X><a>2</a></x></r>",
       "r",
       "x",
       {{"a", {"1"}}, {"/X", {"<a>2"}}}},
      {"entities not decoded", "<r><x><a>&lt;&#65;</a></x></r>", "r", "x", {{"a", {"&lt;&#65;"}}}},
      {"no closing tags", "<r><x><a>12345", "r", "x", {{"a", {"1234"}}}},
      {"a < in the last position is never seen", "<r><x><", "r", "x", {}},
      {"only a root", "<vyrxmlmsg>", "vyrxmlmsg", "", {}},
      {"root name cut before the last character", "<vyrxmlmsg", "vyrxmlms", "", {}},
      {"not XML", "hello world", "", "", {}},
      {"empty", "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVyrXMLMsg msg(c.text);
    EXPECT_EQ(msg.RootName, c.root);
    EXPECT_EQ(msg.TypeName, c.type);
    EXPECT_EQ(FieldsOf(msg), c.fields);
  }
}

// "Caid" and "caid" share one field, named as first seen. The stale field passed in is emptied
// even when the lookup fails. "x" is not an integer, so it gives the default -1, and indexes
// outside the values throw.
TEST(VyrXMLMsgTest, FieldLookupIgnoresCaseAndGivesTheFirstMatch) {
  TVyrXMLMsg msg("<r><x><Caid>1</Caid><caid>2</caid><n>42</n><n>x</n></x></r>");
  TVyrXMLMsgField field{"stale", {"old"}};
  ASSERT_TRUE(msg.GetField("CAID", field));
  EXPECT_EQ(field.Name, "Caid");
  EXPECT_EQ(field.Values, (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(msg.GetField("missing", field));
  EXPECT_TRUE(field.Name.empty() && field.Values.empty());

  const TVyrXMLMsgField* n = msg.FindField("N");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetValueAsInt(0, -1), 42);
  EXPECT_EQ(n->GetValueAsInt(1, -1), -1);
  EXPECT_THROW(n->GetValue(2), EListError);
  EXPECT_THROW(n->GetValue(-1), EListError);
}

}  // namespace
