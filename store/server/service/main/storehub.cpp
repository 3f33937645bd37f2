// storehub: the store server, in the foreground until SIGTERM or SIGINT. Exit code 0 after a
// stop, 1 when it could not start (the reason on standard error).

#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "common/Utils.h"
#include "common/UtilsFileSystem.h"
#include "common/qeThread.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"
#include "store/server/service/VyrServerLiteService.h"

namespace {

std::shared_ptr<TVyrDBConnection> CreateDBModule(TDBType kind) {
  if (kind == TDBType::SQLServer) return std::make_shared<TVyrDBConnectionSQLSRV>();
  return std::make_shared<TVyrDBConnectionACCESS>();
}

}  // namespace

int main(int argc, char* argv[]) {
  InitCommandLine(argc, argv);
  // Every thread inherits the mask: the signals reach only the waiting thread below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  SetThreadExceptionReporter([](const std::string& text) {
    WriteTrace(nullptr, "ThreadException", kTraceLevelError, text);
  });
  DeleteFilesMarkedForReboot();

  TVyrServerLiteService service(CreateDBModule);
  service.NtServiceCreate();
  service.OnNotice = [](const std::string& notice) { std::cerr << notice << std::flush; };
  std::thread signalWaiter([&service, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.Stop();
  });
  const std::string failure = service.Run();
  // Ends the waiter when no signal came.
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();
  if (!failure.empty()) {
    std::cerr << "storehub: cannot start: " << failure << '\n';
    return 1;
  }
  return 0;
}
