#pragma once

// The Pellix-Server exception numbers with their groups and descriptions, read from the
// program's "EXCEPTIONDEFS" document.

#include <string>
#include <string_view>
#include <vector>

struct TPellixSRVException {
  int Number = -1;  // -1 when the document's number is not a number
  std::string Description;
  std::string Group;
};

// In document order. Built once at start-up; read-only afterwards.
class TPellixSRVExceptionList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TPellixSRVException& GetItem(int index) const { return items_[index]; }
  void Add(TPellixSRVException exception) { items_.push_back(std::move(exception)); }
  // The first exception with that number; nullptr when none.
  const TPellixSRVException* FindByNumber(int number) const;

 private:
  std::vector<TPellixSRVException> items_;
};

// Adds one exception a child of the document's root, whatever its name, from its first, second
// and third attribute: number, group, description.
void LoadExceptionDefs(TPellixSRVExceptionList& list, std::string_view resourceName);
