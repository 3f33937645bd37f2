/*
 * Queues the control's events under a mutex and posts one run call to the loop for each; a run
 * takes the front event unless held, so runs that come while held do nothing. Each posted call
 * keeps a copy of alive_ and does nothing once the destructor has cleared it.
 */
#include "tools/filebridge/EventHold.h"

#include <utility>

void TEventHold::Post(Task task) {
  {
    TMutexLock lock(mutex_);
    events_.push_back(std::move(task));
  }
  PostRun();
}

void TEventHold::PostAfter(std::chrono::milliseconds delay, Task task) {
  loop_.PostAfter(delay, [this, alive = alive_, task = std::move(task)]() mutable {
    if (*alive) Post(std::move(task));
  });
}

void TEventHold::Release() {
  // A Release without a matching Hold does nothing, so holds_ never goes below zero.
  if (holds_ == 0 || --holds_ > 0) return;
  // The runs that came while held ran nothing: one again for each event waiting.
  size_t waiting = 0;
  {
    TMutexLock lock(mutex_);
    waiting = events_.size();
  }
  for (size_t i = 0; i < waiting; ++i) PostRun();
}

void TEventHold::PostRun() {
  loop_.Post([this, alive = alive_] {
    if (*alive) RunNext();
  });
}

void TEventHold::RunNext() {
  if (Holding()) return;
  Task task;
  {
    TMutexLock lock(mutex_);
    if (events_.empty()) return;
    task = std::move(events_.front());
    events_.pop_front();
  }
  task();
}
