#pragma once

// The TCP sockets of a process and the ports it listens on, read from /proc: its socket descriptors
// matched with the sockets of /proc/net/tcp. Lets a test start a program on port 0 and find the
// port it got; or choose a free port for a program that must keep one port. Test support only.

#include <sys/types.h>

#include <vector>

namespace testing_support {

// The kernel's numbers of the TCP states a test looks for.
inline constexpr int kTcpConnecting = 2;  // SYN sent, not answered yet
inline constexpr int kTcpListening = 10;

// One IPv4 TCP socket of a process, as /proc/net/tcp shows it.
struct TcpSocket {
  int localPort = 0;
  int remotePort = 0;
  int state = 0;
};

// The IPv4 TCP sockets `pid` holds open; empty when none or the process is gone.
std::vector<TcpSocket> TcpSockets(pid_t pid);

// The ports of the IPv4 TCP sockets of `pid` in the LISTEN state, ascending; empty when none
// or the process is gone.
std::vector<int> ListeningTcpPorts(pid_t pid);

// A TCP port free on every address now (the kernel's choice for port 0), for a program that must
// keep its port across a close and a reopen, as a port setting of 0 does not; 0 when none.
int FreeTcpPort();

// A port another program listens on, on every address, for as long as the object lives.
class HeldTcpPort {
 public:
  HeldTcpPort();
  ~HeldTcpPort();
  HeldTcpPort(const HeldTcpPort&) = delete;
  HeldTcpPort& operator=(const HeldTcpPort&) = delete;

  // 0 when no port could be had.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The first port an ordinary user may listen on (net.ipv4.ip_unprivileged_port_start).
int UnprivilegedPortStart();

}  // namespace testing_support
