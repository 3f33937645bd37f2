/*
 * Checks the discovery reply byte for byte, including how a long version and a large port are cut
 * to width. Also checks which datagrams are answered: every answer equals the sample server's
 * reply, so a datagram's content beyond its command never changes it.
 */
#include "store/server/VyrServerDiscovery.h"

#include <gtest/gtest.h>

namespace {

TVyrServerDiscoveryInfo SampleServer() {
  TVyrServerDiscoveryInfo info;
  info.ServerModeFlag = true;
  info.NoConnectionLimit = true;  // server mode 2
  info.Version = "1.0.1.6";
  info.IPAddress = "192.168.1.20";
  info.Port = 2010;
  return info;
}

TEST(DiscoveryTest, TheReplyIsFiftyCharactersByteForByte) {
  const std::string reply = DiscoveryReply(SampleServer());
  EXPECT_EQ(reply,
            "#005000ZZ1111"
            "1.0.1.6         "
            "192.168.1.20    "
            "02010");
  EXPECT_EQ(reply.size(), 50u);

  TVyrServerDiscoveryInfo limited = SampleServer();
  limited.GUIPortEnabled = false;
  limited.NoConnectionLimit = false;
  // 23 characters: only the first 16 go into the reply.
  limited.Version = "12345.67890.12345.67890";
  // Six digits: the 5-digit field keeps the last five, "23456".
  limited.Port = 123456;
  EXPECT_EQ(DiscoveryReply(limited),
            "#005000ZZ0110"
            "12345.67890.1234"
            "192.168.1.20    "
            "23456");
}

TEST(DiscoveryTest, OnlyDiscoveryRequestsAreAnswered) {
  struct Case {
    std::string datagram;
    bool answered;
  };
  // "#00110ZZ" is refused: its count "0Z" skips nothing and the command at 7 would need 9 of its 8
  // characters.
  const Case cases[] = {
      {"#001100ZZab", true},  {"#001102abZZ", true},  // the count skips two characters
      {"#0011  ZZ", true},                            // no count: nothing skipped
      {"#0011x1ZZ", true},    {"#00110ZZ", false},
      {"#001105abZZ", false},  // the count points past the end
      {"#001199", false},     {"#001100YY", false},
      {"!001100ZZ", false},   {"", false},
      {"#", false},           {std::string("#0011\0\0ZZ", 9), true},
  };
  for (const Case& c : cases) {
    const auto reply = AnswerDiscovery(c.datagram, SampleServer());
    EXPECT_EQ(reply.has_value(), c.answered) << c.datagram;
    // Any answered datagram gets the reply built from the info alone.
    if (reply) {
      EXPECT_EQ(*reply, DiscoveryReply(SampleServer()));
    }
  }
}

}  // namespace
