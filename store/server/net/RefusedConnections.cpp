/*
 * Keeps, per refused address, the time of its last trace line and the refusals since. Refused
 * sweeps expired addresses at most once a second. It then either announces a new address or counts
 * the refusal. For example, refusals at 0, 10 s, 20 s and 60 s give a first line at 0 and a "3
 * times" line at 60 s.
 */
#include "store/server/net/RefusedConnections.h"

namespace {

// Forgotten addresses are looked at no more often than this.
constexpr int64_t kSweepIntervalMs = 1000;

std::string CountLine(const std::string& peerIP, int64_t count) {
  return "Connection refused " + std::to_string(count) + " times since the last line. PeerIP:[" +
         peerIP + "];";
}

}  // namespace

std::vector<std::string> TRefusedConnections::Refused(const std::string& peerIP,
                                                      const std::string& peerPort, int64_t nowMs) {
  std::vector<std::string> lines;
  // nextSweepMs_ starts at 0, so the first call always sweeps.
  if (nowMs >= nextSweepMs_) {
    Sweep(nowMs, lines);
    nextSweepMs_ = nowMs + kSweepIntervalMs;
  }
  const auto [found, added] = addresses_.try_emplace(peerIP);
  TAddress& address = found->second;
  if (added) {
    address.lastLineMs = nowMs;
    lines.push_back("Connection refused. PeerIP:[" + peerIP + "];PeerPort:[" + peerPort + "];");
    return lines;
  }
  ++address.untold;
  if (nowMs - address.lastLineMs >= kLineIntervalMs) {
    lines.push_back(CountLine(peerIP, address.untold));
    address.lastLineMs = nowMs;
    address.untold = 0;
  }
  return lines;
}

void TRefusedConnections::Sweep(int64_t nowMs, std::vector<std::string>& lines) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    // An address last told at 0 and refused again at 70 s is erased here, then told anew as a new
    // address.
    if (nowMs - it->second.lastLineMs < kLineIntervalMs) {
      ++it;
      continue;
    }
    if (it->second.untold > 0) lines.push_back(CountLine(it->first, it->second.untold));
    it = addresses_.erase(it);
  }
}
