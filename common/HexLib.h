#pragma once

// Hexadecimal texts, backslash escapes and bit texts. Hex is written upper case and read in
// either case. Buffer routines take the caller's buffers and an explicit count: the caller
// provides room for the stated output size, and no routine reads or writes past it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 0..15 for 0-9, A-F and a-f. Other characters give meaningless values, never a failure.
int HexDigitToNibble(char c);
// 0..15 for 0-9, A-F and a-f; -1 for any other character.
int HexDigitValue(char c);

// Writes 2 x count characters.
void BytesToHex(const uint8_t* source, char* dest, size_t count);
// Reads 2 x count characters, writes count bytes.
void HexToBytes(const char* source, uint8_t* dest, size_t count);
// Writes 3 x count characters: two digits and a blank a byte.
void BytesToSpacedHex(const uint8_t* source, char* dest, size_t count);
// One byte from the first two characters of every group of three starting below charCount; the
// third character of a group is skipped whatever it is. A last group with one character left
// takes it as a single digit. Writes (charCount + 2) / 3 bytes and returns that count.
size_t SpacedHexToBytes(const char* source, uint8_t* dest, size_t charCount);
// Writes 4 x count characters: "\x" and two digits a byte.
void BytesToEscapedHex(const uint8_t* source, char* dest, size_t count);

// Two digits a character, the separator between groups only.
std::string StrToHex(std::string_view text, std::string_view separator = {});
// One character a pair of digits; an odd last digit is ignored.
// Throws EConvertError when a pair is not hex.
std::string HexToStr(std::string_view hex);
// The value of a hex text, with or without a leading "$"; 0 when it is not a number.
int32_t HexToInt(std::string_view text);
// Hex of the value with at least `digits` digits; a negative value shows its 32-bit pattern.
std::string IntToHexStr(int64_t value, int digits);

// One character a bit from `topBit` down to bit 0; empty for a negative top bit.
std::string IntToBitStr(int64_t value, int topBit);
// The last character is bit 0; "1" sets a bit, anything else leaves it clear.
int64_t BitStrToInt(std::string_view bits);

// Decimal text with "0" in front until it is `width` long; never cut ("0-5" for -5, width 3).
std::string IntToZeroPadStr(int64_t value, int width);

// Characters below 32 or above 126 become a backslash and two hex digits; all else is copied,
// the backslash included.
std::string EscapeStr(std::string_view text);
// Reads "\\" as one backslash and "\XX" as the byte XX; a backslash before anything else is
// copied as it is; an escape cut short by the end of the text adds nothing.
std::string UnescapeStr(std::string_view text);
