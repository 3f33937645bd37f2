#pragma once

// One file (or folder) that no process can write while the object lives, though the folder
// around it stays writable: mode 0444 (0555 for a folder), and for root, whom modes do not stop,
// a read-only bind mount of it on itself. Where that mount is not to be had Made() is false and
// the test skips. Test support only.

#include <sys/types.h>

#include <string>

namespace testing_support {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path);
  // Writable again.
  ~ReadOnlyFile() { Release(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool Made() const { return made_; }
  // Why it could not be made read-only; empty when it was.
  const std::string& Reason() const { return reason_; }
  // Makes it writable again, with its mode as it was.
  void Release();

 private:
  std::string path_;
  mode_t mode_ = 0644;
  bool made_ = false;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testing_support
