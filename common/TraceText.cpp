#include "common/TraceText.h"

#include "common/CardDataMask.h"

TTraceText TTraceText::Whole(std::string_view value) {
  TTraceText text(value);
  if (!value.empty()) text.whole_.push_back({0, value.size()});
  return text;
}

TTraceText& TTraceText::operator+=(const TTraceText& other) {
  const size_t offset = text_.size();
  text_ += other.text_;
  for (const TSpan& span : other.whole_) {
    // Two whole parts side by side are one.
    if (!whole_.empty() && whole_.back().end == offset + span.begin)
      whole_.back().end = offset + span.end;
    else
      whole_.push_back({offset + span.begin, offset + span.end});
  }
  return *this;
}

std::string TTraceText::Masked(const std::function<void(std::string& part)>& prepare) const {
  std::string out;
  out.reserve(text_.size());
  const auto add = [&](size_t begin, size_t end, bool whole) {
    if (begin == end) return;
    std::string part = text_.substr(begin, end - begin);
    if (prepare) prepare(part);
    out += whole ? part : MaskCardData(part);
  };
  size_t at = 0;
  for (const TSpan& span : whole_) {
    add(at, span.begin, false);
    add(span.begin, span.end, true);
    at = span.end;
  }
  add(at, text_.size(), false);
  return out;
}
