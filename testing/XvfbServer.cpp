#include "testing/XvfbServer.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "testing/Processes.h"

namespace testing_support {
namespace {

// The display number the server wrote on a line of its own once it takes connections; empty
// before.
std::string WrittenNumber(const std::string& log) {
  std::istringstream lines(TempFolder::Read(log));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
  }
  return {};
}

}  // namespace

XvfbServer::XvfbServer() {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) return;
  // The server picks a display number no other server holds, so test programs running side by
  // side never share one.
  const std::string log = folder_.File("xvfb.log");
  pid_ = StartProcess(
      {xvfb, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      {.logFile = log});
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < end && ProcessAlive(pid_);
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (const std::string number = WrittenNumber(log); !number.empty()) {
      name_ = ":" + number;
      return;
    }
  }
  Stop();
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
  StopProcess(pid_);
  pid_ = -1;
}

}  // namespace testing_support
