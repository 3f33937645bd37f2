#pragma once

// Whether a text has a given shape: in the shape, "9" stands for any decimal digit and every
// other character for itself. Test support only, for lines that carry the time they were made.

#include <string_view>

namespace testing_support {

inline bool HasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool matches = shape[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!matches) return false;
  }
  return true;
}

}  // namespace testing_support
