#pragma once

// A file system for tests that fails on purpose: a disk with a given number of bytes left (a
// write that does not fit writes what fits, then fails with ENOSPC), a failed write or fsync, a
// short write, a failed rename, files it may not open, and a hook called before each write.
// Install it with platform::ScopedFileSystem. Test support only; one thread at a time, but for
// the files it may not open, which any thread may ask about once they are set.

#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileSystem.h"

namespace testing_support {

class FaultyFiles : public platform::FileSystemWrapper {
 public:
  FaultyFiles() : FileSystemWrapper(platform::FileSystem::Current()) {}

  // Bytes that still fit; unlimited when negative. Space taken back by ftruncate counts again.
  int64_t spaceLeft = -1;
  bool failWrites = false;
  bool failFsync = false;
  bool failRename = false;
  // The next write writes half of what it is given (at least one byte).
  bool shortWrite = false;
  std::function<void()> beforeWrite;
  // Names of files whose opening fails with EACCES: another user's files, which permissions do
  // not keep from a test run as root.
  std::vector<std::string> unreadable;

  int Open(const char* path, int flags, mode_t mode) override {
    return IsUnreadable(path) ? Fail(EACCES) : FileSystemWrapper::Open(path, flags, mode);
  }

  ssize_t Write(int fd, const void* data, size_t size) override {
    if (beforeWrite) beforeWrite();
    if (failWrites) return Fail(EIO);
    if (shortWrite && size > 1) {
      shortWrite = false;
      size /= 2;
    }
    if (spaceLeft >= 0) {
      if (spaceLeft == 0) return Fail(ENOSPC);
      if (static_cast<int64_t>(size) > spaceLeft) size = static_cast<size_t>(spaceLeft);
    }
    const ssize_t written = FileSystemWrapper::Write(fd, data, size);
    if (written > 0 && spaceLeft >= 0) spaceLeft -= written;
    return written;
  }
  int Ftruncate(int fd, off_t size) override {
    const off_t before = lseek(fd, 0, SEEK_END);
    const int result = FileSystemWrapper::Ftruncate(fd, size);
    if (result == 0 && spaceLeft >= 0 && before > size) spaceLeft += before - size;
    return result;
  }
  int Fsync(int fd) override { return failFsync ? Fail(EIO) : FileSystemWrapper::Fsync(fd); }
  int Rename(const char* from, const char* to) override {
    return failRename ? Fail(EXDEV) : FileSystemWrapper::Rename(from, to);
  }

 private:
  bool IsUnreadable(std::string_view path) const {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return std::ranges::find(unreadable, name) != unreadable.end();
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }
};

// The write faults every writer must come through: a failed write, a short write and a disk
// with `space` bytes left.
inline std::vector<std::function<void(FaultyFiles&)>> WriteFaults(int64_t space) {
  return {
      [](FaultyFiles& files) { files.failWrites = true; },
      [](FaultyFiles& files) { files.shortWrite = true; },
      [space](FaultyFiles& files) { files.spaceLeft = space; },
  };
}

// Adds lines to a trace writer (AddLine, Flush) before, during and after `fault`, flushing
// after each step; returns the lines its file must then hold, in order and once each.
template <typename Writer>
std::vector<std::string> AddLinesAcrossAFault(Writer& writer,
                                              const std::function<void(FaultyFiles&)>& fault) {
  writer.AddLine("before");
  writer.Flush();
  FaultyFiles files;
  fault(files);
  {
    const platform::ScopedFileSystem scoped(files);
    writer.AddLine("during one");
    writer.AddLine("during two");
    writer.Flush();
    writer.AddLine("still failing");
    writer.Flush();
  }
  writer.AddLine("after");
  writer.Flush();
  return {"before", "during one", "during two", "still failing", "after"};
}

}  // namespace testing_support
