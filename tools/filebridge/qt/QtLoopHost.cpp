#include "tools/filebridge/qt/QtLoopHost.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>

bool TQtLoopHost::Invoke(const Call& call) {
  auto finished = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    if (ending_) return false;
  }
  poster_.Post([this, call, finished] {
    call();
    std::lock_guard lock(mutex_);
    *finished = true;
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return *finished || ending_; });
  return *finished;
}

namespace {

// QTimer counts milliseconds in an int: a longer interval would come round to any other.
constexpr std::chrono::milliseconds kLongestInterval{std::numeric_limits<int>::max()};

class TQtTimer final : public TLoopTimer {
 public:
  explicit TQtTimer(TMainLoop::Call tick) { QObject::connect(&timer_, &QTimer::timeout, tick); }
  // An interval beyond about 24.8 days is cut to it.
  void Start(std::chrono::milliseconds every) override {
    timer_.start(std::min(every, kLongestInterval));
  }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<TLoopTimer> TQtLoopHost::CreateTimer(Call tick) {
  return std::make_unique<TQtTimer>(std::move(tick));
}

void TQtLoopHost::RequestEnd() {
  End();
  // Not quit(): that asks every window to close first, and a window that refuses (the settings
  // window hides instead of closing) could keep the program running.
  QCoreApplication::exit(0);
}

void TQtLoopHost::End() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  done_.notify_all();
}

bool TQtLoopHost::Ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}
