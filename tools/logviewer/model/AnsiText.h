#pragma once

// Case rules and character classes of the Windows-1252 character set, for the comparisons and
// checks the viewer makes the way the user's language would (letters with accents included).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

std::string AnsiUpperCase(std::string_view text);
bool AnsiSameText(std::string_view a, std::string_view b);
// True for a letter, digit, punctuation mark, symbol or white space; false for the control
// characters (0-8, 14-31, 127) and the five bytes the set leaves undefined.
bool AnsiIsTextChar(char c);

// Looks for one text in others, case ignored as AnsiUpperCase ignores it, without copying them.
// Read-only once made, so any thread may use it.
class TAnsiTextFinder {
 public:
  explicit TAnsiTextFinder(std::string_view wanted);

  // True when `text` holds the wanted text; an empty one is in every text.
  bool In(std::string_view text) const;
  // True when the upper-case form of `c` occurs in the wanted text.
  bool Holds(char c) const;
  const std::string& Wanted() const { return upper_; }

 private:
  // Where the first character of the wanted text (in any case) next occurs at or after `from`.
  size_t NextStart(std::string_view text, size_t from) const;

  std::string upper_;
  std::array<unsigned char, 256> fold_{};
  // The characters whose upper case is the wanted text's first: one or two (or three).
  std::string starts_;
};
