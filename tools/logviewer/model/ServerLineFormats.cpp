/*
 * Splits the lines of five server-side log formats into stamp, module, function, kind and data,
 * mostly by fixed 1-based columns and by tag tables tried in order. A reader first rebuilds the
 * stamp when DateWanted, then finds the tag or keyword that decides the module and where the data
 * begins; bank keywords also set the function and the kind. Texts that are not parts of the line
 * itself are built in the TLineFields strings text, function and data, which the field views then
 * point into.
 */
#include "tools/logviewer/model/ServerLineFormats.h"

#include <algorithm>

#include "common/HexLib.h"
#include "tools/logviewer/model/PellixClientLine.h"

namespace {

// A tag matched at a fixed column, the module it stands for and the column where the line's data
// then begins.
struct TTag {
  std::string_view tag;
  TLogModule module;
  int dataColumn;
};

// A bank keyword, the function name and kind it gives, and the column right after it in the text
// searched.
struct TBankKeyword {
  std::string_view keyword;
  std::string_view function;
  TLineKind kind;
  int dataColumn;
};

// Each data column is 16 plus the tag's length, the first column after the tag; for example,
// "PINPAD" spans columns 16-21, so its data starts at 22.
constexpr TTag kServerTags[] = {
    {"Interface", TLogModule::Interface, 25}, {"-Client--", TLogModule::Client, 25},
    {"Svr-----", TLogModule::Host, 24},       {"Sock---", TLogModule::Socket, 23},
    {"Routing", TLogModule::Routing, 23},     {"PINPAD", TLogModule::PinPad, 22},
};

// Tested at column 1 of the data of PIN pad and interface lines.
constexpr TBankKeyword kServerBankKeywords[] = {
    {"MsgToBank:", "MsgToBank", TLineKind::MsgToBank, 11},
    {"RorezaMsgToBank", "RorezaMsgToBank", TLineKind::MsgToBank, 16},
    {"MsgFromBank:", "MsgFromBank", TLineKind::MsgFromBank, 13},
    {"RorezaRxFromBank: ", "RorezaMsgFromBank", TLineKind::MsgFromBank, 19},
};

// These are matched at column 16 of the whole line, so the data columns are 16 plus the keyword
// lengths, 31 and 34; both give the plain MsgToBank and MsgFromBank names.
constexpr TBankKeyword kExLogKeywords[] = {
    {"RorezaMsgToBank", "MsgToBank", TLineKind::MsgToBank, 31},
    {"RorezaRxFromBank: ", "MsgFromBank", TLineKind::MsgFromBank, 34},
};

// These nine-character tags span columns 16-24, and each gives data from column 24.
constexpr TTag kCaldryTags[] = {
    {"-Srv-----", TLogModule::Host, 24},      {"-Host----", TLogModule::Host, 24},
    {"-Sock----", TLogModule::Socket, 24},    {"-Client--", TLogModule::Client, 24},
    {"-HoIfSw--", TLogModule::Interface, 24},
};

// Returns the first entry whose tag matches at that column, so table order decides between
// overlapping tags; nullptr when none matches.
template <typename T, size_t N>
const T* FindAt(std::string_view text, int column, const T (&table)[N]) {
  for (const T& entry : table)
    if (MatchAt(text, column, entry.tag)) return &entry;
  return nullptr;
}

template <size_t N>
const TBankKeyword* FindKeywordAt(std::string_view text, int column,
                                  const TBankKeyword (&table)[N]) {
  for (const TBankKeyword& entry : table)
    if (MatchAt(text, column, entry.keyword)) return &entry;
  return nullptr;
}

void SetUnknown(TLineFields& fields) {
  fields.FunctionName = "Unknown";
  fields.Kind = TLineKind::Other;
}

// Appends the content of a quoted field (see DequoteField).
void AppendDequoted(std::string_view field, std::string& out) {
  if (field.empty() || field[0] != '"') return;
  size_t pos = 1;
  // For example, "ab""c" adds ab"c. Text up to each quote is copied, a doubled quote adds one
  // quote and the loop goes on, and a single closing quote ends the field, dropping anything after
  // it; an unclosed quote copies the rest.
  while (pos < field.size()) {
    const size_t quote = field.find('"', pos);
    if (quote == std::string_view::npos) {
      out.append(field.substr(pos));
      return;
    }
    out.append(field.substr(pos, quote - pos));
    if (quote + 1 >= field.size() || field[quote + 1] != '"') return;
    out += '"';
    pos = quote + 2;
  }
}

// The data of a bank message: up to the third-to-last character, without blanks.
std::string_view BankMessage(std::string_view text, int column, std::string& out) {
  // Column c with length size - 1 - c ends two characters short of the line: in a 40-character
  // line, column 35 gives columns 35 to 38.
  return RemoveBlanks(ColumnText(text, column, static_cast<int>(text.size()) - 1 - column), out);
}

}  // namespace

void TDebugFileListItemPellixSrv::ParseLine(std::string_view text, TLineFields& fields) {
  // The tag follows the stamp directly, so only the stamp's own columns are read as the stamp.
  if (fields.DateWanted) fields.DateTime = ParseLogDateTime(ColumnText(text, 1, 15));
  SetUnknown(fields);
  // A "]-" within the 20 columns from 16 marks a bracketed function. For example, "[Abc]-x" gives
  // bracket 4, length 5, function "[Abc]" and data from column 22, after the dash.
  const size_t bracket = ColumnText(text, 16, 20).find("]-");
  if (bracket != std::string_view::npos) {
    const int length = static_cast<int>(bracket) + 1;
    fields.Module = TLogModule::Host;
    fields.FunctionName = ColumnText(text, 16, length);
    fields.Data = TextFrom(text, 16 + length + 1);
    return;
  }
  const TTag* tag = FindAt(text, 16, kServerTags);
  fields.Module = tag ? tag->module : TLogModule::Unknown;
  // An unknown tag keeps the data from column 16, the tag's text included.
  fields.Data = TextFrom(text, tag ? tag->dataColumn : 16);
  if (fields.Module != TLogModule::PinPad && fields.Module != TLogModule::Interface) return;
  // Only PIN pad and interface lines are tried for bank keywords, at column 1 of their data, which
  // then starts right after the keyword.
  if (const TBankKeyword* keyword = FindKeywordAt(fields.Data, 1, kServerBankKeywords)) {
    fields.FunctionName = keyword->function;
    fields.Kind = keyword->kind;
    fields.Data = TextFrom(fields.Data, keyword->dataColumn);
  }
}

void TDebugFileListItemPellixSrvExLog::ParseLine(std::string_view text, TLineFields& fields) {
  if (fields.DateWanted) {
    // fields.text holds the stamp rebuilt as "DDMMYYYY HHNNSS" from columns 1-8 and 9-14.
    fields.text.assign(ColumnText(text, 1, 8));
    fields.text += ' ';
    fields.text.append(ColumnText(text, 9, 6));
    fields.DateTime = ParseLogDateTime(fields.text);
  }
  fields.Module = TLogModule::Interface;
  if (const TBankKeyword* keyword = FindKeywordAt(text, 16, kExLogKeywords)) {
    fields.FunctionName = keyword->function;
    fields.Kind = keyword->kind;
    fields.Data = TextFrom(text, keyword->dataColumn);
    return;
  }
  SetUnknown(fields);
  fields.Data = TextFrom(text, 16);
}

void TDebugFileListItemVyrClnt::ParseLine(std::string_view text, TLineFields& fields) {
  std::string_view field[7];
  int count = 0;
  size_t start = 0;
  // Collects up to seven fields, each ending at a comma outside quotes. The callback stops the
  // scan once seven have ended, so any text after the seventh comma is dropped.
  TTraceEntryScan().Feed(text, [&](size_t separator) {
    field[count++] = text.substr(start, separator - start);
    start = separator + 1;
    return count < 7;
  });
  // The text after the last comma is the final field, so six commas give seven fields.
  if (count < 7) field[count++] = text.substr(start);
  if (count < 7) {
    fields.DateTime = 0;
    // The stamp is zeroed here because the no-format reader leaves the time to its caller.
    TDebugFileListItemNoFormat::ParseLine(text, fields);
    return;
  }
  if (fields.DateWanted) {
    std::string& stamp = fields.text;
    stamp.clear();
    // For example, "01/02/2026" and "10:15:30.123" give "01022026 101530123"; colons and dots are
    // removed only after the space.
    AppendDequoted(field[0], stamp);
    std::erase(stamp, '/');
    const size_t timeStart = stamp.size() + 1;
    stamp += ' ';
    AppendDequoted(field[1], stamp);
    stamp.erase(std::remove_if(stamp.begin() + timeStart, stamp.end(),
                               [](char c) { return c == ':' || c == '.'; }),
                stamp.end());
    fields.DateTime = ParseLogDateTime(stamp);
  }
  fields.Module = TLogModule::Client;
  fields.Kind = TLineKind::Other;
  // Without TextsWanted, the texts stay empty and the copies into fields.function and fields.data
  // are skipped.
  if (!fields.TextsWanted) {
    fields.FunctionName = fields.Data = {};
    return;
  }
  // The function is "class:routine" and the data is "message - exception"; the level field at
  // index 4 is not shown.
  fields.function.clear();
  AppendDequoted(field[2], fields.function);
  fields.function += ':';
  AppendDequoted(field[3], fields.function);
  fields.FunctionName = fields.function;
  fields.data.clear();
  AppendDequoted(field[5], fields.data);
  fields.data.append(" - ");
  AppendDequoted(field[6], fields.data);
  fields.Data = fields.data;
}

void TDebugFileListItemKestrovaHost::ParseLine(std::string_view text, TLineFields& fields) {
  if (fields.DateWanted) {
    std::string& stamp = fields.text;
    // Builds the date from columns 14-23 without slashes, then the time from columns 1-12 without
    // colons and dots: "10:15:30.123 01/02/2026" gives "01022026 101530123".
    stamp.assign(ColumnText(text, 14, 10));
    std::erase(stamp, '/');
    stamp += ' ';
    for (char c : ColumnText(text, 1, 12))
      if (c != ':' && c != '.') stamp += c;
    fields.DateTime = ParseLogDateTime(stamp);
  }
  // These are prefix matches, so "Host Rx:>>" and "Host Tx:>>" lines also get Host here before the
  // test below makes them Interface.
  fields.Module = MatchAt(text, 25, "Host")       ? TLogModule::Host
                  : MatchAt(text, 25, "Terminal") ? TLogModule::PinPad
                                                  : TLogModule::Unknown;
  const bool hostRx = MatchAt(text, 25, "Host Rx:>>");
  if (hostRx || MatchAt(text, 25, "Host Tx:>>")) {
    fields.Module = TLogModule::Interface;
    fields.FunctionName = hostRx ? "MsgToBank" : "MsgFromBank";
    fields.Kind = hostRx ? TLineKind::MsgToBank : TLineKind::MsgFromBank;
    // The 10-character keywords end at column 34, so the message begins at column 35.
    fields.Data = BankMessage(text, 35, fields.data);
    return;
  }
  // A server message counts when its type, 95 characters after the keyword, is 45 or 41.
  const bool serverRx = MatchAt(text, 25, "PellixSRV Rx:>>");
  const std::string_view type = ColumnText(text, 40 + 94, 2);
  if ((serverRx || MatchAt(text, 25, "PellixSRV Tx:>>")) && (type == "45" || type == "41")) {
    fields.Module = TLogModule::PinPad;
    fields.FunctionName = serverRx ? "MsgToBank" : "MsgFromBank";
    fields.Kind = serverRx ? TLineKind::MsgToBank : TLineKind::MsgFromBank;
    fields.Data = BankMessage(text, 40, fields.data);
    return;
  }
  SetUnknown(fields);
  fields.Data = TextFrom(text, 25);
}

void TDebugFileListItemCaldrySrv::ParseLine(std::string_view text, TLineFields& fields) {
  // The tag follows the stamp directly, so only the stamp's own columns are read as the stamp.
  if (fields.DateWanted) fields.DateTime = ParseLogDateTime(ColumnText(text, 1, 15));
  // Tag lines keep the Unknown function and the Other kind set here.
  SetUnknown(fields);
  if (const TTag* tag = FindAt(text, 16, kCaldryTags)) {
    fields.Module = tag->module;
    fields.Data = TextFrom(text, tag->dataColumn);
    return;
  }
  // A line with none of the tags keeps its whole text as data.
  if (!MatchAt(text, 16, "-PinPad--")) {
    fields.Module = TLogModule::Unknown;
    fields.Data = text;
    return;
  }
  fields.Module = TLogModule::PinPad;
  fields.Data = TextFrom(text, 24);
  // Keyword lines take their data right after the keyword: 25 + 10 = 35 and 25 + 12 = 37; a PinPad
  // line matching none of these keeps its data from column 24.
  if (MatchAt(text, 25, "MsgToBank:")) {
    fields.FunctionName = "Msg To Bank";
    fields.Kind = TLineKind::MsgToBank;
    fields.Data = TextFrom(text, 35);
  } else if (MatchAt(text, 25, "MsgFromBank:")) {
    fields.FunctionName = "Msg From Bank";
    fields.Kind = TLineKind::MsgFromBank;
    fields.Data = TextFrom(text, 37);
  } else if (MatchAt(text, 24, "-RxData:P") && ColumnText(text, 53, 2) == "\\0") {
    fields.FunctionName = "Msg To Bank";
    fields.Kind = TLineKind::MsgToBank;
    // The text from column 53, which starts with the "\0" escape tested above, is unescaped and
    // shown as hex.
    fields.data = StrToHex(UnescapeStr(TextFrom(text, 53)));
    fields.Data = fields.data;
  } else if (MatchAt(text, 24, "-TX PIN pad:a")) {
    fields.FunctionName = "Msg From Bank";
    fields.Kind = TLineKind::MsgFromBank;
    fields.data = StrToHex(UnescapeStr(TextFrom(text, 37)));
    fields.Data = fields.data;
  }
}

std::string DequoteField(std::string_view field) {
  std::string result;
  AppendDequoted(field, result);
  return result;
}
