#pragma once

// Many store clients on loopback sending transactions to storehub as a store's lanes do: each
// lane its own terminal, one transaction outstanding at a time, the next one sent when the reply
// came; on request a lane resends as a store client does after a late reply. One thread drives
// every lane through epoll. Test support only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/StoreLane.h"

namespace testing_support {

struct LaneFigures {
  int64_t Sent = 0;
  int64_t Replies = 0;  // transaction replies ("B0"), the first of each transaction
  // The TxnRef of every transaction answered "00", by its final reply or, when it was resent, by
  // any reply: a "00" to any send means it is stored.
  std::vector<std::string> Acknowledged;
  std::vector<std::string> Refused;  // ... and of every one answered only otherwise ("FF")
  std::vector<double> LatenciesUs;   // from a send to its reply, a reply each
  // By lane: when each of its transactions had its reply (the first, or the final with resends).
  std::vector<std::vector<std::chrono::steady_clock::time_point>> ReplyTimes;
  int LanesClosed = 0;  // lanes the server closed, which dropped out
  // With resends: transactions sent again, connections made again, further replies to a
  // transaction sent more than once, and replies that no send of their lane explains.
  int64_t Resends = 0;
  int64_t Reconnections = 0;
  int64_t LateReplies = 0;
  int64_t StrayReplies = 0;
  std::string Error;  // why the run ended before its replies came

  // The `percent` percentile of the latencies; 0 without any.
  double LatencyPercentileUs(int percent) const;

  // The longest any lane waited from `moment` for its next reply, and which lane; a lane with no
  // reply after `moment` waited until `end`.
  struct Wait {
    std::chrono::steady_clock::duration Longest{};
    int Lane = -1;
  };
  Wait LongestWaitAfter(std::chrono::steady_clock::time_point moment,
                        std::chrono::steady_clock::time_point end) const;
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
  // With `resendAfter` above 0 the lanes behave as store clients that resend. A lane whose reply
  // has not come within it, or whose connection the server closed, gives that connection up,
  // connects again, runs its connect sequence and then sends the same transaction again: the
  // same TxnRef, STAN and times (its transactions then carry a journal type and the bank's time
  // too, so that the database's duplicate check knows a resend), also when a reply to an earlier
  // send came during the sequence. The reply to the last send is the transaction's final one. A
  // sequence step waits no longer than `resendAfter` either. Replies and sequences run through
  // epoll; the TCP connect itself blocks (on loopback it is taken or refused at once). A lane
  // never drops out: the run ends when every lane has its final reply and a finished sequence.
  LaneFigures Run(const std::function<bool(const LaneFigures&)>& keepGoing,
                  std::chrono::microseconds pace = std::chrono::microseconds(0),
                  std::chrono::milliseconds silence = std::chrono::seconds(10),
                  std::chrono::milliseconds resendAfter = std::chrono::milliseconds(0));

 private:
  struct Lane;
  // What the texts a lane read brought.
  struct Received {
    bool answered = false;   // the reply to its outstanding transaction
    bool connected = false;  // the end of its connect sequence
    bool closed = false;     // the server closed the connection
  };
  void Watch(size_t index);
  void SendNext(Lane& lane, LaneFigures& figures);
  void Transmit(Lane& lane);
  // Gives up the lane's connection and makes a new one, starting its connect sequence.
  void Reconnect(Lane& lane, LaneFigures& figures);
  // Takes the whole texts `lane` has read, answering its connect sequence's requests.
  Received Receive(Lane& lane, LaneFigures& figures);

  int port_ = 0;
  std::vector<Lane> lanes_;
  int epoll_ = -1;
  std::string error_;
  int64_t due_ = 0;                        // replies due
  std::chrono::milliseconds resendAfter_;  // of the current run; 0: no resends
};

}  // namespace testing_support
