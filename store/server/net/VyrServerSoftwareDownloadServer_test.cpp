/*
 * Tests the software download server by driving it through a fixture that owns a temporary base
 * folder, a manual clock and an event loop on that clock. Requests are queued directly and the
 * loop's timers fire only when Tick advances the clock and runs what is due. The OnSend event
 * records each text the server hands out. The cases check how a frame is cut from a file, the
 * refusal packet and its trace lines, the 10 ms pacing, the file cache and its expiry, the
 * per-connection queue bound, and links that leave the software folder.
 */
#include "store/server/net/VyrServerSoftwareDownloadServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// Every expected packet starts with this id, because Packet prefixes it just as the server
// prefixes the requesting client's id.
constexpr std::string_view kPullerID = "VYRCLIENT0000042";
// The packet size most requests here ask for.
constexpr int kP = 256;
// Its last character, at index 15, is what the two-client test reads to tell connections apart.
const std::string kPullerSocket = "7F3A9C1B00E4D201";

// `count` bytes running through every value from `first` on.
std::string RunningBytes(size_t count, unsigned first = 0) {
  std::string bytes(count, '\0');
  // Example: with first 7, byte 0 is 7 and byte 249 wraps to 0. Files built this way let each
  // packet be checked against the exact slice it should carry.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((first + i) % 256);
  return bytes;
}

// A packet message as a store client receives it, written out by hand.
std::string Packet(char status, std::string_view number, std::string_view length,
                   std::string_view data) {
  // Layout: client id, "M", one status character, six-digit packet number, six-digit data length,
  // then the data. Example: Packet('1', "000002", "000500", …) is the last packet of a 2,500-byte
  // file cut in packets of 1,000.
  return std::string(kPullerID) + "M" + status + std::string(number) + std::string(length) +
         std::string(data);
}

// The refusal carries status 2, number and length 000000, and six zeros in the data field rather
// than empty data.
const std::string kRefusal = Packet('2', "000000", "000000", "000000");

struct Sent {
  std::string socketID;
  std::string text;
};

class DownloadServerTest : public ::testing::Test {
 protected:
  // The Software folder must exist before any case writes a file into it.
  DownloadServerTest() {
    std::filesystem::create_directories(software_);
    server_.SetOnSend([this](const std::string& socketID, const std::string& text) {
      sent_.push_back({socketID, text});
    });
  }

  void Put(const std::string& name, std::string_view bytes) {
    testing_support::TempFolder::WriteAt(software_ + name, bytes);
  }
  void Request(const std::string& name, int size, int count, int number,
               const std::string& socketID = kPullerSocket) {
    server_.DoHandleVyrSRVSoftwareDownloadRequest(socketID, std::string(kPullerID), name, size,
                                                  count, number);
  }
  // Moves the clock one send tick at a time until the queue is empty.
  void SendAll() {
    // The bound of 10,000 ticks makes a queue that never drains fail the test instead of hanging
    // it.
    for (int i = 0; i < 10'000 && server_.QueuedCount() > 0; ++i) Tick(10ms);
  }
  void Tick(std::chrono::milliseconds step) {
    // Timers fire only here: the clock moves first, then RunDue runs every timer whose time has
    // come.
    clock_.Advance(step);
    loop_.RunDue();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Sent& s : sent_) texts.push_back(s.text);
    return texts;
  }

  // Declaration order matters: base_ comes before software_, which is built from its path. clock_
  // and loop_ come before server_, so they are destroyed after it, as the server requires.
  testing_support::TempFolder base_;
  const std::string software_ = base_.Path() + "/Software/";
  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TVyrServerSoftwareDownloadServer server_{loop_, base_.Path(), clock_};
  std::vector<Sent> sent_;
  testing_support::ServerTraceCapture trace_;
};

TEST_F(DownloadServerTest, TheSoftwareFolderLiesInTheBaseFolder) {
  EXPECT_EQ(server_.SoftwareFolder(), software_);
}

TEST_F(DownloadServerTest, AFrameIsCutFromTheFileAndTheLastPacketIsMarked) {
  struct Case {
    const char* what;
    size_t fileSize;
    int size, count, number;
    std::vector<std::string> expected;
  };
  const std::string file = RunningBytes(2500);
  const std::string_view f(file);
  // The "in 64 bits" case starts at byte 999,999 × 9,964 = 9,963,990,036, past the int range, and
  // must still be seen as beyond the end. An empty file has no packet 0, so it gets nothing rather
  // than a refusal. A frame count of 0 is refused.
  const Case cases[] = {
      {"2,500 bytes in three packets",
       2500,
       1000,
       3,
       0,
       {Packet('0', "000000", "001000", f.substr(0, 1000)),
        Packet('0', "000001", "001000", f.substr(1000, 1000)),
        Packet('1', "000002", "000500", f.substr(2000, 500))}},
      {"2,000 bytes: the third slot is not sent",
       2000,
       1000,
       3,
       0,
       {Packet('0', "000000", "001000", f.substr(0, 1000)),
        Packet('1', "000001", "001000", f.substr(1000, 1000))}},
      {"a frame from the middle",
       2500,
       1000,
       1,
       1,
       {Packet('0', "000001", "001000", f.substr(1000, 1000))}},
      {"12 bytes in packets of 5",
       12,
       5,
       3,
       0,
       {Packet('0', "000000", "000005", f.substr(0, 5)),
        Packet('0', "000001", "000005", f.substr(5, 5)),
        Packet('1', "000002", "000002", f.substr(10, 2))}},
      {"beyond the end", 2500, 1000, 3, 3, {}},
      {"an empty file", 0, 1000, 3, 0, {}},
      {"far beyond the end, in 64 bits", 2500, 9964, 999, 999'999, {}},
      {"frame count 0", 2500, 1000, 0, 0, {kRefusal}},
  };
  for (const Case& c : cases) {
    sent_.clear();
    // Each case writes a prefix of the same bytes, so a cached copy of equal size holds the same
    // data.
    Put("pkg.bin", f.substr(0, c.fileSize));
    Request("pkg.bin", c.size, c.count, c.number);
    SendAll();
    EXPECT_EQ(Texts(), c.expected) << c.what;
  }
}

TEST_F(DownloadServerTest, RequestsThatCannotBeServedGetTheRefusalPacketAndATraceLine) {
  Put("pkg.bin", RunningBytes(100));
  std::filesystem::create_directories(software_ + "folder.bin");
  ASSERT_EQ(mkfifo((software_ + "pipe.bin").c_str(), 0600), 0);  // would block a reader for ever
  struct Case {
    std::string name;
    int size, count, number;
    std::string reason;
    char level;
  };
  // 9964 is kMaxDownloadPacketSize, the size the largest-packet test uses.
  const std::string range = "PacketSize out of range [1..9964].";
  // A name with a path, a drive or nothing but blanks is traced at level 1 (errors). Every other
  // refusal is traced at level 2.
  const Case cases[] = {
      {"missing.bin", 100, 1, 0, "Unable to file file.", '2'},
      {"folder.bin", 100, 1, 0, "Unable to file file.", '2'},
      {"pipe.bin", 100, 1, 0, "Unable to file file.", '2'},
      {"pkg.bin", 100, 0, 0, "FramePacketCount<=0.", '2'},
      {"pkg.bin", 100, -1, 0, "FramePacketCount<=0.", '2'},
      {"pkg.bin", 0, 1, 0, range, '2'},
      {"pkg.bin", -1, 1, 0, range, '2'},
      {"pkg.bin", 9965, 1, 0, range, '2'},
      {"pkg.bin", 100, 1, -1, "PacketNumber<0.", '2'},
      {"../Software/pkg.bin", 100, 1, 0, "File name refused.", '1'},
      {"..", 100, 1, 0, "File name refused.", '1'},
      {"/etc/passwd", 100, 1, 0, "File name refused.", '1'},
      {"..\\pkg.bin", 100, 1, 0, "File name refused.", '1'},
      {"C:pkg.bin", 100, 1, 0, "File name refused.", '1'},
      {"   ", 100, 1, 0, "File name refused.", '1'},
  };
  const std::string routine = "DoHandleVyrSRVSoftwareDownloadRequest|";
  for (const Case& c : cases) {
    sent_.clear();
    Request(c.name, c.size, c.count, c.number);
    SendAll();
    EXPECT_EQ(Texts(), std::vector<std::string>{kRefusal}) << c.name;
    // Each request writes two trace lines: the "Handling" line, always at level 2, and the error
    // line with the case's level and reason.
    EXPECT_EQ(
        trace_.Take(),
        (std::vector<std::string>{
            routine + "2|Handling software download request. ClientID:[" + kPullerSocket +
                "];VyrClientID:[" + std::string(kPullerID) + "];Filename:[" + c.name +
                "];PacketSize:[" + std::to_string(c.size) + "];FramePacketCount:[" +
                std::to_string(c.count) + "];PacketNumber:[" + std::to_string(c.number) + "];",
            routine + c.level + "|Error processing software download request. " + c.reason +
                " Filename:[" + c.name + "];"}));
  }
}

TEST_F(DownloadServerTest, TheLargestPacketFitsOneHashFrame) {
  Put("big.bin", RunningBytes(3 * kMaxDownloadPacketSize));
  // The file holds exactly three packets, so packet 2 is the last and has status 1. Its text is 16
  // id characters plus "M", the status and two six-digit fields, which makes 30, plus 9,964 data
  // bytes: 9,994.
  Request("big.bin", kMaxDownloadPacketSize, 1, 2);
  SendAll();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].text.size(), 9994u);  // a frame of 9,999 characters with "#" and its length
}

TEST_F(DownloadServerTest, ABlankPaddedNameIsTrimmed) {
  Put("pkg.bin", "abc");
  // Packet size 10 exceeds the 3-byte file, so one packet of length 3 is sent, marked last.
  Request("  pkg.bin           ", 10, 1, 0);
  SendAll();
  EXPECT_EQ(Texts(), std::vector<std::string>{Packet('1', "000000", "000003", "abc")});
}

TEST_F(DownloadServerTest, TwoClientsAreServedOnePacketATickInQueueOrder) {
  Put("pkg.bin", RunningBytes(3 * kP));
  Request("pkg.bin", kP, 3, 0, "7F3A9C1B00E4D20A");
  Request("pkg.bin", kP, 3, 0, "7F3A9C1B00E4D20B");
  EXPECT_TRUE(sent_.empty());
  std::vector<std::string> order;
  for (int tick = 1; tick <= 6; ++tick) {
    // The 9 ms tick shows that nothing leaves early. The following 1 ms tick reaches the 10 ms
    // boundary, where exactly one packet leaves.
    Tick(9ms);
    EXPECT_EQ(sent_.size(), static_cast<size_t>(tick - 1));
    Tick(1ms);
    ASSERT_EQ(sent_.size(), static_cast<size_t>(tick));
    // Characters 18 to 23 of a text are the packet number: 16 id characters, "M" and the status
    // come first.
    order.push_back(sent_.back().socketID.substr(15) + sent_.back().text.substr(18, 6));
  }
  // The queue is strictly first in, first out: all of A's frame leaves before any of B's, not in
  // turns.
  EXPECT_EQ(order, (std::vector<std::string>{"A000000", "A000001", "A000002", "B000000", "B000001",
                                             "B000002"}));
}

TEST_F(DownloadServerTest, TheSendTimerRunsOnlyWhilePacketsAreQueued) {
  clock_.Advance(1s);
  // At 1 s the 10 s cache timer is not yet due and no send timer runs, so nothing fires.
  EXPECT_EQ(loop_.RunDue(), 0);
  Put("pkg.bin", RunningBytes(3 * kP));
  // Moving 3 ms before the request shows that the first send comes 10 ms after queuing, not on a
  // fixed 10 ms grid from the start.
  Tick(3ms);
  Request("pkg.bin", kP, 3, 0);
  Tick(9ms);
  EXPECT_TRUE(sent_.empty());
  Tick(1ms);  // 10 ms after the first packet was queued
  EXPECT_EQ(sent_.size(), 1u);
  SendAll();
  EXPECT_EQ(sent_.size(), 3u);
  clock_.Advance(1s);
  // About 2 s have passed in all, still short of the cache tick, so a 0 here means the send timer
  // stopped with the empty queue.
  EXPECT_EQ(loop_.RunDue(), 0);
}

TEST_F(DownloadServerTest, NoPacketLeavesBeforeTheSendEventIsSet) {
  server_.SetOnSend(nullptr);
  Put("pkg.bin", RunningBytes(3 * kP));
  Request("pkg.bin", kP, 3, 0);
  Tick(100ms);
  // With no OnSend the ten ticks hand nothing out, and all three packets stay queued until an
  // event is set.
  EXPECT_EQ(server_.QueuedCount(), 3u);
  server_.SetOnSend([this](const std::string& id, const std::string& text) {
    sent_.push_back({id, text});
  });
  SendAll();
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(DownloadServerTest, PacketsPerTickZeroSendsAllThatAreQueued) {
  server_.SetPacketsPerTick(0);
  Put("pkg.bin", RunningBytes(5 * kP));
  Request("pkg.bin", kP, 5, 0);
  Tick(10ms);
  EXPECT_EQ(sent_.size(), 5u);
}

TEST_F(DownloadServerTest, AReplacedFileIsReadAgainEvenAtTheSameSize) {
  const std::string path = software_ + "pkg.bin";
  Put("pkg.bin", "old!");
  Request("pkg.bin", 10, 1, 0);
  Put("pkg.bin", "new!");
  // Same size: only the modification time tells the two apart.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 1s);
  Request("pkg.bin", 10, 1, 0);
  // The first packet was cut when it was queued, so it still carries "old!" although the file
  // changed before it was sent.
  SendAll();
  EXPECT_EQ(Texts(), (std::vector<std::string>{Packet('1', "000000", "000004", "old!"),
                                               Packet('1', "000000", "000004", "new!")}));
}

TEST_F(DownloadServerTest, ACachedFileIsServedWithoutReadingItAgain) {
  const std::string old = RunningBytes(2 * kP);
  Put("pkg.bin", old);
  Request("pkg.bin", kP, 1, 0);
  // Unchanged size and time: the cached bytes stay in use, as for a package being served.
  const auto time = std::filesystem::last_write_time(software_ + "pkg.bin");
  Put("pkg.bin", RunningBytes(2 * kP, 7));
  // Restoring the old time with an unchanged size makes the file look unchanged, so the second
  // request is cut from the cached old bytes.
  std::filesystem::last_write_time(software_ + "pkg.bin", time);
  Request("pkg.bin", kP, 1, 1);
  SendAll();
  EXPECT_EQ(Texts(), (std::vector<std::string>{Packet('0', "000000", "000256", old.substr(0, kP)),
                                               Packet('1', "000001", "000256", old.substr(kP))}));
}

TEST_F(DownloadServerTest, AFileLeavesTheCacheAMinuteAfterItsLastUse) {
  Put("a.bin", "a");
  Put("b.bin", "b");
  Request("a.bin", 10, 1, 0);
  Request("b.bin", 10, 1, 0);
  Tick(50s);
  Request("b.bin", 10, 1, 0);
  EXPECT_EQ(server_.CachedCount(), 2u);
  // At 70 s, "a" was last used 70 s ago, past the 60 s limit. "b" was used at 50 s. At 120 s, "b"
  // is 70 s old and goes too.
  Tick(20s);  // a: 70 s unused; b: 20 s
  EXPECT_EQ(server_.CachedCount(), 1u);
  Tick(50s);
  EXPECT_EQ(server_.CachedCount(), 0u);
}

TEST_F(DownloadServerTest, AFileRemovedFromTheFolderIsRefusedThoughCached) {
  Put("pkg.bin", "abc");
  Request("pkg.bin", 10, 1, 0);
  std::filesystem::remove(software_ + "pkg.bin");
  Request("pkg.bin", 10, 1, 0);
  SendAll();
  // The cache does not hide a removed file: the second request is refused.
  EXPECT_EQ(Texts(), (std::vector<std::string>{Packet('1', "000000", "000003", "abc"), kRefusal}));
}

TEST_F(DownloadServerTest, TheRequestMessageIsReadWithMinusOneForFieldsThatAreNoNumbers) {
  Put("pkg.bin", RunningBytes(2 * kP));
  struct Case {
    std::string size, count, number;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"000256", "000002", "000001", {Packet('1', "000001", "000256", RunningBytes(kP, kP))}},
      {"00025x", "000002", "000000", {kRefusal}},
      {"000256", "      ", "000000", {kRefusal}},
      {"000256", "000001", "-00001", {kRefusal}},
  };
  for (const Case& c : cases) {
    sent_.clear();
    TVyrCLTSRVMsg request;
    request.vyrclientid = kPullerID;
    // The name is blank-padded as the message field is, and it is trimmed before lookup.
    request.downloadfilename = "pkg.bin             ";
    request.downloadpacketsize = c.size;
    request.downloadframepacketcount = c.count;
    request.downloadpacketnumber = c.number;
    server_.DoHandleVyrSRVSoftwareDownloadRequest(kPullerSocket, request);
    SendAll();
    EXPECT_EQ(Texts(), c.expected) << c.size << "|" << c.count << "|" << c.number;
  }
}

TEST_F(DownloadServerTest, QueuedPacketsAreDroppedWithTheServer) {
  Put("pkg.bin", RunningBytes(3 * kP));
  {
    // This server shares the fixture's loop and clock but has its own queue.
    TVyrServerSoftwareDownloadServer other(loop_, base_.Path(), clock_);
    other.SetOnSend([this](const std::string& id, const std::string& text) {
      sent_.push_back({id, text});
    });
    other.DoHandleVyrSRVSoftwareDownloadRequest("1", std::string(kPullerID), "pkg.bin", kP, 3, 0);
    Tick(10ms);
  }
  Tick(1s);
  // One tick sent the first packet. The destructor stopped the send timer, so the other two never
  // leave, even after a further second.
  EXPECT_EQ(sent_.size(), 1u);
}

// Packets of any size are served, but a request for more packets than a client may have
// waiting (a large file a byte at a time) is refused; while a client's queue is full its requests
// are dropped.
TEST_F(DownloadServerTest, AClientsRequestsAreBoundedByItsQueue) {
  Put("big.bin", RunningBytes(1'000'000));
  Put("small.bin", RunningBytes(100));
  struct Case {
    const char* what;
    std::string name;
    int size, count, number;
    size_t queued;  // packets queued for the request, its refusal included
    std::string reason;
  };
  const std::string full = "More than 128 packets queued for the client.";
  // The bound counts the packets a frame would really queue, not the count asked for. 999,999
  // one-byte packets of a 1,000,000-byte file would be refused. A huge count on the 100-byte file
  // queues its single 100-byte packet and passes. 129 packets are refused; 128 are accepted.
  const Case cases[] = {
      {"a byte at a time", "big.bin", 1, 999'999, 0, 1, full},
      {"one byte", "big.bin", 1, 1, 0, 1, ""},
      {"small packets", "small.bin", 5, 3, 0, 3, ""},
      {"a packet larger than the file", "small.bin", 1000, 1, 0, 1, ""},
      {"more packets than may wait", "big.bin", kP, kMaxQueuedDownloadPackets + 1, 0, 1, full},
      {"as many as may wait", "big.bin", kP, kMaxQueuedDownloadPackets, 0,
       kMaxQueuedDownloadPackets, ""},
      {"a huge count on a file of two packets", "small.bin", 100, 999'999, 0, 1, ""},
  };
  for (const Case& c : cases) {
    sent_.clear();
    trace_.Take();
    Request(c.name, c.size, c.count, c.number);
    EXPECT_EQ(server_.QueuedCount(), c.queued) << c.what;
    const std::vector<std::string> lines = trace_.Take();
    if (c.reason.empty()) {
      EXPECT_EQ(lines.size(), 1u) << c.what;
    } else {
      ASSERT_EQ(lines.size(), 2u) << c.what;
      EXPECT_NE(lines[1].find(c.reason), std::string::npos) << c.what << ": " << lines[1];
    }
    // Draining after each case lets the next one start with an empty queue for the connection.
    SendAll();
    if (!c.reason.empty()) {
      EXPECT_EQ(Texts(), std::vector<std::string>{kRefusal}) << c.what;
    }
  }

  Request("big.bin", kP, kMaxQueuedDownloadPackets, 0);
  trace_.Take();
  // Full: dropped without an answer, which would fill the queue all the same.
  Request("big.bin", kP, 1, 0);
  // While the queue is full even a missing file gets no refusal, so the count stays at 128.
  Request("missing.bin", kP, 1, 0);
  EXPECT_EQ(server_.QueuedFor(kPullerSocket), kMaxQueuedDownloadPackets);
  EXPECT_NE(trace_.Take()[1].find("Queue of the client full; request dropped."), std::string::npos);
  // Another client is served meanwhile.
  Request("big.bin", kP, 1, 0, "7F3A9C1B00E4D20B");
  EXPECT_EQ(server_.QueuedFor("7F3A9C1B00E4D20B"), 1);
  // Once the packets are sent the client asks again.
  SendAll();
  EXPECT_EQ(server_.QueuedFor(kPullerSocket), 0);
  Request("big.bin", kP, 1, 1);
  EXPECT_EQ(server_.QueuedFor(kPullerSocket), 1);
}

// A link in the software folder is served only when the file it leads to lies in the folder.
TEST_F(DownloadServerTest, ALinkLeadingOutOfTheSoftwareFolderIsNotFollowed) {
  Put("pkg.bin", "inside");
  base_.Write("secret.txt", "outside");
  // Both links lie in the software folder. Only where the link leads decides whether the file is
  // served.
  ASSERT_EQ(symlink((software_ + "pkg.bin").c_str(), (software_ + "current.bin").c_str()), 0);
  ASSERT_EQ(symlink(base_.File("secret.txt").c_str(), (software_ + "secret.bin").c_str()), 0);
  Request("current.bin", kP, 1, 0);
  Request("secret.bin", kP, 1, 0);
  SendAll();
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{Packet('1', "000000", "000006", "inside"), kRefusal}));
}

}  // namespace
