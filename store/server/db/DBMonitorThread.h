#pragma once

// The database monitor: a thread that looks at every module of the pool every 500 ms, connects
// the ones that are down and tells the server core, on the event loop it was given, that a module
// went down (OnDisconnect, on every pass that finds it down) or came back (OnConnect). A module
// found down is first the pool's lost module (TVyrDBConnectionPool::ModuleLost). Each pass then
// connects the modules made again that wait to take their places (the pool's pending ones) and
// places them once all are connected, and frees the modules the pool let go once they are idle
// (FreeRetired): this thread holds no lock of the server's. A stopped pool is left alone.
//
// Thread: created, started and stopped by the server core; SetMonitoring and SetPool from any
// thread. The notices run on the loop thread while the monitor waits for them. mutex_ guards
// the pool pointer and the stop flag.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/eventloop/EventLoop.h"
#include "store/server/db/VyrDBConnectionPool.h"

class TDBMonitorThread {
 public:
  using TNotifyEvent = std::function<void(TDBMonitorThread& sender)>;

  // REQUIRES: `loop` outlives the monitor; so does `pool` while it is the monitor's pool.
  TDBMonitorThread(TVyrDBConnectionPool* pool, platform::EventLoop& loop);
  // Stop().
  ~TDBMonitorThread();
  TDBMonitorThread(const TDBMonitorThread&) = delete;
  TDBMonitorThread& operator=(const TDBMonitorThread&) = delete;

  // Set before Start().
  TNotifyEvent OnConnect;
  TNotifyEvent OnDisconnect;
  // A module's connect failed (the error's text, also traced); on the monitor's thread.
  std::function<void(TDBMonitorThread& sender, const std::string& error)> OnConnectError;
  // A pending module's connect failed (the error's text, not traced), and pending modules took
  // their places; on the monitor's thread.
  std::function<void(TDBMonitorThread& sender, const std::string& error)> OnPendingError;
  TNotifyEvent OnPendingPlaced;

  // The first pass runs at once.
  void Start();
  // Ends the thread after its current pass and joins it. Not from a notice (it would wait for
  // itself); idempotent.
  void Stop();

  // While off, the passes look at no module.
  void SetMonitoring(bool monitoring) { monitoring_ = monitoring; }
  bool GetMonitoring() const { return monitoring_; }
  void SetPool(TVyrDBConnectionPool* pool);

 private:
  void Execute();
  void Pass(TVyrDBConnectionPool& pool);
  void ConnectPending(TVyrDBConnectionPool& pool);
  void Notify(const TNotifyEvent& event);

  platform::EventLoop& loop_;
  std::atomic<bool> monitoring_{true};
  std::mutex mutex_;
  std::condition_variable wake_;
  TVyrDBConnectionPool* pool_;
  bool stop_ = false;
  std::thread thread_;
};
