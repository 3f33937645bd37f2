/*
 * Runs the server as a foreground daemon. Run starts a service thread that builds the server from
 * the machine's settings, starts it and runs the service loop, while the calling thread runs the
 * main loop. Stop, from any thread, sets stopping_ and stops the server under serverMutex_, then
 * quits the service loop. The service thread then destroys the server and settings and quits the
 * main loop, so Run returns the start's failure text, or empty.
 */
#include "store/server/service/VyrServerLiteService.h"

#include <exception>
#include <thread>

#include "common/Utils.h"
#include "common/UtilsRegistry.h"
#include "store/server/service/StorehubStartNotice.h"

TVyrServerLiteService::TVyrServerLiteService(TVyrServer::TDBModuleFactory moduleFactory)
    : moduleFactory_(std::move(moduleFactory)) {}

TVyrServerLiteService::~TVyrServerLiteService() = default;

void TVyrServerLiteService::NtServiceCreate() {
  if (HasSwitch("show", false) || ParamCount() == 0)
    WriteRegString(platform::Hive::CurrentUser, kWizardRequestKey, "CPREQUEST",
                   kControlPanelRequest);
}

void TVyrServerLiteService::NtServiceStart() {
  settings_ = std::make_unique<TVyrServerRegistry>(platform::Hive::LocalMachine,
                                                   std::string(kServerSettingsKey));
  const TServerMode mode = ServerModeFromSetting(settings_->ReadInteger("ServerMode", 0));
  auto server =
      std::make_unique<TVyrServer>(serviceLoop_, mainLoop_, *settings_, moduleFactory_, mode);
  const auto notice = [this](const std::string& line) {
    if (OnNotice) OnNotice("storehub: " + line + "\n");
  };
  server->OnStorePortNotice = notice;
  server->OnDatabaseNotice = notice;
  TVyrServer* started = server.get();
  {
    const std::lock_guard lock(serverMutex_);
    server_ = std::move(server);
    // Asked to stop before it existed: its start meets no database wait.
    if (stopping_) server_->Stop();
  }
  // Start runs outside the lock so that a concurrent Stop can take the mutex and cancel it
  // meanwhile.
  started->Start();
  if (OnNotice) OnNotice(StorehubStartNotice(*started));
}

void TVyrServerLiteService::NtServiceStop() {
  std::unique_ptr<TVyrServer> server;
  {
    const std::lock_guard lock(serverMutex_);
    server = std::move(server_);
  }
  server.reset();
  settings_.reset();
}

void TVyrServerLiteService::Stop() {
  {
    const std::lock_guard lock(serverMutex_);
    stopping_ = true;
    if (server_) server_->Stop();
  }
  serviceLoop_.Quit();
}

std::string TVyrServerLiteService::Run() {
  std::string failure;
  std::thread service([this, &failure] {
    try {
      NtServiceStart();
      serviceLoop_.Run();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // This also runs after a failed start, so the main loop is quit and Run's join returns.
    NtServiceStop();
    mainLoop_.Quit();
  });
  mainLoop_.Run();
  service.join();
  return failure;
}
