#include "common/CardDataMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string masked;
};

template <size_t N>
void ExpectAll(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    EXPECT_EQ(MaskCardData(c.text), c.masked) << c.name;
    // Masking is stable: a masked line stays as it is.
    EXPECT_EQ(MaskCardData(c.masked), c.masked) << c.name << " (masked twice)";
  }
}

TEST(CardDataMaskTest, CardNumbersKeepTheirFirstSixAndLastFourDigits) {
  const Case cases[] = {
      {"16 digits", "PAN 4564456445644564 ok", "PAN 456445******4564 ok"},
      {"13 digits", "4000001234562", "400000***4562"},
      {"19 digits", "(6011000990139424124)", "(601100*********4124)"},
      {"after a dash", "card-4564456445644564.", "card-456445******4564."},
      {"two numbers", "4564456445644564,5123456789012346", "456445******4564,512345******2346"},
      {"12 digits stay", "STAN 123456789012", "STAN 123456789012"},
      {"20 digits stay", "12345678901234567890", "12345678901234567890"},
      {"failing the check", "TXN 4564456445644565", "TXN 4564456445644565"},
      {"15-digit CaID", "CaID:[123456789012345];", "CaID:[123456789012345];"},
      {"socket ID", "VyrClientRecv(7F00000100000000): ", "VyrClientRecv(7F00000100000000): "},
      {"reference", "REF4564456445644564 and REF0000000000003",
       "REF4564456445644564 and REF0000000000003"},
      {"between letters", "pan=A4564456445644564B", "pan=A4564456445644564B"},
      {"run on from other digits", "000001004564456445644564", "000001004564456445644564"},
      {"empty", "", ""},
      {"no digits", "Connected to host", "Connected to host"},
  };
  ExpectAll(cases);
}

// Written in groups, as people and some terminals write them, a card number is masked like an
// unbroken one; the separators keep their places.
TEST(CardDataMaskTest, CardNumbersInGroupsAreMaskedLikeUnbrokenOnes) {
  const Case cases[] = {
      {"blanks", "responsetext=\"4532 0151 1283 0366\"", "responsetext=\"4532 01** **** 0366\""},
      {"dashes", "card 4532-0151-1283-0366.", "card 4532-01**-****-0366."},
      {"dots", "4532.0151.1283.0366", "4532.01**.****.0366"},
      {"slashes", "4532/0151/1283/0366", "4532/01**/****/0366"},
      {"two blanks", "4532  0151  1283  0366", "4532  01**  ****  0366"},
      {"15 digits in 4-6-5", "3782 822463 10005", "3782 82**** *0005"},
      {"19 digits", "6011 0009 9013 9424 124", "6011 00** **** ***4 124"},
      {"19 digits in seven groups", "601 100 099 013 942 412 4", "601 100 *** *** *** 412 4"},
      {"13 digits", "4000 0012 3456 2", "4000 00** *456 2"},
      {"mixed separators", "4532 0151-1283 0366", "4532 01**-**** 0366"},
      {"two numbers", "4532 0151 1283 0366, 4564-4564-4564-4564",
       "4532 01** **** 0366, 4564-45**-****-4564"},
      {"failing the check", "4532 0151 1283 0367", "4532 0151 1283 0367"},
      {"groups run on from a word", "REF4532 0151 1283 0366", "REF4532 0151 1283 0366"},
      {"groups running into a word", "4532 0151 1283 0366X", "4532 0151 1283 0366X"},
      // As a masked number's middle: what its masking kept is no group of a new one.
      {"groups running into a '*'", "4532 0151 1283 0366*", "4532 0151 1283 0366*"},
      {"a date and time", "2026-12-31 23:55:29", "2026-12-31 23:55:29"},
      {"a store client's date and time", "01132000 000000", "01132000 000000"},
      {"groups too short", "45 32 01 51 12 83 03 66", "45 32 01 51 12 83 03 66"},
      // A class identifier's hex digits seldom read as a card number grouped 8-4-4; these do.
      {"groups of a class identifier", "{45320151-1283-0366-ABCD-0123456789AB}",
       "{453201**-****-0366-ABCD-0123456789AB}"},
      {"letters joined by a dash before", "ABCD-4532-0151-1283-0366", "ABCD-4532-01**-****-0366"},
      {"words after a blank", "4532 0151 1283 0366 APPROVED", "4532 01** **** 0366 APPROVED"},
  };
  ExpectAll(cases);
}

// Beside other digits a card number in groups is one window of a longer run of groups: every
// window that reads as a card number is masked, as the same number unbroken is.
TEST(CardDataMaskTest, CardNumbersInGroupsAreMaskedAmongOtherGroups) {
  const Case cases[] = {
      {"card then expiry", "4532 0151 1283 0366 1225", "4532 01** **** 0366 1225"},
      {"card then expiry, unbroken", "4532015112830366 1225", "453201******0366 1225"},
      {"card then CVV and expiry", "responsetext=\"4532 0151 1283 0366 123 12/25\"",
       "responsetext=\"4532 01** **** 0366 123 12/25\""},
      {"20 digits in all", "4532 0151 1283 0366 0000", "4532 01** **** 0366 0000"},
      {"lane number before", "Lane 2 4532 0151 1283 0366", "Lane 2 4532 01** **** 0366"},
      {"lane number before, unbroken", "Lane 2 4532015112830366", "Lane 2 453201******0366"},
      {"date before", "15/12/2026 4532 0151 1283 0366", "15/12/2026 4532 01** **** 0366"},
      // "00 4532 0151 1283 0366" reads as a card number too: zeros add nothing to the Luhn sum.
      {"time before", "12:30:00 4532 0151 1283 0366", "12:30:00 4532 **** **** 0366"},
      {"amount before", "Amount 000012.50 4532 0151 1283 0366",
       "Amount 000012.50 4532 01** **** 0366"},
      {"three groups before", "1234 5678 9012 4532 0151 1283 0366",
       "1234 5678 9012 4532 01** **** 0366"},
      {"two cards in a row", "4532 0151 1283 0366 4564 4564 4564 4564",
       "4532 01** **** 0366 4564 45** **** 4564"},
      {"label joined by a dash", "PAN-4532 0151 1283 0366", "PAN-4532 01** **** 0366"},
      {"label joined by a dash, unbroken", "PAN-4532015112830366", "PAN-453201******0366"},
      {"after a masked number", "456445******4564 4532 0151 1283 0366",
       "456445******4564 4532 01** **** 0366"},
      // "2024 4532 0151 1283" passes the check too: neither window shows more than its own first
      // six and last four digits.
      {"overlapping windows", "15/12/2024 4532 0151 1283 0366", "15/12/2024 45** **** **** 0366"},
  };
  ExpectAll(cases);
}

// The wider rule keeps ordinary numbers readable: about one in ten runs of digits passes the
// Luhn check, so only windows shaped as card numbers are looked at.
TEST(CardDataMaskTest, ShortNumbersInGroupsStayReadable) {
  const Case cases[] = {
      {"a date", "15/12/2026", "15/12/2026"},
      {"a time", "12:30:00", "12:30:00"},
      {"an amount", "12.50", "12.50"},
      {"addresses", "10.1.2.3 192.168.100.200", "10.1.2.3 192.168.100.200"},
      {"a trace line's stamp", "\"15/12/2026\",\"12:30:00:123\"",
       "\"15/12/2026\",\"12:30:00:123\""},
      // 13 digits passing the check, but in two groups of six and one digit.
      {"two wide groups and a digit", "311226 235529 0", "311226 235529 0"},
      {"12 digits in groups", "4532 0151 1283", "4532 0151 1283"},
  };
  ExpectAll(cases);
}

// Groups joined by tabs, non-breaking spaces or a run of up to three joiners, in the groupings
// terminals and receipts print: masked wherever they stand, the joiners kept.
TEST(CardDataMaskTest, CardNumbersInGroupsJoinedByTabsNonBreakingSpacesOrRunsOfJoiners) {
  const Case cases[] = {
      // As a console's XML text carries them, and the trace quotes it.
      {"tab references", "<a t=\"4532&#9;0151&#9;1283&#9;0366\"/>",
       "<a t=\"4532&#9;01**&#9;****&#9;0366\"/>"},
      {"non-breaking space references", "card 4532&#160;0151&#160;1283&#160;0366.",
       "card 4532&#160;01**&#160;****&#160;0366."},
      {"references in hex and with zeros", "4532&#x9;0151&#X09;1283&#009;0366",
       "4532&#x9;01**&#X09;****&#009;0366"},
      {"a dropped entity", "4532&nbsp;0151&nbsp;1283&nbsp;0366",
       "4532&nbsp;01**&nbsp;****&nbsp;0366"},
      {"references of marks", "4532&#45;0151&#45;1283&#45;0366", "4532&#45;01**&#45;****&#45;0366"},
      // As a store client's text holds them.
      {"tabs", "4532\t0151\t1283\t0366", "4532\t01**\t****\t0366"},
      {"non-breaking spaces",
       "4532\xA0"
       "0151\xA0"
       "1283\xA0"
       "0366",
       "4532\xA0"
       "01**\xA0"
       "****\xA0"
       "0366"},
      {"blank, dash, blank", "4532 - 0151 - 1283 - 0366", "4532 - 01** - **** - 0366"},
      {"two dashes", "4532--0151--1283--0366", "4532--01**--****--0366"},
      {"commas", "4532,0151,1283,0366", "4532,01**,****,0366"},
      {"comma and blank", "4532, 0151, 1283, 0366", "4532, 01**, ****, 0366"},
      {"underscores", "4532_0151_1283_0366", "4532_01**_****_0366"},
      {"three joiners", "4532 _ 0151 _ 1283 _ 0366", "4532 _ 01** _ **** _ 0366"},
      {"8-8", "45320151 12830366", "453201** ****0366"},
      {"6-10", "453201 5112830366", "453201 ******0366"},
      {"2-4-4-4-2", "45 3201 5112 8303 66", "45 3201 **** **03 66"},
      {"4-4-8", "4532 0151 12830366", "4532 01** ****0366"},
      {"6-10 with tabs", "pan=\"453201\t5112830366\"", "pan=\"453201\t******0366\""},
      {"beside an expiry", "45320151 12830366 12/25", "453201** ****0366 12/25"},
      {"in a line of fields", "Card:\t4532\t0151\t1283\t0366\tExp:\t12/25",
       "Card:\t4532\t01**\t****\t0366\tExp:\t12/25"},
  };
  ExpectAll(cases);
}

// Near misses of the rule stay whole, and so do lines full of dates, times, amounts and
// addresses, whose runs of groups would pass the Luhn check one time in ten if their joints were
// read as a card number's.
TEST(CardDataMaskTest, WhatOnlyLooksLikeACardNumberInGroupsStaysWhole) {
  const Case cases[] = {
      {"a group of one digit", "4 532 0151 1283 0366", "4 532 0151 1283 0366"},
      {"four joiners", "4532    0151    1283    0366", "4532    0151    1283    0366"},
      {"four joiners of two kinds", "4532 -- 0151 -- 1283 -- 0366", "4532 -- 0151 -- 1283 -- 0366"},
      {"failing the check", "4532\t0151\t1283\t0367", "4532\t0151\t1283\t0367"},
      {"12 digits", "4532\t0151\t1283", "4532\t0151\t1283"},
      {"20 digits", "4532015112 8303660000", "4532015112 8303660000"},
      {"a group wider than ten", "4532 015112830366", "4532 015112830366"},
      {"inner groups of two", "30 31 32 33 34 35 36 37", "30 31 32 33 34 35 36 37"},
      {"groups of two joined unlike", "45 3201-5112 8303 66", "45 3201-5112 8303 66"},
      {"a reference to no joiner", "4532&#58;0151&#58;1283&#58;0366",
       "4532&#58;0151&#58;1283&#58;0366"},
      {"times", "4532:0151:1283:0366", "4532:0151:1283:0366"},
      {"key-value texts", "a=4532|b=0151|c=1283|d=0366", "a=4532|b=0151|c=1283|d=0366"},
      {"a range of dates", "11/12/2026 - 12/12/2026", "11/12/2026 - 12/12/2026"},
      {"amounts", "12.50 110.00 10.25 17.10", "12.50 110.00 10.25 17.10"},
      {"amounts and commas", "Totals 125.00, 75.50, 300.25", "Totals 125.00, 75.50, 300.25"},
      {"a store client's date and time", "14122026 101507", "14122026 101507"},
      {"a short date and time and a number", "141226 101507 12", "141226 101507 12"},
      {"addresses", "100.64.0.1:4000, 192.168.100.200, 10.0.0.9",
       "100.64.0.1:4000, 192.168.100.200, 10.0.0.9"},
      {"a trace line",
       "\"11/12/2026\",\"12:12:20:260\",\"TVyrServer\",\"2\",\"Totals 11/12/2026 - 12/12/2026: "
       "12.50 110.00 10.25 17.10\"",
       "\"11/12/2026\",\"12:12:20:260\",\"TVyrServer\",\"2\",\"Totals 11/12/2026 - 12/12/2026: "
       "12.50 110.00 10.25 17.10\""},
  };
  ExpectAll(cases);
}

// The scan looks at each group with the few before it, however long the run: every card in a
// long run of groups is found.
TEST(CardDataMaskTest, CardNumbersInALongRunOfGroups) {
  std::string text;
  std::string masked;
  for (int i = 0; i < 10000; ++i) {
    text += "4532 0151 1283 0366 4564 4564 4564 4564 ";
    masked += "4532 01** **** 0366 4564 45** **** 4564 ";
  }
  const std::string out = MaskCardData(text);
  ASSERT_EQ(out.size(), masked.size());
  const auto differs = std::ranges::mismatch(out, masked).in1;
  EXPECT_TRUE(differs == out.end()) << "first difference at " << differs - out.begin();
}

TEST(CardDataMaskTest, TrackTwoBecomesItsLength) {
  const Case cases[] = {
      {"digits=digits", "Track2 4564456445644564=25121011234567890 end", "Track2 [track2 34] end"},
      {"sentinels", "card ;4564456445644564=25121011234567890? read", "card [track2 36] read"},
      {"sentinel, no end", ";4564456445644564=2512", "[track2 22]"},
      {"packed as hex", "35: 4564456445644564D2512101123456789F|", "35: [track2 34]|"},
      {"glued to other fields", "P04564456445644564=2512101?", "P[track2 26]"},
      {"expiry only", "4564456445644564=2512", "[track2 21]"},
      {"equals with nothing after", "4564456445644564=", "456445******4564="},
      {"D without expiry", "4564456445644564D12", "4564456445644564D12"},
      {"short number with equals", "12345=6789", "12345=6789"},
  };
  ExpectAll(cases);
}

TEST(CardDataMaskTest, TrackOneBecomesItsLength) {
  const Case cases[] = {
      {"sentinels", "read %B4564456445644564^CITIZEN/JOHN Q^2512101000000000123?;",
       "read [track1 54];"},
      {"no sentinels", "45: B4564456445644564^CITIZEN/JOHN^25121010000 next",
       "45: [track1 42] next"},
      {"no second caret", "B4564456445644564^CITIZEN", "B456445******4564^CITIZEN"},
      {"B inside a word", "AB4564456445644564^X^2512?", "AB456445******4564^X^2512?"},
      {"B after a bracket", "]B4564456445644564^X^2512?", "]B456445******4564^X^2512?"},
      {"B after a field separator", "45=B4564456445644564^X^2512?", "45=[track1 25]"},
  };
  ExpectAll(cases);
}

TEST(CardDataMaskTest, MarkedPinBlocksBecomeTheirLength) {
  const Case cases[] = {
      {"pin block", "PIN block: 0412AC89ABCDEF01", "PIN block: [pinblock 16]"},
      {"one word", "pinblock=0412ac89abcdef01;", "pinblock=[pinblock 16];"},
      {"underscore, brackets", "PIN_BLOCK [0412AC89ABCDEF01]", "PIN_BLOCK [[pinblock 16]]"},
      {"field name", "52 PIN Data : \"0412AC89ABCDEF01\"", "52 PIN Data : \"[pinblock 16]\""},
      {"spaced pairs", "PIN Data 04 12 AC 89 AB CD EF 01", "PIN Data [pinblock 23]"},
      {"word after", "PIN block accepted", "PIN block accepted"},
      {"unmarked hex stays", "MAC 0412AC89ABCDEF01", "MAC 0412AC89ABCDEF01"},
      {"part of a word", "SPIN block 0412AC89", "SPIN block 0412AC89"},
      {"database is no marker", "PIN database 0412AC89", "PIN database 0412AC89"},
      {"card number run on into a word", "PIN block:(0412456445644566PIN",
       "PIN block:(0412456445644566PIN"},
      {"track data run on into a word", "PINblock224B822282227282D4444p",
       "PINblock224B[track2 17]p"},
      {"a mark with four digits", "PIN block " + std::string(1000, 'A'),
       "PIN block [pinblock 1000]"},
      {"marks stay as they are", "[pinblock 1234] [track2 36]", "[pinblock 1234] [track2 36]"},
  };
  ExpectAll(cases);
}

TEST(CardDataMaskTest, EveryKindInOneLine) {
  EXPECT_EQ(
      MaskCardData("M 4564456445644564 ;4564456445644564=2512? PINBLOCK 0011223344556677\r\n"),
      "M 456445******4564 [track2 23] PINBLOCK [pinblock 16]\r\n");
}

// Known by its field: masked whatever the Luhn check says, and stable under MaskCardData.
TEST(CardDataMaskTest, NumbersAndTracksKnownByTheirFieldAreMaskedWhole) {
  const Case cases[] = {
      {"failing the check", "4564720012345678", "456472******5678"},
      {"grouped", "4564 7200 1234 5678", "4564 72** **** 5678"},
      {"ten digits or fewer stay", "1234567890", "1234567890"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskCardNumber(c.text), c.masked) << c.name;
    EXPECT_EQ(MaskCardData(c.masked), c.masked) << c.name;
  }
  EXPECT_EQ(MaskTrack2("4564720012345678=2512"), "[track2 21]");
  EXPECT_EQ(MaskTrack1("B4564720012345678^X/Y^2512"), "[track1 26]");
  EXPECT_EQ(MaskTrack2(""), "");
  EXPECT_EQ(MaskCardData("Track2=" + MaskTrack2("4564720012345678=2512")), "Track2=[track2 21]");
}

}  // namespace
