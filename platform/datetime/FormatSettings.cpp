#include "platform/datetime/FormatSettings.h"

namespace platform {

FormatSettings& ProcessFormatSettings() {
  static FormatSettings settings;
  return settings;
}

}  // namespace platform
