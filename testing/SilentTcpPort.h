#pragma once

// A TCP port on 127.0.0.1 that behaves as a host that does not answer: its listener never accepts
// and its queue is kept full, so the kernel drops the SYN of each further connection unanswered,
// as a host that is down, or cut off by a firewall, drops it; a connect to it waits until its own
// time-out. Test support only.

#include <sys/types.h>

namespace testing_support {

class SilentTcpPort {
 public:
  SilentTcpPort();
  ~SilentTcpPort();
  SilentTcpPort(const SilentTcpPort&) = delete;
  SilentTcpPort& operator=(const SilentTcpPort&) = delete;

  // 0 when no such port could be made.
  int Port() const { return port_; }
  // Whether `pid` has a connection attempt to the port under way now.
  bool Connecting(pid_t pid) const;

 private:
  int listener_ = -1;
  int filler_ = -1;  // the one connection the queue holds
  int port_ = 0;
};

}  // namespace testing_support
