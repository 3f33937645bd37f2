/*
 * Runs a worker loop on a std::thread, with pause, wake and terminate signals kept under one mutex
 * and condition variable. TThreadEx owns the thread: the first Resume starts it, and Main records
 * the kernel thread id so that a priority set before or after the start is applied. Main then runs
 * the routine and the terminate callback. TqeThread wraps one TThreadEx whose routine is
 * DoExecute: wait while suspended, sleep the interval, optionally wait for a wake, then run
 * onExecute_ guarded. An escaping exception goes to onException_, else to a process-wide reporter,
 * else to stderr.
 */
#include "common/qeThread.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Shared by all threads. Report copies it under the lock and calls it outside, so a reporter may
// itself call SetThreadExceptionReporter without deadlocking.
std::mutex reporterMutex;
std::function<void(const std::string&)> reporter;

// __cxa_demangle allocates with malloc, hence free. When demangling fails, the raw typeid name is
// used.
std::string ClassName(const std::exception& error) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(error).name());
}

void Report(const std::string& text) {
  std::function<void(const std::string&)> report;
  {
    std::lock_guard lock(reporterMutex);
    report = reporter;
  }
  // If the reporter throws, the text is still printed to stderr.
  if (report) {
    try {
      report(text);
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Maps a priority to a nice value, where lower means more CPU time; a value outside the enum gets
// 0.
int NiceOf(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::tpIdle:
      return 19;
    case TThreadPriority::tpLowest:
      return 10;
    case TThreadPriority::tpLower:
      return 5;
    case TThreadPriority::tpNormal:
      return 0;
    case TThreadPriority::tpHigher:
      return -5;
    case TThreadPriority::tpHighest:
      return -10;
  }
  return 0;
}

}  // namespace

std::string ThreadExceptionText(std::string_view threadName, const std::exception& error) {
  // For example: "Thread W raised exception class std::runtime_error with message 'x'.".
  return "Thread " + std::string(threadName) + " raised exception class " + ClassName(error) +
         " with message '" + error.what() + "'.";
}

void SetThreadExceptionReporter(std::function<void(const std::string&)> newReporter) {
  std::lock_guard lock(reporterMutex);
  reporter = std::move(newReporter);
}

// TThreadEx

TThreadEx::TThreadEx(TRunRoutine run) : run_(std::move(run)) {}

// Terminate first, so that a worker blocked in any wait wakes and ends; otherwise the join in
// WaitFor could wait forever.
TThreadEx::~TThreadEx() {
  Terminate();
  WaitFor();
}

void TThreadEx::Resume() {
  std::lock_guard lock(mutex_);
  suspended_ = false;
  // The thread starts only when none is held, so repeated Resumes only unpause. After WaitFor has
  // taken the thread, a Resume starts a new one.
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Main(); });
  }
  wake_.notify_all();
}

void TThreadEx::Suspend() {
  std::lock_guard lock(mutex_);
  suspended_ = true;
}

bool TThreadEx::Suspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

void TThreadEx::Terminate() {
  std::lock_guard lock(mutex_);
  // Set under the mutex, so a waiter between checking its predicate and blocking cannot miss this
  // notify.
  terminated_.store(true, std::memory_order_release);
  wake_.notify_all();
}

void TThreadEx::WaitFor() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined outside it, because the worker needs the mutex in its
    // waits to finish. A second WaitFor finds nothing to join.
    thread.swap(thread_);
  }
  if (thread.joinable()) thread.join();
}

void TThreadEx::SetPriority(TThreadPriority priority) {
  priority_ = priority;
  ApplyPriority();
}

void TThreadEx::ApplyPriority() {
  const int tid = tid_.load();
  // tid_ is 0 until Main records it. Main applies a non-normal priority itself, so setting it
  // before the start still takes effect.
  if (tid != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(priority_.load()));
}

void TThreadEx::Wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_all();
}

bool TThreadEx::WaitWhileSuspended() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !suspended_ || Terminated(); });
  return !Terminated();
}

bool TThreadEx::Sleep(int ms) { return Wait(ms, false); }

bool TThreadEx::WaitForWake() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return woken_ || Terminated(); });
  // Consumes the wake, so one Wake lets one wait through.
  woken_ = false;
  return !Terminated();
}

bool TThreadEx::WaitForWake(int ms) { return Wait(ms, true); }

bool TThreadEx::Wait(int ms, bool untilWoken) {
  // A negative time returns at once. A zero time still waits 1 ms.
  if (ms < 0) return !Terminated();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == 0 ? 1 : ms);
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, deadline, [&] { return (untilWoken && woken_) || Terminated(); });
  // The wake flag is cleared even on a timeout. The result is false only on termination, never on
  // a timeout.
  if (untilWoken) woken_ = false;
  return !Terminated();
}

void TThreadEx::Main() {
  // gettid gives the id that setpriority with PRIO_PROCESS applies to this one thread.
  tid_ = static_cast<int>(gettid());
  if (priority_.load() != TThreadPriority::tpNormal) ApplyPriority();
  if (run_) run_();
  if (onTerminate_) onTerminate_();
}

// TqeThread

TqeThread::TqeThread(std::string name) : name_(std::move(name)) {
  // The routine captures this; the destructor's Stop joins the thread before the members it uses
  // are gone.
  thread_.SetRun([this] { DoExecute(); });
}

TqeThread::~TqeThread() { Stop(); }

void TqeThread::SetOnTerminate(std::function<void()> onTerminate) {
  thread_.SetOnTerminate(std::move(onTerminate));
}

void TqeThread::SetSuspended(bool suspended) {
  if (suspended) {
    thread_.Suspend();
  } else {
    thread_.Resume();
  }
}

void TqeThread::Stop() {
  thread_.Terminate();
  thread_.WaitFor();
}

void TqeThread::DoExecute() {
  while (thread_.WaitWhileSuspended()) {
    if (!thread_.Sleep(Interval())) break;
    // When WaitForWake() is true, each cycle after its sleep also blocks until Wake or
    // termination.
    if (WaitForWake() && !thread_.WaitForWake()) break;
    if (thread_.Suspended()) {
      // Paused during the wait: hold before the cycle, and keep a wake taken meanwhile, or an
      // item that arrived during the pause would wait for the next one.
      if (WaitForWake()) thread_.Wake();
      continue;
    }
    ExecuteGuarded();
    // The loop ends after this run when Cycled() returns false.
    if (!Cycled()) break;
  }
}

void TqeThread::ExecuteGuarded() {
  if (!onExecute_) return;
  try {
    onExecute_(*this);
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    // Non-standard exceptions are wrapped so they take the same handler and reporter path.
    HandleException(std::runtime_error("exception of an unknown type"));
  }
}

void TqeThread::HandleException(const std::exception& error) {
  if (onException_) {
    try {
      onException_(error);
      return;
    } catch (...) {
      // The handler failed with it: the error still reaches the reporter.
    }
  }
  Report(ThreadExceptionText(name_, error));
}
