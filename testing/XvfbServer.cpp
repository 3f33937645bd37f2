#include "testing/XvfbServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "testing/Processes.h"

namespace testing_support {
namespace {

// Whether the server of the display number takes connections on its local socket.
bool Accepts(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

XvfbServer::XvfbServer() {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) return;
  // Another test program may hold a display number; the next one is tried.
  for (int number = 40 + getpid() % 400, tries = 0; tries < 20; ++number, ++tries) {
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    pid_ = StartProcess({xvfb, ":" + std::to_string(number), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp", "-noreset"},
                        {});
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < end && ProcessAlive(pid_);
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (Accepts(number)) {
        name_ = ":" + std::to_string(number);
        return;
      }
    }
    Stop();
  }
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testing_support
