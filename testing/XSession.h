#pragma once

// A desktop of the tests' own and a person at it: a private Xvfb with the openbox window manager
// (and trayer's notification area for tray icons, where installed); windows found by their titles,
// and pointer and keys sent through the X server (XTEST), so that window modality, the window
// manager and the tray take part as they do for a user. Test support only.

#include <sys/types.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop/X11Desktop.h"
#include "testing/TempFolder.h"
#include "testing/XvfbServer.h"

namespace testing_support {

class XSession {
 public:
  // Starts the server and the window manager and waits until the manager runs.
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // False when Xvfb or openbox is not installed or did not start.
  bool Running() const { return running_; }
  // The display name (":42").
  const std::string& Name() const { return xvfb_.Name(); }

 private:
  XvfbServer xvfb_;
  TempFolder folder_{"xsession"};  // the window manager's home, the output of both
  pid_t windowManager_ = -1;
  pid_t tray_ = -1;
  bool running_ = false;
};

// A rectangle of the screen, in pixels.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool Contains(const ScreenRect& inner) const {
    return inner.left >= left && inner.top >= top && inner.left + inner.width <= left + width &&
           inner.top + inner.height <= top + height;
  }
};

// Thread: the thread that made it; it has its own connections to the display.
class XPerson {
 public:
  explicit XPerson(const std::string& displayName);
  ~XPerson();
  XPerson(const XPerson&) = delete;
  XPerson& operator=(const XPerson&) = delete;

  // The window of that title the window manager shows (or keeps minimised); 0 when none.
  platform::WindowId Window(std::string_view title);
  // The window the window manager has made active; 0 when none.
  platform::WindowId ActiveWindow();
  // Waits until a window of that title is shown, or until none is.
  bool AwaitWindow(std::string_view title);
  bool AwaitNoWindow(std::string_view title);

  // Where the window's top left corner (inside its frame) is on the screen; (-1, -1) when the
  // window is gone.
  std::pair<int, int> Origin(platform::WindowId window);
  // The window with the frame the window manager put around it (title bar and borders), by the
  // frame's extents the manager states; nothing before it has stated them or once the window is
  // gone.
  std::optional<ScreenRect> Frame(platform::WindowId window);
  // The screen's free area (without docks and panels) the window manager states; nothing
  // without one.
  std::optional<ScreenRect> WorkArea();

  // Whether the window is minimised (iconic).
  bool Minimised(platform::WindowId window);
  // Whether the window manager offers the action ("_NET_WM_ACTION_MINIMIZE") on the window.
  bool Offers(platform::WindowId window, std::string_view action);
  // What the window asks of its frame (its Motif hints and size hints).
  struct FrameRequest {
    bool minimise = true;    // the minimise function, or its button
    bool maximise = true;    // the maximise function, or its button
    bool fixedSize = false;  // its least and largest sizes are the same
  };
  FrameRequest AskedFrame(platform::WindowId window);
  // Whether the window manager stacks `upper` above `lower`; false when either is not listed.
  bool StackedAbove(platform::WindowId upper, platform::WindowId lower);

  // Moves the pointer to the screen position and clicks the button there (1 left, 3 right).
  void Click(int x, int y, unsigned int button = 1);
  // Moves the pointer to the screen position; whether the window shows there (no other window
  // above it).
  bool Shows(platform::WindowId window, int x, int y);
  // Moves the pointer to the screen position, waits until the window shows there, then clicks
  // the button, or double-clicks the left one. False, clicking nothing, when the window never
  // shows there.
  bool ClickOn(platform::WindowId window, int x, int y, unsigned int button = 1);
  bool DoubleClickOn(platform::WindowId window, int x, int y);
  // Presses and releases the key (an X key symbol name: "F4", "Return", "a") with the modifier
  // keys given held down ("Alt_L", "Control_L").
  void Key(std::string_view key, std::initializer_list<std::string_view> modifiers = {});
  // Types the text (printable ASCII), one key a character.
  void Type(std::string_view text);
  // Closes the window of that title as its frame's close button does: clicks into it, and once
  // the window manager has made it active, asks the manager with Alt+F4. False when it never
  // became active.
  bool CloseByFrame(std::string_view title);
  // Minimises the window of that title as its frame's button does, through the window manager,
  // and waits until the manager has acted. False when there is no such window or it never did.
  bool Minimise(std::string_view title);
  // Closes the window of that title as a taskbar's Close does, whichever window is active: asks
  // the window manager (_NET_CLOSE_WINDOW), which sends the window its close request. False when
  // there is no such window.
  bool CloseFromTaskbar(std::string_view title);
  // Sends the window of that title the close request (WM_DELETE_WINDOW) a window manager sends
  // it when its close button is clicked, itself, so that the request has reached the window's
  // program once this returns, whatever that program is doing. False when there is no such
  // window.
  bool SendCloseRequest(std::string_view title);

 private:
  void Press(unsigned long keysym, bool down);
  // Sends a 32-bit client message of that type about `window` to `to` with `mask`; false when
  // there is no display or no window.
  bool SendClientMessage(platform::WindowId window, const char* type, long first, long second,
                         platform::WindowId to, long mask);
  // The 32-bit items of the window's property of that type (an atom name: "ATOM", "WINDOW").
  std::vector<unsigned long> Items(platform::WindowId window, const char* property,
                                   const char* type);
  // The first four numbers of the window's CARDINAL property; nothing when it has fewer.
  std::optional<std::array<long, 4>> Cardinals(platform::WindowId window, const char* property);

  std::unique_ptr<platform::X11Desktop> desktop_;
  Display* display_;  // for the input
};

}  // namespace testing_support
