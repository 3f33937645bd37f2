#pragma once

// A fresh folder under the temporary folder for one test, removed with everything in it when the
// object goes. Test support only.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "quill-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing "/".
  const std::string& Path() const { return path_; }
  // The full path of `name` inside the folder.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `bytes` as the whole file `name`; returns its full path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    WriteAt(path, bytes);
    return path;
  }
  // Writes `bytes` as the whole file at `path`.
  static void WriteAt(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
  }
  // The whole content of the file at `path` (empty when it cannot be read).
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

}  // namespace testing_support
