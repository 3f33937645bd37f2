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

// The terminal's identifiers read whole, as the server's own lines write them, so a terminal is
// found by them in every line.
bool IsIdentifier(VyrItem item) {
  return item == VyrItem::caid || item == VyrItem::catid || item == VyrItem::vyrclientid;
}

// Each field taken alone: a card number standing alone in its field is masked, although in the
// text the digits of the fields beside it run on from it. The record holds each field's
// characters as they stood, so each is found in the text as it is.
void MaskEachField(const TVyrCLTSRVMsg& msg, std::string& quoted) {
  constexpr size_t kShortestCardNumber = 13;
  for (size_t i = 0; i < kVyrItemCount; ++i) {
    const auto item = static_cast<VyrItem>(i);
    const std::string& value = msg.Item(item);
    if (value.size() < kShortestCardNumber || IsIdentifier(item)) continue;
    const std::string masked = MaskCardData(value);
    if (masked == value) continue;
    for (size_t at = quoted.find(value); at != std::string::npos;
         at = quoted.find(value, at + masked.size()))
      quoted.replace(at, value.size(), masked);
  }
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
  MaskEachField(msg, quoted);
  return quoted;
}
