/*
 * Mounts a tmpfs of the given size on the object's folder, and can fill it until writes fail, then
 * delete the filler to give the space back. The mount is detached when the object goes.
 */
#include "testing/TmpfsMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_support {

namespace {

constexpr const char* kFillerName = "filler";

}  // namespace

TmpfsMount::TmpfsMount(size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  // Mounting needs CAP_SYS_ADMIN; on failure mounted_ stays false and reason_ keeps errno's text.
  if (mount("tmpfs", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH unmounts even while files inside are still open.
  if (mounted_) umount2(Path().c_str(), MNT_DETACH);
}

void TmpfsMount::Fill() {
  const int fd = open(File(kFillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create the filler: " << std::strerror(errno);
    return;
  }
  const std::vector<char> block(4096, 'f');
  // Whole blocks until write returns 0 or -1, typically ENOSPC.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // What is left of the last block.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

void TmpfsMount::Free() { unlink(File(kFillerName).c_str()); }

}  // namespace testing_support
