#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/FileSystem.h"

namespace platform {
namespace {

// Without following a link (ELOOP) and without waiting for the other end of a pipe.
constexpr int kSafeOpen = O_NOFOLLOW | O_NONBLOCK;

// The errors of an open that found an entry of another kind: a link, a pipe without a reader,
// a socket.
bool FoundOtherKind(int error) { return error == ELOOP || error == ENXIO; }

bool IsRegular(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<FileId> FileIdOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

ReadStatus ReadRegularFile(const std::string& path, size_t limit, std::string& text) {
  text.clear();
  UniqueFd fd = OpenFile(path, O_RDONLY | kSafeOpen);
  if (!fd.valid()) return FoundOtherKind(errno) ? ReadStatus::NotRegular : ReadStatus::Failed;
  if (!IsRegular(fd.get())) return ReadStatus::NotRegular;
  FileSystem& files = FileSystem::Current();
  // One byte past the limit tells a file that is too large, whatever its stated size.
  const size_t wanted = limit + 1;
  size_t got = 0;
  while (got < wanted) {
    text.resize(std::min(wanted, std::max<size_t>(got + 65536, 2 * got)));
    const ssize_t n = files.Read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      text.resize(got);
      return ReadStatus::Failed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(std::min(got, limit));
  return got > limit ? ReadStatus::TooLarge : ReadStatus::Read;
}

bool WriteRegularFile(const std::string& path, std::string_view bytes, ExistingFile existing) {
  FileSystem& files = FileSystem::Current();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // After a removal the name must be new: one planted again meanwhile is not taken. A file
    // to keep is never opened.
    const bool replace = attempt == 0 && existing == ExistingFile::Replace;
    UniqueFd fd = OpenFile(path, O_WRONLY | O_CREAT | (replace ? 0 : O_EXCL) | kSafeOpen, 0644);
    if (fd.valid() && IsRegular(fd.get())) {
      const bool written = files.Ftruncate(fd.get(), 0) == 0 && WriteAll(fd.get(), bytes);
      return fd.Close() && written;
    }
    if (!fd.valid() && errno == EEXIST && attempt == 0) {
      // Kept (O_EXCL), a link or a pipe under the name is found so too.
      struct stat found {};
      if (lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode)) {
        errno = EEXIST;
        return false;
      }
    } else if (!fd.valid() && !FoundOtherKind(errno)) {
      return false;
    }
    fd.Close();
    if (unlink(path.c_str()) != 0) return false;
  }
  return false;
}

}  // namespace platform
