#pragma once

// The string holder the trace writers queue, the owning name/value list and the integer list.
// Not locked: a list belongs to one thread at a time.

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised for an index outside a list.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

struct TString {
  explicit TString(std::string text) : Text(std::move(text)) {}
  virtual ~TString() = default;
  std::string Text;
};

struct TNameValue {
  TNameValue(std::string name, std::string value)
      : Name(std::move(name)), Value(std::move(value)) {}
  virtual ~TNameValue() = default;
  std::string Name;
  std::string Value;
};

// Owns its items. They are kept in blocks, not one allocation each, and adding never moves the
// ones already there; Delete moves those after the deleted one. Lists with more members derive
// from it.
class TNameValueList {
 public:
  TNameValueList() = default;
  TNameValueList(const TNameValueList&) = delete;
  TNameValueList& operator=(const TNameValueList&) = delete;
  virtual ~TNameValueList() = default;

  // Appends a new pair; returns its index.
  int Add(std::string name, std::string value);
  // Throws EListError outside 0..Count() - 1.
  TNameValue& GetItem(int index) const;
  TNameValue& operator[](int index) const { return GetItem(index); }
  // nullptr when the index is not below Count().
  TNameValue* ItemOrNil(int index) const;
  TNameValue* First() const;
  // The first item's name; empty for an empty list.
  std::string FirstName() const;
  // The first item named `name` exactly, or ignoring the case of A-Z; nullptr when none.
  TNameValue* Find(std::string_view name, bool ignoreCase) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Delete(int index);
  void Clear() { items_.clear(); }

 private:
  // A const list still hands its items out for change, as an owning object list does.
  mutable std::deque<TNameValue> items_;
};

class TIntegerList {
 public:
  // Throws EListError outside 0..Count() - 1.
  int32_t GetItem(int index) const;
  int Add(int32_t value);
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<int32_t> items_;
};
