#pragma once

// XML version 1 of the management consoles: a flat list of elements, each holding one value, an
// element name repeating for each further value. Older consoles scan and write it by hand, so it
// is kept byte for byte: no declaration, attributes, comments, escaping or entity decoding, and
// every value element followed by a line feed and a carriage return. A value holding "<" or "</"
// cannot be read back intact; that is the form's own limit.

#include <string>
#include <string_view>
#include <vector>

// Every value that appeared under one element name.
struct TVyrXMLMsgField {
  // The value at a 0-based index. Throws EListError (common/QuilLists.h) outside the values.
  const std::string& GetValue(int index) const;
  // That value as a decimal integer, `defaultValue` when it is not one. Throws as GetValue.
  int GetValueAsInt(int index, int defaultValue) const;

  std::string Name;
  std::vector<std::string> Values;
};

// Used by one thread at a time; no locks.
class TVyrXMLMsg {
 public:
  TVyrXMLMsg() = default;
  // CreateFromText: Parse when the text is not empty.
  explicit TVyrXMLMsg(std::string_view text);

  // Scans the text (never fails): the first tag names the root, the second the type, and every
  // element up to a tag named like the type (case counts) adds its value to the field of its
  // name. A value ends at the first "</"; the closing tag's name is not compared. The last
  // character of the text is never examined as markup.
  void Parse(std::string_view text);
  // The first field whose name matches `name` ignoring case; nullptr when none.
  const TVyrXMLMsgField* FindField(std::string_view name) const;
  // Empties `field`, then copies the field FindField gives; false when there is none.
  bool GetField(std::string_view name, TVyrXMLMsgField& field) const;
  // Appends the value to the field of that name (case ignored), else adds a field at the end.
  void AddFieldValue(std::string_view name, std::string_view value);
  // The root and type tags, every value element with LF CR after it, the closing tags. NUL
  // characters are dropped.
  std::string GetXMLText() const;

  std::string RootName;
  std::string TypeName;
  std::vector<TVyrXMLMsgField> Fields;
};
