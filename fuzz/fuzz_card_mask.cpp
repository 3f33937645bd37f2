// Masks arbitrary text: no run of 13 to 19 digits is left, and masking a masked line changes
// nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CardDataMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = MaskCardData(text);
  size_t run = 0;
  for (size_t i = 0; i <= masked.size(); ++i) {
    if (i < masked.size() && masked[i] >= '0' && masked[i] <= '9') {
      ++run;
      continue;
    }
    if (run >= 13 && run <= 19) __builtin_trap();
    run = 0;
  }
  if (MaskCardData(masked) != masked) __builtin_trap();
  return 0;
}
