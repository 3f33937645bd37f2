/*
 * Splits a logged POS message into the fields of its definition and renders them for display. A
 * text message is unescaped as a whole first. Each definition field then cuts its value by Index
 * and Length, or in fixed-size groups when repeated, and FieldValueText adds the value-table text
 * and escapes control bytes. Route messages instead take each field from a named XML child.
 * FormatFields turns the stored display values into text, hex or bit lines, and for messages whose
 * first value is "b" it shows Link Status and Dial Status through LinkStatusText and
 * DialStatusText.
 */
#include "tools/logviewer/model/ParsedMsg.h"

#include <algorithm>

#include "common/ConvertError.h"
#include "common/HexLib.h"
#include "common/UtilsTypeConversion.h"
#include "common/VyrXmlParser.h"
#include "tools/logviewer/model/AnsiText.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The part of a value that a field's length covers in the hex and bit modes.
std::string_view FieldPart(std::string_view value, const TMsgDefinitionField& field) {
  // Length -1 means the whole value; any other negative length gives an empty view. In hex mode
  // this cuts off appended table text: Device Code "0 (Use PC ...)" shows only "30".
  return field.Length == -1 ? value : value.substr(0, std::max(field.Length, 0));
}

// The message from the field's first character.
std::string_view FieldStart(std::string_view text, const TMsgDefinitionField& field) {
  // A negative Index counts as 0, and an Index at or past the end gives an empty view, so a short
  // message yields empty values instead of throwing.
  const size_t index = static_cast<size_t>(std::max(field.Index, 0));
  return index < text.size() ? text.substr(index) : std::string_view();
}

// A state character's position here indexes kDialStateTexts, so both keep 23 entries in the same
// order; 'A' at position 10 gives "BUSY".
constexpr std::string_view kDialStates = "0123456789ABCDEFGHIJKLM";
constexpr std::string_view kDialStateTexts[] = {
    "OK",           "CONNECTING",    "CONNECTED",    "DIALING",      "DIAL_ERROR", "PORT_ERROR",
    "NO_DIAL_TONE", "NO_CARRIER",    "IDLE",         "WRONG_NUMBER", "BUSY",       "REMOVING",
    "ERROR",        "DISCONNECTING", "STOPPED",      "READY",        "SIGNING_ON", "SIGNON_WAIT",
    "STARTING",     "CNP_ERROR",     "CARRIER_LOSS", "HDLC_FAIL",    "NO_ANSWER"};

// An empty `clear` adds nothing when the bit is 0.
struct TStatusBit {
  std::string_view set;
  std::string_view clear;
};

// Bits 0 to 6 of the link status byte.
constexpr TStatusBit kLinkStatusBits[] = {
    {"[POS OK]", "[POS NOT OK]"},   {"[LINK OK]", "[LINK NOT OK]"}, {"[LINE OK]", "[LINE NOT OK]"},
    {"[HDLC OK]", "[HDLC NOT OK]"}, {"[UA IN SYSTEM]", ""},         {"[DATA AVAILABLE]", ""},
    {"[LINK ERROR]", ""},
};

}  // namespace

std::string UnescapeMsgText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash with fewer than two characters after it is copied literally, so "end\4" stays as
    // it is.
    if (text[i] != '\\' || text.size() - i < 3) {
      result += text[i];
      continue;
    }
    if (!IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
      throw EConvertError("'" + std::string(text.substr(i, 3)) + "' is not a valid hex escape");
    result += static_cast<char>(HexDigitToNibble(text[i + 1]) * 16 + HexDigitToNibble(text[i + 2]));
    // Skips the two digits; the loop's own increment passes the backslash.
    i += 2;
  }
  return result;
}

std::string FieldValueText(std::string_view value, const TMsgDefinitionField& field,
                           bool ignoreCase) {
  std::string text(value);
  // A missing table is reported like a missing code, as "(UNKNOWN)" with no leading blank, so an
  // empty value shows just "(UNKNOWN)".
  if (field.VerboseValueId != -1) {
    const TNameValue* entry =
        field.VerboseValues ? field.VerboseValues->Find(value, ignoreCase) : nullptr;
    if (entry)
      text.append(" (").append(entry->Value).append(")");
    else
      text.append("(UNKNOWN)");
  }
  // The check runs after the table text is appended, so control bytes there are escaped too.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 32; }))
    return text;
  std::string escaped;
  for (char c : text) {
    // A carriage return becomes the four characters "\x0D", which is what FormatFields later sees.
    if (static_cast<unsigned char>(c) < 32)
      escaped.append("\\x").append(IntToHexStr(static_cast<unsigned char>(c), 2));
    else
      escaped += c;
  }
  return escaped;
}

std::string_view CutField(std::string_view text, const TMsgDefinitionField& field) {
  const std::string_view rest = FieldStart(text, field);
  return field.Length == -1 ? rest : rest.substr(0, std::max(field.Length, 0));
}

void TParsedMsgField::ParseFromText(std::string_view text,
                                    const TMsgDefinitionField& definitionField) {
  DefinitionField = &definitionField;
  if (!definitionField.Repeated) {
    // Non-repeated fields store one pair named by the description, with table codes matched
    // case-sensitively.
    Add(definitionField.Description,
        FieldValueText(CutField(text, definitionField), definitionField, false));
    return;
  }
  const std::string_view rest = FieldStart(text, definitionField);
  // A repeated field without a length is one group to the end.
  const size_t step = definitionField.Length > 0 ? definitionField.Length : rest.size();
  // When the field starts past the end, rest is empty and no pairs are added, so a zero step never
  // loops. The last group may be shorter: 30 characters with Length 25 give 25 and then 5.
  for (size_t pos = 0; pos < rest.size(); pos += step)
    Add("", FieldValueText(rest.substr(pos, step), definitionField, true));
}

void TParsedMsgField::ParseFromXml(const TVyrXmlNode& node,
                                   const TMsgDefinitionField& definitionField) {
  DefinitionField = &definitionField;
  // Without the child the field holds no pairs; values are stored as sent, with no table text or
  // escaping.
  if (const TVyrXmlNode* child = TVyrXmlNode::FindChild(&node, definitionField.XmlRouteName))
    Add(definitionField.Description, child->Text());
}

std::unique_ptr<TParsedMsg> TParsedMsg::CreateFromText(std::string_view text,
                                                       const TMsgDefinition& definition) {
  auto message = std::make_unique<TParsedMsg>();
  message->parsed_ = message->ParseText(text, definition);
  return message;
}

std::unique_ptr<TParsedMsg> TParsedMsg::CreateFromXml(const TVyrXmlNode& node,
                                                      const TMsgDefinition& definition) {
  auto message = std::make_unique<TParsedMsg>();
  message->parsed_ = message->ParseXml(node, definition);
  return message;
}

bool TParsedMsg::ParseText(std::string_view text, const TMsgDefinition& definition) {
  try {
    // Index and Length count decoded bytes: in "b1000\1F8..." the escape is the single byte at
    // index 5. A malformed escape throws here, before any field is added.
    const std::string message = UnescapeMsgText(text);
    for (const TMsgDefinitionField& definitionField : definition.Fields) {
      auto field = std::make_unique<TParsedMsgField>(definitionField);
      field->ParseFromText(message, definitionField);
      fields_.push_back(std::move(field));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TParsedMsg::ParseXml(const TVyrXmlNode& node, const TMsgDefinition& definition) {
  try {
    for (const TMsgDefinitionField& definitionField : definition.Fields) {
      auto field = std::make_unique<TParsedMsgField>(definitionField);
      field->ParseFromXml(node, definitionField);
      fields_.push_back(std::move(field));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const TNameValue* TParsedMsg::FindValue(std::string_view description) const {
  // Searching from the end lets a later field win over an earlier one with the same name; repeated
  // fields, whose pairs are unnamed, only match an empty description.
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
    const TNameValue* first = (*field)->First();
    if (first && AnsiSameText(first->Name, description)) return first;
  }
  return nullptr;
}

std::string TParsedMsg::FormatFields(int mode, int nameWidth) const {
  const TNameValue* first = fields_.empty() ? nullptr : fields_[0]->First();
  const bool statusMessage = first && first->Value == "b";
  std::string result;
  for (const auto& field : fields_) {
    for (int index = 0; index < field->Count(); ++index) {
      const TNameValue& pair = field->GetItem(index);
      // Longer names are kept whole; width 14 turns "Response Code" into "Response Code " before
      // ": ".
      result.append(
          PadRightStr(pair.Name, std::max(static_cast<int>(pair.Name.size()), nameWidth)));
      result.append(": ");
      // Hex and bit modes use the stored display text, so "\x0D" prints as "5C 78 30 44", and they
      // skip the status words.
      if (mode == kFormatHex)
        result.append(StrToHex(FieldPart(pair.Value, *field->DefinitionField), " "));
      else if (mode == kFormatBits)
        result.append(ValueToBitText(pair.Value, *field->DefinitionField));
      else if (statusMessage && pair.Name == "Link Status")
        result.append(LinkStatusText(pair.Value));
      else if (statusMessage && pair.Name == "Dial Status")
        result.append(DialStatusText(pair.Value));
      else
        result.append(pair.Value);
      result.append("\r\n");
    }
  }
  return result;
}

std::string LinkStatusText(std::string_view value) {
  int status = 0;
  // The stored value is normally the "\xNN" form written by FieldValueText; "\x1", with only one
  // digit, gives 0.
  if (value.starts_with("\\x"))
    status = value.size() >= 4 ? HexToInt(value.substr(2, 2)) & 0xFF : 0;
  else if (!value.empty())
    status = static_cast<unsigned char>(value[0]);
  std::string text = "\\x" + IntToHexStr(status, 2) + " ";
  for (int bit = 0; bit < static_cast<int>(std::size(kLinkStatusBits)); ++bit)
    text.append((status >> bit) & 1 ? kLinkStatusBits[bit].set : kLinkStatusBits[bit].clear);
  return text;
}

std::string DialStatusText(std::string_view value) {
  if (value.empty()) return "CONNECTING";
  // Only the first character counts, matched case-sensitively; "a" or "Z" gives an empty string.
  const size_t state = kDialStates.find(value[0]);
  return state == std::string_view::npos ? std::string() : std::string(kDialStateTexts[state]);
}

std::string ValueToBitText(std::string_view value, const TMsgDefinitionField& field) {
  std::string text;
  for (char c : FieldPart(value, field)) {
    if (!text.empty()) text += ' ';
    text.append(IntToBitStr(static_cast<unsigned char>(c), 7));
  }
  return text;
}
