#include "tools/logviewer/ui/BackgroundLoad.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace {

// Drops the user's input to every window while it lives. A close passes: the X platform counts
// a window manager's close request as input, so a loop run without input would leave it
// waiting, and quitting could not stop the worker.
class TUserInputDrop final : public QObject {
 public:
  TUserInputDrop() { QCoreApplication::instance()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        return event->isInputEvent();
    }
  }
};

}  // namespace

bool RunLoadWhilePainting(const std::function<void(std::stop_token)>& load,
                          TInputWhileLoading input, std::stop_source stop) {
  QEventLoop loop;
  std::atomic<bool> ended{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      load(stop.get_token());
    } catch (...) {
      failure = std::current_exception();
    }
    ended.store(true, std::memory_order_release);
    // Posted after everything the load posted, so that all of it is handled before the wait
    // ends; dropped with the loop should the wait have ended otherwise.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  {
    std::optional<TUserInputDrop> drop;
    if (input == TInputWhileLoading::Dropped) drop.emplace();
    loop.exec();
  }
  const bool whole = ended.load(std::memory_order_acquire);
  if (!whole) stop.request_stop();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return whole;
}
