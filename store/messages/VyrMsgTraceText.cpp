#include "store/messages/VyrMsgTraceText.h"

#include <algorithm>
#include <vector>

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
  return item == VyrItem::caid || item == VyrItem::catid || item == VyrItem::vyrclientid ||
         item == VyrItem::originalclientid || item == VyrItem::ppid;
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

struct TFieldSpan {
  size_t begin;
  size_t end;
};

// Where the identifiers lie in the text: the frame's store-client ID, and the identifier fields
// of a text laid out by a table. In text order.
std::vector<TFieldSpan> IdentifierSpans(std::span<const TVyrField> layout, size_t textSize) {
  std::vector<TFieldSpan> spans{{0, std::min(kClientIdWidth, textSize)}};
  for (const TVyrField& field : layout) {
    const size_t begin = kFrameLength + field.pos - 1;
    if (IsIdentifier(field.item) && begin < textSize)
      spans.push_back({begin, std::min(begin + field.width, textSize)});
  }
  std::ranges::sort(spans, {}, &TFieldSpan::begin);
  return spans;
}

}  // namespace

TTraceText TraceStoreText(std::string_view text, TStoreTextSender sender) {
  const bool fromServer = sender == TStoreTextSender::Server;
  TVyrCLTSRVMsg msg;
  if (!msg.UnpackMsg(text, fromServer)) {
    return std::string(text.substr(0, kFrameLength)) + " (" + std::to_string(text.size()) +
           " characters)";
  }
  std::string quoted(text);
  const auto layout = StoreTextLayout(text[kTypeIndex], text[kSubtypeIndex], fromServer);
  for (const TVyrField& field : layout) {
    const size_t start = kFrameLength + field.pos - 1;
    if (field.item == VyrItem::pan && start < quoted.size())
      MaskCardField(quoted, start, std::min(quoted.size(), start + field.width));
  }
  MaskEachField(msg, quoted);
  TTraceText traced;
  size_t at = 0;
  const std::string_view parts(quoted);
  for (const TFieldSpan& span : IdentifierSpans(layout, quoted.size())) {
    traced += parts.substr(at, span.begin - at);
    traced += TraceWhole(parts.substr(span.begin, span.end - span.begin));
    at = span.end;
  }
  traced += parts.substr(at);
  return traced;
}
