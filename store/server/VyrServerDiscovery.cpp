/*
 * Recognizes a discovery datagram and builds the server's fixed-width answer to it.
 * AnswerDiscovery pulls the two-character command out with DiscoveryCommand and answers only when
 * that command is "ZZ", returning the text DiscoveryReply builds from the info.
 */
#include "store/server/VyrServerDiscovery.h"

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"

namespace {

constexpr std::string_view kDiscoveryCommand = "ZZ";
constexpr size_t kCountAt = 5;    // 0-based: positions 6 and 7
constexpr size_t kCommandAt = 7;  // after the head and the count, before the skipped characters

}  // namespace

std::string_view DiscoveryCommand(std::string_view datagram) {
  if (datagram.empty() || datagram[0] != '#') return {};
  size_t skip = 0;
  if (datagram.size() >= kCountAt + 2) {
    const std::string_view count = datagram.substr(kCountAt, 2);
    // A count that is not numeric leaves the skip at 0, so the command is still read at position
    // 7; for example "#0011x1ZZ" is answered.
    if (IsNumericStr(count)) skip = static_cast<size_t>(StrToIntDef(TrimView(count), 0));
  }
  // For example "#001102abZZ" has count "02", so the command starts at 9 and reads "ZZ".
  const size_t at = kCommandAt + skip;
  // A command cut off by the end gives empty, so "#001105abZZ" (at 12, needing 14 of 11
  // characters) is not answered.
  if (at + 2 > datagram.size()) return {};
  return datagram.substr(at, 2);
}

std::string DiscoveryReply(const TVyrServerDiscoveryInfo& info) {
  // 7 + 2 + 4 + 16 + 16 + 5 = 50 characters, whatever the lengths of the version and the address.
  return "#005000" + std::string(kDiscoveryCommand) + BoolToDigit(info.GUIPortEnabled) +
         BoolToDigit(info.VyrClientPortEnabled) + BoolToDigit(info.ServerModeFlag) +
         BoolToDigit(info.NoConnectionLimit) + PadRightStr(info.Version, 16) +
         PadRightStr(info.IPAddress, 16) + IntToFixedStr(info.Port, 5);
}

std::optional<std::string> AnswerDiscovery(std::string_view datagram,
                                           const TVyrServerDiscoveryInfo& info) {
  if (DiscoveryCommand(datagram) != kDiscoveryCommand) return std::nullopt;
  return DiscoveryReply(info);
}
