#pragma once

// Writes large logs of the suite's programs to measure and show the log viewer with: a store
// server trace or a Pellix-Client log of about a given size, its clock moving on a few hundred
// milliseconds a line. The same seed gives the same log. Shared by the benchmarks and the
// viewer's screenshot test.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/AS2805.h"
#include "common/HexLib.h"
#include "platform/datetime/DateTime.h"
#include "testing/ViewerLogs.h"

namespace testing_support {

class TLogGenerator {
 public:
  // Stops at `bytes` bytes or `lines` lines, whichever comes first.
  TLogGenerator(const std::string& fileName, int64_t bytes, int64_t lines = INT64_MAX)
      : out_(fileName, std::ios::binary), bytes_(bytes), lines_(lines) {
    platform::TryEncodeDateTime(2026, 2, 1, 8, 0, 0, 0, time_);
  }

  bool Done() const { return written_ >= bytes_ || linesWritten_ >= lines_ || !out_; }
  int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Number(0, 9));
    return text;
  }
  // Moves the clock on and formats it.
  std::string Stamp(std::string_view format) {
    time_ += Number(1, 400) / platform::kMsPerDay;
    return Format(format);
  }
  std::string Format(std::string_view format) const {
    return platform::FormatDateTime(format, time_);
  }
  void Write(const std::string& line) {
    out_ << line << "\r\n";
    written_ += static_cast<int64_t>(line.size()) + 2;
    ++linesWritten_;
  }

 private:
  std::ofstream out_;
  int64_t bytes_;
  int64_t lines_;
  int64_t written_ = 0;
  int64_t linesWritten_ = 0;
  TDateTime time_ = 0;
  std::mt19937 random_{20260201};
};

// A store server trace ("VyrSRVTrace" lines: date, time, sender, routine, level, text, error).
inline void GenerateTrace(TLogGenerator& log) {
  struct TEntry {
    const char* sender;
    const char* routine;
    int level;
    const char* text;
  };
  static const TEntry kEntries[] = {
      {"TVyrServerClientListItem", "ProcessClientMessage", 2, "Message T received from client"},
      {"TVyrServerClientListItem", "SendToClient", 2, "Reply sent, 212 bytes, sequence"},
      {"TVyrDBModuleAccess", "StoreTransaction", 2, "Transaction stored for terminal"},
      {"TQuilTCPServer", "AcceptConnection", 2, "Connection accepted from 10.1.4.27:51544, socket"},
      {"TVyrServer", "ClientPoll", 2, "Status poll answered, \"online\", clients"},
      {"TVyrConnectionPool", "Acquire", 1, "Connection wait exceeded, retrying"},
      {"nil", "DownloadSender", 2, "Sending block of package STORE_UPDATE_4_2.zip, block"},
  };
  while (!log.Done()) {
    const TEntry& entry = kEntries[log.Number(0, std::size(kEntries) - 1)];
    std::string text = entry.text;
    text += " " + log.Digits(log.Number(2, 8));
    std::string quoted;
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const bool failed = entry.level == 1;
    const std::string date = log.Stamp("dd/mm/yyyy");
    log.Write("\"" + date + "\",\"" + log.Format("hh:nn:ss:zzz") + "\",\"" + entry.sender +
              "\",\"" + entry.routine + "\",\"" + std::to_string(entry.level) + "\",\"" + quoted +
              "\",\"" + (failed ? "Timeout expired" : "") + "\"");
  }
}

// An AS2805 message of that type and those fields, packed by the codec and written as hex digits.
inline std::string BankMessageHex(int type,
                                  std::initializer_list<std::pair<int, std::string>> fields) {
  TAS2805Message message;
  message.MessageType = type;
  for (const auto& [number, text] : fields)
    if (!message.SetField(number, text, static_cast<int>(text.size())))
      throw std::logic_error("bank message field " + std::to_string(number) + " too long");
  std::string bytes;
  if (!message.Pack(bytes)) throw std::logic_error(message.LastError());
  return StrToHex(bytes);
}

// A Pellix-Client log: the client's start, then idle traffic between purchases with their route
// messages, PIN pad messages, bank messages and receipt lines; a purchase of so many dollars and 51
// cents is declined. Bank requests carry the 35-byte header of the client variants (the SHA and
// host ids at bytes 20 and 28), bank responses a 7-byte one.
inline void GenerateClientLog(TLogGenerator& log) {
  static const std::string kToBankHeader =
      StrToHex(std::string(19, '\0') + "10000001" + "20000001");
  static const std::string kFromBankHeader = StrToHex(std::string(7, '\0'));
  auto line = [&](const std::string& rest) { log.Write(log.Stamp("ddmmyyyy hhnnss") + rest); };
  auto padded = [](std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
  };
  // The log opens with the client's start and its counters.
  const std::string started = log.Format("ddmmyyyyhhnnss");
  line(
      "File Start...... Start: PellixClient 4.1.2.0, 3.0.5, 2.2.0,PellixClient_GUI 1.0.3,"
      "Windows 10,Corvel P20,PP1.2,SN12345,PORT = COM1, LAST_BAUD = 115200, LAST_COM_MODE = 1, "
      "RNAME = Corner Store, ACQ = BANK01, TXN_COUNT = 1523, REVSL_COUNT = 2, GUI = 1, "
      "CLIENT_START = " +
      started + ", SECS_SINCE_START = 0, SERVICE_MODE = 0, ACTIVEX_ON = 1, " +
      "Last POS_IP CONNECT_TIME = " + started +
      ", IPPOS_CONNECT_COUNT = 3, IIPOS_NAME = LANE01, THREAD_IDS = 1204 1388");
  while (!log.Done()) {
    // The lane idles between sales: polls, heartbeats, socket traffic.
    for (int idle = log.Number(40, 160); idle > 0 && !log.Done(); --idle) {
      switch (log.Number(0, 5)) {
        case 0:
          line("PINPadSend Data:B1");
          line("PINPadRxData:\\06");
          line("PINPadRxData:b1000\\1F8");
          break;
        case 1:
          line("PINPadSend Data:D010" + log.Digits(2));
          line("PINPadRxData:d0000Heartbeat OK        1" + log.Digits(1));
          break;
        case 2:
          line("Sock>send() " + log.Digits(3) + " bytes to 127.0.0.1:2010");
          line("Sock>recv() " + log.Digits(2) + " bytes");
          break;
        case 3:
          line("ClientprocessPINpadEvent: event " + log.Digits(2) + " received, state idle");
          break;
        case 4:
          line("InterfaceLinkStatus: bank link up, dial state 8");
          break;
        default:
          line("HostHostPoll: no message waiting, next poll in " + log.Digits(2) + " s");
          break;
      }
    }
    const std::string amount = "0000" + log.Digits(5);
    const std::string txnRef = "TX" + log.Digits(14);
    const std::string stan = log.Digits(6);
    // A purchase of so many dollars and 51 cents finds the card without funds.
    const bool declined = amount.ends_with("51");
    const std::string code = declined ? "51" : "00";
    const std::string text = declined ? "INSUFFICIENT FUNDS" : "APPROVED";
    line("POSPOS Debug: TESTNAME Purchase of " + amount);
    line(
        "RouterROUTE FROM POS TO CLIENT\\0a<KESTROVA><KESTROVA_METHOD><DoTransaction><TxnType>P"
        "</TxnType><AmtPurchase>" +
        amount + "</AmtPurchase><TxnRef>" + txnRef +
        "</TxnRef></DoTransaction></KESTROVA_METHOD></KESTROVA>");
    line("PINPadSend Data:" + padded("M0001P0" + padded("4111111111111111=2912", 40) + "S" +
                                         amount + "000000000000000000      " + txnRef + "101",
                                     188));
    line("PINPadRxData:\\06");
    line("PINPadRxData:lM");
    line("PINPadRxData:S0PRESENT CARD        ");
    line("PINPadRxData:S0PROCESSING          ");
    const std::string time = log.Format("hhnnss");
    const std::string date = log.Format("mmdd");
    const std::string reference = log.Digits(12);
    line("PINPadMsgToBank:" + kToBankHeader +
         BankMessageHex(200, {{2, "4111111111111111"},
                              {3, "003000"},
                              {4, "000" + amount},
                              {11, stan},
                              {12, time},
                              {13, date},
                              {14, "2912"},
                              {22, "021"},
                              {25, "00"},
                              {35, "4111111111111111=2912"},
                              {37, reference},
                              {41, "LANE0001"},
                              {42, "STORE0000000001"}}));
    line("PINPadMsgFromBank:" + kFromBankHeader +
         BankMessageHex(210, {{3, "003000"},
                              {4, "000" + amount},
                              {11, stan},
                              {12, time},
                              {13, date},
                              {37, reference},
                              {38, log.Digits(6)},
                              {39, code},
                              {41, "LANE0001"},
                              {42, "STORE0000000001"}}));
    line("PINPadRxData:" + FixedMessage(214, {{0, "m00"},
                                              {3, code},
                                              {5, text},
                                              {25, amount},
                                              {34, "000000000"},
                                              {43, "000000000"},
                                              {52, log.Format("ddmmyy")},
                                              {58, time},
                                              {64, "411111......1111"},
                                              {104, "VISA"},
                                              {124, "02"},
                                              {126, stan},
                                              {132, "2"},
                                              {133, txnRef},
                                              {149, log.Format("ddmmyy")},
                                              {155, declined ? "" : log.Digits(6)},
                                              {161, "000000000"},
                                              {170, "LANE0001"},
                                              {178, "STORE0000000001"},
                                              {193, "P"},
                                              {194, reference},
                                              {206, "00000000"}}));
    for (int row = 0; row < 6; ++row)
      line("PINPadRxData:V1" + log.Digits(4) + padded("RECEIPT LINE " + log.Digits(6), 25));
    line(
        "RouterROUTE FROM CLIENT TO POS\\0a<KESTROVA><KESTROVA_EVENT><TransactionEvent>"
        "<ResponseCode>" +
        code + "</ResponseCode><ResponseText>" + text + "</ResponseText><STAN>" + stan +
        "</STAN></TransactionEvent></KESTROVA_EVENT></KESTROVA>");
  }
}

enum class TGeneratedLog { StoreServerTrace, PellixClient };

// Writes a log of that kind of about `bytes` bytes, or `lines` lines, to `fileName`.
inline void GenerateLog(TGeneratedLog kind, int64_t bytes, const std::string& fileName,
                        int64_t lines = INT64_MAX) {
  TLogGenerator log(fileName, bytes, lines);
  if (kind == TGeneratedLog::StoreServerTrace)
    GenerateTrace(log);
  else
    GenerateClientLog(log);
}

}  // namespace testing_support
