#pragma once

// The Pellix-Client line format (log kinds 0-3, "DDMMYYYYHHNNSSZZZ" then a module tag at column
// 18), the rewrite of Brenmark PIN pad lines into it, and lines of no format (kind 9).

#include <string>
#include <string_view>

#include "tools/logviewer/model/LogLine.h"

struct TDebugFileListItemPellixClnt {
  // The line with a "DDMMYYYY HHNNSS" stamp turned into "DDMMYYYYHHNNSS000" (built in `out`);
  // any other line as it is.
  static std::string_view PrepareLine(std::string_view line, std::string& out);
  // Reads a prepared (or rewritten) line. The fields view `text`, fixed texts and
  // `fields.function` / `fields.data`, so `text` may be `fields.text`.
  static void ParseLine(std::string_view text, TLineFields& fields);
};

// A Brenmark PIN pad line ("YYMMDD HH:NN:SS.ZZZ :RX ..." or ":TX") in the Pellix-Client form,
// its message escaped; an empty text for any other line.
void RewritePinPadLine(std::string_view line, std::string& out);

struct TDebugFileListItemNoFormat {
  // Module 0, kind 12, function "Unknown", the whole line as data; the time is the caller's.
  static void ParseLine(std::string_view text, TLineFields& fields);
};
