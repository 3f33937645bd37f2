#pragma once

// Packed BCD: two decimal digits a byte, high nibble first. Each routine handles
// (digits + 1) / 2 bytes of the caller's buffer.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Right-aligned: the last byte holds the two lowest digits; digits that do not fit are dropped.
void IntToBCD(uint64_t value, uint8_t* dest, int digits);
// Nibbles are taken as digits unchecked (a nibble 10..15 adds its own value as that digit).
uint64_t BCDToInt(const uint8_t* source, int digits);
// Left-aligned: each character gives its low four bits ("=" gives D); an odd count ends in an F
// nibble. Characters past the end of `text` count as "0".
void DigitsToBCD(std::string_view text, uint8_t* dest, int digits);
