// filebridge: lets a POS that can only exchange files drive the payment control. No arguments;
// its folder is QUILLANE_HOME (trace "filebridge.log"), its settings are in the registry store.
// SIGTERM, SIGINT and SIGHUP (the end of the session) trace the stop line and end it. Its settings
// window (hidden at start) opens from the tray icon; while an operation runs it may cover the
// desktop with its backdrop.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "common/SingleAppInstance.h"
#include "common/Utils.h"
#include "platform/desktop/Desktop.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/paycontrol/qt/QtEventPoster.h"
#include "platform/paycontrol/qt/QtPayControlScreen.h"
#include "tools/filebridge/FileBridgeEngine.h"
#include "tools/filebridge/qt/QtLoopHost.h"
#include "tools/filebridge/ui/FormBackdrop.h"
#include "tools/filebridge/ui/MainForm.h"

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
  QApplication::setQuitOnLastWindowClosed(false);
  TQtLoopHost host;
  SetApplicationMessagePump(platform::ProcessPendingEvents, [&host] { return host.Ending(); });
  CatchStopSignals();
  int code = 1;
  {
    const std::unique_ptr<platform::Desktop> desktop = platform::CreateDesktop();
    TFileBridgeEngine engine(
        host,
        [&desktop](const TFileBridgeSettings& settings, platform::PayControl& control,
                   TEventHold& controlEvents) {
          return std::make_unique<TFormBackdrop>(settings, control, controlEvents, *desktop);
        },
        // The custom dialog takes the place of the control's own windows; without a display no
        // one could answer them.
        [](const TFileBridgeSettings& settings) {
          const bool seen = QGuiApplication::platformName() != "offscreen";
          return std::make_unique<platform::QtPayControlScreen>(
              [&settings, seen] { return seen && !settings.Background.CustomDialog; });
        });
    QSocketNotifier stopSignal(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, [&engine] {
      char byte = 0;
      while (read(signalPipe[0], &byte, 1) > 0) {
      }
      engine.ServiceStopped();
    });
    if (engine.Start()) {
      platform::QtDialogs dialogs;
      TMainForm form(
          engine.Settings(), dialogs,
          {[&engine] { engine.ReloadSettings(); }, [&engine] { engine.ServiceStopped(); }},
          TFileBridgeEngine::ProgramVersion());
      form.ShowSettings();
      code = app.exec();
    }
    host.End();
  }
  SetApplicationMessagePump(nullptr, nullptr);
  return code;
}
