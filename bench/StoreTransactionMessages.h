#pragma once

// The store-client messages the storage benchmarks send: a lane's connect message and its n-th
// approved purchase.

#include <string>

#include "store/messages/VyrCLTSRVMsg.h"

namespace bench {

// The last two digits of `n`.
inline std::string Two(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// The terminal of lane `lane` (1 to 99).
inline void FillTerminal(TVyrCLTSRVMsg& msg, int lane = 1) {
  msg.caid = "STORE00000000" + Two(lane);
  msg.catid = "CAT000" + Two(lane);
  msg.acquirer = "B";
  msg.vyrclientid = "LANE" + Two(lane);
  msg.vyrclientipaddress = "10.0.0." + std::to_string(lane);
}

// The connect message that makes the terminal every transaction of the lane belongs to.
inline void FillConnect(TVyrCLTSRVMsg& msg, int lane = 1) {
  FillTerminal(msg, lane);
  msg.msgtype = "A";
  msg.ppid = "PP" + Two(lane);
  msg.bankdescription = "Bank B";
}

// The lane's n-th approved purchase, one second after the one before.
inline void FillTransaction(TVyrCLTSRVMsg& msg, int n, int lane = 1) {
  FillTerminal(msg, lane);
  msg.msgtype = "B";
  msg.subcode = "0";
  const int day = 1 + n / 86400, hour = n / 3600 % 24, minute = n / 60 % 60, second = n % 60;
  const std::string date = Two(day) + "1226", time = Two(hour) + Two(minute) + Two(second);
  msg.stan = std::to_string(100000 + n);
  msg.jnltype = "M";
  msg.txntype = "P";
  msg.responsecode = "00";
  msg.merchantnumber = "M0001";
  msg.bankdate = date;
  msg.banktime = time;
  msg.clientdatetime = Two(day) + "122026 " + time;
  msg.settlementdate = date;
  msg.txnrefnumber = "REF" + std::to_string(n);
  msg.purchaseamt = std::to_string(100 + n % 9000);
  msg.pan = "4564000000" + std::to_string(100000 + n) + "=2812";
  msg.authcode = "A" + std::to_string(n % 100000);
  msg.accounttype = "CR";
  msg.turnaroundtime = "850";
}

}  // namespace bench
