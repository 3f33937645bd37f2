#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/FileBridgeSite.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "testing/XvfbServer.h"

// Xlib's macros (None, Bool, Status) after every other header.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using testing_support::TempFolder;

// The filebridge program as a POS meets it: started without arguments and without a display,
// answering request files in its exchange folder until it is told to stop.
class FileBridgeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NO_FATAL_FAILURE(site_.Open());
  }
  void TearDown() override { unsetenv("DISPLAY"); }

  static pid_t Spawn() {
    char* argv[] = {const_cast<char*>(QUILL_FILEBRIDGE), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QUILL_FILEBRIDGE, nullptr, nullptr, argv, environ), 0);
    return pid;
  }
  // The exit status, or -1 when it has not ended (it is then killed).
  static int Wait(pid_t pid) {
    int status = 0;
    if (testing_support::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // Requests written before the program has cleaned its folder up would be deleted unanswered.
  void AwaitStarted() {
    testing_support::WaitUntil([&] {
      return TempFolder::Read(site_.Home().File("filebridge.log")).find("File delete") !=
             std::string::npos;
    });
  }

  testing_support::FileBridgeSite site_;
};

TEST_F(FileBridgeProgramTest, AnswersRequestsAndStopsOnSigterm) {
  const pid_t pid = Spawn();
  AwaitStarted();
  site_.Request("pos", "Method=17\r\n");
  EXPECT_TRUE(site_.Await("pos.evt").starts_with("Event=17\r\nSuccess=1\r\n"));
  // Without a display the control shows no control panel that no one could close.
  site_.Request("panel", "Method=2\r\n");
  EXPECT_TRUE(site_.Await("panel.evt").starts_with("Event=2\r\nSuccess=1\r\n"));

  EXPECT_EQ(Wait(Spawn()), 0);  // a second instance ends at once, silently

  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
  const std::string trace = TempFolder::Read(site_.Home().File("filebridge.log"));
  EXPECT_NE(trace.find("***** Service Started Kestrova File To Active X"), std::string::npos);
  EXPECT_NE(trace.find("********* Service Stopped. **********"), std::string::npos);
}

// With the default settings the POS may wait for the answer before it takes the receipt.
TEST_F(FileBridgeProgramTest, AnswerIsWrittenWhileTheReceiptWaits) {
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("WaitForReceiptRemoval", "1"));
  const pid_t pid = Spawn();
  AwaitStarted();
  site_.Request("pos", "Method=1\r\nTxnType=P\r\nTxnRef=R1\r\nAmtPurchase=1000\r\n");
  EXPECT_NE(site_.Await("pos.evt").find("ResponseCode=00\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(site_.Exchange().File("receipt.evt")));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
}

TEST_F(FileBridgeProgramTest, ShutdownRequestEndsIt) {
  const pid_t pid = Spawn();
  AwaitStarted();
  site_.Request("stop", "Method=15\r\n");
  EXPECT_EQ(site_.Await("stop.evt"), "Event=15\r\n");
  EXPECT_EQ(Wait(pid), 0);
}

// Entries a POS never writes, planted under request names: a pipe, links, a folder, and a
// request far larger than any a POS writes.
TEST_F(FileBridgeProgramTest, HostileEntriesLeaveItServingTheNextRequest) {
  const pid_t pid = Spawn();
  AwaitStarted();
  TempFolder outside("filebridge-outside");
  const std::string secret = outside.Write("secret", "Method=17\r\n");
  ASSERT_EQ(mkfifo(site_.Exchange().File("fifo.req").c_str(), 0600), 0);
  ASSERT_EQ(symlink(secret.c_str(), site_.Exchange().File("link.req").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", site_.Exchange().File("zero.req").c_str()), 0);
  std::filesystem::create_directory(site_.Exchange().File("dir.req"));
  site_.Request("big", "Method=1\r\nTxnRef=BIG\r\nDataField=" + std::string(2 << 20, 'x') + "\r\n");
  site_.Request("next", "Method=17\r\n");
  EXPECT_TRUE(site_.Await("next.evt").starts_with("Event=17\r\nSuccess=1\r\n"));
  EXPECT_EQ(site_.Await("big.evt"),
            "Event=1\r\nSuccess=0\r\nResponseCode=IF\r\nResponseText=Invalid Format (Size)\r\n");
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_FALSE(std::filesystem::exists(site_.Exchange().File("link.evt")));
  EXPECT_EQ(TempFolder::Read(secret), "Method=17\r\n");
  for (const char* name : {"fifo.req", "link.req", "zero.req", "dir.req"}) {
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::symlink_status(site_.Exchange().File(name))))
        << name << " is left alone";
  }
  // Nor is the large request copied into the trace.
  EXPECT_LT(std::filesystem::file_size(site_.Home().File("filebridge.log")), 1u << 20);
}

// The top-level windows of that title the X server shows.
int ViewableWindows(Display* display, const char* title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return 0;
  }
  int viewable = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && XFetchName(display, children[i], &name) != 0 &&
        name != nullptr) {
      viewable += std::string_view(name) == title;
    }
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

int Count(const std::string& text, std::string_view line) {
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// As a person at the till sees it, under X: the backdrop covers the screen while a sale runs and
// is gone once it is answered, approved or declined, whatever the order of the control's events.
TEST_F(FileBridgeProgramTest, NoBackdropIsLeftAfterSalesWithTheCustomDialog) {
  testing_support::XvfbServer xvfb;
  if (xvfb.Name().empty()) GTEST_SKIP() << "Xvfb is not installed";
  setenv("DISPLAY", xvfb.Name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("BackgroundFormMode", "2"));
  ASSERT_TRUE(testing_support::FileBridgeSite::Set("CustomDialog", "1"));
  const pid_t pid = Spawn();
  AwaitStarted();
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  // The till's window, in front when a sale starts: the backdrop moves it out of the way.
  const Window till =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
  XStoreName(display, till, "Till");
  int sales = 0;
  for (const std::string amount : {"1000", "1051"}) {
    ++sales;
    XMapRaised(display, till);
    XSync(display, False);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return ViewableWindows(display, "Till") == 1; }));
    XSetInputFocus(display, till, RevertToParent, CurrentTime);
    XSync(display, False);
    site_.Request("sale" + amount,
                  "Method=1\r\nTxnRef=" + amount + "\r\nAmtPurchase=" + amount + "\r\n");
    EXPECT_TRUE(site_.Await("sale" + amount + ".evt").starts_with("Event=1\r\n")) << amount;
    // Put up for this sale, released again, and nothing of it left on the screen.
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      const std::string trace = TempFolder::Read(site_.Home().File("filebridge.log"));
      return Count(trace, "Creating background form") == sales &&
             Count(trace, "Releasing the background form") == sales &&
             ViewableWindows(display, "filebridgeBackgroundForm") == 0;
    })) << amount;
  }
  XCloseDisplay(display);
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0);
}

}  // namespace
