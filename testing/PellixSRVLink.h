#pragma once

// A Pellix-Server link on storehub's store-client port, as the tests drive it: frames whose first
// two bytes give the whole frame's length, low byte first. Calls wait up to the hang guard. Test
// support only; the user links store_server.

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "store/server/net/MsgParser.h"
#include "testing/LoopbackSockets.h"
#include "testing/StoreLane.h"

namespace testing_support {

class PellixSRVLink {
 public:
  // Connects to the loopback port; Connected() says whether it did.
  explicit PellixSRVLink(int port) : link_(port) {}

  bool Connected() const { return link_.Connected(); }
  // Sends `frame` whole; false when the connection refused it.
  bool Send(const std::string& frame) {
    return ::send(link_.Fd(), frame.data(), frame.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(frame.size());
  }
  // The next frame, its length bytes included; empty when none came whole in time.
  std::string ReadFrame() {
    std::string frame = ReadBytes(link_.Fd(), 2);
    if (frame.size() < 2) return {};
    const size_t length = static_cast<uint8_t>(frame[0]) | static_cast<uint8_t>(frame[1]) << 8;
    if (length < 2) return {};
    frame += ReadBytes(link_.Fd(), length - 2);
    return frame.size() == length ? frame : std::string();
  }
  // A status frame of `framing`'s sent, and the frame that answers it; empty when none did.
  std::string AskStatus(const TMsgParserPellixSRV2ByteLen& framing = {}) {
    std::string frame;
    if (!framing.BuildFrame("", "", TMsgParserPellixSRV2ByteLen::kStatusFrame, frame) ||
        !Send(frame))
      return {};
    return ReadFrame();
  }
  // Whether a status frame is answered with one.
  bool StatusAnswered() {
    const std::string reply = AskStatus();
    return reply.size() > 2 &&
           reply[2] == static_cast<char>(TMsgParserPellixSRV2ByteLen::kStatusFrame);
  }

 private:
  StoreLane link_;
};

}  // namespace testing_support
