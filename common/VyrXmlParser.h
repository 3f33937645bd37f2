#pragma once

// A small XML element tree for the messages and definition files of the tools. The document is
// itself its root element. Texts are byte strings: with entity coding on, every byte below 32 or
// above 126 is written as a decimal character reference and "&#N;" reads back as the single byte
// N, so any byte survives a round trip. Parsing never throws; a fault leaves the tree read so far
// and is reported by Parsed() and ErrorText().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TVyrXmlAttribute {
  std::string Name;
  std::string Value;
};

// A node and all nodes below it belong to the thread that holds the document; no locks. A node
// made by its constructor is a root: the nodes below it, their texts, attributes and child
// lists are made in a store the root owns and all freed with it, in one pass however deep the
// tree is.
class TVyrXmlNode {
 public:
  explicit TVyrXmlNode(std::string name = {});
  ~TVyrXmlNode();
  // Children point at their parent, so a node stays where it was made.
  TVyrXmlNode(const TVyrXmlNode&) = delete;
  TVyrXmlNode& operator=(const TVyrXmlNode&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  // The element's own character data and CDATA, not that of its children.
  const std::string& Text() const;
  void SetText(std::string text);
  // nullptr for the document's root.
  TVyrXmlNode* Parent() const { return parent_; }

  // In document (or setting) order.
  const std::vector<TVyrXmlAttribute>& Attributes() const;
  // The first attribute of that name, case ignored; nullptr when there is none.
  const TVyrXmlAttribute* FindAttribute(std::string_view name) const;
  // The value of FindAttribute, empty when absent.
  const std::string& GetAttribute(std::string_view name) const;
  // Replaces the value of the attribute of that name (case ignored), else appends one.
  void SetAttribute(std::string_view name, std::string value);
  // Moves the attributes out, in order, leaving the node without any: a reader that keeps them
  // need not copy them.
  std::vector<TVyrXmlAttribute> TakeAttributes();

  int ChildCount() const { return static_cast<int>(childCount_); }
  std::span<TVyrXmlNode* const> Children() const { return {children_, childCount_}; }
  // Appends a new element and returns it; it lives as long as the root.
  TVyrXmlNode* AppendChild(std::string name);

  // The child of `node` at `index`; nullptr for a nullptr node or an index outside
  // 0 .. ChildCount() - 1, so lookups can be chained without checks.
  static TVyrXmlNode* GetChild(const TVyrXmlNode* node, int index);
  // The first child of `node` whose name equals `name` exactly (case counts); nullptr when none.
  static TVyrXmlNode* FindChild(const TVyrXmlNode* node, std::string_view name);

 private:
  friend class TVyrXmlReader;
  class TStore;
  // What most elements of a large document lack, kept apart so that a node stays small.
  struct TExtras {
    std::string text;
    std::vector<TVyrXmlAttribute> attributes;
    TExtras* next;  // the store's chain of extras to free
  };

  TStore& Store();
  TExtras& Extras();

  std::string name_;
  TVyrXmlNode* parent_ = nullptr;
  TStore* store_ = nullptr;           // where the tree's parts are made; the root's own
  TExtras* extras_ = nullptr;         // in the store; nullptr while the node has neither
  TVyrXmlNode** children_ = nullptr;  // in the store
  uint32_t childCount_ = 0;
  uint32_t childCapacity_ = 0;
};

// Limits for untrusted input; a document beyond them fails to parse with an error text.
struct TVyrXmlLimits {
  size_t MaxSize = 4 * 1024 * 1024;  // bytes of XML text
  int MaxDepth = 64;                 // element levels, the root being level 1
};

// The document: the root element plus the entity-coding flag and the outcome of the parse.
// Owned by one thread at a time; no locks.
class TVyrXmlParser : public TVyrXmlNode {
 public:
  // Create with no text: an empty document with entity coding on.
  TVyrXmlParser();
  // Create: CreateEx with entity coding on.
  explicit TVyrXmlParser(std::string_view xml);
  // CreateEx: stores the flag and parses the text when it is not empty.
  TVyrXmlParser(bool entityCoding, std::string_view xml, const TVyrXmlLimits& limits = {});

  bool EntityCoding() const { return entityCoding_; }
  // False when the last parse stopped at a fault; the tree then holds what was read before it.
  bool Parsed() const { return errorText_.empty(); }
  // The fault's message, " near " and up to 50 bytes of input around it, then CR LF,
  // "Error position=" and the 1-based byte position. Empty after a good parse.
  const std::string& ErrorText() const { return errorText_; }

  // Root children by index (nullptr outside the range) and by exact name (nullptr when none).
  TVyrXmlNode* GetNode(int index) const { return GetChild(this, index); }
  TVyrXmlNode* FindNode(std::string_view name) const { return FindChild(this, name); }

  // The document as text: two blanks of indent a level, CR LF before each child, "/>" for an
  // element with neither text nor children, no XML declaration. Empty when the root has no name.
  std::string GetXMLText() const;

 private:
  bool entityCoding_ = true;
  std::string errorText_;
};
