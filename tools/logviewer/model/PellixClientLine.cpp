#include "tools/logviewer/model/PellixClientLine.h"

#include <algorithm>
#include <utility>

#include "common/HexLib.h"
#include "common/StrUtils.h"

namespace {

struct TClientTag {
  std::string_view tag;
  uint8_t module;
  int dataColumn;
};

// Tried in order at column 18: "Client Version History" before "Client".
constexpr TClientTag kClientTags[] = {
    {"PINPad", kModulePinPad, 24},
    {"Client Version History", kModuleVersionHistory, 40},
    {"Client", kModuleClient, 24},
    {"Host", kModuleHost, 22},
    {"POS", kModulePos, 21},
    {"Interface", kModuleInterface, 27},
    {"Router", kModuleRouter, 24},
    {"ExtnDLL", kModuleExtnDll, 25},
    {"Sock>", kModuleSocket, 23},
    {"File Start......", kModuleClientStart, 35},
    {"Bucket Statistics", kModuleBucketStats, 40},
    {"Registry dump", kModuleRegistry, 36},
};

struct TKeyword {
  std::string_view keyword;
  std::string_view function;
  uint8_t kind;
  int skip;
};

constexpr TKeyword kPinPadKeywords[] = {
    {"Send Data:", "Send Data", kLineTxData, 10},
    {"RxData:", "RxData", kLineRxData, 7},
    {"Outgoing XML", "Outgoing XML", kLineRoute, 13},
    {"MsgToBank:", "MsgToBank", kLineMsgToBank, 10},
    {"MsgFromBank:", "MsgFromBank", kLineMsgFromBank, 12},
};

// Columns of the year, hour, minute, second and milliseconds in a Brenmark stamp.
constexpr std::pair<int, int> kBrenmarkStampParts[] = {{1, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 3}};

constexpr TKeyword kSocketKeywords[] = {
    {"recv() ", "Recv", kLineOther, 7},
    {"send() ", "Send", kLineOther, 7},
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
  size_t from = text.find("FROM");
  if (from == std::string_view::npos) from = std::min(text.size(), static_cast<size_t>(pos + 5));
  size_t lineFeed = text.find("\\0a");
  if (lineFeed == std::string_view::npos) lineFeed = text.size();
  fields.function.assign("ROUTE ");
  if (lineFeed > from) fields.function.append(text.substr(from, lineFeed - from));
  fields.FunctionName = fields.function;
  pos = static_cast<int>(lineFeed) + 4;
}

// The function text ends at the first separator from `start`; returns the data position.
int SplitAtSeparator(std::string_view text, int start, TLineFields& fields) {
  const int length = static_cast<int>(text.size());
  for (int p = start; p < length; ++p) {
    const char c = text[p - 1];
    if (c == ':' || c == '=') {
      fields.FunctionName = ColumnText(text, start, p - start);
      return p + 1;
    }
    if (c == '-' && !SameText(ColumnText(text, p - 3, 3), "Pre")) {
      fields.FunctionName = ColumnText(text, start, p - 1 - start);
      return p + 2;
    }
    if (c == '\\' && !SameText(ColumnText(text, p + 1, 2), "0a")) {
      fields.FunctionName = ColumnText(text, start, p - start);
      return p + 3;
    }
  }
  return start;
}

// The function text ends at the first colon from `start`; returns the data position.
int SplitAtColon(std::string_view text, int start) {
  for (int p = start; p < static_cast<int>(text.size()); ++p)
    if (text[p - 1] == ':') return p;
  return 0;
}

uint8_t ClientLineKind(std::string_view function, uint8_t kind) {
  if (StartsText("sendClient", function)) return kLineSendClient;
  if (StartsText("processPINpadEvent", function)) return kLinePinPadEvent;
  if (StartsText("ROUTE ", function)) return kLineRoute;
  if (StartsText("KESTROVACSA", function)) return kLineCsa;
  return kind == kLineOther ? kLineClient : kind;
}

}  // namespace

std::string_view TDebugFileListItemPellixClnt::PrepareLine(std::string_view line,
                                                           std::string& out) {
  if (line.size() < 15 || line[8] != ' ') return line;
  out.assign(line.substr(0, 8));
  out.append(line.substr(9, 6));
  out.append("000");
  out.append(line.substr(15));
  return out;
}

void TDebugFileListItemPellixClnt::ParseLine(std::string_view text, TLineFields& fields) {
  fields.DateTime = ParseCompactLogDateTime(text);
  fields.Module = kModuleUnknown;
  int start = 18;
  for (const TClientTag& tag : kClientTags) {
    if (MatchAt(text, 18, tag.tag)) {
      fields.Module = tag.module;
      start = tag.dataColumn;
      break;
    }
  }
  fields.Kind = kLineOther;
  fields.FunctionName = {};
  int pos = start;
  switch (fields.Module) {
    case kModulePinPad:
      if (const TKeyword* keyword = FindKeyword(text, pos, kPinPadKeywords)) {
        fields.FunctionName = keyword->function;
        fields.Kind = keyword->kind;
        if (keyword->kind == kLineRoute) fields.Module = kModuleClient;
        pos += keyword->skip;
        if (keyword->kind == kLineRxData && ColumnText(text, pos, 1) == "Z") {
          if (MatchAt(text, pos, "ZTX:"))
            fields.Kind = kLineInternalMsgToBank;
          else if (MatchAt(text, pos, "ZRX:"))
            fields.Kind = kLineInternalMsgFromBank;
        }
      }
      break;
    case kModuleSocket:
      if (const TKeyword* keyword = FindKeyword(text, pos, kSocketKeywords)) {
        fields.FunctionName = keyword->function;
        pos += keyword->skip;
      }
      break;
    case kModuleRegistry:
    case kModuleBucketStats:
      if (const int colon = SplitAtColon(text, start)) {
        fields.FunctionName = ColumnText(text, start, colon - start);
        pos = colon + 1;
      }
      break;
    default:
      if (fields.Module == kModuleRouter && MatchAt(text, pos, "ROUTE")) {
        ParseRoute(text, pos, fields);
        fields.Kind = kLineRoute;
      } else {
        pos = SplitAtSeparator(text, start, fields);
      }
      break;
  }
  if (fields.Kind == kLineInternalMsgToBank || fields.Kind == kLineInternalMsgFromBank)
    fields.Data = RemoveBlanks(TextFrom(text, pos + 5), fields.data);
  else
    fields.Data = TextFrom(text, pos);
  switch (fields.Module) {
    case kModuleClient:
      fields.Kind = ClientLineKind(fields.FunctionName, fields.Kind);
      break;
    case kModulePinPad:
      if (fields.Kind == kLineOther) fields.Kind = kLinePinPad;
      break;
    case kModuleRouter:
      break;
    default:
      fields.Kind = kLineOther;
      break;
  }
}

void RewritePinPadLine(std::string_view line, std::string& out) {
  out.clear();
  const std::string_view text = TrimView(line);
  const std::string_view direction = ColumnText(text, 21, 3);
  const bool received = SameText(direction, ":RX");
  if (text.empty() || (!received && !SameText(direction, ":TX"))) return;
  // "YYMMDD HH:NN:SS.ZZZ" becomes "DDMMYYYYHHNNSSZZZ" in the 21st century.
  out.append(ColumnText(text, 5, 2));
  out.append(ColumnText(text, 3, 2));
  out.append("20");
  for (const auto& [column, count] : kBrenmarkStampParts)
    out.append(ColumnText(text, column, count));
  out.append(received ? "PINPadRxData:" : "PINPadSend Data:");
  const int first = ColumnText(text, 24, 1) != "C" ? 27 : 28;
  const int last = static_cast<int>(text.size()) - 2;
  out.append(EscapeStr(ColumnText(text, first, last - first + 1)));
}

void TDebugFileListItemNoFormat::ParseLine(std::string_view text, TLineFields& fields) {
  fields.Module = kModuleUnknown;
  fields.Kind = kLineOther;
  fields.FunctionName = "Unknown";
  fields.Data = text;
}
