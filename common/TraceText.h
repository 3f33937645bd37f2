#pragma once

// A text on its way to a trace line that knows which of its parts its writer vouches for: the
// writer's own identifiers, names and stamps (a socket ID, a CaID, a backup file's name) read
// whole, while everything else is scanned for card data (common/CardDataMask.h). The whole parts
// are positions kept beside the text, never marks inside it, so nothing a peer sends can make
// its own data read whole. Built as a string is:
//
//   WriteTrace(..., "Vyr Socket Close. ClientID:[" + TraceWhole(socketID) + "]");
//
// A part the line escapes (a sent text's control characters written "\09") is escaped after it
// is masked, so the masking reads the bytes as they went: a tab joins a card number's groups and
// the digits of an escape never run on into one. The edges of a whole or an escaped part count
// as word boundaries: digits beside one are masked as if it were a blank.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A line's own escaping of what it quotes.
using TTraceEscape = std::string (*)(std::string_view text);

class TTraceText {
 public:
  TTraceText() = default;
  // Scanned texts: a plain text converts, so a line without whole parts is written as before.
  TTraceText(std::string text) : text_(std::move(text)) {}
  TTraceText(std::string_view text) : text_(text) {}
  TTraceText(const char* text) : text_(text) {}

  // A value that reads whole.
  static TTraceText Whole(std::string_view value);
  // `text` as its line escapes it: each part masked as it is (or kept whole), then escaped. Parts
  // escaped already keep their own escaping.
  static TTraceText Escaped(const TTraceText& text, TTraceEscape escape);

  TTraceText& operator+=(const TTraceText& other);
  TTraceText& operator+=(std::string_view text);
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

  // Every part as the line writes it but unmasked: escaped where it is escaped.
  std::string Text() const;

  // The text with card data masked in every part but the whole ones. `prepare`, when given, runs
  // on each part first, whole ones too (the server cuts the database password out there).
  std::string Masked(const std::function<void(std::string& part)>& prepare = nullptr) const;

 private:
  // A part that reads whole or that the line escapes; the text between is scanned as it is.
  struct TSpan {
    size_t begin;
    size_t end;
    bool whole;
    TTraceEscape escape;  // nullptr: none
  };

  // Appends a span, joined to the last one where they meet and are alike.
  void AddSpan(const TSpan& span);
  // Each part in turn, the text between the spans too: part(begin, end, whole, escape).
  template <typename TPart>
  void ForEachPart(TPart part) const;

  std::string text_;
  std::vector<TSpan> spans_;  // in text order, apart from one another
};

// TTraceText::Whole.
inline TTraceText TraceWhole(std::string_view value) { return TTraceText::Whole(value); }
