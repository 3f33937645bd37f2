#pragma once

// The Pellix-Client start statistics: one record a client start line (module 12) of the log,
// read from its positional fields and its "KEY = value" pairs.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/logviewer/model/DebugFileListItem.h"

// Texts unless marked; counters are 0 when missing or not a number; date-times 0 when missing.
struct TClientStartStatsListItem {
  int Id = 0;  // the line number of the client start line
  std::string PellixClientVersion;
  std::string ZYNEFTVersion;
  std::string PellixSRVVersion;
  std::string PellixClientUIVersion;
  std::string WindowsVersion;
  std::string PinpadType;
  std::string PinpadVersion;
  std::string PinpadSerial;
  std::string Port;
  std::string LastBaud;
  std::string LastComMode;
  std::string FocusType;
  int LrcErrCount = 0;
  int NAKRecvCount = 0;
  int NAKSendCount = 0;
  int RxOverCount = 0;
  int AIDFCount = 0;
  std::string IPPort;
  int PUCount = 0;
  int IDCount = 0;
  std::string PinpadAcquirer;
  std::string RetailerName;
  int TxnCount = 0;
  int ReversalCount = 0;
  std::string GUI;
  int TxnAppCount = 0;
  int ReversalDecCount = 0;
  int CoCount = 0;
  int RefCount = 0;
  int PACount = 0;
  int CompCount = 0;
  int AdviseCount = 0;
  int TipAdjustCount = 0;
  int PowerFailCount = 0;
  int AbnormalShutdownCount = 0;
  int NormalShutdownCount = 0;
  TDateTime ClientStartDateTime = 0;
  int SecondsSinceStart = 0;
  std::string ServiceMode;
  std::string ActiveXOn;
  TDateTime LastPOSIPConnectDateTime = 0;
  int IPPOSConnectCount = 0;
  std::string IPPOSName;
  int LLAckFailCount = 0;
  int CmdAckFailCount = 0;
  int TxdWaitAckCount = 0;
  int TxdNotIdleCount = 0;
  int TxnWaitHelloCount = 0;
  int ListenSocketRestartCount = 0;
  int PosAcceptCount = 0;
  int PosSocketInUseCount = 0;
  std::string ThreadIds;
};

// Owned by the file list; main thread only.
class TClientStartStatsList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws EListError outside 0 .. Count() - 1.
  const TClientStartStatsListItem& GetItem(int index) const;
  TClientStartStatsListItem& Add() { return items_.emplace_back(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TClientStartStatsListItem> items_;
};

// Fills `stats` from a client start line.
void ParseClientStartStats(TClientStartStatsListItem& stats, const TDebugFileListItemBase& line);
// "DDMMYYYYHHNNSS" (at least 14 characters); 0 for a shorter text or an invalid date or time.
TDateTime ParseStartStatsDateTime(std::string_view text);
// Rebuilds `stats` from the client start lines among `items`.
void BuildClientStartStats(std::span<const TDebugFileListItemBase> items,
                           TClientStartStatsList& stats);
