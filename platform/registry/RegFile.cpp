#include "platform/registry/RegFile.h"

#include "platform/text/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr std::string_view kCrLf = "\r\n";
// regedit breaks hex data behind this column.
constexpr size_t kHexLineWidth = 76;

// Lower-case form of each Windows-1252 byte, for names compared without case.
constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<unsigned char>(c + 32);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) fold[c] = static_cast<unsigned char>(c + 32);
  }
  fold[0x8A] = 0x9A;  // S caron
  fold[0x8C] = 0x9C;  // OE
  fold[0x8E] = 0x9E;  // Z caron
  fold[0x9F] = 0xFF;  // Y diaeresis
  return fold;
}();

unsigned char Fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

// A text as a string value's bytes: UTF-16LE with its terminator.
std::string TerminatedUtf16Le(std::string_view text) {
  std::string out(2 * text.size() + 2, '\0');
  char* at = out.data();
  for (const char c : text) {
    const char32_t u = Cp1252ToCodePoint(static_cast<unsigned char>(c));
    *at++ = static_cast<char>(u & 0xFF);
    *at++ = static_cast<char>(u >> 8);
  }
  return out;
}

void AddProblem(std::vector<std::string>& problems, size_t lineNo, std::string_view what) {
  problems.push_back("line " + std::to_string(lineNo) + ": " + std::string(what));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameRegName(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to maxDigits hex digits and nothing else.
bool ParseHexNumber(std::string_view s, size_t maxDigits, uint32_t& value) {
  if (s.empty() || s.size() > maxDigits) return false;
  value = 0;
  for (const char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// "01,ff, 2a": bytes of one or two hex digits separated by commas, blanks around each; a trailing
// comma is allowed. One pass: a full scratch pad is millions of them.
bool ParseHexBytes(std::string_view s, std::string& bytes) {
  bytes.clear();
  bytes.reserve(s.size() / 3 + 1);
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < s.size() && IsBlank(s[at])) ++at;
  };
  skipBlanks();
  while (at < s.size()) {
    int value = HexDigit(s[at++]);
    if (value < 0) return false;
    if (at < s.size() && HexDigit(s[at]) >= 0) value = value << 4 | HexDigit(s[at++]);
    bytes.push_back(static_cast<char>(value));
    skipBlanks();
    if (at == s.size()) break;
    if (s[at++] != ',') return false;
    skipBlanks();
  }
  return true;
}

// A quoted text starting at s[pos] == '"' with \\ and \" escaped; a backslash before any other
// character stands for itself. Leaves pos behind the closing quote; false when there is none.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
    out.push_back(s[i]);
  }
  return false;
}

constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDWord = 4;

// "hex(n):xx,xx,...": the type number and the bytes; false when either cannot be read.
bool ParseTypedHex(std::string_view data, uint32_t& type, std::string& bytes) {
  const size_t close = data.find("):");
  return StartsWithNoCase(data, "hex(") && close != std::string_view::npos &&
         ParseHexNumber(data.substr(4, close - 4), 8, type) &&
         ParseHexBytes(data.substr(close + 2), bytes);
}

// A string value's UTF-16LE bytes as Windows-1252 without the terminator.
std::string TextOfUtf16(std::string_view bytes) {
  std::string text = Utf16LeToCp1252(bytes);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

enum class DataResult { Value, Deletion, Unreadable, Unknown };

DataResult ParseData(std::string_view data, RegValue& value) {
  std::string bytes;
  if (!data.empty() && data.front() == '"') {
    size_t pos = 0;
    if (!ParseQuoted(data, pos, bytes) || pos != data.size()) return DataResult::Unreadable;
    value = RegValue::Text(std::move(bytes));
    return DataResult::Value;
  }
  if (data == "-") return DataResult::Deletion;
  if (StartsWithNoCase(data, "dword:")) {
    uint32_t number = 0;
    if (!ParseHexNumber(TrimBlanks(data.substr(6)), 8, number)) return DataResult::Unreadable;
    value = RegValue::DWord(number);
    return DataResult::Value;
  }
  if (StartsWithNoCase(data, "hex:")) {
    if (!ParseHexBytes(data.substr(4), bytes)) return DataResult::Unreadable;
    value = RegValue::Binary(std::move(bytes));
    return DataResult::Value;
  }
  if (StartsWithNoCase(data, "hex(")) {
    uint32_t type = 0;
    if (!ParseTypedHex(data, type, bytes)) return DataResult::Unreadable;
    if (type == kRegSz && bytes.size() % 2 == 0) {
      value = RegValue::Text(TextOfUtf16(bytes));
    } else if (type == kRegBinary) {
      value = RegValue::Binary(std::move(bytes));
    } else if (type == kRegDWord && bytes.size() == 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
      value = RegValue::DWord(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    } else {
      value = RegValue{RegType::Other, std::string(data), 0};
    }
    return DataResult::Value;
  }
  // Kept data must not end in "\", which would join it with the next line when written back.
  if (data.ends_with('\\')) return DataResult::Unreadable;
  value = RegValue{RegType::Other, std::string(data), 0};
  return DataResult::Unknown;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// A continued line of hex data: "\", the line break, and the next line's indent.
constexpr std::string_view kHexBreak = "\\\r\n  ";

// The most text AppendHexBytes makes of `count` bytes: "xx," a byte, and a break at most once a
// 25 bytes (the indented lines) and once more on the first line.
size_t HexTextBound(size_t count) { return 3 * count + kHexBreak.size() * (count / 25 + 2); }

// Bytes as "xx,xx,..." broken into continued lines as regedit does, written in place: a full
// scratch pad is millions of bytes.
void AppendHexBytes(std::string& out, size_t lineStart, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const size_t start = out.size();
  out.resize(start + HexTextBound(bytes.size()));
  char* at = out.data() + start;
  size_t column = start - lineStart;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    *at++ = kDigits[b >> 4];
    *at++ = kDigits[b & 15];
    if (i + 1 == bytes.size()) break;
    *at++ = ',';
    column += 3;
    if (column >= kHexLineWidth) {
      at = std::copy(kHexBreak.begin(), kHexBreak.end(), at);
      column = 2;
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
}

// A text with a line break or NUL cannot stand between quotes: it is written in the typed hex
// form, UTF-16LE with its terminator, as regedit itself does.
bool NeedsTypedHex(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The most text AppendValue makes of the value, so that a hive's text is made in one buffer.
size_t ValueTextBound(const RegNamedValue& item) {
  const size_t name = 2 * item.name.size() + 3;  // each byte escaped, the quotes and "="
  const RegValue& v = item.value;
  size_t data = 0;
  switch (v.type) {
    case RegType::Text:
      data =
          NeedsTypedHex(v.data) ? 7 + HexTextBound(2 * v.data.size() + 2) : 2 * v.data.size() + 2;
      break;
    case RegType::DWord:
      data = 14;
      break;
    case RegType::Binary:
      data = 4 + HexTextBound(v.data.size());
      break;
    case RegType::Other:
      data = v.data.size();
      break;
  }
  return name + data + kCrLf.size();
}

void AppendValue(std::string& out, const RegNamedValue& item) {
  const size_t lineStart = out.size();
  if (item.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, item.name);
  }
  out.push_back('=');
  const RegValue& v = item.value;
  switch (v.type) {
    case RegType::Text:
      if (!NeedsTypedHex(v.data)) {
        AppendQuoted(out, v.data);
      } else {
        out += "hex(1):";
        AppendHexBytes(out, lineStart, TerminatedUtf16Le(v.data));
      }
      break;
    case RegType::DWord: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
      out += buf;
      break;
    }
    case RegType::Binary:
      out += "hex:";
      AppendHexBytes(out, lineStart, v.data);
      break;
    case RegType::Other:
      out += v.data;
      break;
  }
  out += kCrLf;
}

// The next line of the text without its line break and outer blanks.
std::string_view TakeLine(std::string_view& text) {
  const size_t nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimBlanks(line);
}

// How much a line continued into the text that follows grows: the lines up to the first one that
// is blank or has no "\" at its end, where a continuation ends but in odd cases. Never further,
// so that sizing every continuation reads each line once.
size_t ContinuationSize(std::string_view text) {
  size_t size = 0;
  while (!text.empty()) {
    const std::string_view line = TakeLine(text);
    size += line.size();
    if (line.empty() || line.back() != '\\') break;
  }
  return size;
}

// One line of a file, "\" continuations joined, with the number of its first line.
struct Line {
  std::string_view text;
  size_t number = 0;
};

// The lines of a file one at a time. A continued line is joined in a buffer that the next one
// reuses: a scratch pad's value runs over tens of thousands of lines, and a hive holds several.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The next line, valid until the next call; false at the end of the text.
  bool Next(Line& line) {
    if (text_.empty()) return false;
    const std::string_view first = TakeLine(text_);
    line = Line{first, ++number_};
    joined_.clear();
    while (Continues(line.text) && !text_.empty()) {
      const std::string_view next = TakeLine(text_);
      ++number_;
      if (joined_.empty()) {
        joined_.reserve(first.size() + next.size() + ContinuationSize(text_));
        joined_ = first;
      }
      joined_.pop_back();  // the "\"
      joined_ += next;
      line.text = joined_.empty() ? first : std::string_view(joined_);
    }
    return true;
  }

 private:
  static bool Continues(std::string_view line) {
    return !line.empty() && line.back() == '\\' && line.front() != ';' && line.front() != '[';
  }

  std::string_view text_;
  size_t number_ = 0;
  std::string joined_;
};

}  // namespace

std::optional<std::string> RegValueText(const RegValue& value) {
  if (value.type == RegType::Text) return value.data;
  uint32_t type = 0;
  std::string bytes;
  if (value.type != RegType::Other || !ParseTypedHex(value.data, type, bytes) ||
      type != kRegExpandSz || bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  return TextOfUtf16(bytes);
}

RegValue RegValue::Text(std::string text) { return RegValue{RegType::Text, std::move(text), 0}; }
RegValue RegValue::DWord(uint32_t number) { return RegValue{RegType::DWord, {}, number}; }
RegValue RegValue::Binary(std::string bytes) {
  return RegValue{RegType::Binary, std::move(bytes), 0};
}

bool SameRegName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

bool IsValidRegName(std::string_view name) {
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

const RegValue* RegKeyValues::Find(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameRegName(item.name, name)) return &item.value;
  }
  return nullptr;
}

void RegKeyValues::Set(std::string_view name, RegValue value) {
  for (auto& item : items_) {
    if (SameRegName(item.name, name)) {
      item.value = std::move(value);
      return;
    }
  }
  items_.push_back(RegNamedValue{std::string(name), std::move(value)});
}

bool RegKeyValues::Erase(std::string_view name) {
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const RegNamedValue& item) {
    return SameRegName(item.name, name);
  });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

std::vector<std::string> RegKeyValues::Names() const {
  std::vector<std::string> names;
  names.reserve(items_.size());
  for (const auto& item : items_) names.push_back(item.name);
  return names;
}

RegHive::RegHive(std::string rootName, std::string rootAlias)
    : rootName_(std::move(rootName)), rootAlias_(std::move(rootAlias)) {
  keys_.emplace(std::string(), Key{});
}

std::string RegHive::MapKey(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 4);
  bool partStart = true;
  for (const char c : path) {
    if (c == '\\') {
      partStart = true;
      continue;
    }
    if (partStart) key.push_back('\0');
    partStart = false;
    key.push_back(static_cast<char>(Fold(c)));
  }
  return key;
}

bool RegHive::HasKey(std::string_view path) const { return FindKey(path) != nullptr; }

const RegKeyValues* RegHive::FindKey(std::string_view path) const {
  const auto it = keys_.find(MapKey(path));
  return it == keys_.end() ? nullptr : &it->second.values;
}

RegKeyValues* RegHive::FindKey(std::string_view path) {
  const auto it = keys_.find(MapKey(path));
  return it == keys_.end() ? nullptr : &it->second.values;
}

RegKeyValues& RegHive::CreateKey(std::string_view path) {
  std::string mapKey;
  std::string shown;
  auto key = keys_.find(mapKey);
  size_t pos = 0;
  while (pos < path.size()) {
    const size_t end = std::min(path.find('\\', pos), path.size());
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    mapKey.push_back('\0');
    for (const char c : part) mapKey.push_back(static_cast<char>(Fold(c)));
    if (!shown.empty()) shown.push_back('\\');
    shown += part;
    key = keys_.try_emplace(mapKey, Key{shown, {}}).first;
    // Later parts keep the case of the key as it was first written.
    shown = key->second.path;
  }
  return key->second.values;
}

bool RegHive::DeleteKey(std::string_view path) {
  const std::string mapKey = MapKey(path);
  const auto it = keys_.find(mapKey);
  if (it == keys_.end()) return false;
  const std::string prefix = mapKey + '\0';
  auto end = keys_.lower_bound(prefix);
  while (end != keys_.end() && end->first.starts_with(prefix)) ++end;
  if (mapKey.empty()) {
    it->second.values = RegKeyValues();
    keys_.erase(std::next(it), end);
  } else {
    keys_.erase(it, end);
  }
  return true;
}

std::vector<std::string> RegHive::SubKeyNames(std::string_view path) const {
  std::vector<std::string> names;
  const std::string prefix = MapKey(path) + '\0';
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);
       ++it) {
    if (it->first.find('\0', prefix.size()) != std::string::npos) continue;  // a grandchild
    const std::string& shown = it->second.path;
    const size_t slash = shown.rfind('\\');
    names.push_back(slash == std::string::npos ? shown : shown.substr(slash + 1));
  }
  return names;
}

void RegHive::Parse(std::string_view text, std::vector<std::string>& problems) {
  std::string converted;
  if (text.starts_with("\xFF\xFE")) {
    converted = Utf16LeToCp1252(text.substr(2));
    text = converted;
  } else if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  RegKeyValues* current = nullptr;
  bool first = true;
  LineReader lines(text);
  for (Line line; lines.Next(line);) {
    const std::string_view s = line.text;
    if (s.empty() || s.front() == ';') continue;
    if (first) {
      first = false;
      if (s == kHeader || s == kOldHeader) continue;
      AddProblem(problems, line.number, "no \"" + std::string(kHeader) + "\" header");
    }
    if (s.front() == '[') {
      ParseSection(s, line.number, problems, current);
      continue;
    }
    if (s.front() != '@' && s.front() != '"') {
      AddProblem(problems, line.number, "unreadable line skipped");
      continue;
    }
    std::string name;  // "@" is the default value, whose name is empty
    size_t pos = 0;
    if (s.front() == '@') {
      pos = 1;
    } else if (!ParseQuoted(s, pos, name)) {
      AddProblem(problems, line.number, "value name without its closing quote skipped");
      continue;
    }
    const std::string_view rest = TrimBlanks(s.substr(pos));
    if (rest.empty() || rest.front() != '=') {
      AddProblem(problems, line.number, "value without \"=\" skipped");
      continue;
    }
    if (current == nullptr) {
      AddProblem(problems, line.number, "value outside a key skipped");
      continue;
    }
    if (!IsValidRegName(name)) {
      AddProblem(problems, line.number, "value name with a NUL byte skipped");
      continue;
    }
    RegValue value;
    switch (ParseData(TrimBlanks(rest.substr(1)), value)) {
      case DataResult::Value:
        current->Set(name, std::move(value));
        break;
      case DataResult::Unknown:
        AddProblem(problems, line.number, "value \"" + name + "\" of an unknown type kept unread");
        current->Set(name, std::move(value));
        break;
      case DataResult::Deletion:
        AddProblem(problems, line.number, "value deletion \"" + name + "\" ignored");
        break;
      case DataResult::Unreadable:
        AddProblem(problems, line.number, "unreadable data of value \"" + name + "\" skipped");
        break;
    }
  }
}

void RegHive::ParseSection(std::string_view line, size_t lineNo, std::vector<std::string>& problems,
                           RegKeyValues*& current) {
  current = nullptr;
  const size_t close = line.rfind(']');
  if (close == std::string_view::npos) {
    AddProblem(problems, lineNo, "key without its closing \"]\" skipped");
    return;
  }
  std::string_view path = line.substr(1, close - 1);
  if (path.starts_with('-')) {
    AddProblem(problems, lineNo, "key deletion ignored");
    return;
  }
  if (!IsValidRegName(path)) {
    AddProblem(problems, lineNo, "key with a NUL byte skipped");
    return;
  }
  const std::string_view root = path.substr(0, path.find('\\'));
  if (SameRegName(root, rootName_) || SameRegName(root, rootAlias_)) {
    path.remove_prefix(root.size());
  } else if (StartsWithNoCase(root, "HKEY_")) {
    AddProblem(problems, lineNo, "key of another hive skipped");
    return;
  }
  current = &CreateKey(path);
}

std::string RegHive::Write() const {
  // One buffer for the whole text: a hive of full scratch pads is tens of megabytes.
  size_t bound = kHeader.size() + 2 * kCrLf.size();
  for (const auto& [mapKey, key] : keys_) {
    bound += rootName_.size() + key.path.size() + 3 + 2 * kCrLf.size();
    for (const auto& item : key.values.Items()) bound += ValueTextBound(item);
  }
  std::string out;
  out.reserve(bound);
  out += kHeader;
  out += kCrLf;
  out += kCrLf;
  for (const auto& [mapKey, key] : keys_) {
    if (mapKey.empty() && key.values.Items().empty()) continue;
    out.push_back('[');
    out += rootName_;
    if (!key.path.empty()) {
      out.push_back('\\');
      out += key.path;
    }
    out.push_back(']');
    out += kCrLf;
    for (const auto& item : key.values.Items()) AppendValue(out, item);
    out += kCrLf;
  }
  return out;
}

}  // namespace platform
