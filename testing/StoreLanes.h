#pragma once

// Many store clients on loopback sending transactions to storehub as a store's lanes do: each
// lane its own terminal, one transaction outstanding at a time, the next one sent when the reply
// came. One thread drives every lane through epoll. Test support only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/StoreLane.h"

namespace testing_support {

struct LaneFigures {
  int64_t Sent = 0;
  int64_t Replies = 0;                    // transaction replies ("B0")
  std::vector<std::string> Acknowledged;  // the TxnRef of every transaction answered "00"
  std::vector<std::string> Refused;       // ... and of every one answered otherwise ("FF")
  std::vector<double> LatenciesUs;        // from a send to its reply, a reply each
  int LanesClosed = 0;                    // lanes the server closed
  std::string Error;                      // why the run ended before its replies came

  // The `percent` percentile of the latencies; 0 without any.
  double LatencyPercentileUs(int percent) const;
};

class StoreLanes {
 public:
  // Connects `count` lanes to `port` and runs each one's connect sequence. Each lane numbers its
  // transactions from `firstNumber` (lanes that stand in for earlier ones go on from theirs).
  StoreLanes(int port, int count, int64_t firstNumber = 0);
  ~StoreLanes();
  StoreLanes(const StoreLanes&) = delete;
  StoreLanes& operator=(const StoreLanes&) = delete;

  // Why the lanes are not all ready; empty when they are.
  const std::string& Error() const { return error_; }
  // The terminal lane `n` is.
  static ConnectRequest Terminal(int n);

  // Every lane sends transactions while `keepGoing(figures so far)` says so (asked before each
  // send), one outstanding: each `pace` after its previous one (0: as soon as the reply came), the
  // lanes' first sends spread over one pace. Then the replies still due are awaited. A lane the
  // server closes drops out. The run ends when no reply is due, or when `silence` passes without
  // one (an Error).
  LaneFigures Run(const std::function<bool(const LaneFigures&)>& keepGoing,
                  std::chrono::microseconds pace = std::chrono::microseconds(0),
                  std::chrono::milliseconds silence = std::chrono::seconds(10));

 private:
  struct Lane;
  void SendNext(Lane& lane, LaneFigures& figures);
  // Takes the whole texts `lane` has read: the transaction replies among them, -1 when the
  // server closed it.
  int Receive(Lane& lane, LaneFigures& figures);

  std::vector<Lane> lanes_;
  int epoll_ = -1;
  std::string error_;
  int64_t due_ = 0;  // replies due
};

}  // namespace testing_support
