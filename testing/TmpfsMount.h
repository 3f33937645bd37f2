#pragma once

// A small file system of its own for one test: a tmpfs of a given size mounted on a fresh
// temporary folder, so that a test can fill its disk and free it again under a program that
// keeps its files there. Mounting takes the right to mount (root); where it is not to be had
// Mounted() is false and the test skips. Test support only.

#include <string>
#include <string_view>

#include "testing/TempFolder.h"

namespace testing_support {

class TmpfsMount {
 public:
  explicit TmpfsMount(size_t bytes);
  // Unmounts (lazily: a program may still hold files there), then the folder goes.
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it is not mounted; empty when it is.
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return folder_.Path(); }
  std::string File(std::string_view name) const { return folder_.File(name); }

  // Writes a filler file until the disk has no room left; Free removes it.
  void Fill();
  void Free();

 private:
  TempFolder folder_{"quill-tmpfs"};
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testing_support
