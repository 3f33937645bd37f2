#pragma once

// A private Xvfb server (no window manager) for a test program, when Xvfb is installed: for the
// tests of the X11 desktop and of programs driven under X. Test support only.

#include <sys/types.h>

#include <string>

#include "testing/TempFolder.h"

namespace testing_support {

class XvfbServer {
 public:
  // Starts the server on a display number it finds free and waits until it takes connections.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name (":42"); empty when no server runs.
  const std::string& Name() const { return name_; }

 private:
  void Stop();

  TempFolder folder_{"xvfb"};  // its output, the display number among it
  std::string name_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
