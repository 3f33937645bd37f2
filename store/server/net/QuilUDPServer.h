#pragma once

// A UDP socket on one port of every local address (broadcasts allowed): a thread reads the
// datagrams and hands each to an event loop, where OnRead runs; replies go out with SendTo from
// any thread. At most kMaxPending datagrams wait for the loop at a time; what arrives beyond
// that is read and dropped, so a flood costs no memory and every datagram is handled at most
// once.
//
// Thread: Open, Close and the destructor on the owner's thread; the reader thread only reads;
// OnRead on the loop's thread; SendTo from any thread. state_->mutex is held while OnRead runs,
// so Close waits for a read in progress and no read starts after it.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/eventloop/EventLoop.h"

class TQuilUDPServer {
 public:
  using TReadEvent =
      std::function<void(const std::string& data, const std::string& peerIP, int peerPort)>;

  static constexpr int kMaxPending = 64;
  static constexpr size_t kMaxDatagram = 65536;

  // REQUIRES: `loop` outlives the server.
  explicit TQuilUDPServer(platform::EventLoop& loop);
  ~TQuilUDPServer();
  TQuilUDPServer(const TQuilUDPServer&) = delete;
  TQuilUDPServer& operator=(const TQuilUDPServer&) = delete;

  // Set before Open.
  TReadEvent OnRead;

  // Binds the port (0: a free one) and starts reading. False, with the reason in `error`, when
  // the port is out of range (IsListenPort) or the socket cannot be made or bound.
  bool Open(int port, std::string& error);
  // Stops reading and closes the socket; datagrams handed over and not yet read are dropped.
  void Close();
  bool Active() const { return fd_ >= 0; }
  int BoundPort() const { return boundPort_; }
  // Datagrams handed to the loop and not yet read there.
  int Pending() const { return state_ ? state_->pending.load() : 0; }
  // Sends one datagram to an IPv4 address; false when it could not go out.
  bool SendTo(const std::string& address, int port, std::string_view data);

 private:
  struct TState {
    std::mutex mutex;
    bool open = true;
    std::atomic<int> pending{0};
    TReadEvent onRead;
  };
  void Execute();
  void HandOver(std::string data, std::string peerIP, int peerPort);

  platform::EventLoop& loop_;
  std::shared_ptr<TState> state_;
  int fd_ = -1;
  int wakeFd_ = -1;
  int boundPort_ = 0;
  std::thread thread_;
};

// One datagram from a socket of its own (the server's UDP client), to `address` or, when the
// address is empty, broadcast to the local network; false when it could not go out. Any thread.
bool SendUDPDatagram(const std::string& address, int port, std::string_view data);
