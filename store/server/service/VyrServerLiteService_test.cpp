// The built storehub as a black box: started on a temporary data folder and free ports, stopped
// with a signal.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/UtilsRegistry.h"
#include "common/UtilsTypeConversion.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/VyrDBAccessSchema.h"
#include "store/server/service/VyrServerLiteService.h"
#include "testing/ClientListFixture.h"
#include "testing/Processes.h"
#include "testing/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

// A port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A connected socket, or -1.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

bool Accepts(int port) {
  const int fd = Connect(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// True when the peer closed the connection within a few seconds.
bool ClosedByPeer(int fd) {
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte = 0;
  return recv(fd, &byte, 1, 0) == 0;
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = 15s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (condition()) return true;
  return condition();
}

// The exit code once the process ended within `limit`; nullopt while it runs (or died on a
// signal).
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit = 15s) {
  std::optional<int> code;
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        if (WIFEXITED(status)) code = WEXITSTATUS(status);
        return true;
      },
      limit);
  return code;
}

// A store client's text framed with "#" and the 4-digit length of the whole frame.
void SendFramed(int fd, const std::string& text) {
  const std::string frame = "#" + IntToFixedStr(static_cast<int64_t>(text.size() + 5), 4) + text;
  ASSERT_EQ(send(fd, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
}

bool ReadExactly(int fd, char* data, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = recv(fd, data + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The next framed text from the server; empty when none came within a few seconds.
std::string ReadFramed(int fd) {
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char header[5];
  if (!ReadExactly(fd, header, sizeof header) || header[0] != '#') return {};
  const int length = std::stoi(std::string(header + 1, 4));
  std::string text(static_cast<size_t>(std::max(length - 5, 0)), '\0');
  return ReadExactly(fd, text.data(), text.size()) ? text : std::string();
}

// The kind of a server text to a store client: "C" and the standard request's type, else the
// type letter and subtype ("E2", "B0").
std::string ReplyKind(const std::string& text) {
  if (text.size() < 18) return {};
  return text[16] == 'C' ? "C" + text.substr(18, 1) : text.substr(16, 2);
}

// Runs a store client's connect sequence on `fd`: every request of the server answered until the
// server completes it. False when it did not complete.
bool RunConnectSequence(int fd, const testing_support::ConnectRequest& request = {}) {
  SendFramed(fd, testing_support::ConnectText(request));
  for (int step = 0; step < 20; ++step) {
    const std::string kind = ReplyKind(ReadFramed(fd));
    if (kind.empty()) return false;
    if (kind == "E2") return true;
    if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G')
      SendFramed(fd, testing_support::SequenceAnswer(kind, request.VyrClientID));
  }
  return false;
}

class StorehubProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    TVyrServerRegistry settings(platform::Hive::LocalMachine, std::string(kServerSettingsKey));
    ASSERT_TRUE(settings.WriteInteger("VyrClientsPort", clientPort_));
    ASSERT_TRUE(settings.WriteInteger("VyrGUIPort", guiPort_));
    ASSERT_TRUE(settings.WriteInteger("TraceLevel", 2));
    ASSERT_TRUE(settings.WriteString("AccessDatabase", "store.db"));
  }
  void TearDown() override {
    for (pid_t pid : started_)
      if (testing_support::ProcessAlive(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    unsetenv("QUILLANE_HOME");
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  pid_t Start(const std::string& log) {
    testing_support::ProcessOptions options;
    options.logFile = log;
    const pid_t pid = testing_support::StartProcess({STOREHUB_PROGRAM}, options);
    started_.push_back(pid);
    return pid;
  }
  std::string Trace() const { return TempFolder::Read(home_.File("VyrSRVTrace.log")); }
  bool Traced(std::string_view text) const { return Trace().find(text) != std::string::npos; }

  // The store database before the server first opens it: the current schema, then `sql`.
  void PrepareDatabase(const std::vector<std::string>& sql) {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(home_.File("store.db"), true));
    CreateAccessSchema(db);
    for (const std::string& statement : sql) db.ExecuteDirect(statement);
  }
  // The first column of the first row of `sql` on the store database.
  int64_t Number(const std::string& sql) const {
    platform::odbc::Connection db;
    db.Connect(platform::odbc::ConnectionTarget::SqliteFile(home_.File("store.db"), false));
    platform::odbc::Statement rows(db, sql);
    rows.Execute();
    return rows.Fetch() ? rows.Field(0).AsInt64() : -1;
  }
  void Stop(pid_t pid) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid), 0);
  }

  TempFolder home_{"storehub-home"};
  TempFolder registry_{"storehub-registry"};
  TempFolder logs_{"storehub-logs"};
  int clientPort_ = FreePort();
  int guiPort_ = FreePort();
  std::vector<pid_t> started_;
};

TEST_F(StorehubProgram, ListensOverANewDatabaseAndStopsOnSigterm) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Accepts(guiPort_) && Accepts(clientPort_); }))
      << TempFolder::Read(logs_.File("out.log")) << Trace();
  EXPECT_TRUE(std::filesystem::exists(home_.File("store.db")));
  EXPECT_EQ(ReadRegString(platform::Hive::CurrentUser, kWizardRequestKey, "CPREQUEST", ""),
            kControlPanelRequest);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(Accepts(clientPort_));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("********** Vyr-Server Started **********"), std::string::npos);
  EXPECT_NE(trace.find("********** Vyr-Server Stopped **********"), std::string::npos);
  // The settings were written back with the ports the server used.
  TVyrServerRegistry settings(platform::Hive::LocalMachine, std::string(kServerSettingsKey));
  EXPECT_EQ(settings.ReadInteger("VyrClientsPort", 0), clientPort_);
}

TEST_F(StorehubProgram, WithoutADatabaseModuleOnlyTheManagementPortListens) {
  TVyrServerRegistry settings(platform::Hive::LocalMachine, std::string(kServerSettingsKey));
  ASSERT_TRUE(settings.WriteInteger("DBConnectionPoolCount", 0));
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(guiPort_); }));
  EXPECT_FALSE(Accepts(clientPort_));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(StorehubProgram, TheFiftyFirstStoreConnectionIsClosed) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); }));
  ASSERT_TRUE(WaitUntil([&] {  // the probe's close has been counted
    return Trace().find("Vyr Socket Close.") != std::string::npos;
  }));
  std::vector<int> open;
  for (int n = 0; n < 50; ++n) open.push_back(Connect(clientPort_));
  const int extra = Connect(clientPort_);
  ASSERT_GE(extra, 0);
  EXPECT_TRUE(ClosedByPeer(extra));
  close(extra);
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  for (int fd : open) {
    EXPECT_GE(fd, 0);
    close(fd);
  }
  EXPECT_NE(Trace().find("Vyr Client Connection limit full: 50"), std::string::npos);
}

TEST_F(StorehubProgram, AStoreClientTransactionIsStoredAndAnswered) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); }));
  const int fd = Connect(clientPort_);
  ASSERT_GE(fd, 0);

  ASSERT_TRUE(RunConnectSequence(fd)) << Trace();

  SendFramed(fd, testing_support::TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(ReadFramed(fd), true)) << Trace();
  EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, "B000");
  EXPECT_TRUE(WaitUntil([&] { return Traced("VyrClientSend("); }));
  close(fd);
  Stop(pid);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTransaction"), 1);
}

TEST_F(StorehubProgram, AnExceptionReportIsStoredAndAnswered) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); }));
  const int fd = Connect(clientPort_);
  ASSERT_TRUE(RunConnectSequence(fd)) << Trace();

  SendFramed(fd, testing_support::ExceptionText("LANE01", "1234"));
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(ReadFramed(fd), true)) << Trace();
  EXPECT_EQ(reply.msgtype + reply.subcode + reply.responsecode, "B100");
  close(fd);
  Stop(pid);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblException e JOIN TblTerminal t ON "
                   "t.TerminalID_PK = e.TerminalID WHERE e.ExceptionNumber = 1234 AND "
                   "t.CatID = 'CAT00001'"),
            1);
}

TEST_F(StorehubProgram, ADisconnectRequestTakesTheTerminalOffLine) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); }));
  const int fd = Connect(clientPort_);
  ASSERT_TRUE(RunConnectSequence(fd)) << Trace();
  const std::string online =
      "SELECT COUNT(*) FROM TblTerminal WHERE CatID = 'CAT00001' AND "
      "CurrentlyOnline <> 0";
  ASSERT_TRUE(WaitUntil([&] { return Number(online) == 1; }));

  testing_support::ConnectRequest disconnect;
  disconnect.Subcode = "8";
  SendFramed(fd, testing_support::ConnectText(disconnect));
  // The server's answer: a heartbeat request that tells the client it is off line.
  EXPECT_EQ(ReplyKind(ReadFramed(fd)), "E4") << Trace();
  EXPECT_TRUE(WaitUntil([&] { return Number(online) == 0; }));
  close(fd);
  Stop(pid);
}

TEST_F(StorehubProgram, ServesASoftwareDownloadPacketByPacket) {
  std::string file(10000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 131 + 7) % 256);
  std::filesystem::create_directories(home_.File("Software"));
  home_.Write("Software/SETUP.BIN", file);
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); }));
  const int fd = Connect(clientPort_);
  ASSERT_TRUE(RunConnectSequence(fd)) << Trace();

  auto request = [&](const std::string& name, int packetNumber) {
    SendFramed(fd, testing_support::Frame("LANE01", 'M', " ") + PadRightStr(name, 20) + "004096" +
                       "000016" + IntToFixedStr(packetNumber, 6));
  };
  // One frame of packets, 0-based, the last one marked "1".
  request("SETUP.BIN", 0);
  std::string received;
  for (int packet = 0; packet < 3; ++packet) {
    const std::string text = ReadFramed(fd);
    ASSERT_GE(text.size(), 30u) << Trace();
    EXPECT_EQ(ReplyKind(text), packet < 2 ? "M0" : "M1");
    EXPECT_EQ(text.substr(18, 6), IntToFixedStr(packet, 6));
    const size_t length = std::stoul(text.substr(24, 6));
    EXPECT_EQ(text.size(), 30 + length);
    received += text.substr(30);
  }
  EXPECT_EQ(received, file);

  // A name with a path is refused with status "2" and nothing of the file.
  request("../VyrSRVTrace.log", 0);
  EXPECT_EQ(ReplyKind(ReadFramed(fd)), "M2");
  close(fd);
  Stop(pid);
}

TEST_F(StorehubProgram, LoadsTheClientListBeforeTheStorePortListens) {
  PrepareDatabase({
      "INSERT INTO TblPinpad (BankCode, HardwareID) VALUES ('W', 'HW01')",
      "INSERT INTO TblMerchant (CaID) VALUES ('CA0001')",
      "INSERT INTO TblPOS (PosIp, VyrCLTName) VALUES ('10.0.0.1', 'LANE01')",
      "INSERT INTO TblVyrCLT (VyrCLTName) VALUES ('LANE01')",
      "INSERT INTO TblTerminal (CaID, CatID, PinpadID, MerchantID, POSID, VyrCLTID, "
      "CurrentlyOnline) VALUES ('CA0001', 'CAT00001', 1, 1, 1, 1, 1)",
  });
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(clientPort_); })) << Trace();
  // After the list, every terminal is marked off line until its client connects.
  ASSERT_TRUE(WaitUntil([&] {
    return Traced("TableOrStoredProc:[StpGenUpdAllNotCurrentlyOnline];Success:[t]");
  })) << Trace();
  EXPECT_TRUE(
      Traced("DB Response. ID:[VyrCLTLIST];RequestSource:[ClientList];IsDatasetNIL:[f];"
             "TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[t]"));
  Stop(pid);
  EXPECT_FALSE(Traced("Couldn't get client list from the database"));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTerminal WHERE CurrentlyOnline <> 0"), 0);
}

TEST_F(StorehubProgram, AClientListThatDoesNotLoadKeepsTheStorePortClosed) {
  // A table the list's query reads replaced by a view that fails when read.
  PrepareDatabase(
      {"DROP TABLE TblBank", "CREATE VIEW TblBank AS SELECT BankCode, Name FROM TblMissing"});
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Traced("Couldn't get client list from the database"); }))
      << Trace();
  EXPECT_TRUE(Accepts(guiPort_));
  EXPECT_FALSE(Accepts(clientPort_));
  EXPECT_TRUE(Traced("TableOrStoredProc:[StpRCTSelANTerminalPinpad];Success:[f]"));
  Stop(pid);
}

TEST_F(StorehubProgram, SigintStopsItToo) {
  const pid_t pid = Start(logs_.File("out.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(guiPort_); }));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(StorehubProgram, ASecondServerOnTheSamePortsExitsWithTheReason) {
  const pid_t first = Start(logs_.File("first.log"));
  ASSERT_TRUE(WaitUntil([&] { return Accepts(guiPort_) && Accepts(clientPort_); }));

  const pid_t second = Start(logs_.File("second.log"));
  const std::optional<int> code = WaitExit(second);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  const std::string output = TempFolder::Read(logs_.File("second.log"));
  EXPECT_NE(output.find("storehub: cannot start: Error connection on "), std::string::npos)
      << output;

  EXPECT_TRUE(Accepts(guiPort_));  // the first one serves on
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(StorehubProgram, AMissingDataFolderExitsWithTheReason) {
  setenv("QUILLANE_HOME", home_.File("missing").c_str(), 1);
  const pid_t pid = Start(logs_.File("out.log"));
  const std::optional<int> code = WaitExit(pid);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_NE(TempFolder::Read(logs_.File("out.log")).find("cannot be written"), std::string::npos);
  EXPECT_FALSE(Accepts(guiPort_));
}

}  // namespace
