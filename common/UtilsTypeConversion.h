#pragma once

// Boolean, number and date texts, trimming conversions and the one justify routine that makes
// every fixed-width field. Trimming removes leading and trailing characters with codes 0..32.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime/DateTime.h"

// Justify modes.
inline constexpr int kJustifyRight = 0;
inline constexpr int kJustifyLeft = 1;
inline constexpr int kJustifyCentre = 2;

std::string BoolToDigit(bool value);  // "1" / "0"
std::string BoolToText(bool value);   // "True" / "False"
// True when the text is not empty and does not begin with "0".
bool DigitToBool(std::string_view text);
std::string IfThenStr(bool condition, std::string_view whenTrue, std::string_view whenFalse);
// True when `text` is not empty and equals `other` exactly.
bool SameNonEmpty(std::string_view text, std::string_view other);
// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToYMDStr(TDateTime value);
// The default for an empty or blank text or any text that is not a number; the decimal
// separator is the process's (platform::ProcessFormatSettings).
double StrToFloatDefault(std::string_view text, double defaultValue);
// Every character as "\x" and two hex digits.
std::string StrToEscapedHex(std::string_view text);

// Fits the text to exactly `width` characters. Mode 0: right-aligned, fill in front, a longer
// text keeps its last characters. Mode 1: left-aligned, fill behind, keeps the first. Mode 2:
// centred, the extra fill character to the left.
std::string JustifyStr(std::string_view text, int width, int mode, char fill);
// Left-aligned with blanks, cut to the first `width` characters.
std::string PadRightStr(std::string_view text, int width);
// -1 gives `width` blanks; else right-aligned with "0", keeping the last `width` digits.
std::string IntToFixedStr(int64_t value, int width);
// 12 digits: each part of a dotted address right-aligned in 3 digits with "0".
std::string IPToDigits(std::string_view address);
// True when the trimmed text is not empty and holds only 0-9.
bool IsNumericStr(std::string_view text);
// Throws EConvertError when the trimmed text is not an integer.
int32_t TrimStrToInt(std::string_view text);
int32_t TrimStrToIntDef(std::string_view text, int32_t defaultValue);
