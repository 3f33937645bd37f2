#pragma once

// Process-wide format settings of our own, in place of the user's locale: parsing and writing
// numbers and dates never depend on the machine's language settings.
//
// Thread: set them during start-up, before other threads run; read them from any thread.

#include <string>

namespace platform {

struct FormatSettings {
  char decimalSeparator = '.';
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::string shortDateFormat = "dd/mm/yyyy";
  std::string longDateFormat = "dddd, d mmmm yyyy";
  std::string longTimeFormat = "hh:nn:ss";
  std::string timeAMString = "AM";
  std::string timePMString = "PM";
};

// The one instance of the process.
FormatSettings& ProcessFormatSettings();

}  // namespace platform
