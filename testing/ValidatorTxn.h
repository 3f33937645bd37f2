#pragma once

// One transaction of a Pellix-Client log for the tests of the log viewer's validator: the POS
// transaction request and response, the journal and the bank messages, each value given so that
// a test can make any two disagree. Test support only.

#include <map>
#include <string>
#include <vector>

#include "common/AS2805.h"
#include "common/HexLib.h"
#include "testing/ViewerLogs.h"

namespace testing_support {

struct TxnValues {
  std::string stan = "000123";
  std::string bankDate = "010226";
  std::string bankTime = "101503";
  std::string settlement = "010226";
  std::string responseCode = "00";
  std::string responseText = "APPROVED";
  std::string terminal = "TERM0001";
  std::string merchant = "MERCHANT0000001";
  std::string purchase = "000001000";
  std::string cashout = "000000000";
  std::string refund = "000000000";
  std::string txnType = "P";
  std::string rrn = "123456789012";
};

inline std::string Request(const TxnValues& v) {
  return FixedMessage(188, {{0, "M0001"},
                            {5, v.txnType},
                            {6, "0"},
                            {48, v.purchase},
                            {57, v.cashout},
                            {66, v.refund},
                            {97, "101"}});
}

inline std::string Response(const TxnValues& v) {
  return FixedMessage(214, {{0, "m00"},
                            {3, v.responseCode},
                            {5, v.responseText},
                            {25, v.purchase},
                            {34, v.cashout},
                            {43, v.refund},
                            {52, v.bankDate},
                            {58, v.bankTime},
                            {126, v.stan},
                            {149, v.settlement},
                            {170, v.terminal},
                            {178, v.merchant},
                            {193, v.txnType},
                            {194, v.rrn}});
}

inline std::string Journal(const TxnValues& v) {
  return FixedMessage(204, {{0, "F00"},
                            {7, v.terminal},
                            {15, v.merchant},
                            {30, v.stan},
                            {36, v.txnType},
                            {63, v.purchase},
                            {99, v.responseCode},
                            {101, v.responseText},
                            {155, v.bankDate},
                            {161, v.bankTime},
                            {167, v.settlement}});
}

inline std::string BankHex(int type, const std::map<int, std::string>& fields) {
  TAS2805Message msg;
  msg.MessageType = type;
  for (const auto& [n, value] : fields) msg.SetField(n, value, static_cast<int>(value.size()));
  std::string bytes;
  msg.Pack(bytes);
  return StrToHex(bytes);
}

// The lines of one transaction of a Pellix-Client log, its stamps from `minute`. The bank request
// carries `headerChars` characters before its message: 38 in the plain client's log, a header of
// 70 in the logs of the client variants.
inline std::vector<std::string> TxnLines(const std::string& minute, const TxnValues& pos,
                                         const TxnValues& bank, size_t headerChars = 38) {
  const std::string stamp = "01022026 10" + minute;
  return {
      stamp + "00PINPadSend Data:" + Request(pos),
      stamp + "00PINPadRxData:lM",
      stamp + "01PINPadRxData:W00HOST0001SHA00001",
      stamp + "02PINPadMsgToBank:" + std::string(headerChars, '0') +
          BankHex(200,
                  {{4, "000000001000"}, {11, bank.stan}, {41, bank.terminal}, {42, bank.merchant}}),
      stamp + "03PINPadMsgFromBank:" + std::string(14, '0') +
          BankHex(210, {{4, "000000001000"},
                        {11, bank.stan},
                        {37, bank.rrn},
                        {39, bank.responseCode},
                        {41, bank.terminal},
                        {42, bank.merchant}}),
      stamp + "04PINPadRxData:V0C10",
      stamp + "05PINPadRxData:" + Journal(pos),
      stamp + "06PINPadRxData:" + Response(pos),
  };
}

}  // namespace testing_support
