#include "store/messages/VyrMsgTraceText.h"

#include <algorithm>

#include "common/CardDataMask.h"
#include "store/messages/VyrCLTSRVMsg.h"

namespace {

// The card field [start, end) of `text`, masked in place.
void MaskCardField(std::string& text, size_t start, size_t end) {
  const size_t track = std::min(text.find('=', start), end);
  text.replace(start, track - start,
               MaskCardNumber(std::string_view(text).substr(start, track - start)));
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
