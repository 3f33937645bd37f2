#pragma once

// The file interface's start and end, as its main form runs them: the second single-instance
// guard, the trace, the payment control, the settings, the folder test, the folder monitor and
// the request timer; and in reverse order at the end.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/SingleAppInstance.h"
#include "common/Trace.h"
#include "platform/paycontrol/PayControl.h"
#include "platform/paycontrol/PayControlScreen.h"
#include "tools/filebridge/Backdrop.h"
#include "tools/filebridge/Dispatcher.h"
#include "tools/filebridge/EventHold.h"
#include "tools/filebridge/MainLoop.h"
#include "tools/filebridge/Monitor.h"
#include "tools/filebridge/Settings.h"

// Thread: the main loop's. The loop must outlive the engine.
class TFileBridgeEngine {
 public:
  static constexpr std::chrono::milliseconds kRequestTimerInterval{1000};

  // Makes the backdrop for the settings and the control once the control exists; the control's
  // events come through the hold, for the backdrop to hold back while it goes up.
  using TBackdropFactory = std::function<std::unique_ptr<TBackdrop>(
      const TFileBridgeSettings&, platform::PayControl&, TEventHold&)>;

  // Makes the screen the simulated control shows its own windows on. `customPromptShows` tells,
  // when asked, whether the backdrop's custom prompt shows the control's prompts in their place.
  using TScreenFactory = std::function<std::unique_ptr<platform::PayControlScreen>(
      std::function<bool()> customPromptShows)>;

  // Without a backdrop factory the program runs without a backdrop; without a screen factory the
  // simulated control shows no windows.
  explicit TFileBridgeEngine(TMainLoop& loop, TBackdropFactory makeBackdrop = nullptr,
                             TScreenFactory makeScreen = nullptr);
  // Stops the monitor, then frees the control and ends the trace after its last lines.
  // REQUIRES: the loop has ended or ends the monitor's Invoke (TMainLoop::Invoke returns false).
  ~TFileBridgeEngine();
  TFileBridgeEngine(const TFileBridgeEngine&) = delete;
  TFileBridgeEngine& operator=(const TFileBridgeEngine&) = delete;

  // Runs the start. False when the program is to end: another instance runs, or the control
  // cannot be created (then no request is ever taken).
  bool Start(std::chrono::milliseconds requestTimerInterval = kRequestTimerInterval);
  // Reads the settings again (when the settings window opens); the monitor takes the input
  // folder from its next scan.
  void ReloadSettings();
  // Traces the stop line and asks the program to end (shutdown asked for by the user or the
  // system).
  void ServiceStopped();

  const TFileBridgeSettings& Settings() const { return settings_; }
  // For the settings window, which applies its changes to the running program.
  TFileBridgeSettings& Settings() { return settings_; }
  platform::PayControl* Control() { return control_.get(); }
  TDispatcher* Dispatcher() { return dispatcher_.get(); }
  // The trace file: the program's name with ".log" in the program folder.
  static std::string TraceFileName();
  // The program's version as its settings window's caption shows it.
  static std::string ProgramVersion();

 private:
  void TestInputFolder();

  TMainLoop& loop_;
  std::unique_ptr<TSingleAppInstance> guard_;
  TTrace trace_{true};
  TFileBridgeSettings settings_;
  TBackdropFactory makeBackdrop_;
  TScreenFactory makeScreen_;
  std::unique_ptr<platform::PayControlScreen> screen_;  // outlives the control
  TEventHold controlEvents_{loop_.Poster()};            // outlives the control
  std::unique_ptr<platform::PayControl> control_;
  std::unique_ptr<TBackdrop> backdrop_;
  std::unique_ptr<TDispatcher> dispatcher_;
  std::unique_ptr<TMonitorThread> monitor_;
  std::unique_ptr<TLoopTimer> requestTimer_;
};
