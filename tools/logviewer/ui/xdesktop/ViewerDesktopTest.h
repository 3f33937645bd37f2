#pragma once

// The fixture of the viewer's tests on a desktop of their own (a private X server with a window
// manager): its registry and configuration folder in a temporary folder, its command line as the
// program's. Test support only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/Utils.h"
#include "testing/TempFolder.h"
#include "testing/XSessionApp.h"

class ViewerDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = testing_support::XSessionDesktop();
    if (desktop_ == nullptr) GTEST_SKIP() << "Xvfb or openbox is not installed";
    setenv("QUILLANE_REGISTRY_DIR", folder_.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    static const char* const kArguments[] = {"tracelens"};
    InitCommandLine(1, kArguments);
  }
  void TearDown() override {
    unsetenv("QUILLANE_REGISTRY_DIR");
    unsetenv("XDG_CONFIG_HOME");
  }

  testing_support::XSession* desktop_ = nullptr;
  testing_support::TempFolder folder_{"tracelens-xdesktop"};
};
