#pragma once

// The cyclic worker component: a thread that waits an interval, runs its execute event and
// repeats while it cycles. Pausing is a flag the worker looks at between cycles, never a thread
// stopped from outside, so a worker is never frozen holding a lock. An exception of the execute
// event is reported and the worker goes on.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest };

// The inner worker thread: runs one routine. Created suspended: no thread exists until the
// first Resume(), so a worker never resumed costs nothing and runs nothing.
// Thread: owned by its creator; the routine runs on the worker. mutex_ guards the suspended
// and wake flags; every wait is on wake_.
class TThreadEx {
 public:
  using TRunRoutine = std::function<void()>;

  explicit TThreadEx(TRunRoutine run = {});
  // Terminates, wakes the routine wherever it waits (also when paused) and joins the thread.
  ~TThreadEx();
  TThreadEx(const TThreadEx&) = delete;
  TThreadEx& operator=(const TThreadEx&) = delete;

  // REQUIRES: before the first Resume().
  void SetRun(TRunRoutine run) { run_ = std::move(run); }
  // Called on the worker thread as it ends. REQUIRES: before the first Resume().
  void SetOnTerminate(std::function<void()> onTerminate) { onTerminate_ = std::move(onTerminate); }

  // Starts the thread the first time; later, lifts a pause.
  void Resume();
  // Pauses the routine at its next WaitWhileSuspended().
  void Suspend();
  bool Suspended() const;
  void Terminate();
  bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
  // Waits until the thread has ended. REQUIRES: not called on the worker thread.
  void WaitFor();

  // Best effort: lowering always works, raising needs the right to do so.
  void SetPriority(TThreadPriority priority);
  TThreadPriority Priority() const { return priority_.load(); }

  // Ends a WaitForWake() of the routine; a wake given while the routine is busy is kept.
  void Wake();

  // For the routine, on its own thread. Each returns false once the thread is terminated.
  bool WaitWhileSuspended();
  // A negative time returns at once; 0 waits 1 ms, so a cycle never spins.
  bool Sleep(int ms);
  bool WaitForWake();
  // As WaitForWake(), but for `ms` milliseconds at most (as Sleep).
  bool WaitForWake(int ms);

 private:
  void Main();
  void ApplyPriority();
  // Waits `ms` milliseconds, or until a wake when `untilWoken`; false once terminated.
  bool Wait(int ms, bool untilWoken);

  TRunRoutine run_;
  std::function<void()> onTerminate_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
  std::atomic<int> tid_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool suspended_ = true;
  bool woken_ = false;
};

// Thread: owned by its creator's thread. OnExecute, OnException and OnTerminate run on the
// worker thread; Interval, Cycled, Suspended and Wake() may be used from any thread.
class TqeThread {
 public:
  using TNotifyEvent = std::function<void(TqeThread& sender)>;
  using TExceptionEvent = std::function<void(const std::exception& error)>;

  explicit TqeThread(std::string name = {});
  // Terminates the worker, wakes it when paused or waiting, and joins it. A subclass that
  // overrides DoExecute() calls Stop() in its own destructor.
  virtual ~TqeThread();
  TqeThread(const TqeThread&) = delete;
  TqeThread& operator=(const TqeThread&) = delete;

  const std::string& Name() const { return name_; }

  // REQUIRES for the three events: set before the first Resume().
  void SetOnExecute(TNotifyEvent onExecute) { onExecute_ = std::move(onExecute); }
  // Replaces the process's thread exception reporter for this worker.
  void SetOnException(TExceptionEvent onException) { onException_ = std::move(onException); }
  void SetOnTerminate(std::function<void()> onTerminate);

  // Milliseconds waited before each cycle; default 0 (which waits 1 ms), negative: no wait.
  int Interval() const { return interval_.load(); }
  void SetInterval(int ms) { interval_ = ms; }
  // Repeat until terminated; default false (the event runs once).
  bool Cycled() const { return cycled_.load(); }
  void SetCycled(bool cycled) { cycled_ = cycled; }
  // Default true: the worker waits for Resume().
  bool Suspended() const { return thread_.Suspended(); }
  void SetSuspended(bool suspended);
  void Suspend() { thread_.Suspend(); }
  void Resume() { thread_.Resume(); }
  void SetPriority(TThreadPriority priority) { thread_.SetPriority(priority); }
  TThreadPriority Priority() const { return thread_.Priority(); }

  // With WaitForWake set, a cycle also waits for Wake(): a queue consumer sleeps until an item
  // arrives instead of looking every interval. A wake given during a cycle is kept.
  bool WaitForWake() const { return waitForWake_.load(); }
  void SetWaitForWake(bool waitForWake) { waitForWake_ = waitForWake; }
  void Wake() { thread_.Wake(); }

  bool Terminated() const { return thread_.Terminated(); }
  // Asks the worker to end after its current cycle and waits until it has. REQUIRES: not called
  // from the worker itself.
  void Stop();

 protected:
  // The run loop, on the worker thread.
  virtual void DoExecute();
  // On the worker thread: OnException when set, else the process's reporter.
  virtual void HandleException(const std::exception& error);

 private:
  void ExecuteGuarded();

  std::string name_;
  TNotifyEvent onExecute_;
  TExceptionEvent onException_;
  std::atomic<int> interval_{0};
  std::atomic<bool> cycled_{false};
  std::atomic<bool> waitForWake_{false};
  TThreadEx thread_;  // last: its thread ends before the members above go
};

// "Thread <name> raised exception class <class> with message '<message>'."
std::string ThreadExceptionText(std::string_view threadName, const std::exception& error);
// Where workers without an OnException event report (a program without windows passes its
// trace); standard error until one is set. Any thread.
void SetThreadExceptionReporter(std::function<void(const std::string& text)> reporter);
