/*
 * Reads log lines into compact items and derives their display texts. The constructor picks a
 * reader through ReadLine by line format. It keeps only the stamp, module, kind and a definition
 * index, and it looks that index up for PIN pad bank messages and router XML. The text getters
 * later run ReadLine again over the kept text through ReadFields. The naming helpers map module
 * and kind values through fixed tables and read the line only when a kind has no fixed name. Route
 * texts and parsed messages parse the line's XML again on every call.
 */
#include "tools/logviewer/model/DebugFileListItem.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "common/HexLib.h"
#include "common/VyrXmlParser.h"
#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"
#include "tools/logviewer/model/PellixClientLine.h"
#include "tools/logviewer/model/ServerLineFormats.h"

namespace {

// Indexed by the TLogModule value. GetModuleName gives "Unknown" for any value past these 14
// entries, so a module added to the enum without a name here shows as Unknown.
constexpr std::array<std::string_view, 14> kModuleNames = {
    "Unknown", "Client",  "PINpad",  "POS",      "Host",        "Interface", "Socket",
    "Routing", "Routing", "ExtnDLL", "Registry", "BucketStats", "Unknown",   "Unknown"};

// Indexed by the TLineKind value, so the first six kinds must stand in this order in the enum.
// FixedKindName relies on this order, and so does the constructor's Kind < InternalMsgToBank test,
// which covers exactly the first four.
constexpr std::array<std::string_view, 6> kBankKindNames = {"RX Data",
                                                            "TX Data",
                                                            "Msg To Bank",
                                                            "Msg From Bank",
                                                            "Internal Msg To Bank",
                                                            "Internal Msg From Bank"};

// One entry per TLogKind, in enum order. PinPadBankLine appears in no entry, so no log kind reads
// its lines with it.
constexpr std::array<TLineFormat, kLogKindCount> kFormatOfKind = {
    TLineFormat::PellixClient, TLineFormat::PellixClient,
    TLineFormat::PellixClient, TLineFormat::BrenmarkPinPad,
    TLineFormat::PellixServer, TLineFormat::PellixServerExLog,
    TLineFormat::VyrClient,    TLineFormat::KestrovaHost,
    TLineFormat::CaldryServer, TLineFormat::None};

bool IsRouteLine(TLogModule module, TLineKind kind) {
  return module == TLogModule::Router && kind == TLineKind::Route;
}

// The bank message a Brenmark PIN pad line carries, as a Pellix-Client line of its own: the
// stamp of the PIN pad line to the second, then the message's bytes in hex.
void ReadPinPadBankLine(std::string_view text, TDateTime time, TLineFields& fields) {
  // The first parse of the rewritten PIN pad line gives Data, whose leading "B2" chooses the
  // direction. Data is tested before fields.text is replaced, since that parse read it from that
  // text.
  RewritePinPadLine(text, fields.text);
  TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
  // The stamp takes the 17-character DDMMYYYYHHNNSSZZZ form of a Pellix-Client line with the
  // milliseconds always 000; e.g. 1 Feb 2026 10:15:34.125 gives 01022026101534000.
  std::string line = platform::FormatDateTime("ddmmyyyyhhnnss", time) + "000";
  line.append(fields.Data.starts_with("B2") ? "PINPadMsgToBank:" : "PINPadMsgFromBank:");
  // The bytes from column 27, counted as the line's size less 28, are written in hex.
  line.append(StrToHex(ColumnText(text, 27, static_cast<int>(text.size()) - 28)));
  fields.text = std::move(line);
  // The second parse reads the built line, so the item gets the module and kind of a Pellix-Client
  // PINPad bank message.
  TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
}

}  // namespace

// REQUIRES: `kind` lies within the table.
TLineFormat LineFormatOfKind(TLogKind kind) { return kFormatOfKind[static_cast<size_t>(kind)]; }

void ReadLine(TLineFormat format, std::string_view text, TDateTime time, TLineFields& fields) {
  switch (format) {
    case TLineFormat::PellixClient:
      // PrepareLine is given fields.text as working room, and its result is what ParseLine reads.
      TDebugFileListItemPellixClnt::ParseLine(
          TDebugFileListItemPellixClnt::PrepareLine(text, fields.text), fields);
      break;
    case TLineFormat::BrenmarkPinPad:
      RewritePinPadLine(text, fields.text);
      TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
      break;
    case TLineFormat::PellixServer:
      TDebugFileListItemPellixSrv::ParseLine(text, fields);
      break;
    case TLineFormat::PellixServerExLog:
      TDebugFileListItemPellixSrvExLog::ParseLine(text, fields);
      break;
    case TLineFormat::VyrClient:
      TDebugFileListItemVyrClnt::ParseLine(text, fields);
      break;
    case TLineFormat::KestrovaHost:
      TDebugFileListItemKestrovaHost::ParseLine(text, fields);
      break;
    case TLineFormat::CaldryServer:
      TDebugFileListItemCaldrySrv::ParseLine(text, fields);
      break;
    case TLineFormat::PinPadBankLine:
      ReadPinPadBankLine(text, time, fields);
      break;
    case TLineFormat::None:
      TDebugFileListItemNoFormat::ParseLine(text, fields);
      // A line of no format has no stamp of its own, so the time passed in overrides whatever the
      // reader set.
      fields.DateTime = time;
      break;
  }
}

// Keeps a view into `text` plus the values the list filters and sorts by; the function and data
// texts are not stored.
TDebugFileListItemBase::TDebugFileListItemBase(TLineFormat format, int lineNumber,
                                               std::string_view text, TDateTime time,
                                               TLineFields& fields, const TErrorSink& onError)
    : LineNumber(lineNumber),
      text_(text.data()),
      length_(static_cast<uint32_t>(text.size())),
      format_(format) {
  // The line readers count columns in int.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("Line " + std::to_string(lineNumber + 1) + " is longer than " +
                            std::to_string(std::numeric_limits<int>::max()) + " bytes");
  // The reader runs with TextsWanted off for this first read. It is set back so that later reads
  // with these reused fields get their texts.
  fields.TextsWanted = false;
  ReadLine(format, text, time, fields);
  fields.TextsWanted = true;
  DateTime = fields.DateTime;
  Module = fields.Module;
  Kind = fields.Kind;
  // The definitions are program-wide, and the item keeps a 16-bit index into them rather than a
  // pointer.
  const TMsgDefinitionList& definitions = LoadMsgDefsResource();
  int index = -1;
  // Route lines hold XML in their data, and the message name picks the definition. A document that
  // cannot be read is reported and leaves the item without a definition, so one bad line does not
  // end the load.
  if (IsRouteLine(Module, Kind)) {
    try {
      const TVyrXmlParser document(fields.Data);
      if (const TVyrXmlNode* message = FindRouteMessage(document))
        index = definitions.IndexOfRoute(message->Name());
    } catch (const std::exception& error) {
      if (onError) onError(std::string("Error unpacking xml\r\n") + error.what());
    }
  } else if (Module == TLogModule::PinPad && Kind < TLineKind::InternalMsgToBank) {
    index = definitions.IndexOfType(fields.Data);
  }
  if (index >= 0) definition_ = static_cast<uint16_t>(index);
}

// The stored stamp is put in and DateWanted is turned off, so the reader keeps that stamp instead
// of reading it again. For no-format and bank lines, passing DateTime as `time` keeps it too.
void TDebugFileListItemBase::ReadFields(TLineFields& fields) const {
  fields.DateTime = DateTime;
  fields.DateWanted = false;
  ReadLine(format_, Text(), DateTime, fields);
  fields.DateWanted = true;
}

std::string TDebugFileListItemBase::FunctionName() const {
  TLineFields fields;
  ReadFields(fields);
  return std::string(fields.FunctionName);
}

std::string TDebugFileListItemBase::Data() const {
  TLineFields fields;
  ReadFields(fields);
  return std::string(fields.Data);
}

const TMsgDefinition* TDebugFileListItemBase::Definition() const {
  return definition_ == kNoDefinition ? nullptr : &LoadMsgDefsResource().GetItem(definition_);
}

// The method wins only when it has children, so an empty KESTROVA_METHOD falls through to the
// event. isEvent is written only when a message is found.
const TVyrXmlNode* FindRouteMessage(const TVyrXmlNode& document, bool* isEvent) {
  const TVyrXmlNode* node = TVyrXmlNode::FindChild(&document, "KESTROVA_METHOD");
  const bool event = !node || node->ChildCount() == 0;
  if (event) node = TVyrXmlNode::FindChild(&document, "KESTROVA_EVENT");
  if (!node || node->ChildCount() == 0) return nullptr;
  if (isEvent) *isEvent = event;
  return TVyrXmlNode::GetChild(node, 0);
}

std::string_view GetModuleName(const TDebugFileListItemBase& item) {
  const auto module = static_cast<size_t>(item.Module);
  return module < kModuleNames.size() ? kModuleNames[module] : "Unknown";
}

std::string_view FixedKindName(const TDebugFileListItemBase& item) {
  const auto kind = static_cast<size_t>(item.Kind);
  if (kind < kBankKindNames.size()) return kBankKindNames[kind];
  // Csa lines show "Unknown" even though the line has a function name; any other kind reads its
  // own.
  if (item.Kind == TLineKind::Csa) return "Unknown";
  return {};
}

std::string_view OwnKindName(const TDebugFileListItemBase& item, const TLineFields& fields,
                             std::string& out) {
  if (item.Kind != TLineKind::Route) return fields.FunctionName;
  const size_t from = fields.FunctionName.find("ROUTE FROM ");
  if (from == std::string_view::npos) return fields.FunctionName;
  // 11 is the length of "ROUTE FROM "; e.g. "ROUTE FROM A TO B" becomes "RT: A TO B".
  out.assign(fields.FunctionName).replace(from, 11, "RT: ");
  return out;
}

std::string GetKindName(const TDebugFileListItemBase& item) {
  // A fixed name needs no second read of the line.
  if (const std::string_view fixed = FixedKindName(item); !fixed.empty()) return std::string(fixed);
  TLineFields fields;
  item.ReadFields(fields);
  std::string out;
  return std::string(OwnKindName(item, fields, out));
}

std::string GetDisplayData(const TDebugFileListItemBase& item) {
  return item.Kind == TLineKind::Route ? GetRouteText(item) : item.Data();
}

std::string GetRouteText(const TDebugFileListItemBase& item) {
  std::string data = item.Data();
  // The data is returned unchanged unless this is a router line whose first or second character is
  // '<'.
  if (item.Module != TLogModule::Router || data.empty() || (data[0] != '<' && data[1] != '<'))
    return data;
  const TVyrXmlParser document(data);
  // A document that fails to parse shows the parser's error text instead of the data.
  if (!document.Parsed()) return document.ErrorText();
  bool event = false;
  const TVyrXmlNode* message = FindRouteMessage(document, &event);
  // A document with neither message node gives an empty text.
  if (!message) return {};
  std::string text = (event ? "EVENT :" : "METHOD:") + message->Name() + ". ";
  // Each field is followed by ", ", the last one too.
  for (const auto& field : message->Children()) text += field->Name() + "=" + field->Text() + ", ";
  return text;
}

std::unique_ptr<TParsedMsg> GetParsedMsg(const TDebugFileListItemBase& item) {
  const TMsgDefinition* definition = item.Definition();
  if (!definition) return nullptr;
  TLineFields fields;
  item.ReadFields(fields);
  // Non-route lines build the message from the text of their data. Route lines parse the XML again
  // and build from the message node, giving nullptr when there is none.
  if (!IsRouteLine(item.Module, item.Kind))
    return TParsedMsg::CreateFromText(fields.Data, *definition);
  const TVyrXmlParser document(fields.Data);
  const TVyrXmlNode* message = FindRouteMessage(document);
  return message ? TParsedMsg::CreateFromXml(*message, *definition) : nullptr;
}
