#include "tools/logviewer/model/DebugFileListItem.h"

#include <array>
#include <stdexcept>

#include "common/HexLib.h"
#include "common/VyrXmlParser.h"
#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"
#include "tools/logviewer/model/PellixClientLine.h"
#include "tools/logviewer/model/ServerLineFormats.h"

namespace {

constexpr std::array<std::string_view, 14> kModuleNames = {
    "Unknown", "Client",  "PINpad",  "POS",      "Host",        "Interface", "Socket",
    "Routing", "Routing", "ExtnDLL", "Registry", "BucketStats", "Unknown",   "Unknown"};

constexpr std::array<std::string_view, 6> kBankKindNames = {"RX Data",
                                                            "TX Data",
                                                            "Msg To Bank",
                                                            "Msg From Bank",
                                                            "Internal Msg To Bank",
                                                            "Internal Msg From Bank"};

bool IsRouteLine(uint8_t module, uint8_t kind) {
  return module == kModuleRouter && kind == kLineRoute;
}

// The bank message a Brenmark PIN pad line carries, as a Pellix-Client line of its own: the
// stamp of the PIN pad line to the second, then the message's bytes in hex.
void ReadPinPadBankLine(std::string_view text, TDateTime time, TLineFields& fields) {
  RewritePinPadLine(text, fields.text);
  TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
  std::string line = platform::FormatDateTime("ddmmyyyyhhnnss", time) + "000";
  line.append(fields.Data.starts_with("B2") ? "PINPadMsgToBank:" : "PINPadMsgFromBank:");
  line.append(StrToHex(ColumnText(text, 27, static_cast<int>(text.size()) - 28)));
  fields.text = std::move(line);
  TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
}

}  // namespace

void ReadLine(uint8_t format, std::string_view text, TDateTime time, TLineFields& fields) {
  switch (format) {
    case kKindPellixClient:
    case kKindPellixClientSelvane:
    case kKindPellixClientV3:
      TDebugFileListItemPellixClnt::ParseLine(
          TDebugFileListItemPellixClnt::PrepareLine(text, fields.text), fields);
      break;
    case kKindPellixClientBrenmark:
      RewritePinPadLine(text, fields.text);
      TDebugFileListItemPellixClnt::ParseLine(fields.text, fields);
      break;
    case kKindPellixServer:
      TDebugFileListItemPellixSrv::ParseLine(text, fields);
      break;
    case kKindPellixServerExLog:
      TDebugFileListItemPellixSrvExLog::ParseLine(text, fields);
      break;
    case kKindVyrClient:
      TDebugFileListItemVyrClnt::ParseLine(text, fields);
      break;
    case kKindKestrovaHost:
      TDebugFileListItemKestrovaHost::ParseLine(text, fields);
      break;
    case kKindCaldryServer:
      TDebugFileListItemCaldrySrv::ParseLine(text, fields);
      break;
    case kFormatPinPadBankLine:
      ReadPinPadBankLine(text, time, fields);
      break;
    default:
      TDebugFileListItemNoFormat::ParseLine(text, fields);
      fields.DateTime = time;
      break;
  }
}

TDebugFileListItemBase::TDebugFileListItemBase(uint8_t format, int lineNumber,
                                               std::string_view text, TDateTime time,
                                               TLineFields& fields, const TErrorSink& onError)
    : LineNumber(lineNumber),
      text_(text.data()),
      length_(static_cast<uint32_t>(text.size())),
      format_(format) {
  if (text.size() > UINT32_MAX) throw std::length_error("Line too long");
  fields.TextsWanted = false;
  ReadLine(format, text, time, fields);
  fields.TextsWanted = true;
  DateTime = fields.DateTime;
  Module = fields.Module;
  Kind = fields.Kind;
  const TMsgDefinitionList& definitions = LoadMsgDefsResource();
  int index = -1;
  if (IsRouteLine(Module, Kind)) {
    try {
      const TVyrXmlParser document(fields.Data);
      if (const TVyrXmlNode* message = FindRouteMessage(document))
        index = definitions.IndexOfRoute(message->Name());
    } catch (const std::exception& error) {
      if (onError) onError(std::string("Error unpacking xml\r\n") + error.what());
    }
  } else if (Module == kModulePinPad && Kind < kLineInternalMsgToBank) {
    index = definitions.IndexOfType(fields.Data);
  }
  if (index >= 0) definition_ = static_cast<uint16_t>(index);
}

void TDebugFileListItemBase::ReadFields(TLineFields& fields) const {
  ReadLine(format_, Text(), DateTime, fields);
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

const TVyrXmlNode* FindRouteMessage(const TVyrXmlNode& document, bool* isEvent) {
  const TVyrXmlNode* node = TVyrXmlNode::FindChild(&document, "KESTROVA_METHOD");
  const bool event = !node || node->ChildCount() == 0;
  if (event) node = TVyrXmlNode::FindChild(&document, "KESTROVA_EVENT");
  if (!node || node->ChildCount() == 0) return nullptr;
  if (isEvent) *isEvent = event;
  return TVyrXmlNode::GetChild(node, 0);
}

std::string_view GetModuleName(const TDebugFileListItemBase& item) {
  return item.Module < kModuleNames.size() ? kModuleNames[item.Module] : "Unknown";
}

std::string GetKindName(const TDebugFileListItemBase& item) {
  if (item.Kind < kBankKindNames.size()) return std::string(kBankKindNames[item.Kind]);
  if (item.Kind == kLineCsa) return "Unknown";
  std::string function = item.FunctionName();
  if (item.Kind == kLineRoute) {
    const size_t from = function.find("ROUTE FROM ");
    if (from != std::string::npos) function.replace(from, 11, "RT: ");
  }
  return function;
}

std::string GetDisplayData(const TDebugFileListItemBase& item) {
  return item.Kind == kLineRoute ? GetRouteText(item) : item.Data();
}

std::string GetRouteText(const TDebugFileListItemBase& item) {
  std::string data = item.Data();
  if (item.Module != kModuleRouter || data.empty() || (data[0] != '<' && data[1] != '<'))
    return data;
  const TVyrXmlParser document(data);
  if (!document.Parsed()) return document.ErrorText();
  bool event = false;
  const TVyrXmlNode* message = FindRouteMessage(document, &event);
  if (!message) return {};
  std::string text = (event ? "EVENT :" : "METHOD:") + message->Name() + ". ";
  for (const auto& field : message->Children()) text += field->Name() + "=" + field->Text() + ", ";
  return text;
}

std::unique_ptr<TParsedMsg> GetParsedMsg(const TDebugFileListItemBase& item) {
  const TMsgDefinition* definition = item.Definition();
  if (!definition) return nullptr;
  TLineFields fields;
  item.ReadFields(fields);
  if (!IsRouteLine(item.Module, item.Kind))
    return TParsedMsg::CreateFromText(fields.Data, *definition);
  const TVyrXmlParser document(fields.Data);
  const TVyrXmlNode* message = FindRouteMessage(document);
  return message ? TParsedMsg::CreateFromXml(*message, *definition) : nullptr;
}
