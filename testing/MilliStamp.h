#pragma once

// A date-time as tests compare it: "0" for none, else "yyyy-mm-dd hh:nn:ss.zzz". Test support
// only.

#include <string>

#include "platform/datetime/DateTime.h"

namespace testing_support {

inline std::string MilliStamp(TDateTime value) {
  return value == 0 ? "0" : platform::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

}  // namespace testing_support
