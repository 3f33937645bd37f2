#pragma once

// Datagrams to and from 127.0.0.1, and bare reads of a TCP connection, for tests that talk to a
// server as its peers do (testing/StoreLane.h holds the framed TCP side). Calls wait up to the hang
// guard (testing/WaitUntil.h). Test support only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "testing/WaitUntil.h"

namespace testing_support {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

inline void SetReceiveTimeout(int fd, std::chrono::milliseconds limit) {
  timeval timeout{static_cast<time_t>(limit.count() / 1000),
                  static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Whether bytes (or the peer's close) wait to be read on `fd` now.
inline bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

// Bytes until `mark` has been read (included); what was read when it did not come in time.
inline std::string ReadUntil(int fd, std::string_view mark) {
  SetReceiveTimeout(fd, kHangGuard);
  std::string text;
  char byte = 0;
  while (text.find(mark) == std::string::npos && ::recv(fd, &byte, 1, 0) == 1) text += byte;
  return text;
}

// `count` bytes; fewer when they did not come in time.
inline std::string ReadBytes(int fd, size_t count) {
  SetReceiveTimeout(fd, kHangGuard);
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// `count` datagrams to 127.0.0.1:port from `fd` (a UDP socket).
inline void SendDatagrams(int fd, int port, std::string_view datagram, int count = 1) {
  const sockaddr_in address = LoopbackAddress(port);
  for (int n = 0; n < count; ++n)
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
}

// Bytes waiting to be read by the UDP socket bound to `port` (as /proc/net/udp says), or -1 when
// no socket is bound to it.
inline long DatagramBytesWaiting(int port) {
  FILE* table = std::fopen("/proc/net/udp", "r");
  if (table == nullptr) return -1;
  long waiting = -1;
  char line[512];
  while (waiting < 0 && std::fgets(line, sizeof line, table) != nullptr) {
    unsigned localPort = 0;
    unsigned long queued = 0;
    if (std::sscanf(line, " %*u: %*8X:%4X %*8X:%*4X %*2X %*8X:%8lX", &localPort, &queued) == 2 &&
        localPort == static_cast<unsigned>(port))
      waiting = static_cast<long>(queued);
  }
  std::fclose(table);
  return waiting;
}

// One datagram to 127.0.0.1:port from a new socket, and the answer to it; empty when none came
// within `limit`.
inline std::string AskOverUDP(int port, const std::string& datagram,
                              std::chrono::milliseconds limit = kHangGuard) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  SendDatagrams(fd, port, datagram);
  SetReceiveTimeout(fd, limit);
  char buffer[2048];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace testing_support
