#pragma once

// The texts a store client sends storehub, written field by field at their positions (without
// the "#" frame): the connect request, a transaction, an exception report and the answers to the
// requests of the connect sequence. Test support only.

#include <string>
#include <string_view>

#include "common/UtilsTypeConversion.h"

namespace testing_support {

// A connect request as a store client sends it.
struct ConnectRequest {
  std::string VyrClientID = "LANE01";
  std::string CaID = "CA0001";
  std::string CatID = "CAT00001";
  std::string Acquirer = "W";
  std::string IPAddress = "10.0.0.1";
  std::string PPID = "PP01";
  std::string Subcode = "0";
  std::string PellixSRVChange = "0";
  std::string VyrCLTChange = "0";
  std::string PellixCLTChange = "0";
  std::string PinpadChange = "0";
};

inline std::string Frame(const std::string& vyrClientID, char type, std::string_view subtype) {
  return PadRightStr(vyrClientID, 16) + type + std::string(subtype);
}

// `body` with `value` written at the 1-based position.
inline void Put(std::string& body, size_t pos, std::string_view value) {
  body.replace(pos - 1, value.size(), value);
}

inline std::string ConnectText(const ConnectRequest& c) {
  return Frame(c.VyrClientID, 'A', c.Subcode) + PadRightStr("1.2.3.4", 8) +
         PadRightStr("20261214130000", 15) + PadRightStr(c.CatID, 8) + PadRightStr(c.CaID, 15) +
         PadRightStr(c.PPID, 16) + PadRightStr("PPSW1", 16) + PadRightStr(c.Acquirer, 1) +
         PadRightStr(c.IPAddress, 20) + c.PellixSRVChange + PadRightStr("HW01", 16) +
         c.VyrCLTChange + c.PellixCLTChange + c.PinpadChange;
}

// A transaction request ("B", subtype "0") of 276 body characters.
// `txnRef` and `stan` tell transactions of one terminal apart (blank when empty).
inline std::string TransactionText(const std::string& vyrClientID, const std::string& caID,
                                   const std::string& catID, const std::string& acquirer,
                                   const std::string& pan = "4564456445644564",
                                   const std::string& txnRef = "", const std::string& stan = "") {
  std::string body(276, ' ');
  Put(body, 68, PadRightStr(stan, 6));
  Put(body, 108, PadRightStr(catID, 8));
  Put(body, 116, PadRightStr(caID, 15));
  Put(body, 131, PadRightStr(acquirer, 1));
  Put(body, 137, PadRightStr(txnRef, 16));
  Put(body, 189, PadRightStr(pan, 32));
  Put(body, 263, "00000000");
  return Frame(vyrClientID, 'B', "0") + body;
}

// A transaction with what the database's duplicate check compares besides the terminal and the
// reference: the STAN, journal type ("P") and the client's and the bank's times, so that a
// resend of it is known.
inline std::string DatedTransactionText(const std::string& vyrClientID, const std::string& caID,
                                        const std::string& catID, const std::string& acquirer,
                                        const std::string& txnRef, const std::string& stan) {
  std::string text =
      TransactionText(vyrClientID, caID, catID, acquirer, "4564456445644564", txnRef, stan);
  // Body positions, after the 18 characters of the frame.
  Put(text, 18 + 49, "14122026 101500");
  Put(text, 18 + 64, "P");
  Put(text, 18 + 74, "141226");
  Put(text, 18 + 80, "101500");
  return text;
}

// An exception report ("B", subtype "1").
inline std::string ExceptionText(const std::string& vyrClientID, const std::string& number) {
  std::string body(67, ' ');
  Put(body, 64, PadRightStr(number, 4));
  return Frame(vyrClientID, 'B', "1") + body;
}

// A heartbeat answer ("E", subtype "1") offering the server the file `name`, in packets of
// `packetSize` bytes, one a request.
inline std::string UploadOfferText(const std::string& vyrClientID, const std::string& name,
                                   int packetSize = 1024) {
  const std::string location =
      PadRightStr(name, 20) + IntToFixedStr(packetSize, 6) + "000001" + "0" + "0";
  return Frame(vyrClientID, 'E', "1") + "00" + "2" + PadRightStr(location, 120) + "00";
}

// The store client's answer to a request of the connect sequence, by the request's kind ("C1",
// "F2", "G0", ...).
inline std::string SequenceAnswer(const std::string& kind, const std::string& id = "LANE01") {
  if (kind[0] == 'C') return Frame(id, 'C', "0") + kind.substr(1) + std::string(40, '0');
  if (kind[0] == 'F') return Frame(id, 'F', kind.substr(1)) + std::string(40, ' ');
  return Frame(id, 'G', "0") + std::string(38, ' ') + PadRightStr(id, 16) + "0";
}

}  // namespace testing_support
