#pragma once

// A filebridge site for the tests that run the whole program: its registry, program and exchange
// folders, with the settings a test wants (the full trace, a quick folder monitor, no wait for a
// receipt's removal), and the point of sale's side of the exchange. Test support only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"
#include "testing/FileBridgeLane.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "tools/filebridge/Defs.h"

namespace testing_support {

class FileBridgeSite {
 public:
  FileBridgeSite() = default;
  // The program's folders are the process's environment: they go with the site.
  ~FileBridgeSite() {
    unsetenv("QUILLANE_REGISTRY_DIR");
    unsetenv("QUILLANE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
  }
  FileBridgeSite(const FileBridgeSite&) = delete;
  FileBridgeSite& operator=(const FileBridgeSite&) = delete;

  // Points the program's folders here and writes its settings. Call under ASSERT_NO_FATAL_FAILURE.
  void Open() const {
    setenv("QUILLANE_REGISTRY_DIR", registry_.Path().c_str(), 1);
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.Path().c_str(), 1);
    for (const auto& [name, value] :
         {std::pair<std::string_view, std::string>{"Input Folder", exchange_.Path()},
          {"TraceLevel", "2"},
          {"MonitorDirectoryTimeoutMSecs", "20"},
          {"WaitForReceiptRemoval", "0"}})
      ASSERT_TRUE(Set(name, value));
  }
  // One setting under the program's key.
  static bool Set(std::string_view name, std::string_view value) {
    return platform::Registry(platform::Hive::LocalMachine).WriteText(kSettingsKey, name, value);
  }

  // The POS writes a request under a temporary name, then renames it.
  void Request(std::string_view name, std::string_view text) const {
    SendRequest(exchange_.Path(), name, text);
  }
  // The file `name` of the exchange folder once it is there; "<never came>" when it does not come.
  std::string Await(std::string_view name) const {
    const std::string path = exchange_.File(name);
    if (!WaitUntil([&] { return std::filesystem::exists(path); })) return "<never came>";
    return TempFolder::Read(path);
  }

  const TempFolder& Home() const { return home_; }
  const TempFolder& Exchange() const { return exchange_; }

 private:
  TempFolder registry_{"filebridge-registry"};
  TempFolder home_{"filebridge-home"};
  TempFolder exchange_{"filebridge-exchange"};
};

}  // namespace testing_support
