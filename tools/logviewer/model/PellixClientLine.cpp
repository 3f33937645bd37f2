/*
 * Splits lines of a client debug log into date, module, function name, data and line kind.
 * PrepareLine brings a line with a separated time stamp into the 17-character compact stamp form.
 * RewritePinPadLine turns a PIN pad trace line into that form followed by a "PINPad" tag.
 * ParseLine reads the module tag at column 18, cuts the function text with a keyword table or a
 * separator scan, then sets the kind from module and function. Columns are 1-based: column p is
 * text[p - 1].
 */
#include "tools/logviewer/model/PellixClientLine.h"

#include <algorithm>
#include <utility>

#include "common/HexLib.h"
#include "common/StrUtils.h"

namespace {

struct TClientTag {
  std::string_view tag;
  TLogModule module;
  // Column where the function text starts; for most tags 18 plus the tag's length ("Host" gives
  // 22), for a few further on.
  int dataColumn;
};

// Tried in order at column 18: "Client Version History" before "Client".
constexpr TClientTag kClientTags[] = {
    {"PINPad", TLogModule::PinPad, 24},
    {"Client Version History", TLogModule::VersionHistory, 40},
    {"Client", TLogModule::Client, 24},
    {"Host", TLogModule::Host, 22},
    {"POS", TLogModule::Pos, 21},
    {"Interface", TLogModule::Interface, 27},
    {"Router", TLogModule::Router, 24},
    {"ExtnDLL", TLogModule::ExtnDll, 25},
    {"Sock>", TLogModule::Socket, 23},
    {"File Start......", TLogModule::ClientStart, 35},
    {"Bucket Statistics", TLogModule::BucketStats, 40},
    {"Registry dump", TLogModule::Registry, 36},
};

struct TKeyword {
  std::string_view keyword;
  std::string_view function;
  TLineKind kind;
  // Columns from the keyword's start to its data: the keyword's length or one more.
  int skip;
};

constexpr TKeyword kPinPadKeywords[] = {
    {"Send Data:", "Send Data", TLineKind::TxData, 10},
    {"RxData:", "RxData", TLineKind::RxData, 7},
    {"Outgoing XML", "Outgoing XML", TLineKind::Route, 13},
    {"MsgToBank:", "MsgToBank", TLineKind::MsgToBank, 10},
    {"MsgFromBank:", "MsgFromBank", TLineKind::MsgFromBank, 12},
};

// Columns of the year, hour, minute, second and milliseconds in a Brenmark stamp.
constexpr std::pair<int, int> kBrenmarkStampParts[] = {{1, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 3}};

constexpr TKeyword kSocketKeywords[] = {
    {"recv() ", "Recv", TLineKind::Other, 7},
    {"send() ", "Send", TLineKind::Other, 7},
};

// The first keyword at `pos`, or nullptr.
template <size_t N>
const TKeyword* FindKeyword(std::string_view text, int pos, const TKeyword (&keywords)[N]) {
  for (const TKeyword& keyword : keywords)
    if (MatchAt(text, pos, keyword.keyword)) return &keyword;
  return nullptr;
}

// "ROUTE " and the text from "FROM" up to "\0a"; the data follows "\0a".
void ParseRoute(std::string_view text, int& pos, TLineFields& fields) {
  // "FROM" is searched over the whole line; without it the name starts past "ROUTE" and the
  // character after it.
  size_t from = text.find("FROM");
  if (from == std::string_view::npos) from = std::min(text.size(), static_cast<size_t>(pos + 5));
  size_t lineFeed = text.find("\\0a");
  if (lineFeed == std::string_view::npos) lineFeed = text.size();
  fields.function.assign("ROUTE ");
  if (lineFeed > from) fields.function.append(text.substr(from, lineFeed - from));
  // Set only after `function` is complete, since appending may move the buffer this view points
  // into.
  fields.FunctionName = fields.function;
  // find gives a 0-based index, so adding 4 gives the column just past the three characters of
  // "\0a".
  pos = static_cast<int>(lineFeed) + 4;
}

// The function text ends at the first separator from `start`; returns the data position.
int SplitAtSeparator(std::string_view text, int start, TLineFields& fields) {
  const int length = static_cast<int>(text.size());
  for (int p = start; p < length; ++p) {
    const char c = text[p - 1];
    // The name is the columns before the separator; data starts the column after it.
    if (c == ':' || c == '=') {
      fields.FunctionName = ColumnText(text, start, p - start);
      return p + 1;
    }
    // A dash not after "Pre" ends the name one column early and data starts two columns on;
    // "Pre-auth" is not split.
    if (c == '-' && !SameText(ColumnText(text, p - 3, 3), "Pre")) {
      fields.FunctionName = ColumnText(text, start, p - 1 - start);
      return p + 2;
    }
    // A backslash not followed by "0a" is skipped with its two characters, while "\0a" stays
    // inside the name.
    if (c == '\\' && !SameText(ColumnText(text, p + 1, 2), "0a")) {
      fields.FunctionName = ColumnText(text, start, p - start);
      return p + 3;
    }
  }
  // With no separator, data starts at `start` and FunctionName stays as the caller left it.
  return start;
}

// The function text ends at the first colon from `start`; returns the data position.
int SplitAtColon(std::string_view text, int start) {
  for (int p = start; p < static_cast<int>(text.size()); ++p)
    if (text[p - 1] == ':') return p;
  return 0;
}

TLineKind ClientLineKind(std::string_view function, TLineKind kind) {
  if (StartsText("sendClient", function)) return TLineKind::SendClient;
  if (StartsText("processPINpadEvent", function)) return TLineKind::PinPadEvent;
  if (StartsText("ROUTE ", function)) return TLineKind::Route;
  if (StartsText("KESTROVACSA", function)) return TLineKind::Csa;
  // A kind already set, like Route from "Outgoing XML", is kept; only Other becomes Client.
  return kind == TLineKind::Other ? TLineKind::Client : kind;
}

}  // namespace

std::string_view TDebugFileListItemPellixClnt::PrepareLine(std::string_view line,
                                                           std::string& out) {
  // Lines shorter than 15 or without a blank at index 8 are returned unchanged.
  if (line.size() < 15 || line[8] != ' ') return line;
  // Drops the blank and puts "000" after the six time characters, giving the 17-character stamp of
  // a line with milliseconds. The returned view points into `out`, which must outlive it.
  out.assign(line.substr(0, 8));
  out.append(line.substr(9, 6));
  out.append("000");
  out.append(line.substr(15));
  return out;
}

void TDebugFileListItemPellixClnt::ParseLine(std::string_view text, TLineFields& fields) {
  if (fields.DateWanted) fields.DateTime = ParseCompactLogDateTime(text);
  fields.Module = TLogModule::Unknown;
  // Lines with no known tag keep the Unknown module and take their function text from column 18.
  int start = 18;
  for (const TClientTag& tag : kClientTags) {
    if (MatchAt(text, 18, tag.tag)) {
      fields.Module = tag.module;
      start = tag.dataColumn;
      break;
    }
  }
  fields.Kind = TLineKind::Other;
  fields.FunctionName = {};
  int pos = start;
  switch (fields.Module) {
    case TLogModule::PinPad:
      if (const TKeyword* keyword = FindKeyword(text, pos, kPinPadKeywords)) {
        fields.FunctionName = keyword->function;
        fields.Kind = keyword->kind;
        // "Outgoing XML" lines are handed to the Client module, where ClientLineKind keeps their
        // Route kind.
        if (keyword->kind == TLineKind::Route) fields.Module = TLogModule::Client;
        pos += keyword->skip;
        if (keyword->kind == TLineKind::RxData && ColumnText(text, pos, 1) == "Z") {
          if (MatchAt(text, pos, "ZTX:"))
            fields.Kind = TLineKind::InternalMsgToBank;
          else if (MatchAt(text, pos, "ZRX:"))
            fields.Kind = TLineKind::InternalMsgFromBank;
        }
      }
      break;
    case TLogModule::Socket:
      if (const TKeyword* keyword = FindKeyword(text, pos, kSocketKeywords)) {
        fields.FunctionName = keyword->function;
        pos += keyword->skip;
      }
      break;
    case TLogModule::Registry:
    case TLogModule::BucketStats:
      // Without a colon the function name stays empty and data begins at the data column.
      if (const int colon = SplitAtColon(text, start)) {
        fields.FunctionName = ColumnText(text, start, colon - start);
        pos = colon + 1;
      }
      break;
    default:
      if (fields.Module == TLogModule::Router && MatchAt(text, pos, "ROUTE")) {
        ParseRoute(text, pos, fields);
        fields.Kind = TLineKind::Route;
      } else {
        pos = SplitAtSeparator(text, start, fields);
      }
      break;
  }
  if (fields.Kind == TLineKind::InternalMsgToBank || fields.Kind == TLineKind::InternalMsgFromBank)
    fields.Data = RemoveBlanks(TextFrom(text, pos + 5), fields.data);
  else
    fields.Data = TextFrom(text, pos);
  // Only Client, PinPad and Router lines keep a specific kind; Socket, Registry and the rest end
  // as Other.
  switch (fields.Module) {
    case TLogModule::Client:
      fields.Kind = ClientLineKind(fields.FunctionName, fields.Kind);
      break;
    case TLogModule::PinPad:
      if (fields.Kind == TLineKind::Other) fields.Kind = TLineKind::PinPad;
      break;
    case TLogModule::Router:
      break;
    default:
      fields.Kind = TLineKind::Other;
      break;
  }
}

void RewritePinPadLine(std::string_view line, std::string& out) {
  out.clear();
  const std::string_view text = TrimView(line);
  const std::string_view direction = ColumnText(text, 21, 3);
  const bool received = SameText(direction, ":RX");
  // Columns 21 to 23 must hold ":RX" or ":TX"; any other line, or an empty one, leaves `out`
  // empty.
  if (text.empty() || (!received && !SameText(direction, ":TX"))) return;
  // "YYMMDD HH:NN:SS.ZZZ" becomes "DDMMYYYYHHNNSSZZZ" in the 21st century.
  out.append(ColumnText(text, 5, 2));
  out.append(ColumnText(text, 3, 2));
  out.append("20");
  for (const auto& [column, count] : kBrenmarkStampParts)
    out.append(ColumnText(text, column, count));
  // After the 17-column stamp, "PINPad" lands at column 18 and the keyword at column 24, matching
  // the PINPad tag and kPinPadKeywords in ParseLine.
  out.append(received ? "PINPadRxData:" : "PINPadSend Data:");
  // Data starts at column 27, or 28 when column 24 is "C", and stops two columns before the end
  // before being escaped.
  const int first = ColumnText(text, 24, 1) != "C" ? 27 : 28;
  const int last = static_cast<int>(text.size()) - 2;
  out.append(EscapeStr(ColumnText(text, first, last - first + 1)));
}

void TDebugFileListItemNoFormat::ParseLine(std::string_view text, TLineFields& fields) {
  fields.Module = TLogModule::Unknown;
  fields.Kind = TLineKind::Other;
  // Lines in no known format keep their whole text as data and get no date.
  fields.FunctionName = "Unknown";
  fields.Data = text;
}
