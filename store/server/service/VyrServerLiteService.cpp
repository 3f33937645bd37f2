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
  server_ = std::make_unique<TVyrServer>(serviceLoop_, mainLoop_, *settings_, moduleFactory_, mode);
  server_->OnStorePortNotice = [this](const std::string& line) {
    if (OnNotice) OnNotice("storehub: " + line + "\n");
  };
  server_->Start();
  if (OnNotice) OnNotice(StorehubStartNotice(*server_));
}

void TVyrServerLiteService::NtServiceStop() {
  server_.reset();
  settings_.reset();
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
    NtServiceStop();
    mainLoop_.Quit();
  });
  mainLoop_.Run();
  service.join();
  return failure;
}
