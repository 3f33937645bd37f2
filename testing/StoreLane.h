#pragma once

// A store client on loopback, as the tests and benchmarks drive storehub: one TCP connection
// carrying texts framed with "#" and the 4-digit length of the whole frame. Test support only.

#include <chrono>
#include <string>
#include <string_view>

#include "testing/StoreClientTexts.h"
#include "testing/WaitUntil.h"

namespace testing_support {

// Whether something takes connections on the loopback port.
bool LoopbackAccepts(int port);

// "#", the 4-digit length of the whole frame, then `text`.
std::string HashFrame(std::string_view text);
// The kind of a server text to a store client: "C" and the standard request's type, else the
// type letter and subtype ("E2", "B0"); empty for a text too short to have one.
std::string ReplyKind(std::string_view text);

class StoreLane {
 public:
  // Connects to the port at a local IPv4 address; Connected() says whether it did.
  explicit StoreLane(int port, const std::string& address = "127.0.0.1");
  ~StoreLane();
  StoreLane(StoreLane&& other) noexcept;
  StoreLane& operator=(StoreLane&& other) noexcept;
  StoreLane(const StoreLane&) = delete;
  StoreLane& operator=(const StoreLane&) = delete;

  bool Connected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Sends `text` framed; false when the connection refused it.
  bool Send(std::string_view text);
  // The next text from the server; empty when none came within `limit` or the server closed.
  std::string Read(std::chrono::milliseconds limit = kHangGuard);
  // The connect sequence: `request`, then every request of the server answered until the server
  // completes it ("E2"). False when it did not complete.
  bool RunConnectSequence(const ConnectRequest& request = {});
  // Whether the server closed the connection within `limit`.
  bool ClosedByPeer(std::chrono::milliseconds limit = kHangGuard);
  void Close();

 private:
  bool ReadExactly(char* data, size_t size);

  int fd_ = -1;
};

}  // namespace testing_support
