#pragma once

// The Qt event loop as the file interface's loop: the control's events and the monitor's
// hand-overs run on the GUI thread.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/paycontrol/qt/QtEventPoster.h"
#include "tools/filebridge/MainLoop.h"

// Thread: created on the GUI thread, which runs the loop. Invoke from any other thread.
class TQtLoopHost final : public TMainLoop {
 public:
  platform::EventPoster& Poster() override { return poster_; }
  bool Invoke(const Call& call) override;
  std::unique_ptr<TLoopTimer> CreateTimer(Call tick) override;
  void RequestEnd() override;

  // From now on Invoke returns false at once, and callers waiting in it return false: the loop
  // has ended or is about to.
  void End();
  bool Ending() const;

 private:
  platform::QtEventPoster poster_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool ending_ = false;  // guarded by mutex_
};
