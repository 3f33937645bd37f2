#include "common/SingleAppInstance.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

TSingleAppInstance::TSingleAppInstance(std::string_view name) {
  // Read-only is enough for flock, and lets another user's instance open the same file.
  fd_ = open(LockFileName(name).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    alreadyRunning_ = errno == EWOULDBLOCK;
    break;
  }
}

TSingleAppInstance::~TSingleAppInstance() {
  // The file stays: removing it could let two instances lock two different files.
  if (fd_ >= 0) close(fd_);
}

std::string TSingleAppInstance::LockFileName(std::string_view name) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime != nullptr && *runtime != '\0') {
    folder = runtime;
  } else {
    std::error_code ignored;
    folder = std::filesystem::temp_directory_path(ignored).string();
    if (folder.empty()) folder = "/tmp";
  }
  std::string file;
  for (const char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    file += kept ? c : '_';
  }
  return folder + "/" + file + ".lock";
}
