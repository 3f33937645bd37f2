#include "testing/XSession.h"

#include <signal.h>
#include <sys/wait.h>

#include "testing/Processes.h"
#include "testing/WaitUntil.h"

// Xlib's macros (None, Bool, Status) after every other header.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace testing_support {

XSession::XSession() {
  const std::string openbox = FindProgram("openbox");
  if (Name().empty() || openbox.empty()) return;
  // No shell: env sets the display and the home (so the user's own settings play no part).
  ProcessOptions options;
  options.logFile = folder_.File("desktop.log");
  windowManager_ = StartProcess(
      {FindProgram("env"), "DISPLAY=" + Name(), "HOME=" + folder_.Path(), openbox, "--sm-disable"},
      options);
  if (windowManager_ < 0) return;
  const auto desktop = platform::X11Desktop::Open(Name().c_str());
  running_ = desktop && WaitUntil([&] { return desktop->HasWindowManager(); });
  // A notification area for the programs' tray icons, at the top right, there before they are.
  const std::string trayer = FindProgram("trayer");
  if (!running_ || trayer.empty()) return;
  tray_ = StartProcess({FindProgram("env"), "DISPLAY=" + Name(), trayer, "--edge", "top", "--align",
                        "right", "--widthtype", "pixel", "--width", "100", "--height", "30"},
                       options);
  if (Display* display = XOpenDisplay(Name().c_str())) {
    const Atom tray = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    WaitUntil([&] { return XGetSelectionOwner(display, tray) != 0; });
    XCloseDisplay(display);
  }
}

XSession::~XSession() {
  for (const pid_t pid : {tray_, windowManager_}) {
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

XPerson::XPerson(const std::string& displayName)
    : desktop_(platform::X11Desktop::Open(displayName.c_str())),
      display_(XOpenDisplay(displayName.c_str())) {}

XPerson::~XPerson() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

platform::WindowId XPerson::Window(std::string_view title) {
  return desktop_ ? desktop_->FindWindow("", title) : 0;
}

platform::WindowId XPerson::ActiveWindow() { return desktop_ ? desktop_->ForegroundWindow() : 0; }

bool XPerson::AwaitWindow(std::string_view title) {
  return WaitUntil([&] { return Window(title) != 0; });
}

bool XPerson::AwaitNoWindow(std::string_view title) {
  return WaitUntil([&] { return Window(title) == 0; });
}

std::pair<int, int> XPerson::Origin(platform::WindowId window) {
  int x = -1, y = -1;
  ::Window child = 0;
  if (display_ == nullptr || window == 0 ||
      XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child) ==
          0) {
    return {-1, -1};
  }
  return {x, y};
}

std::optional<std::array<long, 4>> XPerson::Cardinals(platform::WindowId window,
                                                      const char* property) {
  if (display_ == nullptr || window == 0) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display_, property, False);
  std::optional<std::array<long, 4>> numbers;
  if (XGetWindowProperty(display_, window, name, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 4) {
    // Xlib hands 32-bit properties over as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    numbers = std::array<long, 4>{values[0], values[1], values[2], values[3]};
  }
  if (data != nullptr) XFree(data);
  return numbers;
}

std::optional<ScreenRect> XPerson::Frame(platform::WindowId window) {
  const auto [x, y] = Origin(window);
  XWindowAttributes attributes;
  if (x < 0 || XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  // Left, right, top and bottom.
  const auto extents = Cardinals(window, "_NET_FRAME_EXTENTS");
  if (!extents) return std::nullopt;
  const auto [left, right, top, bottom] = *extents;
  return ScreenRect{x - static_cast<int>(left), y - static_cast<int>(top),
                    attributes.width + static_cast<int>(left + right),
                    attributes.height + static_cast<int>(top + bottom)};
}

std::optional<ScreenRect> XPerson::WorkArea() {
  if (display_ == nullptr) return std::nullopt;
  // The first desktop's: the tests' desktop has one.
  const auto area = Cardinals(DefaultRootWindow(display_), "_NET_WORKAREA");
  if (!area) return std::nullopt;
  return ScreenRect{static_cast<int>((*area)[0]), static_cast<int>((*area)[1]),
                    static_cast<int>((*area)[2]), static_cast<int>((*area)[3])};
}

void XPerson::Click(int x, int y) {
  if (display_ == nullptr) return;
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

void XPerson::Press(unsigned long keysym, bool down) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code != 0) XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
}

void XPerson::Key(std::string_view key, std::initializer_list<std::string_view> modifiers) {
  if (display_ == nullptr) return;
  const auto symbol = [](std::string_view name) {
    return XStringToKeysym(std::string(name).c_str());
  };
  for (const auto modifier : modifiers) Press(symbol(modifier), true);
  Press(symbol(key), true);
  Press(symbol(key), false);
  for (const auto modifier : modifiers) Press(symbol(modifier), false);
  XSync(display_, False);
}

void XPerson::Type(std::string_view text) {
  if (display_ == nullptr) return;
  for (const char c : text) {
    // Printable ASCII characters are their own key symbols; a shifted one needs Shift.
    const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    const bool shifted = code != 0 && XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    if (shifted) Press(XK_Shift_L, true);
    Press(keysym, true);
    Press(keysym, false);
    if (shifted) Press(XK_Shift_L, false);
  }
  XSync(display_, False);
}

bool XPerson::CloseByFrame(std::string_view title) {
  const auto [left, top] = Origin(Window(title));
  Click(left + 4, top + 4);
  if (!WaitUntil([&] { return Window(title) != 0 && ActiveWindow() == Window(title); })) {
    return false;
  }
  Key("F4", {"Alt_L"});
  return true;
}

bool XPerson::CloseFromTaskbar(std::string_view title) {
  const platform::WindowId window = Window(title);
  if (display_ == nullptr || window == 0) return false;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = CurrentTime;
  request.xclient.data.l[1] = 2;  // from a pager or taskbar, which the user drives
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XSync(display_, False);
  return true;
}

}  // namespace testing_support
