#pragma once

// The transactions of a loaded log: each a request that starts one and the lines up to its
// response, with the fields the views show; and the test that picks a transaction's lines for
// the grouped view.

#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "tools/logviewer/model/DebugFileListItem.h"

struct TTxnListItem {
  int TxnNumber = 0;    // 1 for the first transaction of the log
  std::string TxnName;  // the start message's short description
  std::string TxnRef;
  TDateTime StartTime = 0;
  std::string PurchaseAmount;
  std::string CashoutAmount;
  std::string RefundAmount;
  std::string ResponseCode;
  std::string ResponseText;
  std::string SettlementDate;
  std::string CardPan;
  std::string CardData;
  std::string CardEntryMode;
  int Stan = 0;            // -1 when not a number, 0 without a response
  TDateTime Duration = 0;  // 0 without a response
  bool Offline = false;
  std::string TerminalId;
  std::string MerchantId;
  std::string CardDescription;
  std::string CardBinNumber;
  std::string AccountType;
  std::string Rrn;
  bool CutReceipt = false;
  bool AutoPrint = false;
  bool TippingFlag = false;
  bool Highlighted = false;
  uint32_t HighlightColour = 0;
};

// Owned by the file list; main thread only (its builder fills distinct items on helper threads
// and waits for them).
class TTxnList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws EListError outside 0 .. Count() - 1.
  TTxnListItem& GetItem(int index);
  // nullptr outside 0 .. Count() - 1.
  TTxnListItem* ItemOrNil(int index);
  TTxnListItem& Add() { return items_.emplace_back(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TTxnListItem> items_;
};

// Rebuilds `txns` from the items and sets every item's TxnNumber: the number of the last
// transaction started at or before it, 0 before the first. A stop requested through `stop` ends
// it early, with no transactions and the items' numbers set only in part.
void BuildTxnList(std::span<TDebugFileListItemBase> items, TTxnList& txns,
                  const std::stop_token& stop = {});

// Whether the grouped view shows `item` among the lines of transaction `txnId`: every line of
// the transaction when `fullGroup`, else its messages without polls, heartbeats and prompts.
bool GroupLinePasses(const TDebugFileListItemBase* item, bool fullGroup, int txnId);
