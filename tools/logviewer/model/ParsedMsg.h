#pragma once

// A POS or route message broken into the fields of its definition, the texts of its fields in
// the three display modes, and the status texts of the POS link and the dial state.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/QuilLists.h"
#include "tools/logviewer/model/MsgDefinitions.h"

class TVyrXmlNode;

// Display modes of FormatFields.
inline constexpr int kFormatText = 0;
inline constexpr int kFormatHex = 1;
inline constexpr int kFormatBits = 2;

// One field: Name = the field's description, Value = its text; a repeated field holds one pair
// with an empty name a group.
class TParsedMsgField : public TNameValueList {
 public:
  explicit TParsedMsgField(const TMsgDefinitionField& definitionField)
      : DefinitionField(&definitionField) {}

  // Cuts the field from an unescaped message text.
  void ParseFromText(std::string_view text, const TMsgDefinitionField& definitionField);
  // Takes the text of the child of `node` named by the field's route name, when there is one.
  void ParseFromXml(const TVyrXmlNode& node, const TMsgDefinitionField& definitionField);

  const TMsgDefinitionField* DefinitionField;  // borrowed from the definitions
};

// One TParsedMsgField a definition field, in definition order. Owned by one thread at a time.
class TParsedMsg {
 public:
  // A POS message text as logged (escaped).
  static std::unique_ptr<TParsedMsg> CreateFromText(std::string_view text,
                                                    const TMsgDefinition& definition);
  // A route message: the first child of the method or event node.
  static std::unique_ptr<TParsedMsg> CreateFromXml(const TVyrXmlNode& node,
                                                   const TMsgDefinition& definition);

  // False when an exception stopped the parse (a malformed escape); the fields made so far stay.
  bool ParseText(std::string_view text, const TMsgDefinition& definition);
  bool ParseXml(const TVyrXmlNode& node, const TMsgDefinition& definition);
  // The outcome of the constructor's parse.
  bool Parsed() const { return parsed_; }

  int Count() const { return static_cast<int>(fields_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TParsedMsgField& GetItem(int index) const { return *fields_[index]; }

  // The first pair of the last field whose first pair's name equals `description`, case
  // ignored; nullptr when none.
  const TNameValue* FindValue(std::string_view description) const;
  // One line a pair, "name: value" CR LF, names padded to at least `nameWidth`; values as text,
  // hex (kFormatHex) or bits (kFormatBits).
  std::string FormatFields(int mode, int nameWidth) const;

 private:
  std::vector<std::unique_ptr<TParsedMsgField>> fields_;
  bool parsed_ = false;
};

// Every "\" and the two hex digits after it become the byte they give; a "\" with fewer than
// two characters after it is copied with them. Throws EConvertError when the two are not hex.
std::string UnescapeMsgText(std::string_view text);
// The characters of a field that is not repeated, cut from an unescaped message.
std::string_view CutField(std::string_view text, const TMsgDefinitionField& field);
// The text a field shows for one value: the value-table text appended in parentheses (or
// "(UNKNOWN)" when the table lacks the code; codes compared ignoring case when asked) and
// every control character written as "\x" and two hex digits.
std::string FieldValueText(std::string_view value, const TMsgDefinitionField& field,
                           bool ignoreCase);

// The POS link status byte (the first character, or the byte written "\xNN") as its hex and
// the words of its bits.
std::string LinkStatusText(std::string_view value);
// The dial state named by the first character; "CONNECTING" for an empty value.
std::string DialStatusText(std::string_view value);
// Eight "0"/"1" a character, bit 7 first, groups joined by a blank; only the field's first
// Length characters when it has a length.
std::string ValueToBitText(std::string_view value, const TMsgDefinitionField& field);
