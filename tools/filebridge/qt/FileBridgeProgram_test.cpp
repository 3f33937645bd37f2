#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/registry/Registry.h"
#include "testing/TempFolder.h"
#include "tools/filebridge/Defs.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

// The filebridge program as a POS meets it: started without arguments and without a display,
// answering request files in its exchange folder until it is told to stop.
class FileBridgeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.Path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::Registry registry(platform::Hive::LocalMachine);
    ASSERT_TRUE(registry.WriteText(kSettingsKey, "Input Folder", exchange_.Path()));
    ASSERT_TRUE(registry.WriteText(kSettingsKey, "TraceLevel", "2"));
    ASSERT_TRUE(registry.WriteText(kSettingsKey, "MonitorDirectoryTimeoutMSecs", "20"));
    ASSERT_TRUE(registry.WriteText(kSettingsKey, "WaitForReceiptRemoval", "0"));
  }
  void TearDown() override {
    unsetenv("QUILLANE_REGISTRY_DIR");
    unsetenv("QUILLANE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
  }

  static pid_t Spawn() {
    char* argv[] = {const_cast<char*>(QUILL_FILEBRIDGE), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QUILL_FILEBRIDGE, nullptr, nullptr, argv, environ), 0);
    return pid;
  }
  // The exit status, or -1 when it has not ended within 10 seconds (it is then killed).
  static int Wait(pid_t pid) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // Requests written before the program has cleaned its folder up would be deleted unanswered.
  void AwaitStarted() {
    for (auto end = std::chrono::steady_clock::now() + 10s;
         TempFolder::Read(home_.File("filebridge.log")).find("File delete") == std::string::npos &&
         std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(10ms);
    }
  }
  std::string Await(std::string_view name) {
    const std::string path = exchange_.File(name);
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
      if (std::filesystem::exists(path)) return TempFolder::Read(path);
    }
    return "<never came>";
  }

  TempFolder registry_{"filebridge-registry"};
  TempFolder home_{"filebridge-home"};
  TempFolder exchange_{"filebridge-exchange"};
};

TEST_F(FileBridgeProgramTest, AnswersRequestsAndStopsOnSigterm) {
  const pid_t pid = Spawn();
  AwaitStarted();
  exchange_.Write("pos.tmp", "Method=17\r\n");
  std::filesystem::rename(exchange_.File("pos.tmp"), exchange_.File("pos.req"));
  EXPECT_TRUE(Await("pos.evt").starts_with("Event=17\r\nSuccess=1\r\n"));

  EXPECT_EQ(Wait(Spawn()), 0);  // a second instance ends at once, silently

  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
  const std::string trace = TempFolder::Read(home_.File("filebridge.log"));
  EXPECT_NE(trace.find("***** Service Started Kestrova File To Active X"), std::string::npos);
  EXPECT_NE(trace.find("********* Service Stopped. **********"), std::string::npos);
}

// With the default settings the POS may wait for the answer before it takes the receipt.
TEST_F(FileBridgeProgramTest, AnswerIsWrittenWhileTheReceiptWaits) {
  platform::Registry registry(platform::Hive::LocalMachine);
  ASSERT_TRUE(registry.WriteText(kSettingsKey, "WaitForReceiptRemoval", "1"));
  const pid_t pid = Spawn();
  AwaitStarted();
  exchange_.Write("pos.tmp", "Method=1\r\nTxnType=P\r\nTxnRef=R1\r\nAmtPurchase=1000\r\n");
  std::filesystem::rename(exchange_.File("pos.tmp"), exchange_.File("pos.req"));
  EXPECT_NE(Await("pos.evt").find("ResponseCode=00\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(exchange_.File("receipt.evt")));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
}

TEST_F(FileBridgeProgramTest, ShutdownRequestEndsIt) {
  const pid_t pid = Spawn();
  AwaitStarted();
  exchange_.Write("stop.tmp", "Method=15\r\n");
  std::filesystem::rename(exchange_.File("stop.tmp"), exchange_.File("stop.req"));
  EXPECT_EQ(Await("stop.evt"), "Event=15\r\n");
  EXPECT_EQ(Wait(pid), 0);
}

}  // namespace
