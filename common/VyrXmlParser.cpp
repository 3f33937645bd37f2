#include "common/VyrXmlParser.h"

#include <algorithm>  // std::all_of, std::count, std::min
#include <array>
#include <charconv>  // std::from_chars, std::to_chars
#include <cstdint>
#include <new>  // placement new
#include <stdexcept>

#include "common/StrUtils.h"

namespace {

constexpr size_t kNearBytes = 50;
// The longest entity looked for after "&"; a longer run is no entity and its "&" is kept.
constexpr size_t kMaxEntityLength = 32;
// The most attributes a start tag is given room for before they are read.
constexpr size_t kMaxReservedAttributes = 256;
// The most children a node can hold.
constexpr size_t kMaxChildren = UINT32_MAX;

struct NamedEntity {
  std::string_view name;
  char value;
};
constexpr std::array<NamedEntity, 5> kNamedEntities = {{
    {"quot", '"'},
    {"amp", '&'},
    {"apos", '\''},
    {"lt", '<'},
    {"gt", '>'},
}};

bool IsEntityChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#';
}

const std::string& EmptyText() {
  static const std::string kEmpty;
  return kEmpty;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Names are taken loosely: any run of bytes that cannot end or start markup, so Windows-1252
// letters pass.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = '!'; c < 256; ++c) table[c] = true;
  for (unsigned char c : std::string_view("<>/=\"'?!")) table[c] = false;
  return table;
}();

bool IsNameChar(char c) { return kNameChars[static_cast<unsigned char>(c)]; }

// How entity coding writes a byte: 0 as it is, 1 to 5 as that named entity, 6 as a decimal
// character reference.
constexpr uint8_t kCharacterReference = 6;
constexpr std::array<uint8_t, 256> kCoding = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 32 || c > 126 ? kCharacterReference : 0;
  for (size_t i = 0; i < kNamedEntities.size(); ++i)
    table[static_cast<unsigned char>(kNamedEntities[i].value)] = static_cast<uint8_t>(i + 1);
  return table;
}();

// The byte an entity name (between "&" and ";") stands for; -1 for an unknown name or a character
// reference that is no single byte.
int EntityByte(std::string_view name) {
  for (const auto& entity : kNamedEntities)
    if (entity.name == name) return static_cast<unsigned char>(entity.value);
  if (name.size() < 2 || name[0] != '#') return -1;
  int base = 10;
  std::string_view digits = name.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 255)
    return -1;
  return static_cast<int>(value);
}

// Appends `raw` with the five named entities and character references turned into bytes. Any
// other entity is dropped; an "&" that starts no entity is kept.
void AppendDecoded(std::string& out, std::string_view raw) {
  size_t from = 0;
  for (size_t amp; (amp = raw.find('&', from)) != std::string_view::npos;) {
    out.append(raw, from, amp - from);
    size_t end = amp + 1;
    const size_t limit = std::min(raw.size(), amp + 1 + kMaxEntityLength);
    while (end < limit && IsEntityChar(raw[end])) ++end;
    if (end == amp + 1 || end == limit || raw[end] != ';') {
      out += '&';
      from = amp + 1;
      continue;
    }
    const int byte = EntityByte(raw.substr(amp + 1, end - amp - 1));
    if (byte >= 0) out += static_cast<char>(byte);
    from = end + 1;
  }
  out.append(raw, from);
}

void AppendEncoded(std::string& out, std::string_view value) {
  size_t from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const uint8_t coding = kCoding[c];
    if (coding == 0) continue;
    out.append(value, from, i - from);
    out += '&';
    if (coding == kCharacterReference) {
      char digits[4];
      out += '#';
      out.append(digits, std::to_chars(digits, digits + sizeof digits, c).ptr);
    } else {
      out += kNamedEntities[coding - 1].name;
    }
    out += ';';
    from = i + 1;
  }
  out.append(value, from);
}

void AppendValue(std::string& out, std::string_view value, bool entityCoding) {
  if (entityCoding)
    AppendEncoded(out, value);
  else
    out += value;
}

// The start tag and text of `node`, indented for `depth`; true when an end tag must follow.
bool WriteStart(std::string& out, const TVyrXmlNode& node, size_t depth, bool entityCoding) {
  out.append(2 * depth, ' ');
  out += '<';
  out += node.Name();
  const char quote = entityCoding ? '"' : '\'';
  for (const auto& attribute : node.Attributes()) {
    out += ' ';
    out += attribute.Name;
    out += '=';
    out += quote;
    AppendValue(out, attribute.Value, entityCoding);
    out += quote;
  }
  if (node.Children().empty() && node.Text().empty()) {
    out += "/>";
    return false;
  }
  out += '>';
  AppendValue(out, node.Text(), entityCoding);
  return true;
}

// The element and everything below it. The open elements are kept on a stack of our own, so
// a deep tree costs no machine stack.
void WriteElement(std::string& out, const TVyrXmlNode& root, bool entityCoding) {
  struct Open {
    const TVyrXmlNode* node;
    size_t nextChild;
  };
  std::vector<Open> open;
  for (const TVyrXmlNode* node = &root; node != nullptr;) {
    if (WriteStart(out, *node, open.size(), entityCoding)) open.push_back({node, 0});
    node = nullptr;
    while (node == nullptr && !open.empty()) {
      Open& top = open.back();
      const auto& children = top.node->Children();
      if (top.nextChild < children.size()) {
        out += "\r\n";
        node = children[top.nextChild++];
        continue;
      }
      if (!children.empty()) {
        out += "\r\n";
        out.append(2 * (open.size() - 1), ' ');
      }
      out += "</";
      out += top.node->Name();
      out += '>';
      open.pop_back();
    }
  }
}

std::string FaultText(std::string_view xml, std::string_view message, size_t position) {
  size_t from = position > kNearBytes / 2 ? position - kNearBytes / 2 : 0;
  const size_t to = std::min(xml.size(), from + kNearBytes);
  from = std::min(from, to > kNearBytes ? to - kNearBytes : 0);
  std::string text(message);
  text += " near ";
  text += xml.substr(from, to - from);
  text += "\r\nError position=";
  text += IntToStr(static_cast<int64_t>(position) + 1);
  return text;
}

}  // namespace

// The parts of one tree, made in blocks that grow with the tree, so that a large document costs
// few allocations; the first block is part of the store. Nodes are never destroyed one by one:
// freeing the tree frees the blocks and touches only what holds memory of its own, the extras
// and the names too long to be kept inside their node, each kept on a chain of its own.
class TVyrXmlNode::TStore {
 public:
  TStore() = default;
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;
  ~TStore() {
    for (TExtras* extras = extras_; extras != nullptr;) {
      TExtras* next = extras->next;
      extras->~TExtras();
      extras = next;
    }
    // A node renamed may be on the chain twice; taking its name's memory is the same each time.
    for (const TLongName* name = longNames_; name != nullptr; name = name->next)
      std::string().swap(name->node->name_);
    while (blocks_ != nullptr) ::operator delete(std::exchange(blocks_, blocks_->previous));
  }

  TVyrXmlNode* Make(std::string name, TVyrXmlNode* parent) {
    auto* node = new (Allocate(sizeof(TVyrXmlNode))) TVyrXmlNode;
    node->parent_ = parent;
    node->store_ = this;
    Name(*node, std::move(name));
    return node;
  }
  void Name(TVyrXmlNode& node, std::string name) {
    if (name.capacity() > kShortName)
      longNames_ = new (Allocate(sizeof(TLongName))) TLongName{&node, longNames_};
    node.name_ = std::move(name);
  }

  TExtras& MakeExtras() {
    auto* extras = new (Allocate(sizeof(TExtras))) TExtras{{}, {}, nullptr};
    *lastExtras_ = extras;
    lastExtras_ = &extras->next;
    return *extras;
  }
  TVyrXmlNode** MakeList(size_t count) {
    return static_cast<TVyrXmlNode**>(Allocate(count * sizeof(TVyrXmlNode*)));
  }

 private:
  struct TLongName {
    TVyrXmlNode* node;
    const TLongName* next;
  };
  // The head of each block made.
  struct TBlock {
    TBlock* previous;
  };
  static constexpr size_t kFirstBlock = 1024;
  static constexpr size_t kLargestBlock = 256 * 1024;
  static_assert(sizeof(TVyrXmlNode) % 8 == 0 && alignof(TVyrXmlNode) <= 8 &&
                sizeof(TExtras) % 8 == 0 && alignof(TExtras) <= 8 && sizeof(TLongName) % 8 == 0 &&
                sizeof(TBlock) % 8 == 0);
  inline static const size_t kShortName = std::string().capacity();

  // `bytes` is a multiple of 8, and so every part stays aligned.
  void* Allocate(size_t bytes) {
    if (bytes > free_) {
      // A large child list gets a block of its own, and the current block stays in use.
      if (bytes > kLargestBlock / 4) return MakeBlock(bytes);
      blockSize_ = std::min(2 * blockSize_, kLargestBlock);
      next_ = static_cast<char*>(MakeBlock(blockSize_));
      free_ = blockSize_;
    }
    void* place = next_;
    next_ += bytes;
    free_ -= bytes;
    return place;
  }
  void* MakeBlock(size_t bytes) {
    blocks_ = new (::operator new(sizeof(TBlock) + bytes)) TBlock{blocks_};
    return blocks_ + 1;
  }

  alignas(8) char first_[kFirstBlock];
  char* next_ = first_;
  size_t free_ = kFirstBlock;
  size_t blockSize_ = kFirstBlock;
  TBlock* blocks_ = nullptr;
  // In the order made, so that their memory is freed in the order taken.
  TExtras* extras_ = nullptr;
  TExtras** lastExtras_ = &extras_;
  const TLongName* longNames_ = nullptr;
};

// One pass over the text straight into the tree. Elements are kept on an explicit stack, so
// nesting costs no machine stack; the depth limit bounds it all the same.
class TVyrXmlReader {
 public:
  // The tree is made in the store of `root`.
  TVyrXmlReader(std::string_view xml, bool decode, int maxDepth, TVyrXmlNode& root)
      : xml_(xml), decode_(decode), maxDepth_(maxDepth), root_(root), store_(root.Store()) {}

  // Reads the document into the root; on a fault returns the error text, the tree keeping what was
  // read before it.
  std::string Read() {
    const bool read = ReadDocument(root_);
    while (!open_.empty()) Close();
    if (read) return {};
    return FaultText(xml_, message_, faultPosition_);
  }

 private:
  enum class Skipped { kNothing, kMarkup, kFault };

  bool Fail(std::string message, size_t position) {
    message_ = std::move(message);
    faultPosition_ = position;
    return false;
  }
  Skipped FailMarkup(std::string message, size_t position) {
    Fail(std::move(message), position);
    return Skipped::kFault;
  }
  bool AtEnd() const { return pos_ >= xml_.size(); }
  bool LookingAt(std::string_view text) const { return xml_.substr(pos_).starts_with(text); }
  void SkipBlanks() {
    size_t pos = pos_;
    while (pos < xml_.size() && IsBlank(xml_[pos])) ++pos;
    pos_ = pos;
  }
  std::string_view ReadName() {
    const size_t start = pos_;
    size_t pos = start;
    while (pos < xml_.size() && IsNameChar(xml_[pos])) ++pos;
    pos_ = pos;
    return xml_.substr(start, pos - start);
  }
  void AppendText(std::string& out, std::string_view raw) const {
    if (decode_)
      AppendDecoded(out, raw);
    else
      out += raw;
  }

  // Moves past `close`, searched from `from`; false when it does not occur.
  bool SkipPast(size_t from, std::string_view close) {
    const size_t end = xml_.find(close, from);
    if (end == std::string_view::npos) return false;
    pos_ = end + close.size();
    return true;
  }

  // A processing instruction or comment at pos_ is skipped; a document type declaration too
  // where `inProlog`.
  Skipped SkipMarkup(bool inProlog) {
    const size_t start = pos_;
    if (LookingAt("<?")) {
      if (!SkipPast(start + 2, "?>")) return FailMarkup("Missing ?> in xml declaration.", start);
      return Skipped::kMarkup;
    }
    if (LookingAt("<!--")) {
      if (!SkipPast(start + 4, "-->"))
        return FailMarkup(inProlog ? "Missing --> in xml declaration." : "Missing -->", start);
      return Skipped::kMarkup;
    }
    if (inProlog && LookingAt("<!")) {
      // A document type declaration, its internal subset in brackets included.
      bool inSubset = false;
      for (pos_ = start + 2; !AtEnd(); ++pos_) {
        if (xml_[pos_] == '[') inSubset = true;
        if (xml_[pos_] == ']') inSubset = false;
        if (xml_[pos_] == '>' && !inSubset) {
          ++pos_;
          return Skipped::kMarkup;
        }
      }
      return FailMarkup("Missing >", start);
    }
    return Skipped::kNothing;
  }

  bool ReadDocument(TVyrXmlNode& root) {
    for (;;) {
      SkipBlanks();
      if (AtEnd() || xml_[pos_] != '<') return Fail("Missing <", pos_);
      const Skipped skipped = SkipMarkup(true);
      if (skipped == Skipped::kFault) return false;
      if (skipped == Skipped::kNothing) break;
    }
    if (!ReadElements(root)) return false;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return true;
      const Skipped skipped = SkipMarkup(false);
      if (skipped == Skipped::kFault) return false;
      if (skipped == Skipped::kNothing) return Fail("Unexpected text after the root element", pos_);
    }
  }

  // The attributes of `node`, about to be read, with room for as many as there are "=" before
  // the next ">" (a guess: a value may hold either), so that a long attribute list is not
  // regrown while it is read. Only the tag itself is looked at, so every tag costs its own
  // length.
  std::vector<TVyrXmlAttribute>& ReserveAttributes(TVyrXmlNode& node) const {
    const std::string_view rest = xml_.substr(pos_);
    const std::string_view tag = rest.substr(0, rest.find('>'));
    const size_t count = std::count(tag.begin(), tag.end(), '=');
    auto& attributes = node.Extras().attributes;
    attributes.reserve(std::min(count, kMaxReservedAttributes));
    return attributes;
  }

  // The name of the start tag whose "<" is at pos_.
  std::string_view ReadTagName() {
    ++pos_;
    return ReadName();
  }

  // After the name of the start tag at `start`, which `node` already holds: its attributes up
  // to ">" or "/>".
  bool ReadStartTag(TVyrXmlNode& node, size_t start, bool& empty) {
    if (node.name_.empty()) return Fail("Missing element name", start);
    std::vector<TVyrXmlAttribute>* attributes = nullptr;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) return Fail("Missing >", pos_);
      if (xml_[pos_] == '>') {
        ++pos_;
        empty = false;
        return true;
      }
      if (xml_[pos_] == '/') {
        if (pos_ + 1 >= xml_.size() || xml_[pos_ + 1] != '>') return Fail("Missing >", pos_ + 1);
        pos_ += 2;
        empty = true;
        return true;
      }
      if (attributes == nullptr) attributes = &ReserveAttributes(node);
      const std::string_view name = ReadName();
      if (name.empty()) return Fail("Missing >", pos_);
      SkipBlanks();
      if (AtEnd() || xml_[pos_] != '=') return Fail("missing = when parsing attributes", pos_);
      ++pos_;
      SkipBlanks();
      if (AtEnd() || (xml_[pos_] != '"' && xml_[pos_] != '\''))
        return Fail("missing value delimiter when parsing attributes", pos_);
      const size_t valueStart = pos_ + 1;
      const size_t valueEnd = xml_.find(xml_[pos_], valueStart);
      if (valueEnd == std::string_view::npos)
        return Fail("missing value delimiter when parsing attributes", pos_);
      attributes->push_back({std::string(name), {}});
      AppendText(attributes->back().Value, xml_.substr(valueStart, valueEnd - valueStart));
      pos_ = valueEnd + 1;
    }
  }

  // The character data before the next "<" goes to the open element. Runs of blanks are layout
  // in an element with children and are dropped; they count only in an element without any, so
  // they wait until the element's end or its next text shows which.
  void ReadTextRun(TVyrXmlNode& node, size_t end) {
    const std::string_view run = xml_.substr(pos_, end - pos_);
    pos_ = end;
    if (run.empty()) return;
    if (std::all_of(run.begin(), run.end(), IsBlank)) {
      if (!HasChildren()) pendingBlanks_ += run;
      return;
    }
    TakePendingBlanks(node);
    AppendText(node.Extras().text, run);
  }
  void TakePendingBlanks(TVyrXmlNode& node) {
    if (!pendingBlanks_.empty() && !HasChildren()) node.Extras().text += pendingBlanks_;
    pendingBlanks_.clear();
  }

  // Whether the innermost open element has children so far.
  bool HasChildren() const { return children_.size() > open_.back().firstChild; }
  void Open(TVyrXmlNode& node) { open_.push_back({&node, children_.size()}); }
  // The children read for the innermost open element become its list, made in one piece now
  // that their number is known, and the element is done.
  void Close() {
    const TOpen top = open_.back();
    open_.pop_back();
    const size_t count = children_.size() - top.firstChild;
    if (count == 0) return;
    TVyrXmlNode& node = *top.node;
    node.children_ = store_.MakeList(count);
    std::copy(children_.begin() + static_cast<std::ptrdiff_t>(top.firstChild), children_.end(),
              node.children_);
    node.childCount_ = node.childCapacity_ = static_cast<uint32_t>(count);
    children_.resize(top.firstChild);
  }

  bool ReadElements(TVyrXmlNode& root) {
    bool empty = false;
    const size_t rootStart = pos_;
    root.name_ = ReadTagName();
    if (!ReadStartTag(root, rootStart, empty)) return false;
    if (!empty) Open(root);
    while (!open_.empty()) {
      TVyrXmlNode& node = *open_.back().node;
      const size_t runStart = pos_;
      // Markup mostly follows markup at once.
      const size_t next = !AtEnd() && xml_[pos_] == '<' ? pos_ : xml_.find('<', pos_);
      ReadTextRun(node, std::min(next, xml_.size()));
      if (AtEnd()) return Fail("Expected < when parsing text", runStart);
      const size_t start = pos_;
      const char second = start + 1 < xml_.size() ? xml_[start + 1] : '\0';
      if (second == '/') {
        pos_ += 2;
        const std::string_view name = ReadName();
        SkipBlanks();
        if (AtEnd() || xml_[pos_] != '>') return Fail("Missing >", pos_);
        if (name != node.name_)
          return Fail("End tag </" + std::string(name) + "> does not match <" + node.name_ + ">",
                      start);
        ++pos_;
        TakePendingBlanks(node);
        Close();
        continue;
      }
      if (second == '!' || second == '?') {
        if (LookingAt("<![CDATA[")) {
          const size_t dataStart = start + 9;
          if (!SkipPast(dataStart, "]]>"))
            return Fail("Expected ]]> when parsing CDATA section", start);
          TakePendingBlanks(node);
          node.Extras().text.append(xml_, dataStart, pos_ - 3 - dataStart);
          continue;
        }
        const Skipped skipped = SkipMarkup(false);
        if (skipped == Skipped::kFault) return false;
        if (skipped == Skipped::kMarkup) continue;
      }
      if (static_cast<int>(open_.size()) >= maxDepth_)
        return Fail("Elements nested deeper than " + IntToStr(maxDepth_) + " levels", start);
      if (children_.size() - open_.back().firstChild >= kMaxChildren)
        return Fail("More than " + IntToStr(static_cast<int64_t>(kMaxChildren)) + " children",
                    start);
      pendingBlanks_.clear();
      TVyrXmlNode* child = store_.Make(std::string(ReadTagName()), &node);
      children_.push_back(child);
      if (!ReadStartTag(*child, start, empty)) return false;
      if (!empty) Open(*child);
    }
    return true;
  }

  struct TOpen {
    TVyrXmlNode* node;
    size_t firstChild;  // where its children start in children_
  };

  std::string_view xml_;
  bool decode_;
  int maxDepth_;
  TVyrXmlNode& root_;
  TVyrXmlNode::TStore& store_;
  // The open elements, innermost last, and the children read so far of each, in one list.
  std::vector<TOpen> open_;
  std::vector<TVyrXmlNode*> children_;
  size_t pos_ = 0;
  std::string pendingBlanks_;
  std::string message_;
  size_t faultPosition_ = 0;
};

TVyrXmlNode::TVyrXmlNode(std::string name) : name_(std::move(name)) {}

TVyrXmlNode::~TVyrXmlNode() {
  if (parent_ == nullptr) delete store_;
}

TVyrXmlNode::TStore& TVyrXmlNode::Store() {
  if (store_ == nullptr) store_ = new TStore;
  return *store_;
}

TVyrXmlNode::TExtras& TVyrXmlNode::Extras() {
  if (extras_ == nullptr) extras_ = &Store().MakeExtras();
  return *extras_;
}

void TVyrXmlNode::SetName(std::string name) {
  if (parent_ != nullptr)
    store_->Name(*this, std::move(name));
  else
    name_ = std::move(name);
}

const std::string& TVyrXmlNode::Text() const { return extras_ ? extras_->text : EmptyText(); }

void TVyrXmlNode::SetText(std::string text) {
  if (extras_ != nullptr || !text.empty()) Extras().text = std::move(text);
}

const std::vector<TVyrXmlAttribute>& TVyrXmlNode::Attributes() const {
  static const std::vector<TVyrXmlAttribute> kNone;
  return extras_ ? extras_->attributes : kNone;
}

const TVyrXmlAttribute* TVyrXmlNode::FindAttribute(std::string_view name) const {
  for (const auto& attribute : Attributes())
    if (SameText(attribute.Name, name)) return &attribute;
  return nullptr;
}

const std::string& TVyrXmlNode::GetAttribute(std::string_view name) const {
  const TVyrXmlAttribute* attribute = FindAttribute(name);
  return attribute ? attribute->Value : EmptyText();
}

void TVyrXmlNode::SetAttribute(std::string_view name, std::string value) {
  auto& attributes = Extras().attributes;
  if (const TVyrXmlAttribute* found = FindAttribute(name)) {
    attributes[static_cast<size_t>(found - attributes.data())].Value = std::move(value);
    return;
  }
  attributes.push_back({std::string(name), std::move(value)});
}

std::vector<TVyrXmlAttribute> TVyrXmlNode::TakeAttributes() {
  if (extras_ == nullptr) return {};
  return std::exchange(extras_->attributes, {});
}

// A full list is made anew at twice the size in the store; the old one stays there unused, so
// the lists of a node take at most twice their final room.
TVyrXmlNode* TVyrXmlNode::AppendChild(std::string name) {
  TStore& store = Store();
  if (childCount_ == childCapacity_) {
    if (childCapacity_ > kMaxChildren / 2) throw std::length_error("too many XML children");
    const uint32_t capacity = childCapacity_ == 0 ? 4 : 2 * childCapacity_;
    TVyrXmlNode** list = store.MakeList(capacity);
    std::copy_n(children_, childCount_, list);
    children_ = list;
    childCapacity_ = capacity;
  }
  TVyrXmlNode* child = store.Make(std::move(name), this);
  children_[childCount_++] = child;
  return child;
}

TVyrXmlNode* TVyrXmlNode::GetChild(const TVyrXmlNode* node, int index) {
  if (!node || index < 0 || index >= node->ChildCount()) return nullptr;
  return node->children_[index];
}

TVyrXmlNode* TVyrXmlNode::FindChild(const TVyrXmlNode* node, std::string_view name) {
  if (!node) return nullptr;
  for (TVyrXmlNode* child : node->Children())
    if (child->name_ == name) return child;
  return nullptr;
}

TVyrXmlParser::TVyrXmlParser() = default;

TVyrXmlParser::TVyrXmlParser(std::string_view xml) : TVyrXmlParser(true, xml) {}

TVyrXmlParser::TVyrXmlParser(bool entityCoding, std::string_view xml, const TVyrXmlLimits& limits)
    : entityCoding_(entityCoding) {
  if (xml.empty()) return;
  if (xml.size() > limits.MaxSize) {
    errorText_ = FaultText(xml,
                           "XML text of " + IntToStr(static_cast<int64_t>(xml.size())) +
                               " bytes is larger than the limit of " +
                               IntToStr(static_cast<int64_t>(limits.MaxSize)),
                           limits.MaxSize);
    return;
  }
  errorText_ = TVyrXmlReader(xml, entityCoding, limits.MaxDepth, *this).Read();
}

std::string TVyrXmlParser::GetXMLText() const {
  std::string out;
  if (!Name().empty()) WriteElement(out, *this, entityCoding_);
  return out;
}
