/*
 * Tests the AS2805 codec only through its public interface: the field table, packing to wire
 * bytes, unpacking back, error status and text, setters, display texts and the static conversion
 * helpers. Expected bytes are written as hex through Hex(). Message() wraps already-packed field
 * bytes in a type 0200 header with a bitmap computed from the field numbers, so each case states
 * only its own field's bytes. Table-driven tests carry an Options callback that is applied to both
 * the packing and the parsing message, because the options change how both directions read
 * lengths. Every case builds fresh messages, so no state carries between cases.
 */
#include "common/AS2805.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/HexLib.h"

namespace {

// Bytes from hex digits; blanks are only for reading.
std::string Hex(std::string_view digits) {
  // Blanks are dropped so HexToStr sees only hex digits; "0800 00" gives the three bytes 08 00 00.
  std::string packed;
  for (const char c : digits)
    if (c != ' ') packed.push_back(c);
  return HexToStr(packed);
}

// A message of type 0200 whose bitmap announces `fields` (number and packed bytes, ascending).
std::string Message(const std::vector<std::pair<int, std::string>>& fields) {
  // Starts with the 8-byte primary bitmap. Any field above 64 widens it to 16 bytes, and bit 1 is
  // then set so the secondary bitmap is announced.
  std::string bitmap(8, '\0');
  for (const auto& [n, bytes] : fields) {
    if (n > 64) bitmap.resize(16, '\0');
  }
  if (bitmap.size() == 16) bitmap[0] = static_cast<char>(0x80);
  // Field n is bit (n - 1) % 8, counted from the top, of byte (n - 1) / 8. Field 42 gives byte 5,
  // mask 0x40, and field 60 gives byte 7, mask 0x10: the 00 00 00 00 00 40 00 10 of the
  // network-management test.
  for (const auto& [n, bytes] : fields)
    bitmap[(n - 1) / 8] |= static_cast<char>(0x80 >> (n - 1) % 8);
  // Field bytes are appended in the order given, with nothing added, so callers pass ascending
  // numbers and fully packed fields, length prefixes included.
  std::string message = Hex("0200") + bitmap;
  for (const auto& [n, bytes] : fields) message += bytes;
  return message;
}

using Options = std::function<void(TAS2805Message&)>;
// Used by cases that need the default options.
const Options kNoOptions = [](TAS2805Message&) {};

// The sample takes single-field rows and fields inside runs (56, 62, 111, 116, 127). Entries
// inside a run must carry their own Number but the run's definition and name, spelling included.
TEST(AS2805Test, FieldTableKeepsTheDefinitionsAndNames) {
  struct Case {
    int n;
    uint8_t lengthFormat;
    uint8_t dataType;
    int32_t maxLength;
    std::string_view name;
  };
  const Case cases[] = {
      {1, 0, 5, 8, "Extended Bit Map"},
      {2, 1, 1, 20, "P A N"},
      {7, 3, 1, 10, "Transmission Date/Time"},
      {18, 0, 1, 4, "Merchant's Type"},
      {35, 1, 3, 37, "Track 2 Data"},
      {36, 2, 3, 104, "Track 3 Data"},
      {56, 2, 4, 999, "Reserved ISO"},
      {62, 2, 4, 999, "Reserved Private"},
      {73, 7, 1, 6, "Action Date"},
      {96, 0, 5, 8, "Message Secuirty Code"},
      {97, 0, 2, 17, "Net Settlement Amount"},
      {111, 2, 4, 999, "Reserved For ISO Use"},
      {116, 2, 4, 999, "Reserved For National Use"},
      {127, 2, 4, 999, "Reserved For Private Use"},
      {128, 0, 5, 8, "Msg Authentication Code"},
  };
  for (const auto& c : cases) {
    const bitD& def = kAS2805Fields[c.n - 1];
    EXPECT_EQ(def.Number, c.n);
    EXPECT_EQ(def.LengthFormat, c.lengthFormat) << c.n;
    EXPECT_EQ(def.DataType, c.dataType) << c.n;
    EXPECT_EQ(def.MaxLength, c.maxLength) << c.n;
    EXPECT_EQ(def.Name, c.name) << c.n;
  }
}

TEST(AS2805Test, NetworkManagementMessagePacksAndUnpacksByteForByte) {
  // Type 0800 is two BCD bytes, and the bitmap has bits 42 and 60. Field 42 is 15 fixed
  // characters, and field 60 is LLLVAR with the ASCII length 010 before its 10 characters.
  const std::string expected =
      Hex("0800 0000000000400010") + "MERCHANT0000001" + "010" + "ABCDEFGHIJ";
  TAS2805Message message;
  message.MessageType = 800;
  ASSERT_TRUE(message.SetField(42, "MERCHANT0000001", 15));
  ASSERT_TRUE(message.SetField(60, "ABCDEFGHIJ", 10));
  std::string packed;
  ASSERT_TRUE(message.Pack(packed));
  EXPECT_EQ(packed, expected);
  // The bitmap text holds field n at index n - 1. It has only 64 characters because no field above
  // 64 is set.
  std::string bitmap(64, '0');
  bitmap[42 - 1] = bitmap[60 - 1] = '1';
  EXPECT_EQ(message.GetBitmap(), bitmap);

  TAS2805Message parsed;
  TAS2805MessageUnpackResult result;
  parsed.Unpack(expected, result);
  EXPECT_EQ(result.Status, kAS2805UnpackOk);
  EXPECT_EQ(result.ErrorText, "");
  EXPECT_EQ(result.MessageType, 800);
  // After a successful parse FieldNo is the last field number the bitmap covers: 64 here, 128 with
  // a secondary bitmap.
  EXPECT_EQ(result.FieldNo, 64);
  EXPECT_EQ(parsed.MessageType, 800);
  EXPECT_EQ(parsed.GetField(42), "MERCHANT0000001");
  EXPECT_EQ(parsed.GetField(60), "ABCDEFGHIJ");
  EXPECT_EQ(parsed.GetFieldName(60), "Reserved Private");
  // Field 1 stays absent because no secondary bitmap was sent.
  for (int n = 1; n <= kAS2805FieldCount; ++n)
    EXPECT_EQ(parsed.IsFieldPresent(n), n == 42 || n == 60) << n;
}

TEST(AS2805Test, AnEmptyFieldIsPresentWithoutData) {
  TAS2805Message message;
  // A default string_view has no storage. With length 0 SetField must not read it, and the field
  // still counts as present.
  EXPECT_TRUE(message.SetField(60, std::string_view(), 0));  // a view without storage
  EXPECT_TRUE(message.IsFieldPresent(60));
  EXPECT_EQ(message.GetField(60), "");
}

TEST(AS2805Test, FieldAbove64AddsTheSecondaryBitmap) {
  TAS2805Message message;
  message.MessageType = 800;
  ASSERT_TRUE(message.SetField(70, "301", 3));
  std::string packed;
  ASSERT_TRUE(message.Pack(packed));
  // Bit 1 of the primary bitmap announces the secondary one, whose first byte 04 holds bit 70.
  // Field 70's three digits pack right-aligned into 03 01.
  EXPECT_EQ(packed, Hex("0800 8000000000000000 0400000000000000 0301"));
  EXPECT_EQ(message.GetBitmap().size(), 128u);

  TAS2805Message parsed;
  TAS2805MessageUnpackResult result;
  parsed.Unpack(packed, result);
  EXPECT_EQ(result.Status, kAS2805UnpackOk);
  EXPECT_EQ(result.FieldNo, 128);
  // Unpack keeps the secondary bitmap as field 1, as raw bytes named from the table.
  EXPECT_TRUE(parsed.IsFieldPresent(1));
  EXPECT_EQ(parsed.GetField(1), Hex("0400000000000000"));
  EXPECT_EQ(parsed.GetFieldName(1), "Extended Bit Map");
  EXPECT_EQ(parsed.GetField(70), "301");
  EXPECT_TRUE(parsed.IsBitSet(70));
}

// Each case packs one field, checks its bytes on the wire, and reads them back.
TEST(AS2805Test, EachFieldFormPacksAndUnpacks) {
  // wire and readBack differ where unpacking cannot restore the text set: fixed numerics come back
  // zero-filled, signed amounts padded, odd tracks with their pad nibble and short alphanumerics
  // padded in front.
  struct Case {
    std::string_view label;
    Options options;
    int n;
    std::string text;
    std::string wire;      // the packed field
    std::string readBack;  // what unpacking gives
  };
  const auto bcdAlpha = [](TAS2805Message& m) { m.AlphaLengthInBCD = true; };
  const auto special = [](TAS2805Message& m) { m.SpecialFields32And35 = true; };
  // Exactly 37 characters (16 digits, "=", 20 digits), field 35's maximum, so the ASCII length
  // "37" is tested at its limit.
  const std::string track37 = "4564123456789012=25121011234567890123";
  // Worked examples: field 4 holds 12 digits, so "100" packs as 000000000100 and reads back
  // zero-filled. Field 24 holds 3, so "123" gets one 0 nibble in front (0123) and reads back as
  // 123. Field 97 keeps its sign character and packs 16 digits into 8 bytes. Field 41's 8
  // characters put five blanks before ABC.
  const Case cases[] = {
      {"numeric fixed", kNoOptions, 3, "003000", Hex("003000"), "003000"},
      {"numeric fixed shorter than its maximum", kNoOptions, 4, "100", Hex("000000000100"),
       "000000000100"},
      {"numeric odd fixed", kNoOptions, 24, "123", Hex("0123"), "123"},
      {"numeric LLVAR odd", kNoOptions, 2, "4564123", Hex("07 04564123"), "4564123"},
      {"numeric LLVAR even", kNoOptions, 2, "4564123456789012", Hex("16 4564123456789012"),
       "4564123456789012"},
      {"numeric field 32 with ASCII length", special, 32, "12345678901", "11" + Hex("012345678901"),
       "12345678901"},
      // A shorter value keeps its own length, so the message stays readable after it.
      {"numeric field 32 shorter, ASCII length", special, 32, "12345678", "08" + Hex("12345678"),
       "12345678"},
      {"sign and digits", kNoOptions, 97, "C123", "C" + Hex("0000000000000123"),
       "C0000000000000123"},
      // The pad nibble of an odd length stays: twice the byte count.
      {"track LLVAR odd", kNoOptions, 35, "4564=12", Hex("07 4564D12F"), "4564D12F"},
      {"track 2 with ASCII length", special, 35, track37,
       "37" + Hex("4564123456789012D25121011234567890123F"),
       "4564123456789012D25121011234567890123F"},
      {"track LLLVAR", kNoOptions, 36, "0123", Hex("0004 0123"), "0123"},
      {"alphanumeric fixed shorter than its maximum", kNoOptions, 41, "ABC", "     ABC",
       "     ABC"},
      {"alphanumeric LLVAR, ASCII length", kNoOptions, 44, "HELLO", "05HELLO", "HELLO"},
      {"alphanumeric LLVAR, BCD length", bcdAlpha, 44, "HELLO", Hex("05") + "HELLO", "HELLO"},
      {"alphanumeric LLLVAR, ASCII length", kNoOptions, 61, "ABC", "003ABC", "ABC"},
      {"alphanumeric LLLVAR, BCD length", bcdAlpha, 61, "ABCDEFGHIJKL",
       Hex("0012") + "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"field 51 with a 5-digit length", [](TAS2805Message& m) { m.Field51LengthPrefix = true; },
       51, "978", "00003978", "978"},
      {"bits shorter than their size", kNoOptions, 52, Hex("0102"), Hex("0102000000000000"),
       Hex("0102000000000000")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    c.options(message);
    message.MessageType = 200;
    ASSERT_TRUE(message.SetField(c.n, c.text, static_cast<int>(c.text.size())));
    std::string packed;
    ASSERT_TRUE(message.Pack(packed));
    // Compared as hex texts so that a mismatch prints readable digits.
    EXPECT_EQ(StrToHex(packed), StrToHex(Message({{c.n, c.wire}})));

    TAS2805Message parsed;
    // The parser gets the same options, since they change how lengths and field 51 are read.
    c.options(parsed);
    TAS2805MessageUnpackResult result;
    parsed.Unpack(packed, result);
    EXPECT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
    EXPECT_EQ(parsed.GetField(c.n), c.readBack);
    // Length counts what was read, so an odd track counts its pad nibble: "4564=12" reads back as
    // 8 digits.
    EXPECT_EQ(parsed.Field(c.n).Length, static_cast<int32_t>(c.readBack.size()));
  }
}

// No option is set, so Unpack itself decides for each prefix whether it reads as ASCII digits or
// as BCD.
TEST(AS2805Test, LengthPrefixIsAsciiWhenItReadsAsDigitsElseBcd) {
  struct Case {
    std::string_view label;
    int n;
    std::string wire;
    std::string data;
  };
  // In the BCD-31 case the two readings need different lengths. As ASCII 12 the data is
  // ABCDEFGHIJKL; as BCD 31 it would take 13 + 18 = 31 bytes. The x filler keeps either reading
  // inside the message, so only the result shows which one was taken. The track case reads every
  // nibble of its 3 bytes, giving 6 digits for the length 05.
  const Case cases[] = {
      {"ASCII LLVAR", 44, "05HELLO", "HELLO"},
      {"BCD LLVAR", 44, Hex("05") + "HELLO", "HELLO"},
      {"ASCII LLLVAR", 60, "012ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      // 00 12 does not read as three decimal digits, so it is taken as BCD.
      {"BCD LLLVAR", 60, Hex("0012") + "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      // BCD 31 is the character "1": followed by a digit it reads as the ASCII length 12.
      {"BCD LLVAR that reads as ASCII", 45, Hex("31") + "2ABCDEFGHIJKL" + std::string(18, 'x'),
       "ABCDEFGHIJKL"},
      {"numeric BCD LLVAR", 2, Hex("16 4564123456789012"), "4564123456789012"},
      {"track ASCII LLVAR", 35, "05" + Hex("4564D0"), "4564D0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    TAS2805MessageUnpackResult result;
    message.Unpack(Message({{c.n, c.wire}}), result);
    EXPECT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
    EXPECT_EQ(message.GetField(c.n), c.data);
  }
}

// A packed currency code reads as all four nibbles of its two bytes, so 0036 keeps its leading 0.
// The length-prefixed field 51 returns only the characters after its prefix.
TEST(AS2805Test, CurrencyCodesAreCharactersOrPackedDigits) {
  struct Case {
    std::string_view label;
    Options options;
    int n;
    std::string wire;
    std::string data;
  };
  const Case cases[] = {
      {"characters", kNoOptions, 49, "036", "036"},
      {"packed digits", kNoOptions, 49, Hex("0036"), "0036"},
      {"field 50 characters", kNoOptions, 50, "840", "840"},
      {"field 50 packed", kNoOptions, 50, Hex("0840"), "0840"},
      {"field 51 packed", kNoOptions, 51, Hex("0978"), "0978"},
      {"field 51 with a length prefix", [](TAS2805Message& m) { m.Field51LengthPrefix = true; }, 51,
       "00003978", "978"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    c.options(message);
    TAS2805MessageUnpackResult result;
    message.Unpack(Message({{c.n, c.wire}}), result);
    EXPECT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
    EXPECT_EQ(message.GetField(c.n), c.data);
  }
}

// The five characters of an unreadable length are consumed and give no data. Field 52 reading
// correctly right after them shows the position moved on by exactly five.
TEST(AS2805Test, Field51WhoseLengthIsNoNumberReadsEmptyAndParsingGoesOn) {
  TAS2805Message message;
  message.Field51LengthPrefix = true;
  TAS2805MessageUnpackResult result;
  message.Unpack(Message({{51, "00-03"}, {52, Hex("0123456789ABCDEF")}}), result);
  EXPECT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
  EXPECT_TRUE(message.IsFieldPresent(51));
  EXPECT_EQ(message.GetField(51), "");
  EXPECT_EQ(message.GetField(52), Hex("0123456789ABCDEF"));
}

// Field 43 reading intact after field 42 shows the option changes how many bytes field 42
// consumes, not just its value.
TEST(AS2805Test, Field42IsElevenCharactersWhenAsked) {
  const std::string name = "QUILLANE STORE 1        MELBOURNE    AU ";
  struct Case {
    std::string_view label;
    bool length11;
    std::string field42;
  };
  const Case cases[] = {
      {"fifteen characters", false, "MERCHANT0000001"},
      {"eleven characters", true, "MERCHANT001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    message.Field42Length11 = c.length11;
    TAS2805MessageUnpackResult result;
    message.Unpack(Message({{42, c.field42}, {43, name}}), result);
    EXPECT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
    EXPECT_EQ(message.GetField(42), c.field42);
    EXPECT_EQ(message.GetField(43), name);
  }
}

// The text after the common prefix names the reading step that ran out of bytes. FieldNo is the
// field being read, 1 for either bitmap. Three bytes are too few for any message and give the
// too-short status with FieldNo 0 and no text.
TEST(AS2805Test, BadMessagesGiveTheStatusFieldAndText) {
  const std::string prefix = "Attempted to access data greater than message length ";
  struct Case {
    std::string_view label;
    Options options;
    std::string bytes;
    int32_t status;
    int32_t fieldNo;
    std::string text;
  };
  // Each cut-short case gives less than its field needs. Field 3 has 2 of 3 bytes. Field 97 has
  // one of its 8 digit bytes after the sign. Field 35's length 37 asks for 19 bytes but gets 2.
  // Field 52 has 2 of 8 bytes. Field 51 has 3 of its 5 length characters. Texts are compared
  // exactly, including the step named for each type.
  const Case cases[] = {
      {"three bytes", kNoOptions, Hex("080000"), -6, 0, ""},
      {"bitmap cut short", kNoOptions, Hex("0800 00000000"), -7, 1,
       "The AS2805 message does not contain the data specified in the BitMap"},
      {"secondary bitmap cut short", kNoOptions, Hex("0800 8000000000000000 0400"), -7, 1,
       prefix + "getting Bits field data"},
      {"numeric data", kNoOptions, Message({{3, Hex("0030")}}), -7, 3,
       prefix + "getting numeric field data"},
      {"numeric length", kNoOptions, Message({{2, ""}}), -7, 2,
       prefix + "converting LLLVar numeric field BCD length"},
      {"sign and digits", kNoOptions, Message({{97, "C" + Hex("00")}}), -7, 97,
       prefix + "getting XNumeric field data"},
      {"track LLVAR length", kNoOptions, Message({{35, ""}}), -7, 35,
       prefix + "converting LLVar TrackX field BCD length"},
      {"track LLLVAR length", kNoOptions, Message({{36, Hex("00")}}), -7, 36,
       prefix + "converting LLLVar TrackX field BCD length"},
      {"track data", kNoOptions, Message({{35, Hex("37 4564")}}), -7, 35,
       prefix + "getting TrackX field data"},
      {"packed currency code", kNoOptions, Message({{50, Hex("08")}}), -7, 50,
       prefix + "getting TrackX field data"},
      {"alphanumeric LLVAR length", kNoOptions, Message({{44, ""}}), -7, 44,
       prefix + "converting LLVar AlphaNum field BCD length"},
      {"alphanumeric LLLVAR length", kNoOptions, Message({{60, Hex("00")}}), -7, 60,
       prefix + "converting LLLVar AlphaNum field BCD length"},
      {"alphanumeric data", kNoOptions, Message({{41, "ABC"}}), -7, 41,
       prefix + "getting AlphaNum field data"},
      {"field 51 length cut short", [](TAS2805Message& m) { m.Field51LengthPrefix = true; },
       Message({{51, "000"}}), -7, 51, prefix + "getting AlphaNum field data"},
      {"bits data", kNoOptions, Message({{52, Hex("0102")}}), -7, 52,
       prefix + "getting Bits field data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    c.options(message);
    TAS2805MessageUnpackResult result;
    message.Unpack(c.bytes, result);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.FieldNo, c.fieldNo);
    EXPECT_EQ(result.ErrorText, c.text);
  }
}

// Field 41 has 4 of its 8 characters, so parsing stops there. Field 3, read earlier, keeps its
// value, and field 41 is marked present with no data.
TEST(AS2805Test, FieldsBeforeAnErrorKeepTheirValues) {
  TAS2805Message message;
  TAS2805MessageUnpackResult result;
  message.Unpack(Message({{3, Hex("003000")}, {41, "TERM"}}), result);
  EXPECT_EQ(result.Status, kAS2805UnpackError);
  EXPECT_EQ(result.FieldNo, 41);
  EXPECT_EQ(message.GetField(3), "003000");
  EXPECT_TRUE(message.IsFieldPresent(41));
  EXPECT_EQ(message.GetField(41), "");
}

// A field and a name set by hand before the first Unpack, and the fields of that first message,
// must all be gone after the second Unpack. Repacking must then give exactly the second message's
// bytes, so nothing stale is left in the bitmap or the stored data.
TEST(AS2805Test, UnpackForgetsTheEarlierMessage) {
  TAS2805Message message;
  TAS2805MessageUnpackResult result;
  message.SetField(48, "kept from before", 16);
  message.SetFieldName(48, "Own name");
  message.Unpack(Message({{3, Hex("003000")}, {41, "TERMID01"}}), result);
  ASSERT_EQ(result.Status, kAS2805UnpackOk);
  const std::string second = Message({{42, "MERCHANT0000001"}});
  message.Unpack(second, result);
  ASSERT_EQ(result.Status, kAS2805UnpackOk);
  for (const int n : {3, 41, 48}) {
    EXPECT_FALSE(message.IsFieldPresent(n)) << n;
    EXPECT_EQ(message.GetField(n), "") << n;
    EXPECT_EQ(message.GetFieldName(n), "") << n;
  }
  std::string packed;
  ASSERT_TRUE(message.Pack(packed));
  EXPECT_EQ(packed, second);
}

// One message covers every data type and length form, a field above 64 and the last field 128. The
// parsed message is then repacked and must give identical bytes. The tracks have even digit
// counts, since an odd one would read back with its pad nibble. Field 48 carries 0x01 and 0xFF
// bytes but no NUL, which SetField would stop at.
TEST(AS2805Test, MessageWithEveryFieldTypeRoundTrips) {
  TAS2805Message message;
  message.MessageType = 210;
  const std::vector<std::pair<int, std::string>> fields = {
      {2, "4564123456789012345"},                       // numeric LLVAR, odd
      {3, "003000"},                                    // numeric fixed
      {11, "000123"},                                   // numeric fixed
      {35, "4564123456789012D25121011234567890"},       // track LLVAR, even
      {36, "0123456789D12345"},                         // track LLLVAR
      {39, "00"},                                       // alphanumeric fixed
      {43, "QUILLANE STORE 1        MELBOURNE    AU"},  // alphanumeric fixed, 39 of 40
      {44, "ADDITIONAL"},                               // alphanumeric LLVAR
      {48, std::string("\x01\x02 private \xFF", 12)},   // alphanumeric LLLVAR
      {49, "036"},                                      // currency code
      {52, Hex("0123456789ABCDEF")},                    // bits
      {70, "301"},                                      // numeric fixed, odd, secondary bitmap
      {97, "D0000000000001234"},                        // sign and digits
      {128, Hex("FEDCBA9876543210")},                   // bits, last field
  };
  for (const auto& [n, text] : fields)
    ASSERT_TRUE(message.SetField(n, text, static_cast<int>(text.size()))) << n;
  std::string packed;
  ASSERT_TRUE(message.Pack(packed));

  TAS2805Message parsed;
  TAS2805MessageUnpackResult result;
  parsed.Unpack(packed, result);
  ASSERT_EQ(result.Status, kAS2805UnpackOk) << result.ErrorText;
  EXPECT_EQ(result.MessageType, 210);
  for (const auto& [n, text] : fields) {
    // Only field 43 differs: it has 39 of its 40 characters, padded with one blank in front.
    const std::string expected = n == 43 ? " " + text : text;  // padded in front to 40
    EXPECT_EQ(parsed.GetField(n), expected) << n;
  }
  std::string again;
  ASSERT_TRUE(parsed.Pack(again));
  EXPECT_EQ(StrToHex(again), StrToHex(packed));
}

TEST(AS2805Test, OverlongFieldsAreRefused) {
  // An unpacked field may be longer than its maximum; packing it again is refused.
  TAS2805Message message;
  TAS2805MessageUnpackResult result;
  // Length 30 exceeds field 44's maximum of 25, yet Unpack accepts it.
  message.Unpack(Message({{44, "30" + std::string(30, 'A')}}), result);
  ASSERT_EQ(result.Status, kAS2805UnpackOk);
  EXPECT_EQ(message.GetField(44).size(), 30u);
  // out starts non-empty to show that a failing Pack empties it.
  std::string packed = "stale";
  EXPECT_FALSE(message.Pack(packed));
  EXPECT_EQ(packed, "");
  EXPECT_NE(message.LastError().find("Field 44"), std::string::npos) << message.LastError();

  struct Case {
    std::string_view label;
    bool escaped;
    int n;
    std::string text;
    bool accepted;
  };
  // Field 39 holds at most 2. Escapes are counted after decoding, so the eight characters of
  // \x01\x02 make 2 bytes and pass, while three escapes make 3 and fail. Field numbers 0 and 129
  // lie outside 1..128.
  const Case cases[] = {
      {"at the maximum", false, 39, "00", true},
      {"one over", false, 39, "000", false},
      {"escapes count as bytes", true, 39, "\\x01\\x02", true},
      {"decoded one over", true, 39, "\\x01\\x02\\x03", false},
      {"field number 0", false, 0, "1", false},
      {"field number 129", false, 129, "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message target;
    target.EscapedInput = c.escaped;
    // A known value is set first, so every refused call, including those aimed at fields 0 and
    // 129, can be checked to leave field 39 as it was.
    target.SetField(39, "XY", 2);
    EXPECT_EQ(target.SetField(c.n, c.text, static_cast<int>(c.text.size())), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(target.GetField(39), "XY");
    }
  }
}

TEST(AS2805Test, SetFieldTakesTheGivenLength) {
  struct Case {
    std::string_view label;
    bool escaped;
    std::string text;
    int length;
    std::string data;
  };
  // A length beyond the text stops at its end. A negative length gives an empty field that is
  // still accepted and present. The length cuts the text before decoding, so 6 characters of
  // \x41\x42 leave a partial escape that stays literal. A raw NUL ends the text, while an escaped
  // one gives a NUL byte.
  const Case cases[] = {
      {"whole text", false, "ABCDEF", 6, "ABCDEF"},
      {"first characters", false, "ABCDEF", 3, "ABC"},
      {"length beyond the text", false, "ABC", 10, "ABC"},
      {"negative length", false, "ABC", -4, ""},
      {"text ends at a NUL", false, std::string("AB\0CD", 5), 5, "AB"},
      {"escapes in either case", true, "\\x41\\X42c", 9, "ABc"},
      {"escape of the first characters only", true, "\\x41\\x42", 6, "A\\x"},
      {"not an escape", true, "\\xZZ\\", 5, "\\xZZ\\"},
      {"escaped NUL", true, "A\\x00B", 6, std::string("A\0B", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TAS2805Message message;
    message.EscapedInput = c.escaped;
    ASSERT_TRUE(message.SetField(48, c.text, c.length));
    EXPECT_EQ(message.GetField(48), c.data);
    EXPECT_TRUE(message.IsFieldPresent(48));
  }
}

// Field 61's data follows field 60's in the store. Growing 60 to 200 bytes must take new room
// instead of overwriting 61, and shrinking 61 to one byte reuses its own slot. Setting 60 empty
// keeps it present with Length 0.
TEST(AS2805Test, SetFieldReusesAndGrowsItsRoom) {
  TAS2805Message message;
  const std::string longer(200, 'L');
  ASSERT_TRUE(message.SetField(60, "short", 5));
  ASSERT_TRUE(message.SetField(61, "other", 5));
  ASSERT_TRUE(message.SetField(60, longer, 200));
  ASSERT_TRUE(message.SetField(61, "x", 1));
  EXPECT_EQ(message.GetField(60), longer);
  EXPECT_EQ(message.GetField(61), "x");
  ASSERT_TRUE(message.SetField(60, "", 0));
  EXPECT_TRUE(message.IsFieldPresent(60));
  EXPECT_EQ(message.Field(60).Length, 0);
}

// The first bit makes a 64-character bitmap, and bit 70 widens it to 128 while bit 3 survives.
// SetBitmap stores its text as given, so after "01" bit 2 is set and bit 3, past the text, reads
// false.
TEST(AS2805Test, SetBitKeepsTheBitsAlreadySet) {
  TAS2805Message message;
  message.SetBit(3);
  EXPECT_EQ(message.GetBitmap().size(), 64u);
  message.SetBit(70);
  const std::string& bitmap = message.GetBitmap();
  ASSERT_EQ(bitmap.size(), 128u);
  for (int n = 1; n <= 128; ++n) EXPECT_EQ(message.IsBitSet(n), n == 3 || n == 70) << n;
  EXPECT_EQ(bitmap.find_first_not_of("01"), std::string::npos);
  EXPECT_FALSE(message.IsBitSet(129));
  message.SetBitmap("01");
  EXPECT_TRUE(message.IsBitSet(2));
  EXPECT_FALSE(message.IsBitSet(3));
}

TEST(AS2805Test, FieldTextsForDisplay) {
  TAS2805Message message;
  TAS2805MessageUnpackResult result;
  // Field 60's ASCII length 002 covers the two bytes 0A FF. Field 41 mixes printable characters
  // with 0x01, 0x7F and 0xFF.
  message.Unpack(Message({{39, "00"},
                          {41, std::string("T\x01\x7F~ \\9\xFF", 8)},
                          {52, Hex("0102030405060708")},
                          {60, "002" + Hex("0AFF")}}),
                 result);
  ASSERT_EQ(result.Status, kAS2805UnpackOk);
  struct Case {
    int n;
    std::function<std::string(const TAS2805Message&, int)> text;
    std::string expected;
  };
  const auto display = [](const TAS2805Message& m, int n) { return m.GetFieldDisplayText(n); };
  const auto escaped = [](const TAS2805Message& m, int n) { return m.GetFieldEscapedText(n); };
  const auto spaced = [](const TAS2805Message& m, int n) { return m.GetFieldSpacedHex(n); };
  const auto bits = [](const TAS2805Message& m, int n) { return m.GetFieldBitStr(n); };
  // Bits and LLLVAR fields display as spaced hex with a trailing blank, and the fixed alphanumeric
  // field 39 as its characters. Escaped text writes bytes outside 32..126 as \x and two hex
  // digits, and the backslash stays as it is. Bit strings separate bytes with one blank and have
  // none at the end. An absent field gives an empty text.
  const Case cases[] = {
      {39, display, "00"},     {52, display, "01 02 03 04 05 06 07 08 "},
      {60, display, "0A FF "}, {41, escaped, "T\\x01\\x7F~ \\9\\xFF"},
      {39, spaced, "30 30 "},  {60, bits, "00001010 11111111"},
      {40, display, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(message, c.n), c.expected) << c.n;
}

// No name exists before Unpack or SetFieldName, and Unpack replaces a caller's name with the
// table's. Field(n).Name returns the same name as GetFieldName.
TEST(AS2805Test, FieldNamesComeFromTheTableOrTheCaller) {
  TAS2805Message message;
  EXPECT_EQ(message.GetFieldName(39), "");
  message.SetFieldName(39, "Reply");
  EXPECT_EQ(message.GetFieldName(39), "Reply");
  EXPECT_EQ(message.Field(39).Name, "Reply");
  TAS2805MessageUnpackResult result;
  message.Unpack(Message({{39, "00"}}), result);
  EXPECT_EQ(message.GetFieldName(39), "Response Code");
  // Clearing presence is checked on its own; field 0 lies outside 1..128 and has no name.
  message.SetFieldPresent(39, false);
  EXPECT_FALSE(message.IsFieldPresent(39));
  EXPECT_EQ(message.GetFieldName(0), "");
}

TEST(AS2805Test, ConversionHelpers) {
  std::string text = "ab";
  // The position is 1-based, so bytes 2 and 3 of 00 12 AB are 12 AB. They are written from offset
  // 1 of "ab", overwriting "b" and growing the text to "a12AB". From position 3 only one byte
  // remains, so the second call fails.
  EXPECT_TRUE(TAS2805Message::BCDToHexText(Hex("0012AB"), 2, 2, 1, text));
  EXPECT_EQ(text, "a12AB");
  EXPECT_FALSE(TAS2805Message::BCDToHexText(Hex("0012AB"), 3, 2, 0, text));

  struct Case {
    std::string label;
    std::string actual;
    std::string expected;
  };
  // ReadBCD of 4 digits needs 2 bytes, so 08 alone and position 3 of a 2-byte text both give -1.
  // PackDigits fills missing characters with 0 ("1" becomes 1000) and turns "=" into D, with an F
  // pad after an odd count. BitStrToBytes reads the lone ninth bit as its own byte, 01.
  // NumToZeroStr keeps the first digits of a number wider than asked.
  const Case cases[] = {
      {"ReadBCD", std::to_string(TAS2805Message::ReadBCD(Hex("0800"), 1, 4)), "800"},
      {"ReadBCD beyond the data", std::to_string(TAS2805Message::ReadBCD(Hex("08"), 1, 4)), "-1"},
      {"ReadBCD at the end", std::to_string(TAS2805Message::ReadBCD(Hex("0812"), 3, 2)), "-1"},
      {"NumToBCD", TAS2805Message::NumToBCD(12, 2), Hex("12")},
      {"NumToBCD four digits", TAS2805Message::NumToBCD(800, 4), Hex("0800")},
      {"PackDigits odd", TAS2805Message::PackDigits("123", 3), Hex("123F")},
      {"PackDigits with =", TAS2805Message::PackDigits("4564=12", 7), Hex("4564D12F")},
      {"PackDigits short text", TAS2805Message::PackDigits("1", 4), Hex("1000")},
      {"BytesToBitStr", TAS2805Message::BytesToBitStr(Hex("A501")), "1010010100000001"},
      {"BitStrToBytes", TAS2805Message::BitStrToBytes("1010010100000001"), Hex("A501")},
      {"BitStrToBytes short group", TAS2805Message::BitStrToBytes("000000011"), Hex("0101")},
      {"NumToZeroStr", TAS2805Message::NumToZeroStr(42, 5), "00042"},
      {"NumToZeroStr longer", TAS2805Message::NumToZeroStr(12345, 3), "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.label;
}

}  // namespace
