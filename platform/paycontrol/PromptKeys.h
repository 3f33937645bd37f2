#pragma once

// A display prompt as the control gives it: the text of two 20-character lines, and the flags
// that say which keys the prompt takes, one character a key ("1": taken) and the animation letter
// ninth. The control's own dialog and the file interface's custom dialog both read it so.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct PromptKey {
  const char* name;     // the button's object name
  const char* caption;  // the button's text
  size_t flag;          // its character in the flags, from 0
  const char* key;      // what pressing it sends the control
};

// Cancel, Yes, No, Auth and OK; characters 5, 7 and 8 of the flags are not used.
inline constexpr PromptKey kPromptKeys[] = {
    {"BtnCancel", "Cancel", 0, "0"}, {"BtnYes", "Yes", 1, "1"}, {"BtnNo", "No", 2, "2"},
    {"BtnAuth", "Auth", 3, "0"},     {"BtnOk", "OK", 5, "0"},
};

// Whether the flags take the key: its character is "1".
bool PromptTakes(std::string_view flags, const PromptKey& key);
// The key that a prompt closed without a button answers: Cancel, or No where the prompt takes no
// Cancel; nullptr when it takes neither.
const PromptKey* PromptCloseKey(std::string_view flags);
// Line 1 (characters 1-20) or line 2 (characters 21-40) of the text, without leading and
// trailing blanks (and control characters).
std::string PromptLine(std::string_view text, int line);

}  // namespace platform
