#pragma once

// What software download and upload share: the packet statuses of the "M" messages and the
// folders under the base folder.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The status of a file-transfer packet: the subtype of an "M" packet message, in both directions.
enum class TDownloadPacketStatus : char {
  kMore = '0',     // a packet; more follow (also any status not named here)
  kLast = '1',     // the last packet of the file
  kRefused = '2',  // the file cannot be served; the transfer ends
  kWait5 = '3',    // from a store client: packet taken, ask again in 5 minutes
  kWait15 = '4',   // ... in 15 minutes
  kWait30 = '5',   // ... in 30 minutes
  kWait60 = '6',   // ... in 60 minutes
};

// The width of a packet's number and length in an "M" message.
inline constexpr int kNumberWidth = 6;

// How long a store client's status asks the server to wait before its next request; none for a
// status that asks for no wait.
std::optional<std::chrono::minutes> DownloadWaitOf(char status);

// The folder `name` (with its trailing "/") in the base folder; in the current folder when the
// base folder is empty.
std::string TransferFolder(std::string_view baseFolder, std::string_view name);
