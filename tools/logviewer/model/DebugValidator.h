#pragma once

// The consistency check of one transaction of a Pellix-Client log: the lines exchanged with the
// POS are clean text and acknowledged, one connect and one journal request were sent, and the
// values of the POS transaction request and response, the journal and the pre-print agree with
// the AS2805 messages to and from the bank. Each finding is a TDebugError.
//
// Main thread only.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/logviewer/model/LogKinds.h"

class TDebugFileList;
class TDebugFileListItemBase;

struct TDebugError {
  int Line = 0;      // 0-based index of the line item; 0 for findings about the whole transaction
  int Position = 0;  // 1-based character position, or 0 or 1 as each finding states
  std::string Message;
};

// The findings in the order found.
class TDebugErrorList {
 public:
  void Add(int line, int position, std::string message) {
    errors_.push_back({line, position, std::move(message)});
  }
  int Count() const { return static_cast<int>(errors_.size()); }
  // nullptr when `index` is outside 0 .. Count() - 1.
  const TDebugError* ItemOrNil(int index) const {
    return index >= 0 && index < Count() ? &errors_[index] : nullptr;
  }
  auto begin() const { return errors_.begin(); }
  auto end() const { return errors_.end(); }

 private:
  std::vector<TDebugError> errors_;
};

class TDebugValidator {
 public:
  // `logKind`: the kind the list was loaded as, which says where its bank requests hold their
  // message (BankRequestLayout).
  explicit TDebugValidator(TLogKind logKind) : LogKind(logKind) {}

  // Appends the findings for transaction `txnId` of the list.
  void ValidateTxns(int txnId, TDebugFileList& fileList);

  TDebugErrorList Errors;
  const TLogKind LogKind;
};

// True when `date` (DDMMYY) and `time` (HHNNSS), each six digits after trimming, name a real
// date and time; two-digit years 50-99 are 1950-1999, 00-49 are 2000-2049.
bool ParseBankDateTime(std::string_view date, std::string_view time);
// The same for a DDMMYY date alone.
bool ParseSettlementDate(std::string_view date);

// The data of the first RX line after `index`, where the PIN pad's acknowledgement of a request
// stands; empty when there is none.
std::string NextRxData(std::span<TDebugFileListItemBase> items, size_t index);
