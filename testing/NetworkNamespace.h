#pragma once

// A network of its own for one test: the calling thread, and the programs it starts from then
// on, move to a fresh network namespace with loopback up and further IPv4 addresses on it, so a
// test can connect from an address such as 100.64.0.1 without touching the machine's network.
// Making one takes the right to (root); where it is not to be had Made() is false and the test
// skips. The thread returns to its own network when the object goes. Test support only.

#include <string>
#include <vector>

namespace testing_support {

class NetworkNamespace {
 public:
  // `addresses`: dotted IPv4 addresses put on loopback beside 127.0.0.1.
  explicit NetworkNamespace(const std::vector<std::string>& addresses);
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool Made() const { return made_; }
  // Why it was not made; empty when it was.
  const std::string& Reason() const { return reason_; }

 private:
  // Loopback up with the addresses; the reason when it cannot be.
  static std::string SetUpLoopback(const std::vector<std::string>& addresses);

  int original_ = -1;  // the thread's network before
  bool made_ = false;
  std::string reason_;
};

}  // namespace testing_support
