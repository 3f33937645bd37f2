#include "store/messages/VyrXMLMsg.h"

#include <algorithm>  // std::erase

#include "common/QuilLists.h"  // EListError
#include "common/StrUtils.h"

namespace {

// A hand-written scanner of the version-1 form. It never looks at the text's last character as
// markup, so a "<" there is never seen; a name or value that runs into it stops before it.
class TScanner {
 public:
  explicit TScanner(std::string_view text)
      : text_(text), end_(text.empty() ? 0 : text.size() - 1) {}

  // Moves to the next "<"; false when there is none before the last character.
  bool NextTag() {
    while (pos_ < end_ && text_[pos_] != '<') ++pos_;
    return pos_ < end_;
  }
  // At a "<": the name after it and after a "/" that follows, up to ">" (where the scanner then
  // rests) or the last character.
  std::string_view ReadTagName() {
    ++pos_;
    if (pos_ < end_ && text_[pos_] == '/') ++pos_;
    return ReadUpTo('>');
  }
  // Moves one past the ">" the scanner rests on.
  void Step() { ++pos_; }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }

  // At a "<": the element's name and its value, which ends at the next "</"; the scanner then
  // moves past the ">" of that closing tag.
  void ReadElement(std::string_view& name, std::string_view& value) {
    ++pos_;
    name = ReadUpTo('>');
    const size_t start = std::min(pos_ + 1, end_);
    const size_t close = std::min(text_.find("</", start), end_);
    value = text_.substr(start, close - start);
    pos_ = close;
    ReadUpTo('>');
    Step();
  }

 private:
  std::string_view ReadUpTo(char stop) {
    const size_t start = pos_;
    while (pos_ < end_ && text_[pos_] != stop) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::string_view text_;
  size_t end_;  // the last character's index: never examined as markup
  size_t pos_ = 0;
};

void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  out += '>';
  out += value;
  out += "</";
  out += name;
  out += ">\n\r";
}

}  // namespace

const std::string& TVyrXMLMsgField::GetValue(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= Values.size())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return Values[static_cast<size_t>(index)];
}

int TVyrXMLMsgField::GetValueAsInt(int index, int defaultValue) const {
  return StrToIntDef(GetValue(index), defaultValue);
}

TVyrXMLMsg::TVyrXMLMsg(std::string_view text) {
  if (!text.empty()) Parse(text);
}

void TVyrXMLMsg::Parse(std::string_view text) {
  RootName.clear();
  TypeName.clear();
  TScanner scanner(text);
  if (!scanner.NextTag()) return;
  RootName = scanner.ReadTagName();
  scanner.Step();
  if (!scanner.NextTag()) return;
  TypeName = scanner.ReadTagName();
  scanner.Step();
  while (scanner.NextTag()) {
    const size_t tag = scanner.Position();
    if (scanner.ReadTagName() == TypeName) return;
    scanner.SetPosition(tag);
    std::string_view name;
    std::string_view value;
    scanner.ReadElement(name, value);
    AddFieldValue(name, value);
  }
}

const TVyrXMLMsgField* TVyrXMLMsg::FindField(std::string_view name) const {
  for (const TVyrXMLMsgField& field : Fields)
    if (SameText(field.Name, name)) return &field;
  return nullptr;
}

bool TVyrXMLMsg::GetField(std::string_view name, TVyrXMLMsgField& field) const {
  field.Name.clear();
  field.Values.clear();
  const TVyrXMLMsgField* found = FindField(name);
  if (found == nullptr) return false;
  field = *found;
  return true;
}

void TVyrXMLMsg::AddFieldValue(std::string_view name, std::string_view value) {
  for (TVyrXMLMsgField& field : Fields) {
    if (SameText(field.Name, name)) {
      field.Values.emplace_back(value);
      return;
    }
  }
  Fields.push_back({std::string(name), {std::string(value)}});
}

std::string TVyrXMLMsg::GetXMLText() const {
  std::string out;
  out += '<';
  out += RootName;
  out += "><";
  out += TypeName;
  out += '>';
  for (const TVyrXMLMsgField& field : Fields)
    for (const std::string& value : field.Values) AppendElement(out, field.Name, value);
  std::erase(out, '\0');
  out += "</";
  out += TypeName;
  out += "></";
  out += RootName;
  out += '>';
  return out;
}
