#include "store/messages/VyrMsgTraceText.h"

#include <algorithm>

#include "store/messages/VyrCLTSRVMsg.h"

namespace {

constexpr size_t kKeptFirstDigits = 6;
constexpr size_t kKeptLastDigits = 4;

bool IsCardDigit(char c) { return c >= '0' && c <= '9'; }

// The card field [start, end) of `text`, masked in place.
void MaskCardField(std::string& text, size_t start, size_t end) {
  const size_t track = std::min(text.find('=', start), end);
  const size_t digits = static_cast<size_t>(
      std::count_if(text.begin() + static_cast<std::ptrdiff_t>(start),
                    text.begin() + static_cast<std::ptrdiff_t>(track), IsCardDigit));
  size_t seen = 0;
  for (size_t i = start; i < track; ++i) {
    if (!IsCardDigit(text[i])) continue;
    if (seen >= kKeptFirstDigits && seen + kKeptLastDigits < digits) text[i] = '*';
    ++seen;
  }
  // The expiry and what follows it on the card's track; the "=" and the field's padding stay.
  size_t last = end;
  while (last > track && text[last - 1] == ' ') --last;
  for (size_t i = track + 1; i < last; ++i) text[i] = '*';
}

}  // namespace

std::string TraceStoreText(std::string_view text) {
  TVyrCLTSRVMsg msg;
  if (!msg.UnpackMsg(text, false)) {
    return std::string(text.substr(0, kFrameLength)) + " (" + std::to_string(text.size()) +
           " characters)";
  }
  std::string quoted(text);
  if (msg.msgtype == "B" && msg.subcode == "0") {
    const TVyrField field = TransactionRequestPanField();
    const size_t start = kFrameLength + field.pos - 1;
    if (start < quoted.size())
      MaskCardField(quoted, start, std::min(quoted.size(), start + field.width));
  }
  return quoted;
}
