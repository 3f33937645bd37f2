#include "store/messages/VyrMsgTraceText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "store/messages/VyrCLTSRVMsg.h"

namespace {

std::string Frame(char type, char subtype) {
  return std::string("LANE01          ") + type + subtype;
}

// A transaction whose tip amount runs into its card field, as store clients send it.
std::string Transaction(const std::string& card) {
  std::string body(276, ' ');
  body.replace(107, 8, "CAT00001");
  body.replace(179, 9, "000000150");
  body.replace(188, card.size(), card);
  return Frame('B', '0') + body;
}

TEST(VyrMsgTraceTextTest, TheCardFieldOfATransactionIsMaskedByPosition) {
  struct Case {
    const char* name;
    std::string card, masked;
  };
  const Case cases[] = {
      {"13 digits", "4000001234562", "400000***4562"},
      {"16 digits", "4564456445644564", "456445******4564"},
      {"19 digits", "6011000990139424124", "601100*********4124"},
      {"failing the Luhn check too", "4564456445644565", "456445******4565"},
      {"with blanks", "4564 4564 4564 4564", "4564 45** **** 4564"},
      {"with dashes", "4564-4564-4564-4564", "4564-45**-****-4564"},
      {"with its track", "4564456445644564=25121011234", "456445******4564=***********"},
      {"track sentinels", ";4564456445644564=2512?", ";456445******4564=*****"},
      {"too short to mask", "1234567890", "1234567890"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const std::string text = Transaction(c.card);
    const std::string quoted = TraceStoreText(text).Text();
    ASSERT_EQ(quoted.size(), text.size()) << c.name;
    EXPECT_EQ(quoted.substr(18 + 188, 32), c.masked + std::string(32 - c.masked.size(), ' '))
        << c.name;
    // The rest of the layout reads as it came: the tip amount and the terminal.
    EXPECT_EQ(quoted.substr(18 + 179, 9), "000000150") << c.name;
    EXPECT_EQ(quoted.substr(18 + 107, 8), "CAT00001") << c.name;
  }
}

// A card number alone in a field of its own is masked, though the digits of the fields beside it
// run on from it; the terminal's identifiers read whole even when they pass the Luhn check.
TEST(VyrMsgTraceTextTest, EachFieldIsMaskedAsATextOfItsOwn) {
  std::string text = Transaction("");
  struct Field {
    size_t at;  // in the body, 0-based
    std::string value, quoted;
  };
  const Field fields[] = {
      {87, "CARD 4000001234562", "CARD 400000***4562"},  // response text
      {115, "800000123452015", "800000123452015"},       // CaID
      {131, "00012", "00012"},                           // turnaround time, before the reference
      {136, "4564456445644564", "456445******4564"},     // reference
      {152, "000001000", "000001000"},                   // purchase amount, after it
  };
  for (const Field& f : fields) text.replace(18 + f.at, f.value.size(), f.value);
  const std::string quoted = TraceStoreText(text).Text();
  ASSERT_EQ(quoted.size(), text.size());
  for (const Field& f : fields) EXPECT_EQ(quoted.substr(18 + f.at, f.quoted.size()), f.quoted);
}

// As the trace writes it: the store-client ID of the frame and its copy in the body, the CaID and
// the CatID read whole although they pass the Luhn check, where a card number a client writes
// in groups in its response text is masked, and the rest is masked as any text is.
TEST(VyrMsgTraceTextTest, TheTerminalsIdentifiersReadWholeInTheTrace) {
  const std::string id = "0000000000000018";
  std::string body(276, ' ');
  body.replace(0, 16, id);                      // original store-client ID
  body.replace(87, 19, "4532 0151 1283 0366");  // response text
  body.replace(107, 8, "00000001");             // CatID
  body.replace(115, 15, "800000123452015");     // CaID
  body.replace(136, 16, "4564456445644564");    // reference
  const std::string masked = TraceStoreText(id + "B0" + body).Masked();
  EXPECT_EQ(masked.substr(0, 18 + 16), id + "B0" + id);
  EXPECT_EQ(masked.substr(18 + 87, 19), "4532 01** **** 0366");
  EXPECT_EQ(masked.substr(18 + 107, 23), "00000001800000123452015");
  EXPECT_EQ(masked.substr(18 + 136, 16), "456445******4564");
}

// The store-client ID reads whole wherever a layout carries it, in both directions: in the
// frame, in a statistics reply's body and in a configuration request's body. A card number a
// console passes on in a pinpad request is masked, though the device code's digits run on from it.
TEST(VyrMsgTraceTextTest, TheStoreClientIDReadsWholeInTextsEitherWay) {
  const std::string id = "800000000002016 ";  // passes the Luhn check
  TVyrCLTSRVMsg config;
  config.vyrclientid = id;
  TVyrCLTSRVMsg pinpad;
  pinpad.vyrclientid = id;
  pinpad.devicecode = "01";
  pinpad.pinpaddata = "4564456445644564";
  TVyrCLTSRVMsg reply;
  reply.vyrclientid = id;
  reply.responsecode = "00";
  const std::string statistics = id + "G0" + std::string(38, ' ') + id + "0";
  const std::string configuration = config.BuildVyrCLTConfigRequest();
  ASSERT_EQ(configuration.substr(18 + 38, 16), id);
  struct Case {
    const char* name;
    TStoreTextSender sender;
    std::string text, masked;
  };
  const Case cases[] = {
      {"statistics reply", TStoreTextSender::StoreClient, statistics, statistics},
      {"transaction reply", TStoreTextSender::Server, reply.BuildTransactionResponse(),
       id + "B0000000"},
      {"configuration request", TStoreTextSender::Server, configuration, configuration},
      {"pinpad request", TStoreTextSender::Server, pinpad.BuildPinpadManagementRequest(true),
       id + "C0801456445******4564"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TraceStoreText(c.text, c.sender).Masked(), c.masked) << c.name;
}

// A line that escapes what it quotes escapes each part alone: the identifiers stay whole parts.
TEST(VyrMsgTraceTextTest, TheLinesEscapeAppliesToEachPart) {
  const std::string id = "800000000002016 ";
  const auto bracketed = [](std::string_view part) { return "<" + std::string(part) + ">"; };
  const TTraceText quoted =
      TTraceText::Escaped(TraceStoreText(id + "B0000000", TStoreTextSender::Server), +bracketed);
  EXPECT_EQ(quoted.Text(), "<" + id + "><B0000000>");
  EXPECT_EQ(quoted.Masked(), quoted.Text());
  EXPECT_EQ(
      TTraceText::Escaped(TraceStoreText("short", TStoreTextSender::Server), +bracketed).Text(),
      "<short (5 characters)>");
}

TEST(VyrMsgTraceTextTest, KnownTextsOtherThanTransactionsAreQuotedWhole) {
  const std::string exception = Frame('B', '1') + std::string(63, ' ') + "3   ";
  EXPECT_EQ(TraceStoreText(exception).Text(), exception);
}

TEST(VyrMsgTraceTextTest, UnknownLayoutIsQuotedAsItsFrameAndLength) {
  struct Case {
    std::string text, quoted;
  };
  const Case cases[] = {
      {Frame('Z', '0') + "4564456445644564", "LANE01          Z0 (34 characters)"},
      {"short", "short (5 characters)"},
      {"", " (0 characters)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceStoreText(c.text).Text(), c.quoted) << c.text;
}

}  // namespace
