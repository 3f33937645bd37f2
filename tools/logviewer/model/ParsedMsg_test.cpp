/*
 * Tests text and XML parsing against the loaded definitions, unescaping, the three FormatFields
 * modes and the status and bit helpers. Several tests run tables of cases through one loop and
 * check field values by description through FindValue.
 */
#include "tools/logviewer/model/ParsedMsg.h"

#include <gtest/gtest.h>

#include "common/ConvertError.h"
#include "common/VyrXmlParser.h"

namespace {

// The first pair of the parsed field described so.
std::string ValueOf(const TParsedMsg& message, std::string_view description) {
  const TNameValue* pair = message.FindValue(description);
  return pair ? pair->Value : "<none>";
}

TEST(ParsedMsg, FieldsShowTheirValueTableTexts) {
  const TMsgDefinition& request = *LoadMsgDefsResource().FindByType("M");
  struct Case {
    std::string accountType;
    std::string shown;
  };
  // The third case cuts the message to 160 characters, before the account type at index 163, so
  // only "(UNKNOWN)" remains; "7" is simply absent from the table.
  const Case cases[] = {{"1", "1 (Cheque)"}, {"7", "7(UNKNOWN)"}, {"", "(UNKNOWN)"}};
  for (const Case& c : cases) {
    std::string text(188, ' ');
    text.replace(0, 6, "M0003P");
    if (!c.accountType.empty()) text[163] = c.accountType[0];
    const auto message =
        TParsedMsg::CreateFromText(c.accountType.empty() ? text.substr(0, 160) : text, request);
    EXPECT_TRUE(message->Parsed());
    // Every definition field becomes a field even when the message is too short for it.
    ASSERT_EQ(message->Count(), 32);
    EXPECT_EQ(ValueOf(*message, "Account Type"), c.shown);
    EXPECT_EQ(ValueOf(*message, "Transaction Type"), "P (Purchase)");
    EXPECT_EQ(ValueOf(*message, "Device Code"), "0 (Use PC comms and PC printer)");
    EXPECT_EQ(ValueOf(*message, "Merchant Number"), "03");
  }
}

TEST(ParsedMsg, EscapesAndControlCharacters) {
  const TMsgDefinition& poll = *LoadMsgDefsResource().FindByType("b1");
  // Decoded, "\1F" is one byte at index 5 and "\0D" a carriage return; FieldValueText writes both
  // back as "\x1F" and "\x0D".
  const auto message = TParsedMsg::CreateFromText("b1000\\1F8bank\\0Dmsg", poll);
  EXPECT_TRUE(message->Parsed());
  EXPECT_EQ(ValueOf(*message, "Response Code"), "00");
  EXPECT_EQ(ValueOf(*message, "Link Status"), "\\x1F");
  EXPECT_EQ(ValueOf(*message, "Dial Status"), "8");
  EXPECT_EQ(ValueOf(*message, "Bank Msg"), "bank\\x0Dmsg");

  // "\zz" makes UnescapeMsgText throw before any field exists, so the message is unparsed with
  // zero fields.
  const auto faulty = TParsedMsg::CreateFromText("b10\\zz", poll);
  EXPECT_FALSE(faulty->Parsed());
  EXPECT_EQ(faulty->Count(), 0);
}

TEST(ParsedMsg, UnescapeMsgText) {
  // "\42" decodes to 'B' and lower-case "\0d" to a carriage return.
  EXPECT_EQ(UnescapeMsgText("A\\42C\\0d"), "ABC\r");
  EXPECT_EQ(UnescapeMsgText("end\\4"), "end\\4");
  EXPECT_EQ(UnescapeMsgText("end\\"), "end\\");
  EXPECT_THROW(UnescapeMsgText("\\g1"), EConvertError);
}

TEST(ParsedMsg, RepeatedFieldsGiveOneGroupEach) {
  const TMsgDefinition& print = *LoadMsgDefsResource().FindByType("V1");
  struct Case {
    size_t printed;
    int groups;
    std::string last;
  };
  // Fifty characters fill two 25-character groups, thirty leave a second group of five, and none
  // leaves the block with no pairs.
  const Case cases[] = {{50, 2, std::string(25, 'y')}, {30, 2, "yyyyy"}, {0, 0, ""}};
  for (const Case& c : cases) {
    const std::string text =
        "V10003" + (std::string(25, 'x') + std::string(25, 'y')).substr(0, c.printed);
    const auto message = TParsedMsg::CreateFromText(text, print);
    // The repeated block is the definition's last field.
    const TParsedMsgField& block = message->GetItem(message->Count() - 1);
    ASSERT_EQ(block.Count(), c.groups) << c.printed;
    for (int i = 0; i < block.Count(); ++i) EXPECT_EQ(block.GetItem(i).Name, "");
    if (c.groups > 0) {
      EXPECT_EQ(block.GetItem(c.groups - 1).Value, c.last);
    }
  }
}

TEST(ParsedMsg, RouteMessagesTakeTheirChildNodes) {
  const TVyrXmlParser document(
      "<R><TransactionEvent><ResponseCode>00</ResponseCode><STAN>000123</STAN>"
      "<AccountType>2</AccountType></TransactionEvent></R>");
  const auto message = TParsedMsg::CreateFromXml(
      *document.GetNode(0), *LoadMsgDefsResource().FindByRoute("TransactionEvent"));
  EXPECT_TRUE(message->Parsed());
  // One field per definition field even without child nodes for most of them; descriptions match
  // ignoring case, as the "account type" lookup shows.
  EXPECT_EQ(message->Count(), 32);
  EXPECT_EQ(ValueOf(*message, "Response Code"), "00");
  EXPECT_EQ(ValueOf(*message, "STAN"), "000123");
  // Route values are shown as sent, without table texts.
  EXPECT_EQ(ValueOf(*message, "account type"), "2");
  // With no child node the field has no pairs, so nothing is found.
  EXPECT_EQ(ValueOf(*message, "Card PAN"), "<none>");
}

TEST(ParsedMsg, FormatFieldsInTheThreeModes) {
  const TMsgDefinition& poll = *LoadMsgDefsResource().FindByType("b1");
  const auto message = TParsedMsg::CreateFromText("b1000\\1FA\\0D", poll);
  // Width 14 is one more than "Response Code", so every name pads to 14 and the colons line up.
  const std::string text = message->FormatFields(kFormatText, 14);
  EXPECT_EQ(text,
            "Command Code  : b\r\n"
            "Subcode       : 1\r\n"
            "Device Code   : 0 (Use PC comms and PC printer)\r\n"
            "Response Code : 00\r\n"
            "Link Status   : \\x1F [POS OK][LINK OK][LINE OK][HDLC OK][UA IN SYSTEM]\r\n"
            "Dial Status   : BUSY\r\n"
            "Bank Msg      : \\x0D\r\n");
  // Width 0 leaves names unpadded; Device Code's Length cuts off its table text, and Bank Msg
  // shows the hex of the four characters "\x0D".
  const std::string hex = message->FormatFields(kFormatHex, 0);
  EXPECT_NE(hex.find("Command Code: 62\r\n"), std::string::npos);
  EXPECT_NE(hex.find("Response Code: 30 30\r\n"), std::string::npos);
  EXPECT_NE(hex.find("Device Code: 30\r\n"), std::string::npos);
  EXPECT_NE(hex.find("Bank Msg: 5C 78 30 44\r\n"), std::string::npos);
  const std::string bits = message->FormatFields(kFormatBits, 0);
  // Each character becomes eight bits, '0' as 00110000.
  EXPECT_NE(bits.find("Response Code: 00110000 00110000\r\n"), std::string::npos);
  EXPECT_NE(bits.find("Subcode: 00110001\r\n"), std::string::npos);
}

TEST(ParsedMsg, StatusTexts) {
  struct Case {
    std::string value;
    std::string link;
  };
  // "\x60" sets bits 5 and 6; "A" is read as the byte 0x41; "" and the too-short "\x1" both give
  // 0.
  const Case links[] = {
      {"\\x1F", "\\x1F [POS OK][LINK OK][LINE OK][HDLC OK][UA IN SYSTEM]"},
      {"\\x60",
       "\\x60 [POS NOT OK][LINK NOT OK][LINE NOT OK][HDLC NOT OK][DATA AVAILABLE][LINK ERROR]"},
      {"A", "\\x41 [POS OK][LINK NOT OK][LINE NOT OK][HDLC NOT OK][LINK ERROR]"},
      {"", "\\x00 [POS NOT OK][LINK NOT OK][LINE NOT OK][HDLC NOT OK]"},
      {"\\x1", "\\x00 [POS NOT OK][LINK NOT OK][LINE NOT OK][HDLC NOT OK]"},
  };
  for (const Case& c : links) EXPECT_EQ(LinkStatusText(c.value), c.link) << c.value;
  // Only the first character of "Z9" is looked at; lower-case "a" matches no state.
  const Case dials[] = {{"A", "BUSY"},      {"", "CONNECTING"}, {"0", "OK"},
                        {"M", "NO_ANSWER"}, {"a", ""},          {"Z9", ""}};
  for (const Case& c : dials) EXPECT_EQ(DialStatusText(c.value), c.link) << c.value;

  TMsgDefinitionField field;
  field.Length = 2;
  // Length 2 limits the bits to the first two characters; Length -1 covers all three.
  EXPECT_EQ(ValueToBitText("AB\x01", field), "01000001 01000010");
  field.Length = -1;
  EXPECT_EQ(ValueToBitText("AB\x01", field), "01000001 01000010 00000001");
}

}  // namespace
