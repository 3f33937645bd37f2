#pragma once

// UDP discovery on the store-client port number: a store client or console broadcasts "#", a
// length, a count of characters to skip and the command "ZZ"; the server answers the sender with
// one 50-character text saying how it runs and where its store-client port is.
//
// Thread: pure functions; the server runs them on the application main loop.

#include <optional>
#include <string>
#include <string_view>

// What a discovery reply tells.
struct TVyrServerDiscoveryInfo {
  bool GUIPortEnabled = true;
  bool VyrClientPortEnabled = true;
  bool ServerModeFlag = true;
  bool NoConnectionLimit = true;
  std::string Version;    // the program's file version
  std::string IPAddress;  // the address the server reports as its own
  int Port = 0;           // the store-client port
};

// The command of a datagram: empty unless it starts with "#" and holds the two characters
// after the 7-character head and the count (positions 6 and 7) of characters to skip.
std::string_view DiscoveryCommand(std::string_view datagram);
// "#005000ZZ", the four flags as "1"/"0", the version and the address each fitted to 16
// characters, the port in 5 digits.
std::string DiscoveryReply(const TVyrServerDiscoveryInfo& info);
// The reply to send for a datagram; nothing for any datagram but a discovery request.
std::optional<std::string> AnswerDiscovery(std::string_view datagram,
                                           const TVyrServerDiscoveryInfo& info);
