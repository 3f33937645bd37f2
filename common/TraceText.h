#pragma once

// A text on its way to a trace line that knows which of its parts its writer vouches for: the
// writer's own identifiers, names and stamps (a socket ID, a CaID, a backup file's name) read
// whole, while everything else is scanned for card data (common/CardDataMask.h). The whole parts
// are positions kept beside the text, never marks inside it, so nothing a peer sends can make
// its own data read whole. Built as a string is:
//
//   WriteTrace(..., "Vyr Socket Close. ClientID:[" + TraceWhole(socketID) + "]");
//
// The edges of a whole part count as word boundaries: digits beside one are masked as if it were
// a blank.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTraceText {
 public:
  TTraceText() = default;
  // Scanned texts: a plain text converts, so a line without whole parts is written as before.
  TTraceText(std::string text) : text_(std::move(text)) {}
  TTraceText(std::string_view text) : text_(text) {}
  TTraceText(const char* text) : text_(text) {}

  // A value that reads whole.
  static TTraceText Whole(std::string_view value);

  TTraceText& operator+=(const TTraceText& other);
  TTraceText& operator+=(std::string_view text) {
    text_ += text;
    return *this;
  }
  friend TTraceText operator+(TTraceText left, const TTraceText& right) {
    left += right;
    return left;
  }
  // Scanned texts appended as they are, without a part of their own.
  friend TTraceText operator+(TTraceText left, std::string_view right) {
    left += right;
    return left;
  }
  friend TTraceText operator+(TTraceText left, const std::string& right) {
    return std::move(left) + std::string_view(right);
  }
  friend TTraceText operator+(TTraceText left, const char* right) {
    return std::move(left) + std::string_view(right);
  }

  // Every part as it is.
  const std::string& Text() const { return text_; }

  // The text with card data masked in every part but the whole ones. `prepare`, when given, runs
  // on each part first, whole ones too (the server cuts the database password out there).
  std::string Masked(const std::function<void(std::string& part)>& prepare = nullptr) const;

 private:
  struct TSpan {
    size_t begin;
    size_t end;
  };
  std::string text_;
  std::vector<TSpan> whole_;  // in text order, apart from one another
};

// TTraceText::Whole.
inline TTraceText TraceWhole(std::string_view value) { return TTraceText::Whole(value); }
