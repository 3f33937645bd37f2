#pragma once

// One parsed request file, the table of names a request may give and the test of each value.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/QuilLists.h"
#include "platform/files/RegularFile.h"
#include "platform/paycontrol/PayDispatch.h"

// How a request's value for a name is tested.
enum class TValueTest {
  Refused,         // the name is known, but a request may not give it
  Amount,          // a count of cents, signed 32-bit decimal, that fits a response's 9 characters
  Integer,         // signed 32-bit decimal; leading blanks and a sign allowed
  Flag,            // exactly "0" or "1"
  Expiry,          // 4 characters: a month 1-12, then a number
  Digits6,         // at most 6 digits once blanks around them are trimmed
  DialogPosition,  // one of DialogPositions(), without case
  DialogType,      // one of DialogTypes(), without case
  TxnType,         // one of TxnTypes(), without case
  Text,            // anything
};

struct TPropertyName {
  std::string_view name;
  TValueTest test;
  bool setsControl;  // an accepted value sets the control property of the same name
  bool readBack;     // a read-properties request gets a line for the name
};

// The name table, in its order: a name's position is its index. Found without case; -1 when
// the name is not in the table.
std::span<const TPropertyName> PropertyNames();
int FindPropertyName(std::string_view name);

// A request's or response's text as the trace may show it: the values of the card fields masked
// by their name, whatever they hold ("Pan" keeps its first 6 and last 4 digits, "Track1" and
// "Track2" become their length), then card data anywhere else as MaskCardData finds it.
std::string TraceRequestText(std::string_view text);

std::span<const std::string_view> DialogPositions();
std::span<const std::string_view> DialogTypes();
// 26 entries; "P" and "L" stand twice.
std::span<const std::string_view> TxnTypes();

// A request taken from its file. Owned by the dispatcher's queues; one thread.
class TRequest {
 public:
  TRequest(int32_t method, std::string requestFile)
      : Method(method), RequestFile(std::move(requestFile)) {}

  int32_t Method;
  std::string RequestFile;  // full path, under its ".pro" name
  // The file it was read from: its answer deletes that file and no other, wherever its folder
  // has been meanwhile. None when it was gone.
  std::optional<platform::FileId> RequestFileId;

  // Records the position in GivenFields, then tests the text and keeps the value. False when the
  // request is invalid: a refused name, a value that fails its test, a position outside the
  // table.
  bool AssignField(int position, std::string_view text);

  // The positions as the request's lines gave them, repeats kept; -1 after the last.
  int FirstField();
  int NextField();
  const TIntegerList& GivenFields() const { return givenFields_; }

  // The value kept for the name at `position`; nullptr when none (names tested only keep none).
  const platform::PayValue* Value(int position) const;

 private:
  TIntegerList givenFields_;
  int cursor_ = 0;
  std::map<int, platform::PayValue> values_;
};
