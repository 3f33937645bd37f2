#pragma once

// What every line format shares: the module and line kinds, the fields a reader finds in a
// line, the column rules (1-based columns; copying past the end yields the part that exists)
// and the two time-stamp readers.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/StrUtils.h"
#include "platform/datetime/DateTime.h"

// The module a line comes from.
enum class TLogModule : uint8_t {
  Unknown,
  Client,
  PinPad,
  Pos,
  Host,
  Interface,
  Socket,
  Routing,  // server logs
  Router,   // client logs
  ExtnDll,
  Registry,
  BucketStats,
  ClientStart,
  VersionHistory,
};

// What a line holds.
enum class TLineKind : uint8_t {
  RxData,
  TxData,
  MsgToBank,
  MsgFromBank,
  InternalMsgToBank,
  InternalMsgFromBank,
  PinPad,
  SendClient,
  PinPadEvent,
  Client,
  Route,
  Csa,
  Other,
};

// What a line reader finds in one line. FunctionName and Data view the line, fixed texts or the
// buffers below, so they stay valid until the next read into the same object; the buffers keep
// their room between reads, so reading a whole log allocates almost nothing.
struct TLineFields {
  TLineFields() = default;
  TLineFields(const TLineFields&) = delete;
  TLineFields& operator=(const TLineFields&) = delete;

  TDateTime DateTime = 0;
  TLogModule Module = TLogModule::Unknown;
  TLineKind Kind = TLineKind::Other;
  std::string_view FunctionName;
  std::string_view Data;
  // False while a log loads: a reader may then leave the texts of lines other than PIN pad and
  // route lines empty, as the load reads only their stamp, module and kind.
  bool TextsWanted = true;
  // False when the line is read again for its texts: its stamp, read with the line, is in
  // DateTime already, and a reader leaves it there.
  bool DateWanted = true;

  // Working room of the readers.
  std::string text;
  std::string function;
  std::string data;
};

// The `count` characters of `text` from 1-based `column`; whatever part of them exists.
std::string_view ColumnText(std::string_view text, int column, int count);
// `text` from 1-based `column` to its end; empty when the column lies beyond the end.
std::string_view TextFrom(std::string_view text, int column);
// `text` without its blanks, built in `out`.
std::string_view RemoveBlanks(std::string_view text, std::string& out);

// True when the `count` characters of `text` from 1-based `column` equal the first `count`
// characters of `keyword`, letters a-z taken as A-Z. A count of 0 always matches; false when
// `text` or `keyword` is too short.
inline bool MatchAt(std::string_view text, int column, std::string_view keyword, int count) {
  if (count <= 0) return true;
  if (column < 1 || text.size() < static_cast<size_t>(column) + count - 1 ||
      keyword.size() < static_cast<size_t>(count))
    return false;
  // Inline on purpose: every line of a log is tested against several keywords.
  for (int i = 0; i < count; ++i)
    if (AsciiUpper(text[column - 1 + i]) != AsciiUpper(keyword[i])) return false;
  return true;
}
inline bool MatchAt(std::string_view text, int column, std::string_view keyword) {
  return MatchAt(text, column, keyword, static_cast<int>(keyword.size()));
}

// A number in a stamp: the trimmed piece read as an integer, 0 when it is not one.
int StampNumber(std::string_view piece);

// "DDMMYYYY HHNNSS" with optional milliseconds in characters 16-18; 0 for a text shorter than
// 15 characters or an invalid date or time.
TDateTime ParseLogDateTime(std::string_view text);
// "DDMMYYYYHHNNSSZZZ"; 0 for a text shorter than 15 characters or an invalid date or time.
TDateTime ParseCompactLogDateTime(std::string_view text);
