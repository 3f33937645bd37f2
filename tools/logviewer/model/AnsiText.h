#pragma once

// Case rules of the Windows-1252 character set, for the comparisons the viewer makes the way the
// user's language would (letters with accents included).

#include <string>
#include <string_view>

std::string AnsiUpperCase(std::string_view text);
bool AnsiSameText(std::string_view a, std::string_view b);
