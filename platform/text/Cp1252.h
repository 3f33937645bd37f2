#pragma once

// Windows-1252, the meaning of every text byte in the programs, and the Unicode forms the
// outside world wants (UTF-16 for window and driver interfaces, UTF-8 for databases and files).
// The five bytes Windows-1252 leaves unassigned map to the code point of the same number, as
// Windows converts them, so every byte survives a round trip.

#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a Windows-1252 byte.
char32_t Cp1252ToCodePoint(unsigned char byte);
// True for the five bytes Windows-1252 leaves without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D):
// a terminal reading them as Latin-1 takes them for C1 controls. Inline: text checks call it for
// every byte, most of them ASCII.
inline bool IsCp1252Unassigned(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 && Cp1252ToCodePoint(byte) == byte;
}
// The Windows-1252 byte of a code point; false when Windows-1252 has none.
bool CodePointToCp1252(char32_t codePoint, char& byte);

std::u16string Cp1252ToUtf16(std::string_view text);
// A character outside Windows-1252 (a surrogate pair, a lone surrogate too) becomes "?".
std::string Utf16ToCp1252(std::u16string_view text);
// The same for UTF-16LE bytes, as files and the registry hold them; an odd last byte is dropped.
std::string Utf16LeToCp1252(std::string_view bytes);

std::string Cp1252ToUtf8(std::string_view text);
// A character outside Windows-1252 becomes "?", and so does each byte of a malformed sequence.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace platform
