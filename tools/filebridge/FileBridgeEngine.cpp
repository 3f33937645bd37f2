/*
 * Starts the file interface and ends it in reverse. Start takes the single-instance guard and sets
 * up the trace, then builds the control with controlEvents_ as its event poster, followed by the
 * backdrop and the dispatcher. It then loads the settings, tests the folder, and starts the
 * monitor and the request timer, whose callbacks both go to the dispatcher. The destructor stops
 * the monitor thread first, then frees each part before the ones it was built on.
 */
#include "tools/filebridge/FileBridgeEngine.h"

#include <filesystem>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsRegistry.h"
#include "platform/files/RegularFile.h"
#include "platform/paycontrol/PayControlFactory.h"
#include "tools/filebridge/Defs.h"

namespace {

constexpr std::string_view kGuardName = "filebridgeMutex";
constexpr std::string_view kTestFile = "KestrovaFile.test.tmp";

std::string ProgramPath() {
  std::error_code error;
  // Follows the running executable's link. If that fails, it falls back to the first command-line
  // argument.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? ParamStr(0) : path.string();
}

}  // namespace

TFileBridgeEngine::TFileBridgeEngine(TMainLoop& loop, TBackdropFactory makeBackdrop,
                                     TScreenFactory makeScreen)
    : loop_(loop), makeBackdrop_(std::move(makeBackdrop)), makeScreen_(std::move(makeScreen)) {}

TFileBridgeEngine::~TFileBridgeEngine() {
  // The monitor thread is ended and joined before anything its callback reaches into is freed.
  if (monitor_) {
    monitor_->Terminate();
    monitor_->WaitFor();
  }
  monitor_.reset();
  requestTimer_.reset();
  dispatcher_.reset();
  backdrop_.reset();
  control_.reset();
  screen_.reset();
  // Debug logging is unhooked from the trace before the trace stops.
  SetDebugLogTrace(nullptr);
  trace_.Stop();
}

std::string TFileBridgeEngine::TraceFileName() {
  std::string name = std::filesystem::path(ParamStr(0)).stem().string();
  // With an empty stem, the trace falls back to the name "filebridge.log".
  if (name.empty()) name = "filebridge";
  return GetProgramFolder() + name + ".log";
}

std::string TFileBridgeEngine::ProgramVersion() { return GetFileVersionStr(ProgramPath()); }

bool TFileBridgeEngine::Start(std::chrono::milliseconds requestTimerInterval) {
  // The guard stays held in guard_ for the engine's whole life.
  guard_ = std::make_unique<TSingleAppInstance>(kGuardName);
  if (guard_->AlreadyRunning()) {
    loop_.RequestEnd();
    return false;
  }
  const int32_t traceLevel =
      StrToIntDef(ReadRegString(platform::Hive::LocalMachine, kSettingsKey, "TraceLevel", "0"), 0);
  // Out-of-range levels fall back to 0, and so does any text that is not a number: "5" gives 0,
  // while "2" gives 2.
  SetTraceLevel(traceLevel >= 0 && traceLevel <= 2 ? traceLevel : 0);
  trace_.SetFileName(TraceFileName());
  SetDebugLogTrace(&trace_);
  DebugError("***** Service Started " + std::string(kTitle) + " " + ProgramVersion() + " ******");
  trace_.Resume();

  if (makeScreen_) {
    // The callback reads backdrop_ when asked, so it answers false until the backdrop has been
    // made below.
    screen_ = makeScreen_([this] { return backdrop_ && backdrop_->ShowsCustomPrompt(); });
  }
  try {
    control_ =
        platform::CreatePayControl(platform::PayControlClassId(), controlEvents_, screen_.get());
  } catch (const std::exception& error) {
    DebugError(std::string("Error occurred creating activeX control. Kestrova is not installed "
                           "correctly: ") +
               error.what());
    loop_.RequestEnd();
    return false;
  }
  if (makeBackdrop_) backdrop_ = makeBackdrop_(settings_, *control_, controlEvents_);
  // With no factory, or a factory that returns null, a TNoBackdrop stands in, so the dispatcher
  // always gets a backdrop.
  if (!backdrop_) backdrop_ = std::make_unique<TNoBackdrop>();
  dispatcher_ = std::make_unique<TDispatcher>(*control_, settings_, *backdrop_, loop_);
  // Events are attached before the monitor can hand over any request.
  dispatcher_->AttachEvents();

  DebugError("Loading settings from the registry...");
  LoadSettings(settings_);
  DebugError("Input Dir : " + settings_.InputFolder);
  TestInputFolder();

  monitor_ = std::make_unique<TMonitorThread>(loop_);
  monitor_->SetInputFolder(settings_.InputFolder);
  monitor_->SetInterval(settings_.MonitorDirectoryTimeoutMSecs);
  monitor_->SetOnNewRequest(
      [this](const std::string& fileName) { dispatcher_->NewRequest(fileName); });
  // The folder and the interval are set before Resume starts the scans.
  monitor_->Resume();

  dispatcher_->SetAutoPrintReceipts(false);
  // Receipt auto-printing is turned off in both the dispatcher and the control.
  control_->SetFlag(platform::PayProperty::ReceiptAutoPrint, false);
  requestTimer_ = loop_.CreateTimer([this] { dispatcher_->RequestTimerTimer(); });
  requestTimer_->Start(requestTimerInterval);
  return true;
}

void TFileBridgeEngine::ReloadSettings() {
  LoadSettings(settings_);
  // Only the input folder is passed on to the running monitor.
  if (monitor_) monitor_->SetInputFolder(settings_.InputFolder);
}

void TFileBridgeEngine::ServiceStopped() {
  DebugError("********* Service Stopped. **********");
  loop_.RequestEnd();
}

void TFileBridgeEngine::TestInputFolder() {
  // Written in place, never creating the folder (a missing folder is reported, not made), nor
  // through an entry planted under the name.
  const std::string testFile = settings_.InputFolder + std::string(kTestFile);
  DebugError("Testing file write...");
  DebugError(platform::WriteRegularFile(testFile, "test") ? "File write ok" : "File write fail");
  DebugError("Testing file read...");
  std::string text;
  // The read is capped at MaxRequestSize; empty text counts as a failed read, since "test" was
  // written.
  platform::ReadRegularFile(testFile, size_t(settings_.MaxRequestSize), text);
  DebugError(!text.empty() ? "File read ok" : "File read fail");
  DebugError("Testing file delete...");
  std::error_code error;
  // The error_code form does not throw; it returns false when nothing was removed.
  DebugError(std::filesystem::remove(testFile, error) ? "File delete ok" : "File delete fail");
}
