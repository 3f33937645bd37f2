#pragma once

// TCP and UDP sockets on 127.0.0.1 for tests that talk to a server as its peers do, and the
// "#" + 4-digit-length framing of storehub's ports. Calls wait a few seconds at most. Test
// support only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

// A port nobody uses now, of the socket type given (the same number is then likely free for the
// other type too).
inline int FreeLoopbackPort(int type = SOCK_STREAM) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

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

// A connected TCP socket, or -1.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (condition()) return true;
  return condition();
}

// Bytes until `mark` has been read (included); what was read when it did not come in time.
inline std::string ReadUntil(int fd, std::string_view mark) {
  SetReceiveTimeout(fd, std::chrono::seconds(5));
  std::string text;
  char byte = 0;
  while (text.find(mark) == std::string::npos && ::recv(fd, &byte, 1, 0) == 1) text += byte;
  return text;
}

inline bool ReadAll(int fd, char* data, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = ::recv(fd, data + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// "#", the 4-digit length of the whole frame, the text.
inline bool SendHashFramed(int fd, const std::string& text) {
  const std::string length = std::to_string(text.size() + 5);
  const std::string frame = "#" + std::string(4 - length.size(), '0') + length + text;
  return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// The next framed text; empty when none came within `limit`.
inline std::string ReadHashFramed(int fd,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  SetReceiveTimeout(fd, limit);
  char header[5];
  if (!ReadAll(fd, header, sizeof header) || header[0] != '#') return {};
  const int length = std::stoi(std::string(header + 1, 4));
  std::string text(static_cast<size_t>(std::max(length - 5, 0)), '\0');
  return ReadAll(fd, text.data(), text.size()) ? text : std::string();
}

// `count` datagrams to 127.0.0.1:port from `fd` (a UDP socket).
inline void SendDatagrams(int fd, int port, std::string_view datagram, int count = 1) {
  const sockaddr_in address = LoopbackAddress(port);
  for (int n = 0; n < count; ++n)
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
}

// One datagram to 127.0.0.1:port from a new socket, and the answer to it; empty when none came
// within `limit`.
inline std::string AskOverUDP(int port, const std::string& datagram,
                              std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  SendDatagrams(fd, port, datagram);
  SetReceiveTimeout(fd, limit);
  char buffer[2048];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace testing_support
