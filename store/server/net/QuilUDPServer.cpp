/*
 * Opens a non-blocking IPv4 UDP socket on all local addresses, with broadcast allowed, plus an
 * eventfd, and starts a reader thread that polls both. The reader copies each datagram with its
 * sender and posts it to the event loop. There it reaches OnRead under the shared TState mutex,
 * unless Close has marked that state closed. Close signals the eventfd, joins the reader, then
 * flips the state. SendTo and SendUDPDatagram share SendFrom.
 */
#include "store/server/net/QuilUDPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/UtilsWinSock.h"

TQuilUDPServer::TQuilUDPServer(platform::EventLoop& loop) : loop_(loop) {}

TQuilUDPServer::~TQuilUDPServer() { Close(); }

bool TQuilUDPServer::Open(int port, std::string& error) {
  // Reopening first releases the previous socket, reader thread and state, so one object can Open
  // again.
  Close();
  if (!IsListenPort(port)) {
    error = kListenPortOutOfRange;
    return false;
  }
  // On any failure both descriptors are closed and reset to -1, so Active stays false and a later
  // Close returns at once.
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
    return false;
  };
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail("socket fail");
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("bind fail");
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  boundPort_ = ntohs(address.sin_port);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return fail("eventfd fail");
  // Each Open makes a fresh state, so tasks posted by an earlier run keep their own, already
  // closed, state.
  state_ = std::make_shared<TState>();
  state_->onRead = OnRead;
  thread_ = std::thread([this] { Execute(); });
  return true;
}

void TQuilUDPServer::Close() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // The eventfd write makes the reader's poll return, so the thread ends and join does not block
  // forever.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  {
    // Taking the mutex waits for an OnRead in progress; tasks that run later see open false and
    // skip OnRead.
    std::lock_guard lock(state_->mutex);
    state_->open = false;
  }
  ::close(fd_);
  ::close(wakeFd_);
  fd_ = wakeFd_ = -1;
  boundPort_ = 0;
}

void TQuilUDPServer::Execute() {
  std::vector<char> buffer(kMaxDatagram);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Any event on the eventfd ends the thread, even with datagrams still queued on the socket.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    // Drains the socket until recvfrom fails, which on this non-blocking socket ends each burst.
    for (;;) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&peer), &length);
      if (n < 0) break;
      // At the bound, the datagram has already been read, so it is simply dropped and the loop's
      // queue stays at kMaxPending.
      if (state_->pending.load() >= kMaxPending) continue;
      char ip[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
      // The string takes exactly n bytes, so embedded zero bytes survive.
      HandOver(std::string(buffer.data(), static_cast<size_t>(n)), ip, ntohs(peer.sin_port));
    }
  }
}

void TQuilUDPServer::HandOver(std::string data, std::string peerIP, int peerPort) {
  // Counted before posting, so the reader's bound includes tasks not yet run; each task decrements
  // once, whether or not OnRead runs.
  ++state_->pending;
  loop_.Post([state = state_, data = std::move(data), peerIP = std::move(peerIP), peerPort] {
    std::lock_guard lock(state->mutex);
    --state->pending;
    if (state->open && state->onRead) state->onRead(data, peerIP, peerPort);
  });
}

namespace {

bool SendFrom(int fd, const std::string& address, int port, std::string_view data) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton returns 1 only for a valid IPv4 text address; any other text, or a closed socket,
  // fails without sending.
  if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return false;
  // A partial send counts as failure; MSG_NOSIGNAL keeps a send error from raising SIGPIPE.
  return ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer),
                  sizeof peer) == static_cast<ssize_t>(data.size());
}

}  // namespace

bool TQuilUDPServer::SendTo(const std::string& address, int port, std::string_view data) {
  return SendFrom(fd_, address, port, data);
}

bool SendUDPDatagram(const std::string& address, int port, std::string_view data) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // An empty address becomes the limited broadcast address, which the SO_BROADCAST option above
  // permits.
  const bool sent = SendFrom(fd, address.empty() ? "255.255.255.255" : address, port, data);
  ::close(fd);
  return sent;
}
