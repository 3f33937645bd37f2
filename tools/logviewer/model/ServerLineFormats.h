#pragma once

// The line formats of log kinds 4 to 8: the Pellix-Server log and its exception log, the store
// server's trace, the Kestrova Host log and the Caldry Server log. Each reader fills every field
// of TLineFields; a line too short for its columns gives empty or partial texts.

#include <string>
#include <string_view>

#include "tools/logviewer/model/LogLine.h"

// "DDMMYYYY HHNNSS" in columns 1-15, tag at column 16.
struct TDebugFileListItemPellixSrv {
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// "DDMMYYYYHHNNSS" in columns 1-14, Roreza bank messages at column 16.
struct TDebugFileListItemPellixSrvExLog {
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// Seven quoted, comma-separated fields: date, time, class, routine, level, message, exception.
// A text with fewer than seven fields is shown as a plain line: stamp 0, module 0, kind 12,
// function "Unknown", the whole text as data.
struct TDebugFileListItemVyrClnt {
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// "HH:NN:SS.ZZZ DD/MM/YYYY", tag at column 25.
struct TDebugFileListItemKestrovaHost {
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// "DDMMYYYY HHNNSS" in columns 1-15, tag at column 16.
struct TDebugFileListItemCaldrySrv {
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// The field without its surrounding double quotes, a doubled quote inside becoming one; empty
// for a field that does not begin with a double quote.
std::string DequoteField(std::string_view field);

// Follows a store server trace entry through the text fed to it, so that an entry whose message
// holds line breaks can be taken whole from several file lines.
class TTraceEntryScan {
 public:
  // Calls `onSeparator` (when given) with the offset in `text` of each comma outside quotes
  // until it answers false.
  template <typename OnSeparator>
  void Feed(std::string_view text, OnSeparator onSeparator);
  void Feed(std::string_view text) {
    Feed(text, [](size_t) { return true; });
  }
  // All seven fields have begun.
  bool HasAllFields() const { return separators_ >= 6; }
  // The text fed so far ends inside a quoted field.
  bool QuoteOpen() const { return quoteOpen_; }

 private:
  int separators_ = 0;
  bool quoteOpen_ = false;
};

template <typename OnSeparator>
void TTraceEntryScan::Feed(std::string_view text, OnSeparator onSeparator) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (quoteOpen_) {
      // Quoted text runs to the next quote; a doubled quote closes and reopens it.
      const size_t quote = text.find('"', pos);
      if (quote == std::string_view::npos) return;
      quoteOpen_ = false;
      pos = quote + 1;
    } else if (text[pos] == '"') {
      quoteOpen_ = true;
      ++pos;
    } else {
      if (text[pos] == ',') {
        ++separators_;
        if (!onSeparator(pos)) return;
      }
      ++pos;
    }
  }
}
