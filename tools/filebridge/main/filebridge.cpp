// filebridge: lets a POS that can only exchange files drive the payment control. No arguments;
// its folder is QUILLANE_HOME (trace "filebridge.log"), its settings are in the registry store.
// SIGTERM, SIGINT and SIGHUP (the end of the session) trace the stop line and end it. Its settings
// window (hidden at start) opens from the tray icon; while an operation runs it may cover the
// desktop with its backdrop.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>

#include "common/SingleAppInstance.h"
#include "common/Utils.h"
#include "tools/filebridge/ui/FileBridgeProgram.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// Signals arrive as bytes on a pipe the loop watches, so the stop runs on the loop thread.
void CatchStopSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  InitCommandLine(argc, argv);
  TSingleAppInstance guard("Kestrova-filebridge");
  if (guard.AlreadyRunning()) return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName("filebridge");
  CatchStopSignals();
  return RunFileBridge(signalPipe[0]);
}
