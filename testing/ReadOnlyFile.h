#pragma once

// One file that no process can write while the object lives, though its folder stays writable:
// mode 0444, and for root, whom modes do not stop, a read-only bind mount of the file on itself.
// Where that mount is not to be had Made() is false and the test skips. Test support only.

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
  // Makes the file writable again (its mode 0644).
  void Release();

 private:
  std::string path_;
  bool made_ = false;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace testing_support
