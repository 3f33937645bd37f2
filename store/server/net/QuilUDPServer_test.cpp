/*
 * Tests drive the server over real loopback sockets. The event loop either runs on a fixture
 * thread or is stepped by hand with RunDue. They cover echo on the loop's thread, rejected ports,
 * a bounded flood, no read after Close and the one-shot sender.
 */
#include "store/server/net/QuilUDPServer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/LoopbackSockets.h"
#include "testing/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// The server's reads go to a loop run by a thread of the test.
class UDPServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Close comes first, so the reader thread stops before the loop quits; the join applies only
    // when RunLoop started a thread.
    server_.Close();
    loop_.Quit();
    if (thread_.joinable()) thread_.join();
  }
  void SendFromTest(int count) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // A fresh unbound socket each call sends count copies of "x" to the server's actual port.
    testing_support::SendDatagrams(fd, server_.BoundPort(), "x", count);
    close(fd);
  }
  void RunLoop() {
    thread_ = std::thread([this] { loop_.Run(); });
  }

  platform::EventLoop loop_;
  TQuilUDPServer server_{loop_};
  std::thread thread_;
};

TEST_F(UDPServerTest, ADatagramIsReadOnTheLoopAndAnsweredToItsSender) {
  std::thread::id readOn;
  server_.OnRead = [&](const std::string& data, const std::string& peerIP, int peerPort) {
    readOn = std::this_thread::get_id();
    server_.SendTo(peerIP, peerPort, "echo:" + data);
  };
  std::string error;
  ASSERT_TRUE(server_.Open(0, error)) << error;
  RunLoop();
  // The payload holds a zero byte to check that data travels by length, not as a C string.
  EXPECT_EQ(testing_support::AskOverUDP(server_.BoundPort(), std::string("a\0b", 3)),
            std::string("echo:a\0b", 8));
  // OnRead ran on the loop's thread, not on the server's reader thread.
  EXPECT_EQ(readOn, thread_.get_id());
}

TEST_F(UDPServerTest, ABusyPortCannotBeOpenedTwice) {
  std::string error;
  ASSERT_TRUE(server_.Open(0, error));
  TQuilUDPServer second(loop_);
  // The first server still holds the port, so the second bind fails and its fail path leaves it
  // inactive.
  EXPECT_FALSE(second.Open(server_.BoundPort(), error));
  EXPECT_NE(error.find("bind fail"), std::string::npos) << error;
  EXPECT_FALSE(second.Active());
}

TEST_F(UDPServerTest, APortOutOfRangeCannotBeOpened) {
  for (const int port : {70000, -1}) {
    std::string error;
    EXPECT_FALSE(server_.Open(port, error)) << port;
    EXPECT_EQ(error, "port out of range: ports are 1 to 65535, or 0 for a free one") << port;
    EXPECT_FALSE(server_.Active()) << port;
  }
}

TEST_F(UDPServerTest, AFloodWaitsBoundedAndEachDatagramIsReadAtMostOnce) {
  int reads = 0;
  server_.OnRead = [&](const std::string&, const std::string&, int) { ++reads; };
  std::string error;
  ASSERT_TRUE(server_.Open(0, error));
  // The loop does not run yet: what waits for it is bounded.
  SendFromTest(1000);
  // Read to the end, the rest dropped: nothing more can come to the loop while it runs.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    // With the loop stopped, exactly kMaxPending tasks wait; the other 936 datagrams were read and
    // dropped, leaving no bytes in the socket.
    return server_.Pending() == TQuilUDPServer::kMaxPending &&
           testing_support::DatagramBytesWaiting(server_.BoundPort()) == 0;
  }));
  // The test expects one RunDue to run the 64 waiting tasks, each calling OnRead once.
  EXPECT_EQ(loop_.RunDue(), TQuilUDPServer::kMaxPending);
  EXPECT_EQ(reads, TQuilUDPServer::kMaxPending);
}

TEST_F(UDPServerTest, NoReadRunsAfterClose) {
  int reads = 0;
  server_.OnRead = [&](const std::string&, const std::string&, int) { ++reads; };
  std::string error;
  ASSERT_TRUE(server_.Open(0, error));
  SendFromTest(1);
  // The sleep lets the reader post the datagram before Close; the posted task then finds the state
  // closed and skips OnRead.
  std::this_thread::sleep_for(100ms);
  server_.Close();
  loop_.RunDue();
  EXPECT_EQ(reads, 0);
}

TEST_F(UDPServerTest, ADatagramFromASocketOfItsOwnArrives) {
  std::string read;
  server_.OnRead = [&](const std::string& data, const std::string&, int) { read = data; };
  std::string error;
  ASSERT_TRUE(server_.Open(0, error));
  EXPECT_TRUE(SendUDPDatagram("127.0.0.1", server_.BoundPort(), "hello"));
  // The text is no IPv4 address, so inet_pton rejects it and nothing is sent.
  EXPECT_FALSE(SendUDPDatagram("not an address", server_.BoundPort(), "hello"));
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    // The loop is stepped on each check until the datagram from the separate socket has reached
    // OnRead.
    loop_.RunDue();
    return read == "hello";
  }));
}

}  // namespace
