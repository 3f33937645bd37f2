#pragma once

// Card data kept out of every trace and log line. Lines are scanned left to right, in time linear
// in their length (grouped card numbers in a second pass, each group looked at with at most the
// six before it); what is recognised is replaced, everything else is copied byte for byte:
//
//   card number   a run of 13 to 19 digits that stands alone (no letter or digit before or
//                 after it; track 1's account number between its "B" and "^" too) and passes
//                 the Luhn check every issued card number passes: the first 6 and last 4
//                 digits kept, the digits between replaced by '*', so the length stays.
//                 "4564456445644564" -> "456445******4564". Identifiers that only look like
//                 one (socket IDs, references after letters, numbers failing the check) read
//                 whole.
//   grouped card  the same written in groups, found wherever it stands in a longer run of
//   number        groups: a card with its expiry or CVV after it, a lane number, date or amount
//                 before it, two cards in a row. Groups are runs of digits with no letter or '*'
//                 beside them, joined by one to three joiners: blanks, tabs, non-breaking spaces
//                 (0xA0) or the marks , - . / _, each also as an XML character reference to it
//                 ("&#9;", "&#xA0;", and "&nbsp;") as a console's texts carry them. A window of
//                 consecutive groups counts when it holds 13 to 19 digits passing the Luhn check
//                 and is either joined alike (every joint the same, its end groups of 2 to 10
//                 digits, those between of 3 to 10) or shaped as a card's groups (3 to 6 digits
//                 each, the last from 1, three of 3 or more, joined in any mix). Every such
//                 window is masked, the joiners kept; where windows overlap, each shows no more
//                 than its own first 6 and last 4 digits.
//                 "4532 0151 1283 0366 1225" -> "4532 01** **** 0366 1225"
//                 "4532&#9;0151&#9;1283&#9;0366" -> "4532&#9;01**&#9;****&#9;0366"
//                 Short numbers stay readable: a date "15/12/2026", a time (':' joins nothing),
//                 amounts "12.50 110.00" (joined unlike), an address "10.1.2.3", and a store
//                 client's date and time "ddmmyyyy hhnnss" (a group of 8 or 6 digits joined to a
//                 time of day joins no window).
//   track 2       12 or more digits, "=" (or "D", as packed track data reads in hex), then
//                 digits (an "F" pad and a closing "?" included), with or without the opening
//                 ";": "[track2 N]", N the count of characters replaced.
//                 ";4564456445644564=25121011234567890?" -> "[track2 36]"
//   track 1       "%B", or "B" at the start of the text or after a blank or one of :=,;"'(|,
//                 then 12 to 19 digits, "^", a name (up to 26 characters, no brackets), "^",
//                 then the rest up to and including "?" (or up to a blank or the end):
//                 "[track1 N]".
//   PIN block     the hex digits that follow a marker "PIN block", "PINBLOCK", "PIN_BLOCK",
//                 "PIN-Block" or "PIN Data" (any case; blanks, ':', '=', quotes or brackets
//                 between): "[pinblock N]". The marker itself stays.
//                 "PIN block: 0412AC89ABCDEF01" -> "PIN block: [pinblock 16]"
//
// A mark ("[track2 36]", "[pinblock 16]") is copied as it stands, and digits that run into one
// are no PIN block: masking a masked text changes nothing. Files and replies a peer must receive
// are not masked. Texts with a known layout (a store client's transaction) are masked by their
// fields first, since there a card number may run on from the digits of the field before it.

#include <string>
#include <string_view>

std::string MaskCardData(std::string_view text);

// A value known to be a card number by its field or position, so masked whatever the Luhn check
// says: every digit but the first 6 and the last 4 replaced by '*', other characters (blanks,
// dashes) kept. "4564720012345678" -> "456472******5678".
std::string MaskCardNumber(std::string_view number);

// Values known to be track data by their field: "[track1 N]" or "[track2 N]", N the length, as
// MaskCardData marks them; an empty value stays empty.
std::string MaskTrack1(std::string_view data);
std::string MaskTrack2(std::string_view data);
