#include "platform/desktop/X11Desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/XvfbServer.h"

// Xlib's macros (None, Bool, Status) after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using platform::KeyCode;
using platform::X11Desktop;

testing_support::XvfbServer& Server() {
  static testing_support::XvfbServer server;
  return server;
}

// Another program's window on its own connection, that notes the keys it receives.
class TestWindow {
 public:
  explicit TestWindow(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 10, 10, 200, 100, 0, 0, 0);
    // The title as toolkits set it: UTF-8 for the desktop, Latin-1 for old clients.
    const char utf8Title[] = "Till \xC3\xA9 Window";
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8Title), sizeof utf8Title - 1);
    XStoreName(display_, window_, "Till \xE9 Window");
    XClassHint hint{const_cast<char*>("till"), const_cast<char*>("QuillTill")};
    XSetClassHint(display_, window_, &hint);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    AwaitEvent(MapNotify);
  }
  ~TestWindow() { XCloseDisplay(display_); }

  Window Id() const { return window_; }
  // Marks the window as a dock (a taskbar or panel).
  void MakeDock() {
    Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    XSync(display_, False);
  }
  bool Mapped() {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window_, &attributes);
    return attributes.map_state == IsViewable;
  }
  void Destroy() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  // The next event of the type within two seconds; type 0 when none came.
  XEvent AwaitEvent(int type) {
    XEvent event{};
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, &event);
        if (event.type == type) return event;
      }
    }
    event.type = 0;
    return event;
  }
  // The next press or release (`type`) of the key, passing over the modifier keys' own events;
  // type 0 when none came.
  XEvent AwaitKey(int type, KeySym sym) {
    for (;;) {
      XEvent event = AwaitEvent(type);
      if (event.type == 0 || XLookupKeysym(&event.xkey, 0) == sym) return event;
    }
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// Announces a window manager on the display and hears the requests sent to it, without acting
// on them: the test plays the window manager's part.
class WindowManagerStub {
 public:
  WindowManagerStub(const std::string& display, Window client)
      : display_(XOpenDisplay(display.c_str())), root_(DefaultRootWindow(display_)) {
    check_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    SetWindows(check_, "_NET_SUPPORTING_WM_CHECK", check_);
    SetWindows(root_, "_NET_SUPPORTING_WM_CHECK", check_);
    SetWindows(root_, "_NET_CLIENT_LIST", client);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~WindowManagerStub() {
    for (const char* name :
         {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_ACTIVE_WINDOW"}) {
      XDeleteProperty(display_, root_, XInternAtom(display_, name, False));
    }
    XCloseDisplay(display_);
  }

  void SetWindows(Window on, const char* property, Window value) {
    XChangeProperty(display_, on, XInternAtom(display_, property, False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    XSync(display_, False);
  }
  // The next request: its type's name, window and first three items; an empty name when none
  // came within two seconds.
  struct Request {
    std::string type;
    Window window = 0;
    long data[3] = {};
  };
  Request Next() {
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != ClientMessage) continue;
        char* name = XGetAtomName(display_, event.xclient.message_type);
        Request request{
            name,
            event.xclient.window,
            {event.xclient.data.l[0], event.xclient.data.l[1], event.xclient.data.l[2]}};
        XFree(name);
        return request;
      }
    }
    return {};
  }
  Atom AtomOf(const char* name) { return XInternAtom(display_, name, False); }
  // What a window manager announces once it has activated the window.
  void SetActive(Window window) { SetWindows(root_, "_NET_ACTIVE_WINDOW", window); }

 private:
  Display* display_;
  Window root_;
  Window check_ = 0;
};

class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Server().Name().empty()) GTEST_SKIP() << "Xvfb is not installed";
    desktop_ = X11Desktop::Open(Server().Name().c_str());
    ASSERT_NE(desktop_, nullptr);
    window_ = std::make_unique<TestWindow>(Server().Name());
  }

  std::unique_ptr<X11Desktop> desktop_;
  std::unique_ptr<TestWindow> window_;
};

TEST(X11DesktopOpen, NoDisplayGivesNothing) { EXPECT_EQ(X11Desktop::Open(":999999"), nullptr); }

TEST_F(X11DesktopTest, FindsTheWindowByClassOrTitle) {
  EXPECT_FALSE(desktop_->HasWindowManager());
  EXPECT_EQ(desktop_->FindWindow("QuillTill", ""), window_->Id());
  EXPECT_EQ(desktop_->FindWindow("till", "Till \xE9 Window"), window_->Id());
  EXPECT_EQ(desktop_->FindWindow("", "Till \xE9 Window"), window_->Id());
  EXPECT_EQ(desktop_->FindWindow("Shell_TrayWnd", ""), 0u);
  EXPECT_EQ(desktop_->FindWindow("", "EFTPOS Control Panel"), 0u);
}

TEST_F(X11DesktopTest, TheTaskbarIsTheDockWindow) {
  EXPECT_EQ(desktop_->Taskbar(), 0u);
  window_->MakeDock();
  EXPECT_EQ(desktop_->Taskbar(), window_->Id());
}

TEST_F(X11DesktopTest, RaisesMinimisesAndRestores) {
  ASSERT_TRUE(desktop_->SetForeground(window_->Id()));
  EXPECT_EQ(desktop_->ForegroundWindow(), window_->Id());

  ASSERT_TRUE(desktop_->Minimise(window_->Id()));
  EXPECT_FALSE(window_->Mapped());
  ASSERT_TRUE(desktop_->Restore(window_->Id()));
  EXPECT_TRUE(window_->Mapped());
  ASSERT_TRUE(desktop_->Hide(window_->Id()));
  EXPECT_FALSE(window_->Mapped());
  ASSERT_TRUE(desktop_->Show(window_->Id()));
  EXPECT_TRUE(window_->Mapped());
  ASSERT_TRUE(desktop_->Maximise(window_->Id()));
  EXPECT_TRUE(window_->AwaitEvent(ConfigureNotify).type == ConfigureNotify);
}

TEST_F(X11DesktopTest, PostsAKeyTheWindowReceives) {
  ASSERT_TRUE(desktop_->SetForeground(window_->Id()));
  ASSERT_TRUE(desktop_->PostKey(window_->Id(), uint16_t(KeyCode::Return), platform::kAlt, false));
  const XEvent press = window_->AwaitKey(KeyPress, XK_Return);
  ASSERT_EQ(press.type, KeyPress);
  EXPECT_TRUE(press.xkey.state & Mod1Mask);
  EXPECT_EQ(window_->AwaitKey(KeyRelease, XK_Return).type, KeyRelease);
}

TEST_F(X11DesktopTest, PostsAKeyToAWindowWithoutTheFocus) {
  Display* other = XOpenDisplay(Server().Name().c_str());
  XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
  XCloseDisplay(other);
  ASSERT_TRUE(desktop_->PostKey(window_->Id(), 'Y', platform::kShift, false));
  const XEvent press = window_->AwaitKey(KeyPress, XK_y);
  ASSERT_EQ(press.type, KeyPress);
  EXPECT_TRUE(press.xkey.state & ShiftMask);
}

TEST_F(X11DesktopTest, AVanishedWindowIsRefused) {
  const platform::WindowId id = window_->Id();
  window_->Destroy();
  EXPECT_FALSE(desktop_->WindowExists(id));
  EXPECT_FALSE(desktop_->Restore(id));
  EXPECT_FALSE(desktop_->SetForeground(id));
  EXPECT_FALSE(desktop_->PostKey(id, uint16_t(KeyCode::Return), platform::kAlt, false));
  EXPECT_FALSE(desktop_->WindowExists(0));
}

TEST_F(X11DesktopTest, WithAWindowManagerItsHintsAreUsed) {
  WindowManagerStub manager(Server().Name(), window_->Id());
  ASSERT_TRUE(desktop_->HasWindowManager());
  EXPECT_EQ(desktop_->FindWindow("QuillTill", ""), window_->Id());

  // Nobody acts on the request here, so the window does not come to the front.
  EXPECT_FALSE(desktop_->SetForeground(window_->Id()));
  auto request = manager.Next();
  EXPECT_EQ(request.type, "_NET_ACTIVE_WINDOW");
  EXPECT_EQ(request.window, window_->Id());
  manager.SetActive(window_->Id());
  EXPECT_EQ(desktop_->ForegroundWindow(), window_->Id());
  EXPECT_TRUE(desktop_->SetForeground(window_->Id()));

  ASSERT_TRUE(desktop_->Minimise(window_->Id()));
  request = manager.Next();
  EXPECT_EQ(request.type, "WM_CHANGE_STATE");
  EXPECT_EQ(request.data[0], IconicState);

  ASSERT_TRUE(desktop_->Maximise(window_->Id()));
  request = manager.Next();
  EXPECT_EQ(request.type, "_NET_WM_STATE");
  EXPECT_EQ(request.data[0], 1);  // add
  EXPECT_EQ(Atom(request.data[1]), manager.AtomOf("_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_EQ(Atom(request.data[2]), manager.AtomOf("_NET_WM_STATE_MAXIMIZED_HORZ"));

  ASSERT_TRUE(desktop_->Restore(window_->Id()));
  request = manager.Next();
  EXPECT_EQ(request.type, "_NET_WM_STATE");
  EXPECT_EQ(request.data[0], 0);  // remove
}

TEST(KeySymOf, NamedLettersDigitsAndKeypadEnter) {
  struct Case {
    uint16_t key;
    bool extended;
    KeySym sym;
  };
  const Case cases[] = {
      {uint16_t(KeyCode::Return), false, XK_Return},
      {uint16_t(KeyCode::Return), true, XK_KP_Enter},
      {uint16_t(KeyCode::Escape), false, XK_Escape},
      {'A', false, XK_a},
      {'Z', false, XK_z},
      {'7', false, XK_7},
      {0x71, false, XK_F2},
      {0xFF, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::KeySymOf(c.key, c.extended), c.sym) << c.key;
}

}  // namespace
