#pragma once

// The trace of the connections a port refuses (a console port taking only some addresses): the
// first refusal of an address is told at once, further ones at most once a minute for each
// address, with their count. So a peer that knocks thousands of times a minute costs a line a
// minute, not the trace and its backups.
//
// Thread: one thread at a time (the TCP server's thread); times are steady milliseconds given by
// the caller, so tests set them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TRefusedConnections {
 public:
  static constexpr int64_t kLineIntervalMs = 60'000;

  // The trace lines owed for a refusal of `peerIP` (from port `peerPort`) at `nowMs`: its own
  // line when the address had none in the last minute; then, for it and for any address quiet
  // since its last line a minute ago, a line counting the refusals not yet told. Empty when
  // nothing is owed yet.
  std::vector<std::string> Refused(const std::string& peerIP, const std::string& peerPort,
                                   int64_t nowMs);

 private:
  struct TAddress {
    int64_t lastLineMs = 0;
    int64_t untold = 0;  // refusals since the last line
  };
  // The lines of the addresses whose minute is over; those addresses are forgotten.
  void Sweep(int64_t nowMs, std::vector<std::string>& lines);

  std::map<std::string, TAddress> addresses_;
  int64_t nextSweepMs_ = 0;
};
