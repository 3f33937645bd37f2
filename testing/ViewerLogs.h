#pragma once

// Small Pellix-Client logs for the log viewer's window tests: transactions of several kinds,
// with responses, route messages and receipt lines. Test support only.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A message of `length` blanks with the given texts at their 0-based offsets.
inline std::string FixedMessage(size_t length,
                                std::initializer_list<std::pair<size_t, std::string>> fields) {
  std::string text(length, ' ');
  for (const auto& [index, value] : fields) text.replace(index, value.size(), value);
  return text;
}

// A PIN pad purchase request ("TXN REQU") with a 9-digit amount in cents.
inline std::string PurchaseRequest(const std::string& txnRef, const std::string& purchase) {
  return FixedMessage(188, {{0, "M0001P0"},
                            {7, "4111111111111111=2912"},
                            {47, "S"},
                            {48, purchase},
                            {57, "000000000"},
                            {66, "000000000"},
                            {81, txnRef},
                            {97, "101"}});
}

inline std::string PurchaseResponse(const std::string& code, const std::string& stan,
                                    const std::string& text = "APPROVED") {
  return FixedMessage(214, {{0, "m00"},
                            {3, code},
                            {5, text},
                            {104, " VISA "},
                            {124, "02"},
                            {126, stan},
                            {170, "TERM0001"},
                            {178, "MERCHANT0000001"},
                            {206, "0"}});
}

// One log line stamped 01/02/2026 at hh:mm:ss.
inline std::string ClientLine(const std::string& time, const std::string& rest) {
  return "01022026 " + time + rest;
}

// The lines of an EFTPOS log: line 0 idle; transaction 1, a purchase of 10.00 (lines 1-6, line 3
// empty, line 5 a receipt); transaction 2, an initialisation (lines 7-9); transaction 3, a
// purchase whose amount is no number (lines 10-12); a last line of 1,500 characters (line 13).
inline std::vector<std::string> EftposLogLines() {
  return {
      ClientLine("101459", "Clientidle: waiting"),
      ClientLine("101500", "PINPadSend Data:" + PurchaseRequest("REF0000000000001", "000001000")),
      ClientLine("101500", "PINPadRxData:\\06"),
      "",
      ClientLine("101501", "PINPadRxData:lM"),
      ClientLine("101502", "PINPadRxData:V100" + std::string(24, 'A') + "|" + std::string(24, 'B')),
      ClientLine("101520", "PINPadRxData:" + PurchaseResponse("00", "000123")),
      ClientLine("101530", "PINPadSend Data:G0001"),
      ClientLine("101530", "PINPadRxData:lG"),
      ClientLine("101531", "PINPadRxData:g000000INIT OK"),
      ClientLine("101546", "PINPadSend Data:" + PurchaseRequest("REF0000000000003", "0000AB0X0")),
      ClientLine("101547", "PINPadRxData:lM"),
      ClientLine("101548", "PINPadRxData:" + PurchaseResponse("51", "000124")),
      ClientLine("101600", "Clientidle: " + std::string(1500, 'x')),
  };
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace testing_support
