#pragma once

// Delivers a payment control's events through the Qt event loop of the thread that created the
// poster (the GUI thread in programs).

#include <QObject>

#include "platform/paycontrol/EventPoster.h"

namespace platform {

// Thread: Post may be called from any thread; the calls run on the creating thread's loop.
// Calls still queued when the poster is destroyed are dropped.
class QtEventPoster final : public EventPoster {
 public:
  void Post(Task task) override;
  void PostAfter(std::chrono::milliseconds delay, Task task) override;

 private:
  QObject context_;
};

// Lets the Qt loop of the calling thread handle what waits, posted calls included, as a wait that
// keeps the program responsive must. Qt's GLib loop alone does not hand posted calls to code
// that itself runs from a posted call.
void ProcessPendingEvents();

}  // namespace platform
