/*
 * Builds RTF transaction reports from the parsed log list. BuildReportLine turns one item into a
 * heading and an optional body, chosen by its kind and message type: PIN pad RX and TX messages
 * through their parsed fields, bank messages through their AS2805 fields, and, in extended mode,
 * the POS's test notes. ReportRtf walks a range of items, keeps those of one transaction, and
 * writes each heading and body with card data masked and RTF escaped. BuildReportsRtf finds every
 * transaction's range once, then builds many reports on several threads, each into its own slot.
 */
#include "tools/logviewer/model/TransactionReport.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

#include "common/AS2805.h"
#include "common/CardDataMask.h"
#include "common/HexLib.h"
#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/files/Folders.h"
#include "platform/files/ReplaceFile.h"
#include "tools/logviewer/model/AnsiText.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/DebugValidator.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"

namespace {

// Bank field names are padded to this width so the values after the colon line up.
constexpr int kBankFieldNameWidth = 40;

// Declares font f0 and the fixed-width font f1 and turns bold on at fs20 (half points); ReportRtf
// and PlainTextRtf each add the closing brace.
constexpr std::string_view kRtfStart =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
    "Arial;}{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\\viewkind4\\uc1\\b\\f0\\fs20 ";

using TNames = std::span<const std::string_view>;

constexpr std::string_view kConnectLeftOut[] = {"Command Code", "Subcode", "Device Code"};
constexpr std::string_view kJournalLeftOut[] = {"Command Code", "Subcode", "Device Code",
                                                "Txn Subcode", "Merchant Number"};
constexpr std::string_view kRequestLeftOut[] = {"Command Code", "Subcode",    "Merchant Number",
                                                "Cut Receipt",  "Auto Print", "Dialog Parameters",
                                                "CVV"};

// The keywords of the POS's test notes and the headings they get.
struct TTestNote {
  std::string_view keyword;
  std::string_view heading;
};
constexpr TTestNote kTestNotes[] = {
    {" TESTNAME", "NAME"},
    {" TESTSETUP", "SETUP"},
    {" TESTEXPECTEDOUTCOME", "EXPECTED OUTCOME"},
};

bool IsLeftOut(std::string_view name, TNames leftOut) {
  // Unnamed pairs are never listed; PrintText reads them as print blocks.
  if (name.empty()) return true;
  for (std::string_view out : leftOut)
    if (AnsiSameText(name, out)) return true;
  return false;
}

// "name: value" for every named pair of the message except those left out, joined by CR LF.
std::string FieldList(const TParsedMsg& message, TNames leftOut) {
  std::string text;
  for (int f = 0; f < message.Count(); ++f) {
    const TParsedMsgField& field = message.GetItem(f);
    for (int p = 0; p < field.Count(); ++p) {
      const TNameValue& pair = field.GetItem(p);
      if (IsLeftOut(pair.Name, leftOut)) continue;
      // The separator goes before every pair but the first, so the text has no trailing CR LF.
      if (!text.empty()) text.append(kCrLf);
      text.append(pair.Name).append(": ").append(pair.Value);
    }
  }
  return text;
}

// The value of the first pair of that name; empty when none.
std::string Named(const TParsedMsg& message, std::string_view name) {
  for (int f = 0; f < message.Count(); ++f) {
    const TParsedMsgField& field = message.GetItem(f);
    for (int p = 0; p < field.Count(); ++p)
      if (AnsiSameText(field.GetItem(p).Name, name)) return field.GetItem(p).Value;
  }
  return {};
}

// The receipt text of a print request: its print blocks, a line each, without the receipt's
// format letters at the line starts.
std::string PrintText(const TParsedMsg& message) {
  std::string text;
  for (int f = 0; f < message.Count(); ++f) {
    const TParsedMsgField& field = message.GetItem(f);
    for (int p = 0; p < field.Count(); ++p)
      if (field.GetItem(p).Name.empty()) text.append(field.GetItem(p).Value).append(kCrLf);
  }
  // For example, blocks "BHello" and "RWorld" give "BHello\r\nRWorld" after the trim and
  // "BHello\r\nWorld" after the replacements. substr(1) then drops the first line's letter, which
  // no CR LF precedes, leaving "Hello\r\nWorld".
  text = StringReplaceAll(Trim(text), "\r\nB", kCrLf, true);
  text = StringReplaceAll(text, "\r\nR", kCrLf, true);
  return text.empty() ? text : text.substr(1);
}

// The message part of a bank line: after the header the selected log kind writes for requests.
std::string_view BankMessagePart(std::string_view data, TLineKind kind, TLogKind logKind) {
  // Bank responses start at column 15 for any log kind, requests only for these three kinds. Any
  // other kind gives an empty part and so no bank fields.
  if (kind != TLineKind::MsgToBank) return TextFrom(data, 15);
  switch (logKind) {
    case TLogKind::PellixClient:
      return TextFrom(data, 39);
    case TLogKind::PellixClientSelvane:
    case TLogKind::PellixClientBrenmark:
      return TextFrom(data, 71);
    default:
      return {};
  }
}

// The field lines of a bank line's message, and its type appended to `name`.
std::string BankFields(const TDebugFileListItemBase& item, TLogKind logKind, std::string& name) {
  const std::string data = item.Data();
  const std::string_view hex = BankMessagePart(data, item.Kind, logKind);
  // Four hex digits or fewer give no fields and leave name unchanged; a trailing odd digit is not
  // converted.
  if (hex.size() <= 4) return {};
  std::string bytes(hex.size() / 2, '\0');
  HexToBytes(hex.data(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  TAS2805Message message;
  TAS2805MessageUnpackResult result;
  message.Unpack(bytes, result);
  name += IntToStr(message.MessageType);
  std::string text;
  for (int n = 1; n <= kAS2805FieldCount; ++n) {
    if (!message.IsFieldPresent(n)) continue;
    // Each line is "(", the field number from IntToFixedStr(n, 3), ")", the name padded to 40, ":"
    // and the field's escaped text; the final CR LF is trimmed away.
    text.append("(")
        .append(IntToFixedStr(n, 3))
        .append(")")
        .append(PadRightStr(message.GetFieldName(n), kBankFieldNameWidth))
        .append(":")
        .append(message.GetFieldEscapedText(n))
        .append(kCrLf);
  }
  return Trim(text);
}

// The body of a PIN pad RX line, by its message type.
std::string RxBody(TReportMode mode, const TParsedMsg& message, std::string_view type,
                   bool& tabbed) {
  // Types A, W, S, U and V0 give tabbed bodies, which ReportRtf writes on the heading's paragraph;
  // every other type is set untabbed below.
  tabbed = true;
  const char first = type.empty() ? '\0' : type[0];
  switch (first) {
    case 'A':
    case 'W':
      return "Subcode[" + Named(message, "Subcode") + "] DeviceCode[" +
             Named(message, "Device Code") + "] HostID[" + Named(message, "Host ID") + "] SHA[" +
             Named(message, "SHA") + "]";
    case 'S':
      return "[" + Named(message, "Line1") + "][" + Named(message, "Line2") + "][" +
             Named(message, "Graphics Code") + "]";
    case 'U': {
      std::string mask = Named(message, "Key Mask");
      // An empty key mask still gives " ", so the line gets its heading while BuildReportLine
      // leaves the body out.
      return mask.empty() ? " " : mask;
    }
    case 'V':
      if (type == "V0")
        return "ReceiptType[" + Named(message, "Receipt Type") + "] BankApproved[" +
               Named(message, "Bank Approved Flag") + "] AutoPrint[" +
               Named(message, "Receipt Auto Print") + "]";
      tabbed = false;
      // Only V1 in extended mode shows the receipt; other V types give nothing and so no line.
      return type == "V1" && mode == TReportMode::Extended ? PrintText(message) : std::string();
    default:
      break;
  }
  tabbed = false;
  switch (first) {
    case 'F':
      return FieldList(message, kJournalLeftOut);
    case 'g':
    case 'h':
    case 'm':
    case 'p':
      return FieldList(message, kConnectLeftOut);
    default:
      return {};
  }
}

// The body of a PIN pad TX line, by its message type; requests only when the PIN pad
// acknowledged them.
std::string TxBody(const TParsedMsg& message, std::string_view type, bool acknowledged,
                   bool& tabbed) {
  tabbed = false;
  switch (type.empty() ? '\0' : type[0]) {
    case 'E':
      tabbed = true;
      return "       Key Mask[" + Named(message, "Key Mask") + "] Auth#[" +
             Named(message, "Auth #") + "]";
    case 'G':
    case 'H':
    case 'M':
      // G, H, M and P requests list their fields only when acknowledged; otherwise the empty body
      // drops the line.
      return acknowledged ? FieldList(message, kRequestLeftOut) : std::string();
    case 'P':
      return acknowledged ? FieldList(message, kConnectLeftOut) : std::string();
    default:
      return {};
  }
}

// A test note of the POS, "\0d\0a" its line breaks.
bool TestNote(const TDebugFileListItemBase& item, TReportLine& line) {
  const std::string data = item.Data();
  for (const TTestNote& note : kTestNotes) {
    // The first keyword the data starts with wins. Its body is the text after the keyword, with
    // the literal \0d\0a texts turned into CR LF, then trimmed.
    if (!StartsText(note.keyword, data)) continue;
    line.Heading = note.heading;
    line.Body = Trim(StringReplaceAll(data.substr(note.keyword.size()), "\\0d\\0a", kCrLf, true));
    return true;
  }
  return false;
}

bool IsPosDebug(const TDebugFileListItemBase& item) {
  return (item.Module == TLogModule::PinPad || item.Module == TLogModule::Pos) &&
         item.FunctionName() == "POS Debug";
}

}  // namespace

void BuildReportLine(TReportMode mode, const TDebugFileListItemBase& item, TReportLine& line,
                     TDebugFileList& fileList, int index) {
  // Reset first, because an early return must leave an empty heading, which ReportRtf skips.
  line = TReportLine{};
  if (mode == TReportMode::Extended && IsPosDebug(item)) {
    // In extended mode, a POS debug item without a test note keyword gives no line.
    TestNote(item, line);
    return;
  }
  const TMsgDefinition* definition = item.Definition();
  const bool bankLine = item.Kind == TLineKind::MsgToBank || item.Kind == TLineKind::MsgFromBank;
  // Items without a message definition get a line only if they are bank messages or of the PinPad
  // kind.
  if (!definition && !bankLine && item.Kind != TLineKind::PinPad) return;
  std::string name = definition ? definition->Description : std::string();
  std::string body;
  const std::string_view type = definition ? std::string_view(definition->MsgType) : "";
  if (item.Module == TLogModule::PinPad && definition &&
      (item.Kind == TLineKind::RxData || item.Kind == TLineKind::TxData)) {
    const std::unique_ptr<TParsedMsg> message = GetParsedMsg(item);
    if (item.Kind == TLineKind::RxData) {
      body = RxBody(mode, *message, type, line.Tabbed);
    } else {
      // A TX message counts as acknowledged when NextRxData from this index gives "l" followed by
      // its message type, such as "lG" for a G request.
      const bool acknowledged = NextRxData(fileList.Items(), index) == "l" + std::string(type);
      body = TxBody(*message, type, acknowledged, line.Tabbed);
    }
  } else if (item.Module == TLogModule::PinPad && item.Kind >= TLineKind::MsgToBank &&
             item.Kind <= TLineKind::InternalMsgFromBank) {
    // The internal kinds are named like the plain ones; the range test above relies on the
    // TLineKind order from MsgToBank to InternalMsgFromBank.
    const bool toBank =
        item.Kind == TLineKind::MsgToBank || item.Kind == TLineKind::InternalMsgToBank;
    name = toBank ? "MESSAGE TO BANK:" : "<MESSAGE FROM BANK:";
    // BankFields appends the message type number to the name.
    body = BankFields(item, fileList.HeaderType.Kind, name);
  }
  if (body.empty()) return;
  line.Heading = "<<" + platform::FormatDateTime("hh:nn:ss", item.DateTime) + ">> <<" + name + ">>";
  // An empty body gives no heading either, while a " " body keeps the heading but writes no body
  // text.
  if (body != " ") line.Body = std::move(body);
}

std::string EscapeRtf(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // For example, "a{b}\r\nc" becomes "a\{b\} \par c"; a CR or LF on its own is copied as it is.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '{' || c == '}') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      escaped += " \\par ";
      ++i;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

namespace {

// The report of the transaction, whose lines lie between the items `first` and `end`.
std::string ReportRtf(TReportMode mode, int txnId, TDebugFileList& fileList, std::string_view title,
                      int first, int end) {
  std::string rtf(kRtfStart);
  // Masking comes before escaping so that MaskCardData sees the plain text; "\b0" ends the bold
  // the header began, followed by two empty paragraphs.
  rtf.append(EscapeRtf(MaskCardData(title))).append("\\b0 \\par  \\par ");
  TReportLine line;
  for (int index = first; index < end; ++index) {
    const TDebugFileListItemBase& item = fileList.GetItem(index);
    if (item.TxnNumber != txnId) continue;
    BuildReportLine(mode, item, line, fileList, index);
    if (!line.Heading.empty()) {
      rtf.append("\\f0 \\b\\fs16 ").append(EscapeRtf(MaskCardData(line.Heading)));
      // A heading without a body ends with two paragraphs and one before an untabbed body; a
      // tabbed body stays on the heading's paragraph, in f1, not bold.
      if (line.Body.empty())
        rtf.append(" \\par \\par ");
      else if (!line.Tabbed)
        rtf.append(" \\par");
    }
    if (!line.Body.empty()) {
      rtf.append(line.Tabbed ? "\\f1 \\tab\\b0\\fs16 " : "\\f1 \\b0\\fs16 ")
          .append(EscapeRtf(MaskCardData(line.Body)))
          .append(" \\par \\par");
    }
  }
  rtf.append("}");
  return rtf;
}

// Where each transaction's lines lie: the items from the first to the last of its number (a few
// lines of the transaction before may lie between, as the POS's notes go with the request after
// them).
struct TTxnLines {
  int First = 0;
  int End = 0;
};
std::vector<TTxnLines> TxnLineRanges(TDebugFileList& fileList) {
  // One slot more than TxnList.Count(), so numbers 0 to Count() are indices; negative or larger
  // numbers are skipped.
  std::vector<TTxnLines> ranges(static_cast<size_t>(fileList.TxnList.Count()) + 1);
  for (int index = 0; index < fileList.Count(); ++index) {
    const int txn = fileList.GetItem(index).TxnNumber;
    if (txn < 0 || static_cast<size_t>(txn) >= ranges.size()) continue;
    TTxnLines& range = ranges[static_cast<size_t>(txn)];
    // End == 0 means not seen yet, since any seen item sets End to at least 1. For example, items
    // 5, 7 and 9 of one number give First 5 and End 10.
    if (range.End == 0) range.First = index;
    range.End = index + 1;
  }
  return ranges;
}

constexpr size_t kMinReportsAThread = 64;

}  // namespace

std::string PlainTextRtf(std::string_view text) {
  // Turns CR LF into LF and then every LF into CR LF, so both kinds of line break become
  // paragraphs; the text is not bold.
  return std::string(kRtfStart) + "\\b0 " +
         EscapeRtf(StringReplaceAll(StringReplaceAll(text, kCrLf, "\n"), "\n", kCrLf)) + "}";
}

std::string BuildReportRtf(TReportMode mode, int txnId, TDebugFileList& fileList,
                           std::string_view title) {
  return ReportRtf(mode, txnId, fileList, title, 0, fileList.Count());
}

unsigned ReportThreadCount(size_t reports) { return WorkThreadCount(reports, kMinReportsAThread); }

bool BuildReportsRtf(TReportMode mode, std::span<const TReportOrder> orders,
                     TDebugFileList& fileList, const TWorkRun& run,
                     std::vector<std::string>& reports) {
  const std::vector<TTxnLines> ranges = TxnLineRanges(fileList);
  // Each order has its own slot, written only by the thread whose part holds it; slots a stop
  // keeps a thread from reaching stay empty.
  reports.assign(orders.size(), std::string());
  // There are never more threads than orders, and at least one, even for no orders.
  const size_t threads = std::clamp<size_t>(run.Threads, 1, std::max<size_t>(orders.size(), 1));
  TWorkProgress progress(threads);
  std::atomic<size_t> made{0};
  const auto make = [&](size_t part) {
    // Part p covers orders n*p/t up to n*(p+1)/t, so 10 orders on 3 threads split as 0-2, 3-5 and
    // 6-9.
    const size_t end = orders.size() * (part + 1) / threads;
    for (size_t at = orders.size() * part / threads; at < end; ++at) {
      if (run.Stop.stop_requested()) break;
      const TReportOrder& order = orders[at];
      const bool known = order.TxnId >= 0 && static_cast<size_t>(order.TxnId) < ranges.size();
      // An unknown transaction number gives the range 0 to 0, a report holding only its title.
      const TTxnLines lines = known ? ranges[static_cast<size_t>(order.TxnId)] : TTxnLines{};
      reports[at] = ReportRtf(mode, order.TxnId, fileList, order.Title, lines.First, lines.End);
      made.fetch_add(1, std::memory_order_relaxed);
      progress.Add(1);
    }
    progress.Ended();
  };
  RunOnThreadsWatched(threads, make,
                      [&] { progress.FollowPercent(orders.size(), run.OnProgress); });
  // False when a stop left any report unbuilt; true for no orders.
  return made.load() == orders.size();
}

int ReportLineCount(std::string_view rtf) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  int lines = 0;
  for (size_t at = rtf.find('\\'); at != std::string_view::npos; at = rtf.find('\\', at + 1)) {
    // A "\par" followed by a letter is another control word, such as "\pard", and is not counted.
    // In "a\par b\\par" only one counts, because the escaped backslash is skipped and its "par" is
    // text.
    if (rtf.substr(at + 1, 3) == "par" && (at + 4 >= rtf.size() || !isLetter(rtf[at + 4]))) ++lines;
    // An escaped backslash is text, not the start of a control word.
    if (rtf.substr(at + 1, 1) == "\\") ++at;
  }
  return lines;
}

bool SaveReportRtf(std::string_view rtf, std::string& fileName, std::string& error) {
  // The report is always saved to the same file under the user's config folder; fileName is set
  // even when the write fails, and error carries ReplaceFile's message.
  fileName = platform::UserConfigFolder() + "tracelens/report.rtf";
  return platform::ReplaceFile(fileName, rtf, error);
}
