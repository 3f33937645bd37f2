#pragma once

// storehub as a foreground daemon: the service's start on a service thread that then runs the
// service loop, the application main loop on the calling thread, and the stop when Stop() is
// called (SIGTERM or SIGINT in the program). A start that fails ends the run with its reason.
//
// Thread: Run() on the program's main thread; Stop() from any thread, also before or during
// the start. serverMutex_ guards server_ (its pointer) and stopping_.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/eventloop/EventLoop.h"
#include "store/server/VyrServer.h"

// The configuration wizard's request under the current user's key.
inline constexpr std::string_view kWizardRequestKey = "Software\\Quillane\\Vyr\\Vyr-Server\\";
inline constexpr std::string_view kControlPanelRequest = "#0008SCP";

class TVyrServerLiteService {
 public:
  explicit TVyrServerLiteService(TVyrServer::TDBModuleFactory moduleFactory);
  ~TVyrServerLiteService();
  TVyrServerLiteService(const TVyrServerLiteService&) = delete;
  TVyrServerLiteService& operator=(const TVyrServerLiteService&) = delete;

  // Without parameters, or with the switch "show", asks the wizard for its control panel
  // ("CPREQUEST"); a failure is ignored.
  void NtServiceCreate();
  // Starts the server, serves until Stop(), stops it. Empty when the start went well, else why
  // it failed.
  std::string Run();
  // Ends Run(): the server's database modules cancelled at once (TVyrServer::Stop), whatever the
  // service thread waits for, then the service loop ended.
  void Stop();

  // What the operator is told: once the start went well, on the service thread, where the server
  // listens and keeps its database and trace (StorehubStartNotice); later, on the main loop, each
  // line of the store port's that TVyrServer::OnStorePortNotice gives. Lines end with a line feed.
  std::function<void(const std::string& notice)> OnNotice;

 private:
  void NtServiceStart();
  void NtServiceStop();

  TVyrServer::TDBModuleFactory moduleFactory_;
  platform::EventLoop mainLoop_;
  platform::EventLoop serviceLoop_;
  std::unique_ptr<TVyrServerRegistry> settings_;
  std::mutex serverMutex_;
  std::unique_ptr<TVyrServer> server_;
  bool stopping_ = false;
};
