#include "tools/logviewer/ui/LongCommand.h"

#include <QApplication>
#include <QMetaObject>
#include <exception>
#include <new>

#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/ui/BackgroundLoad.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/ProgressForm.h"

void TCommandProgress::SetPercent(int percent) {
  if (percent_.exchange(percent, std::memory_order_relaxed) == percent) return;
  QMetaObject::invokeMethod(&form_, [form = &form_, percent] { form->SetPercent(percent); });
}

namespace {

// Why a long command failed, as the user reads it.
std::string FailureReason(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "not enough memory";
  return error.what();
}

// As RunLongCommand, a failure of `work` thrown again here.
TCommandEnd RunWithProgress(TProgressForm& progress, const std::string& text,
                            const TLongWork& work) {
  std::stop_source stop;
  progress.SetText(platform::ToQString(text));
  progress.SetPercent(0);
  progress.OfferStop([stop]() mutable { stop.request_stop(); });
  // Modal while the command runs: the Stop button takes the user's input, no other window does.
  const Qt::WindowModality modality = progress.windowModality();
  progress.setWindowModality(Qt::ApplicationModal);
  progress.show();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The window and the cursor go with the command, also when it fails.
  struct TEndCommand {
    TProgressForm& progress;
    Qt::WindowModality modality;
    ~TEndCommand() {
      QApplication::restoreOverrideCursor();
      progress.OfferStop(nullptr);
      progress.hide();
      progress.setWindowModality(modality);
    }
  } endCommand{progress, modality};
  TCommandProgress told(progress);
  bool whole = false;
  const bool ended =
      RunLoadWhilePainting([&](std::stop_token token) { whole = work(std::move(token), told); },
                           TInputWhileLoading::Handled, stop);
  if (!ended) return TCommandEnd::Quit;
  return whole ? TCommandEnd::Done : TCommandEnd::Stopped;
}

}  // namespace

TCommandEnd RunLongCommand(TLogViewsHost& host, TProgressForm& progress, const std::string& text,
                           const std::string& failed, const TLongWork& work) {
  // Said once the progress window has gone.
  try {
    return RunWithProgress(progress, text, work);
  } catch (const std::exception& error) {
    host.ShowNotification("Error", failed + FailureReason(error));
    return TCommandEnd::Failed;
  }
}
