#pragma once

// The 8 bytes of a double as the registry's binary value holds them. Test support only.

#include <cstring>
#include <string>

namespace testing_support {

inline std::string DoubleBytes(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

}  // namespace testing_support
