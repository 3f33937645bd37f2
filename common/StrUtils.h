#pragma once

// Small text routines of the runtime library that the units take for granted: trimming, ASCII
// case, integer texts. Texts are byte strings; case rules touch the letters A-Z and a-z only.

#include <cstdint>
#include <string>
#include <string_view>

// The line end of the files and texts the Windows programs wrote.
inline constexpr std::string_view kCrLf = "\r\n";

// Removes leading and trailing characters with codes 0..32.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equal ignoring the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view text);
// Every occurrence of `from` replaced by `to`, left to right, the replacements not searched
// again; ASCII case ignored when asked. An empty `from` replaces nothing.
std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                             bool ignoreCase = false);

std::string IntToStr(int64_t value);

// Reads a whole 32-bit integer: optional leading blanks, an optional sign, then decimal digits,
// or hex digits after "$", "0x" or "x"; nothing may follow. Hex may use all 32 bits ("$FFFFFFFF"
// is -1); a decimal value outside the 32-bit range fails.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);
// Throws EConvertError naming the text when it is not an integer.
int32_t StrToInt(std::string_view text);
