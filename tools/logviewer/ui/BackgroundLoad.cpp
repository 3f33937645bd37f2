#include "tools/logviewer/ui/BackgroundLoad.h"

#include <QEventLoop>
#include <atomic>
#include <exception>
#include <thread>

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
  loop.exec(input == TInputWhileLoading::Held ? QEventLoop::ExcludeUserInputEvents
                                              : QEventLoop::AllEvents);
  const bool whole = ended.load(std::memory_order_acquire);
  if (!whole) stop.request_stop();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return whole;
}
