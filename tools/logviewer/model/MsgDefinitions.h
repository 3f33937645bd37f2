#pragma once

// The definitions of the POS-interface messages the Pellix-Client exchanges and of their XML
// route forms, with the value tables that give codes their texts. Built once from the program's
// "MSGDEFS" document and read-only afterwards, so any thread may read them.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/QuilLists.h"

// A value table: Name = code as written in a message, Value = its text.
class TMsgDefFieldVerboseValues : public TNameValueList {
 public:
  TMsgDefFieldVerboseValues(int id, std::string name) : Id(id), Name(std::move(name)) {}

  int Id;
  std::string Name;
};

class TMsgDefFieldVerboseValuesList {
 public:
  void Add(std::unique_ptr<TMsgDefFieldVerboseValues> table) {
    tables_.push_back(std::move(table));
  }
  int Count() const { return static_cast<int>(tables_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TMsgDefFieldVerboseValues& GetItem(int index) const { return *tables_[index]; }
  // The first table with that id; nullptr when none.
  const TMsgDefFieldVerboseValues* FindById(int id) const;

 private:
  std::vector<std::unique_ptr<TMsgDefFieldVerboseValues>> tables_;
};

struct TMsgDefinitionField {
  int Index = 0;   // 0-based character offset in the message
  int Length = 0;  // -1: to the end of the message
  std::string Description;
  std::string XmlRouteName;  // child node name in the route form; may be empty
  bool Repeated = false;     // a run of groups of Length characters from Index to the end
  int VerboseValueId = -1;   // -1: no value table
  // The table of VerboseValueId; nullptr without one or when the document lacks that table.
  const TMsgDefFieldVerboseValues* VerboseValues = nullptr;
};

struct TMsgDefinition {
  std::string MsgType;  // the characters a POS message of this type begins with
  std::string Description;
  std::string ShortDescription;
  std::string XmlRouteName;  // the route message's method or event node; may be empty
  bool IsStartTxn = false;
  std::vector<TMsgDefinitionField> Fields;  // in document order
};

// Owns its definitions, in document order.
class TMsgDefinitionList {
 public:
  TMsgDefinitionList() = default;
  TMsgDefinitionList(const TMsgDefinitionList&) = delete;
  TMsgDefinitionList& operator=(const TMsgDefinitionList&) = delete;
  virtual ~TMsgDefinitionList() = default;

  void Add(std::unique_ptr<TMsgDefinition> definition);
  int Count() const { return static_cast<int>(definitions_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TMsgDefinition& GetItem(int index) const { return *definitions_[index]; }

  // The first definition whose MsgType equals the start of `data` (exact case), so "G0" wins
  // over "G" when it stands first; nullptr (-1) when none.
  const TMsgDefinition* FindByType(std::string_view data) const;
  int IndexOfType(std::string_view data) const;
  // The first definition whose XmlRouteName equals `name` (exact case); nullptr (-1) when none.
  const TMsgDefinition* FindByRoute(std::string_view name) const;
  int IndexOfRoute(std::string_view name) const;

  TMsgDefFieldVerboseValuesList VerboseValues;

 private:
  std::vector<std::unique_ptr<TMsgDefinition>> definitions_;
  // Indexes of the definitions that can match a message beginning with each character, in
  // document order, so that a type lookup compares a few definitions only.
  std::array<std::vector<int>, 256> byFirstChar_;
  std::vector<int> emptyTypes_;
};

// The definitions read from a "MSGDEFS" document (root "kestrovamsgdefs"; its "msgdef" and
// "msgdeffieldverbosedesc" children, other children skipped).
class TXmlMsgDefinitionList : public TMsgDefinitionList {
 public:
  // Throws EConvertError when a table's id or a field's index or length is not an integer.
  explicit TXmlMsgDefinitionList(std::string xmlText);

  const std::string& XmlText() const { return xmlText_; }

 private:
  void LoadMsgDefs();

  std::string xmlText_;
};

// The program-wide definitions, built from the "MSGDEFS" resource on first use.
const TXmlMsgDefinitionList& LoadMsgDefsResource();
