#include "store/server/db/DBMonitorThread.h"

#include <chrono>

#include "store/server/VyrServerLog.h"

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(500);

}  // namespace

TDBMonitorThread::TDBMonitorThread(TVyrDBConnectionPool* pool, platform::EventLoop& loop)
    : loop_(loop), pool_(pool) {}

TDBMonitorThread::~TDBMonitorThread() { Stop(); }

void TDBMonitorThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TDBMonitorThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TDBMonitorThread::SetPool(TVyrDBConnectionPool* pool) {
  std::lock_guard lock(mutex_);
  pool_ = pool;
}

void TDBMonitorThread::Notify(const TNotifyEvent& event) {
  if (event) loop_.Invoke([&] { event(*this); });
}

void TDBMonitorThread::ConnectPending(TVyrDBConnectionPool& pool) {
  for (const auto& module : pool.Pending()) {
    if (!monitoring_) return;
    if (module->IsConnected()) continue;
    try {
      module->Connect();
    } catch (const std::exception& error) {
      if (OnPendingError) OnPendingError(*this, error.what());
      return;
    }
  }
  if (monitoring_ && pool.PlacePending() && OnPendingPlaced) OnPendingPlaced(*this);
}

void TDBMonitorThread::Pass(TVyrDBConnectionPool& pool) {
  pool.FreeRetired();
  if (pool.Stopped()) return;
  const auto modules = pool.Modules();
  // Every module found down has its work answered and its terminals let go first: before the
  // server hears of it, so that a store port closed for it closes after the answers, and whatever
  // a connect below raises.
  for (size_t index = 0; index < modules.size(); ++index)
    if (monitoring_ && !modules[index]->IsConnected()) pool.ModuleLost(static_cast<int>(index));
  // Before the modules in place, whose failures end the pass: the ones made to follow them may
  // connect where they do not.
  ConnectPending(pool);
  for (const auto& module : pool.Modules()) {
    if (!monitoring_ || module->IsConnected()) continue;
    try {
      if (static_cast<bool>(OnConnect) == module->ConnectNotified.load()) Notify(OnDisconnect);
      module->Connect();
      if (module->IsConnected() && OnConnect) {
        module->ConnectNotified = true;
        Notify(OnConnect);
      }
    } catch (const std::exception& error) {
      WriteTraceException(
          "TDBMonitorThread", "Execute", kTraceLevelError, &error,
          "Error connecting to database. " + DBConnectionDetailsText(module->ConnectionDetails));
      if (OnConnectError) OnConnectError(*this, error.what());
      return;
    }
  }
}

void TDBMonitorThread::Execute() {
  std::unique_lock lock(mutex_);
  while (!stop_ && !loop_.Quitting() && pool_ != nullptr) {
    TVyrDBConnectionPool* pool = pool_;
    lock.unlock();
    Pass(*pool);
    lock.lock();
    wake_.wait_for(lock, kPassInterval, [this] { return stop_; });
  }
}
