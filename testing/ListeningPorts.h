#pragma once

// The TCP ports a process listens on, read from /proc: its socket descriptors matched with the
// listening sockets of /proc/net/tcp. Lets a test start a program on port 0 and find the port
// it got. Test support only.

#include <sys/types.h>

#include <vector>

namespace testing_support {

// The ports of the IPv4 TCP sockets of `pid` in the LISTEN state, ascending; empty when none
// or the process is gone.
std::vector<int> ListeningTcpPorts(pid_t pid);

}  // namespace testing_support
