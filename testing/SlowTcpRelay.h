#pragma once

// A TCP relay on 127.0.0.1 to a server on another local port that holds back the server's first
// answer on each connection, as a database server slow to answer a login does (loaded, or at the
// end of a long link); everything after it passes at once. Test support only.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

class SlowTcpRelay {
 public:
  // To the server on `port`, its first answer on each connection held back for `delay`.
  SlowTcpRelay(int port, std::chrono::milliseconds delay);
  // Closes every connection and joins the threads.
  ~SlowTcpRelay();
  SlowTcpRelay(const SlowTcpRelay&) = delete;
  SlowTcpRelay& operator=(const SlowTcpRelay&) = delete;

  // The relay's port; 0 when it could not listen.
  int Port() const { return port_; }

 private:
  void Accept();
  // Passes bytes both ways between `client` and a new connection to the server until either
  // side closes or the relay ends; closes `client`.
  void Pass(int client);

  const int serverPort_;
  const std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  int endFd_ = -1;  // readable once the relay ends
  std::atomic<bool> ending_{false};
  std::mutex mutex_;  // guards passes_
  std::vector<std::thread> passes_;
  std::thread acceptor_;
};

}  // namespace testing_support
