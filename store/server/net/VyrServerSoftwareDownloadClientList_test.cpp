/*
 * Checks the upload list by driving TVyrServerSoftwareDownloadClientList with begins and packets
 * on a manual clock. The fixture records every request text and open call, and the tests then
 * check the files in a temporary upload folder and the trace lines. MaxUploadSize and
 * AllowOpenUploadedFiles live in process-wide server form data, so the fixture sets them and its
 * destructor resets them. TransferJoinTest joins a TVyrServerSoftwareDownloadServer back to back
 * with the list through the message codec and can drop one chosen send. The last test runs the
 * same join with the loop on its own thread and the packets on a consumer thread.
 */
#include "store/server/net/VyrServerSoftwareDownloadClientList.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/net/VyrServerSoftwareDownloadServer.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

// The store client identifier that every fixture begin and packet uses; Request puts it at the
// front of each expected text.
constexpr std::string_view kId = "VYRCLIENT0000042";
// The connection the helpers use by default; tests that need a second connection pass identifiers
// that differ only in the last characters.
const std::string kSocket = "7F3A9C1B00E4D2A1";

// Gives the same bytes for the same seed on every run, so a test can send packet p as Bytes(9000,
// p) and later compare the file; different seeds give different contents.
std::string Bytes(size_t count, unsigned seed = 7) {
  std::string bytes(count, '\0');
  uint32_t x = seed;
  for (char& b : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, so the state never overflows into undefined
    // behaviour.
    x = x * 1103515245u + 12345u;
    // The shift leaves 9 bits, of which the char keeps the low 8.
    b = static_cast<char>(x >> 23);
  }
  return bytes;
}

// A file-transfer request as the store client receives it, written out by hand.
std::string Request(std::string_view name, std::string_view size, std::string_view count,
                    std::string_view number) {
  // The name field is padded with spaces to 20 characters: "pkg.bin" (7 characters) gains 13
  // spaces.
  std::string field(name);
  field.resize(20, ' ');
  // Example: Request("pkg.bin", "001000", "000004", "000002") gives kId, "M ", the padded name,
  // then "001000000004000002".
  return std::string(kId) + "M " + field + std::string(size) + std::string(count) +
         std::string(number);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class UploadListTest : public ::testing::Test {
 protected:
  UploadListTest() {
    // Each request is kept as "socket|text", so a test compares whole strings built by Req.
    list_.SetOnRequest([this](const std::string& socketID, const std::string& text) {
      requests_.push_back(socketID + "|" + text);
    });
    // Returning 0 makes every open a success; the call is recorded as "file|folder" so a test can
    // check both arguments.
    list_.SetOnOpenFile([this](const std::string& fileName, const std::string& folder) {
      opened_.push_back(fileName + "|" + folder);
      return 0;
    });
    // Form data is process-wide, so each test starts from the default limit instead of whatever
    // the previous test left.
    MaxUploadSize(kDefaultMaxUploadSize);
  }
  // Resets all settings, so a limit or open permission set by one test never reaches the next.
  ~UploadListTest() override { SetServerFormData(TVyrServerFormData{}); }

  static void MaxUploadSize(int32_t bytes) {
    // Copies the whole form data and changes one field, so the other settings keep their values.
    TVyrServerFormData data = *ServerFormData();
    data.MaxUploadSize = bytes;
    SetServerFormData(std::move(data));
  }

  static void AllowOpenUploadedFiles(bool allow) {
    TVyrServerFormData data = *ServerFormData();
    data.AllowOpenUploadedFiles = allow;
    SetServerFormData(std::move(data));
  }

  // The defaults, packet size 1000 and frame 4, match the "001000" and "000004" that Req expects.
  void Begin(const std::string& name, int size = 1000, int count = 4, bool open = false,
             bool deleteAtRestart = false, const std::string& socketID = kSocket) {
    list_.HandleDownloadBegin(socketID, std::string(kId), name, size, count, open, deleteAtRestart);
  }
  void Packet(int number, const std::string& status, std::string_view data = "data",
              const std::string& socketID = kSocket) {
    list_.HandleDownloadPacket(socketID, std::string(kId), number, status, data);
  }
  // Moving the manual clock and then running due timers tests every timeout without real waiting.
  void Tick(std::chrono::milliseconds step) {
    clock_.Advance(step);
    loop_.RunDue();
  }
  std::string Upload(const std::string& name) const { return list_.UploadFolder() + name; }
  // The number is zero-padded to six digits: Req(2) ends in "000002".
  std::string Req(int number, std::string_view name = "pkg.bin") const {
    const std::string n = std::to_string(number);
    return kSocket + "|" + Request(name, "001000", "000004", std::string(6 - n.size(), '0') + n);
  }

  // Members are built in declaration order, so the folder and clock exist before loop_ and list_.
  // They are destroyed in reverse, so list_ goes before the loop it uses.
  TempFolder base_;
  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TVyrServerSoftwareDownloadClientList list_{loop_, base_.Path()};
  std::vector<std::string> requests_;
  std::vector<std::string> opened_;
  // Collects trace lines as "routine|level|text"; Take returns them and clears the capture.
  testing_support::ServerTraceCapture trace_;
};

// The upload folder is baseFolder + "/Upload/", and one begin sends exactly one request, for
// packet 0.
TEST_F(UploadListTest, ABeginSendsTheFirstRequest) {
  EXPECT_EQ(list_.UploadFolder(), base_.Path() + "/Upload/");
  Begin("pkg.bin");
  EXPECT_EQ(requests_, std::vector<std::string>{Req(0)});
  EXPECT_EQ(list_.Count(), 1u);
}

// With a frame of 2, packets 0 and 1 complete a frame, so the next request asks for packet 2.
// Status "1" marks the last packet, which writes "aabbc" and removes the pull; an hour later no
// timer has sent anything more.
TEST_F(UploadListTest, AWholeFrameAsksForTheNextAndTheLastPacketCompletesTheFile) {
  Begin("pkg.bin", 1000, 2);
  const std::string r0 = kSocket + "|" + Request("pkg.bin", "001000", "000002", "000000");
  const std::string r2 = kSocket + "|" + Request("pkg.bin", "001000", "000002", "000002");
  Packet(0, "0", "aa");
  EXPECT_EQ(requests_, std::vector<std::string>{r0});
  Packet(1, "0", "bb");
  EXPECT_EQ(requests_, (std::vector<std::string>{r0, r2}));
  Packet(2, "1", "c");
  EXPECT_EQ(TempFolder::Read(Upload("pkg.bin")), "aabbc");
  EXPECT_EQ(list_.Count(), 0u);
  Tick(1h);
  EXPECT_EQ(requests_.size(), 2u);
}

// Packet 1 arrives at 5 s and packet 3 is refused because packet 2 is expected. The retry comes at
// 25 s, 20 s after packet 1, and not 20 s after the refused packet.
TEST_F(UploadListTest, AMissingPacketIsAskedForAgainTwentySecondsAfterTheLastGoodOne) {
  Begin("pkg.bin");
  Packet(0, "0");
  Tick(5s);
  Packet(1, "0");
  Packet(3, "0");
  EXPECT_EQ(trace_.Take(), std::vector<std::string>{"HandleDownloadPacket|1|Incorrect packet. "
                                                    "PacketNumber:[3];FCurrentPacket:[2];"});
  Tick(19'999ms);
  EXPECT_EQ(requests_, std::vector<std::string>{Req(0)});
  Tick(1ms);
  EXPECT_EQ(requests_, (std::vector<std::string>{Req(0), Req(2)}));
  // Silence again: the same request 20 s later.
  Tick(20s);
  EXPECT_EQ(requests_, (std::vector<std::string>{Req(0), Req(2), Req(2)}));
}

TEST_F(UploadListTest, AWaitStatusStoresThePacketAndAsksAgainAfterTheWait) {
  struct Case {
    std::string status;
    std::chrono::minutes wait;
  };
  // Each wait status is paired with its delay before the next request.
  const Case cases[] = {{"3", 5min}, {"4", 15min}, {"5", 30min}, {"6", 60min}};
  for (const Case& c : cases) {
    requests_.clear();
    Begin("pkg.bin", 1000, 10);
    // The frame of 10 is not complete after packets 0 to 5, so the only request before the wait is
    // the one from the begin.
    for (int p = 0; p < 5; ++p) Packet(p, "0");
    Packet(5, c.status);
    const std::string next = kSocket + "|" + Request("pkg.bin", "001000", "000010", "000006");
    Tick(c.wait - 1ms);
    EXPECT_EQ(requests_.size(), 1u) << c.status;
    Tick(1ms);
    ASSERT_EQ(requests_.size(), 2u) << c.status;
    EXPECT_EQ(requests_[1], next) << c.status;
    // After the wait, silence is again answered every 20 s.
    Tick(20s);
    EXPECT_EQ(requests_.size(), 3u) << c.status;
  }
}

// 30 packets of 9000 bytes (270,000 bytes) are enough to put the file on disk before the refusal
// with status "2" arrives.
TEST_F(UploadListTest, RefusalEndsThePullAndRemovesItsPartialFile) {
  Begin("pkg.bin", 9000, 100);
  int p = 0;
  for (; p < 30; ++p) Packet(p, "0", Bytes(9000, p));  // more than one flush
  ASSERT_TRUE(Exists(Upload("pkg.bin")));
  Packet(p, "2", "");
  EXPECT_FALSE(Exists(Upload("pkg.bin")));
  EXPECT_EQ(list_.Count(), 0u);
  // Nothing more may be asked after the pull has ended, however long the clock runs.
  const size_t asked = requests_.size();
  Tick(1h);
  EXPECT_EQ(requests_.size(), asked);
}

// Four packets are rejected: an empty status, an unknown connection, an unknown store client and a
// negative number. Each leaves one trace line, and the pull itself stays in the list.
TEST_F(UploadListTest, PacketsThatCannotBeTakenLeaveATraceLine) {
  Begin("pkg.bin");
  Packet(0, "");
  list_.HandleDownloadPacket("7F3A9C1B00E4D2FF", std::string(kId), 0, "0", "x");
  list_.HandleDownloadPacket(kSocket, "OTHERCLIENT00000", 0, "0", "x");
  Packet(-1, "0");
  EXPECT_EQ(trace_.Take(),
            (std::vector<std::string>{
                "HandleDownloadPacket|1|Zero length download status",
                "HandleDownloadBegin|1|Unable to find client for software download packet. "
                "ID:[7F3A9C1B00E4D2FF];VyrClientID:[" +
                    std::string(kId) + "];",
                "HandleDownloadBegin|1|Unable to find client for software download packet. ID:[" +
                    kSocket + "];VyrClientID:[OTHERCLIENT00000];",
                "HandleDownloadPacket|1|Incorrect packet. PacketNumber:[-1];FCurrentPacket:[0];"}));
  EXPECT_EQ(list_.Count(), 1u);
}

// Status "9" is handled like "0". All 256 byte values, a NUL and CR/LF are written unchanged, and
// an empty last packet adds nothing.
TEST_F(UploadListTest, AnUnknownStatusIsTakenAsMoreToComeAndDataKeepsEveryByte) {
  Begin("pkg.bin", 1000, 3);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  Packet(0, "9", all);
  Packet(1, "0", std::string("\0\r\n", 3));
  Packet(2, "1", "");
  EXPECT_EQ(TempFolder::Read(Upload("pkg.bin")), all + std::string("\0\r\n", 3));
}

// The second begin restarts at packet 0 and truncates, so only "new" is left of the two earlier
// "old" packets.
TEST_F(UploadListTest, ARepeatedBeginRestartsFromPacketZero) {
  Begin("pkg.bin");
  Packet(0, "0", "old");
  Packet(1, "0", "old");
  Begin("pkg.bin");
  EXPECT_EQ(requests_, (std::vector<std::string>{Req(0), Req(0)}));
  EXPECT_EQ(list_.Count(), 1u);
  Packet(0, "1", "new");
  EXPECT_EQ(TempFolder::Read(Upload("pkg.bin")), "new");
}

TEST_F(UploadListTest, NamesWithAPathAreRefusedWithoutARequest) {
  std::filesystem::create_directories(base_.Path() + "/Upload");
  // Covers a parent reference, an absolute path, a subfolder, a backslash form, a drive form, ".."
  // and the empty name.
  for (const std::string name : {"../x", "/tmp/x", "sub/x", "..\\x", "C:x", "..", ""}) {
    Begin(name);
    EXPECT_TRUE(requests_.empty()) << name;
    EXPECT_EQ(list_.Count(), 0u) << name;
    EXPECT_EQ(trace_.Take(),
              std::vector<std::string>{
                  "HandleDownloadBegin|1|Software download begin refused: file name not allowed. "
                  "ID:[" +
                  kSocket + "];VyrClientID:[" + std::string(kId) + "];Filename:[" + name + "];"})
        << name;
  }
  // Makes sure "../x" did not create a file next to the upload folder.
  EXPECT_FALSE(Exists(base_.Path() + "/x"));
}

// The refused name does not just fail on its own: it also ends the running pull of this connection
// and store client and deletes its partial file.
TEST_F(UploadListTest, ARefusedNameEndsThePullOfThatClient) {
  Begin("pkg.bin", 9000, 100);
  for (int p = 0; p < 30; ++p) Packet(p, "0", Bytes(9000, p));
  Begin("../pkg.bin");
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_FALSE(Exists(Upload("pkg.bin")));
}

TEST_F(UploadListTest, TwoPullersNeverWriteOneFile) {
  Begin("pkg.bin", 1000, 4, false, false, "7F3A9C1B00E4D20A");
  Packet(0, "0", "A0", "7F3A9C1B00E4D20A");
  Begin("pkg.bin", 1000, 4, false, false, "7F3A9C1B00E4D20B");
  Packet(0, "0", "B0", "7F3A9C1B00E4D20B");
  Packet(1, "1", "A1", "7F3A9C1B00E4D20A");
  Packet(1, "1", "B1", "7F3A9C1B00E4D20B");
  EXPECT_EQ(TempFolder::Read(Upload("pkg.bin")), "A0A1");
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(list_.UploadFolder())) {
    if (entry.path().filename() != "pkg.bin") others.push_back(entry.path().filename());
  }
  ASSERT_EQ(others.size(), 1u);
  // Only the length is checked, because the time is not fixed: 7 + 1 + 14 = 22 characters.
  EXPECT_EQ(others[0].size(), std::string("pkg.bin_ddmmyyyyhhnnss").size());
  EXPECT_EQ(others[0].substr(0, 8), "pkg.bin_");
  EXPECT_EQ(TempFolder::Read(Upload(others[0])), "B0B1");
}

// An upload replaces only what the same store client uploaded under that name in this run: what
// another client sent, or what was there before (its sender unknown), is kept.
TEST_F(UploadListTest, AnUploadReplacesOnlyItsOwnEarlierFile) {
  // dir.bin is a folder and old.bin a file that existed before any upload, so the list does not
  // know who sent it.
  std::filesystem::create_directories(Upload("dir.bin"));
  TempFolder::WriteAt(Upload("old.bin"), "stale");
  // Returns the contents of the files named name + "_" + a time, that is, the uploads that had to
  // move aside.
  const auto timedNames = [&](const std::string& name) {
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(list_.UploadFolder()))
      if (entry.path().filename().string().starts_with(name + "_"))
        contents.push_back(TempFolder::Read(entry.path()));
    return contents;
  };
  const auto upload = [&](const std::string& name, const std::string& data,
                          const std::string& client) {
    // A one-packet upload: status "1" finishes it at once.
    list_.HandleDownloadBegin(kSocket, client, name, 1000, 4, false, false);
    list_.HandleDownloadPacket(kSocket, client, 0, "1", data);
  };

  // old.bin was there before this run, so it stays "stale" and the new upload goes to a timed
  // name.
  upload("old.bin", "fresh", std::string(kId));
  EXPECT_EQ(TempFolder::Read(Upload("old.bin")), "stale");
  EXPECT_EQ(timedNames("old.bin"), std::vector<std::string>{"fresh"});

  upload("own.bin", "first", std::string(kId));
  // The same store client uploads own.bin again in this run, so its first file is replaced and no
  // timed name appears.
  upload("own.bin", "second", std::string(kId));
  EXPECT_EQ(TempFolder::Read(Upload("own.bin")), "second");
  EXPECT_TRUE(timedNames("own.bin").empty());

  upload("theirs.bin", "mine", "VYRCLIENT0000007");
  // kId may not replace the file of VYRCLIENT0000007, so "intruder" moves aside.
  upload("theirs.bin", "intruder", std::string(kId));
  EXPECT_EQ(TempFolder::Read(Upload("theirs.bin")), "mine");
  EXPECT_EQ(timedNames("theirs.bin"), std::vector<std::string>{"intruder"});

  // A folder of that name cannot be deleted as a file either.
  upload("dir.bin", "fresh", std::string(kId));
  EXPECT_EQ(timedNames("dir.bin"), std::vector<std::string>{"fresh"});
}

TEST_F(UploadListTest, AFileLargerThanTheSettingEndsItsPullAndGoes) {
  // 33 packets (297,000 bytes) fit; the 34th brings 306,000 bytes, which is past the limit.
  MaxUploadSize(300'000);
  Begin("big.bin", 9000, 100);
  // 33 packets: 297,000 bytes, the first 270,000 of them already written.
  for (int p = 0; p < 33; ++p) Packet(p, "0", Bytes(9000, p));
  ASSERT_TRUE(Exists(Upload("big.bin")));
  // Drops the earlier trace lines, so only the abandonment line is compared.
  trace_.Take();
  Packet(33, "0", Bytes(9000, 33));
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_FALSE(Exists(Upload("big.bin")));
  EXPECT_EQ(trace_.Take(),
            std::vector<std::string>{"HandleDownloadPacket|1|Received file larger than 300000 "
                                     "bytes; download abandoned. File:[" +
                                     Upload("big.bin") + "];"});
  // At the limit a file is taken whole.
  MaxUploadSize(9000);
  Begin("fits.bin", 9000, 100);
  Packet(0, "1", Bytes(9000, 0));
  EXPECT_EQ(TempFolder::Read(Upload("fits.bin")), Bytes(9000, 0));
}

// Dropping kSocket ends the a.bin pull and deletes its file, and leaves the b.bin pull of the
// other connection.
TEST_F(UploadListTest, AClosedConnectionDropsItsPullers) {
  Begin("a.bin", 9000, 100);
  Begin("b.bin", 1000, 4, false, false, "7F3A9C1B00E4D2B2");
  for (int p = 0; p < 30; ++p) Packet(p, "0", Bytes(9000, p));
  ASSERT_TRUE(Exists(Upload("a.bin")));
  list_.DropConnection(kSocket);
  EXPECT_EQ(list_.Count(), 1u);
  EXPECT_FALSE(Exists(Upload("a.bin")));
  requests_.clear();
  // b.bin never got a packet, so 20 s of silence makes only its puller ask again.
  Tick(20s);
  // Only the other connection's puller asks again.
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(requests_[0].starts_with("7F3A9C1B00E4D2B2|"));
}

// An upload asking to be opened is not opened while the setting is off (trace level 2). Once the
// setting is on it is opened, and an upload that did not ask is still not opened.
TEST_F(UploadListTest, AFinishedFileIsOpenedOnlyWhenTheSettingAllowsIt) {
  Begin("a.bin", 1000, 4, true);
  Packet(0, "1", "x");
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(trace_.Take(),
            std::vector<std::string>{"HandleDownloadPacket|2|Opening received files is not "
                                     "allowed. File:[" +
                                     Upload("a.bin") + "];"});
  AllowOpenUploadedFiles(true);
  Begin("b.bin", 1000, 4, true);
  Packet(0, "1", "x");
  // The open event gets the full path and the upload folder as its working folder.
  EXPECT_EQ(opened_, std::vector<std::string>{Upload("b.bin") + "|" + list_.UploadFolder()});
  Begin("c.bin", 1000, 4, false);
  Packet(0, "1", "x");
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(UploadListTest, AFinishedFileCanBeMarkedForDeletionAtRestart) {
  TempFolder home;
  const char* old = getenv("QUILLANE_HOME");
  const std::string saved = old ? old : "";
  // Points the delete-at-restart list into a temporary home, so the test never touches the real
  // one.
  setenv("QUILLANE_HOME", home.Path().c_str(), 1);
  Begin("a.bin", 1000, 4, false, true);
  Packet(0, "1", "x");
  Begin("b.bin", 1000, 4, false, false);
  Packet(0, "1", "x");
  // Restores the previous value, or removes the variable if there was none.
  old ? setenv("QUILLANE_HOME", saved.c_str(), 1) : unsetenv("QUILLANE_HOME");
  const std::string marks = TempFolder::Read(home.File("DeleteAtRestart.lst"));
  // A marked file is listed by its full path followed by a newline, and an unmarked one not at
  // all.
  EXPECT_NE(marks.find(Upload("a.bin") + "\n"), std::string::npos) << marks;
  EXPECT_EQ(marks.find("b.bin"), std::string::npos) << marks;
}

// "abcdef" is read as 1,024 and "" as 1, so the request carries "001024" and "000001".
TEST_F(UploadListTest, TheHeartbeatIsReadWithTheDefaultsForFieldsThatAreNoNumbers) {
  TVyrCLTSRVMsg heartbeat;
  heartbeat.vyrclientid = kId;
  heartbeat.downloadfilename = "pkg.bin             ";
  heartbeat.downloadpacketsize = "abcdef";
  heartbeat.downloadframepacketcount = "";
  heartbeat.downloadopenflag = "1";
  heartbeat.downloaddeleteflag = "0";
  list_.HandleDownloadBegin(kSocket, heartbeat);
  EXPECT_EQ(requests_, std::vector<std::string>{kSocket + "|" +
                                                Request("pkg.bin", "001024", "000001", "000000")});
}

// A failed write (here: the file-size limit, which holds for every user) abandons the pull.
TEST_F(UploadListTest, AWriteFailureAbandonsThePullAndLeavesNoPartialFile) {
  // Past RLIMIT_FSIZE a write fails. SIGXFSZ is ignored because its default action would end the
  // test process.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 400'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  Begin("big.bin", 9000, 100);
  int p = 0;
  // Stops as soon as the pull leaves the list, so p is the number of packets sent.
  for (; p < 100 && list_.Count() == 1; ++p) Packet(p, "0", Bytes(9000, p));

  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(p, 60);  // packet 59 brings the second flush, past 400,000 bytes
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_FALSE(Exists(Upload("big.bin")));
  EXPECT_EQ(trace_.Take(), std::vector<std::string>{
                               "HandleDownloadPacket|1|Unable to write the received file; download "
                               "abandoned. File:[" +
                               Upload("big.bin") + "];"});
  // After a failed write nothing is asked for again.
  const size_t asked = requests_.size();
  Tick(1h);
  EXPECT_EQ(requests_.size(), asked);
}

TEST_F(UploadListTest, AReadOnlyUploadFolderAbandonsThePull) {
  std::filesystem::create_directories(Upload(""));
  std::filesystem::permissions(
      Upload(""), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // A user with unlimited rights, such as root, can still write, so the test has nothing to check.
  if (access(Upload("").c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write anywhere";
  Begin("pkg.bin");
  Packet(0, "1", "x");
  EXPECT_EQ(list_.Count(), 0u);
  EXPECT_FALSE(Exists(Upload("pkg.bin")));
}

// The download server and the upload list joined back to back, as a store client would join
// them: every text goes through the codec both ways.
class TransferJoinTest : public UploadListTest {
 protected:
  // Every request text is unpacked and given to the server, and every packet text the server sends
  // is unpacked and given to the list, all on the calling thread.
  TransferJoinTest() {
    std::filesystem::create_directories(server_.SoftwareFolder());
    list_.SetOnRequest([this](const std::string& socketID, const std::string& text) {
      TVyrCLTSRVMsg request;
      ASSERT_TRUE(request.UnpackMsg(text, false));
      server_.DoHandleVyrSRVSoftwareDownloadRequest(socketID, request);
    });
    server_.SetOnSend([this](const std::string& socketID, const std::string& text) {
      // sent_ counts from 1, so a lose_ of 0 drops nothing and a lose_ of 3 drops the third send.
      // The list then asks again after 20 s of silence.
      if (++sent_ == lose_) return;
      TVyrCLTSRVMsg packet;
      ASSERT_TRUE(packet.UnpackMsg(text, false));
      list_.HandleDownloadPacket(socketID, packet);
    });
  }

  // Runs the clock until the pull is over.
  void Transfer(const std::string& name, int packetSize, int frame) {
    Begin(name, packetSize, frame);
    // At most 100,000 steps of 10 ms, that is 1,000 s of clock time, which also covers the 20 s
    // retries after a lost packet.
    for (int i = 0; i < 100'000 && list_.Count() > 0; ++i) Tick(10ms);
    EXPECT_EQ(list_.Count(), 0u);
  }

  TVyrServerSoftwareDownloadServer server_{loop_, base_.Path(), clock_};
  int sent_ = 0;
  int lose_ = 0;
};

TEST_F(TransferJoinTest, AFileArrivesByteForByte) {
  struct Case {
    size_t size;
    int packetSize, frame, lose;
  };
  // The last case has exactly two packets of 4096 bytes, so the second one must carry the
  // last-packet status.
  const Case cases[] = {
      {50'000, 4096, 4, 0},
      {50'000, 4096, 4, 3},
      {600'000, kMaxDownloadPacketSize, 8, 0},
      {600'000, kMaxDownloadPacketSize, 8, 40},
      {8192, 4096, 2, 0},  // ends on a packet boundary
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "pkg" + std::to_string(++n) + ".bin";
    const std::string bytes = Bytes(c.size, n);
    // Puts the file where the server looks for it; n gives each case its own name and seed.
    TempFolder::WriteAt(server_.SoftwareFolder() + name, bytes);
    sent_ = 0;
    lose_ = c.lose;
    Transfer(name, c.packetSize, c.frame);
    EXPECT_TRUE(TempFolder::Read(Upload(name)) == bytes) << name;
  }
}

// The server sends a refusal for a missing file, and that ends the pull without creating a file.
TEST_F(TransferJoinTest, AFileTheServerCannotServeEndsThePull) {
  Transfer("missing.bin", 1000, 4);
  EXPECT_FALSE(Exists(Upload("missing.bin")));
}

// The same join with the loop on a thread of its own and the steady clock, as in the server:
// packets and timers meet on two threads.
TEST(TransferThreadsTest, AFileArrivesWhileTheLoopRunsOnItsOwnThread) {
  // No fixture here, so the settings are set and reset by hand.
  TVyrServerFormData settings;
  settings.MaxUploadSize = kDefaultMaxUploadSize;
  SetServerFormData(settings);
  TempFolder base;
  platform::EventLoop loop;
  TVyrServerSoftwareDownloadServer server(loop, base.Path());
  TVyrServerSoftwareDownloadClientList list(loop, base.Path());
  std::filesystem::create_directories(server.SoftwareFolder());
  const std::string bytes = Bytes(200'000);
  TempFolder::WriteAt(server.SoftwareFolder() + "pkg.bin", bytes);

  // Packets are handled on a consumer thread of their own, as the server core does.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<std::string, std::string>> inbox;
  bool done = false;
  list.SetOnRequest([&](const std::string& socketID, const std::string& text) {
    TVyrCLTSRVMsg request;
    if (request.UnpackMsg(text, false))
      server.DoHandleVyrSRVSoftwareDownloadRequest(socketID, request);
  });
  // With 0, each send tick empties the whole queue instead of a fixed number of packets.
  server.SetPacketsPerTick(0);
  server.SetOnSend([&](const std::string& socketID, const std::string& text) {
    std::lock_guard lock(mutex);
    inbox.emplace_back(socketID, text);
    arrived.notify_one();
  });
  std::thread loopThread([&] { loop.Run(); });
  // The consumer waits at most 30 s for the pull to end.
  std::thread consumer([&] {
    list.HandleDownloadBegin(kSocket, std::string(kId), "pkg.bin", 5000, 8, false, false);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::unique_lock lock(mutex);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      // Wakes when packets arrive or after 100 ms, so the stop condition and the deadline are
      // checked again.
      arrived.wait_for(lock, 100ms, [&] { return !inbox.empty(); });
      // Takes the inbox and unlocks before handling it, so the send callback on the loop thread is
      // not held up while the list writes and sends requests.
      auto items = std::move(inbox);
      inbox.clear();
      lock.unlock();
      for (const auto& [socketID, text] : items) {
        TVyrCLTSRVMsg packet;
        if (packet.UnpackMsg(text, false)) list.HandleDownloadPacket(socketID, packet);
      }
      lock.lock();
      // Done once the pull has left the list.
      done = list.Count() == 0;
    }
  });
  consumer.join();
  // Quit only after the consumer has finished; then the loop thread can be joined.
  loop.Quit();
  loopThread.join();
  EXPECT_TRUE(TempFolder::Read(list.UploadFolder() + "pkg.bin") == bytes);
  SetServerFormData(TVyrServerFormData{});
}

}  // namespace
