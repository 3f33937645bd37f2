#pragma once

// The file calls of the platform, the common library and the log viewer model, in one place:
// descriptors, whole reads and writes, fsync, rename, folders and a lock file (ReplaceFile.h
// builds the replacement of a whole file on them). Every call goes through FileSystem::Current(),
// which a test replaces with a FileSystemWrapper (as LevelDB's Env and EnvWrapper) to inject a
// short write, a failed write, a full disk or a failed rename.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Each call behaves as the system call of its name: on failure it returns -1 with errno set.
// Thread: the calls from any thread. A replacement is installed by a test, with ScopedFileSystem,
// while no other thread uses files.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* data, size_t size);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  virtual int Ftruncate(int fd, off_t size);
  virtual int Rename(const char* from, const char* to);
  virtual int Close(int fd);

  // The file system in use: the operating system's unless a test installed another.
  static FileSystem& Current();

 private:
  friend class ScopedFileSystem;
  static FileSystem* installed_;
};

// Passes every call on to `target`; a test overrides the calls it wants to fail.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  int Open(const char* path, int flags, mode_t mode) override {
    return target_.Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* data, size_t size) override { return target_.Read(fd, data, size); }
  ssize_t Write(int fd, const void* data, size_t size) override {
    return target_.Write(fd, data, size);
  }
  int Fsync(int fd) override { return target_.Fsync(fd); }
  int Ftruncate(int fd, off_t size) override { return target_.Ftruncate(fd, size); }
  int Rename(const char* from, const char* to) override { return target_.Rename(from, to); }
  int Close(int fd) override { return target_.Close(fd); }

 private:
  FileSystem& target_;
};

// Makes `replacement` FileSystem::Current() for the object's life. Test support.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& replacement);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// An open descriptor, closed with the object.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false when the close failed (a write may not have reached the disk).
  bool Close();

 private:
  int fd_;
};

// Opens through FileSystem::Current(), O_CLOEXEC added.
UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0644);
// The mode of files that hold what only the program's user may read (card data, passwords).
inline constexpr mode_t kPrivateFileMode = 0600;
// Creates `path` empty with kPrivateFileMode when nothing is there, so that what another library
// then writes into it (a database, with the journal files it makes in the file's mode) stays
// private; an existing entry is left as it is and a link is not followed. False, errno set, when
// nothing could be made.
bool CreatePrivateFile(const std::string& path);
// Writes `data` from its start, going on after interrupted calls and short writes, as far as the
// file takes it: returns the bytes written, all of them, or fewer with errno set (ENOSPC for a
// write that wrote nothing).
size_t WritePrefix(int fd, std::string_view data);
// WritePrefix for all of `data`: false on a failed write, errno set.
bool WriteAll(int fd, std::string_view data);
// Reads from the current position to the end of the file into `text`; false on a failed read,
// `text` holding what was read.
bool ReadToEnd(int fd, std::string& text);

// Makes the entries of a folder (a rename, a new file) durable.
void SyncFolder(const std::string& folder);
// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& path);
// mkdir -p; new folders are private to the user (0700).
bool MakeFolders(const std::string& folder);

// An exclusive flock on a lock file (created when missing) for the object's life. The lock
// lives on a file of its own because files replaced by rename cannot carry it.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Locked() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace platform
