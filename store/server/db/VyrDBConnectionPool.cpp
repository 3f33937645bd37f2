#include "store/server/db/VyrDBConnectionPool.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// FNV-1a: the terminal's key as a number, the same in every run.
uint64_t KeyHash(std::string_view key) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// splitmix64's finaliser: every bit of the key and the slot spread over the rank.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

// Counts its command on the terminal's entry until the command goes.
class TVyrDBConnectionPool::TTerminalClaim : public TDBCmdClaim {
 public:
  TTerminalClaim(TVyrDBConnectionPool& pool, std::string terminal,
                 std::shared_ptr<TTerminalWork> work)
      : pool_(pool), terminal_(std::move(terminal)), work_(std::move(work)) {}
  ~TTerminalClaim() override { pool_.Release(terminal_, work_); }

 private:
  TVyrDBConnectionPool& pool_;
  const std::string terminal_;
  const std::shared_ptr<TTerminalWork> work_;
};

TVyrDBConnectionPool::~TVyrDBConnectionPool() { FreeAll(); }

void TVyrDBConnectionPool::Replace(std::vector<std::shared_ptr<TVyrDBConnection>> modules) {
  std::vector<std::shared_ptr<TVyrDBConnection>> old;
  {
    std::unique_lock lock(mutex_);
    // A terminal's next commands go to the successor; they wait there for the ones handed over.
    for (size_t i = 0; i < std::min(modules_.size(), modules.size()); ++i)
      modules[i]->HoldForPredecessor();
    old = std::exchange(modules_, modules);
    retired_.insert(retired_.end(), old.begin(), old.end());
    TMutexLock workLock(work_);
    for (auto& [terminal, work] : terminals_) {
      if (work->Slot >= static_cast<int>(modules_.size()))
        work->Slot = -1;
      else if (work->Slot >= 0)
        work->Generation = modules_[work->Slot]->Generation();
    }
  }
  for (size_t i = 0; i < old.size(); ++i)
    old[i]->HandOver(i < modules.size() ? modules[i] : nullptr);
}

size_t TVyrDBConnectionPool::Count() const {
  std::shared_lock lock(mutex_);
  return modules_.size();
}

std::shared_ptr<TVyrDBConnection> TVyrDBConnectionPool::Module(int index) const {
  std::shared_lock lock(mutex_);
  return index >= 0 && static_cast<size_t>(index) < modules_.size() ? modules_[index] : nullptr;
}

std::vector<std::shared_ptr<TVyrDBConnection>> TVyrDBConnectionPool::Modules() const {
  std::shared_lock lock(mutex_);
  return modules_;
}

int TVyrDBConnectionPool::PickConnection() const {
  std::shared_lock lock(mutex_);
  return PickConnectionLocked();
}

int TVyrDBConnectionPool::PickConnectionLocked() const {
  size_t best = std::numeric_limits<size_t>::max();
  int answer = -1;
  for (size_t i = 0; i < modules_.size(); ++i) {
    if (!modules_[i]->IsConnected()) continue;
    const size_t queued = modules_[i]->QueueCount();
    if (best >= queued) {
      best = queued;
      answer = static_cast<int>(i);
      if (queued == 0) return answer;
    }
  }
  return answer;
}

int TVyrDBConnectionPool::RankFirst(std::string_view terminal) const {
  const uint64_t key = KeyHash(terminal);
  int answer = -1;
  uint64_t best = 0;
  for (size_t i = 0; i < modules_.size(); ++i) {
    if (!modules_[i]->IsConnected()) continue;
    const uint64_t rank = Mix(key + 0x9e3779b97f4a7c15ull * (i + 1));
    if (answer < 0 || rank > best) {
      best = rank;
      answer = static_cast<int>(i);
    }
  }
  return answer;
}

bool TVyrDBConnectionPool::TPick::Queue(std::unique_ptr<TDBCmd> cmd) {
  if (!Module) return false;
  cmd->Claim = std::move(Claim);
  cmd->Generation = Generation;
  return Module->HandleVyrClientRequest(std::move(cmd));
}

bool TVyrDBConnectionPool::LetGo(const TTerminalWork& work) const {
  if (work.Slot < 0) return false;
  return static_cast<size_t>(work.Slot) >= modules_.size() ||
         modules_[work.Slot]->Generation() != work.Generation;
}

TVyrDBConnectionPool::TPick TVyrDBConnectionPool::Pick(std::string_view terminal) {
  std::shared_lock lock(mutex_);
  if (terminal.empty()) {
    const int index = PickConnectionLocked();
    if (index < 0) return {};
    return {modules_[index], index, nullptr, std::nullopt};
  }
  TMutexLock workLock(work_);
  auto found = terminals_.find(std::string(terminal));
  if (found != terminals_.end() && LetGo(*found->second)) {
    terminals_.erase(found);
    found = terminals_.end();
  }
  if (found != terminals_.end()) {
    // Its earlier commands are still there: this one waits behind them.
    const int slot = found->second->Slot;
    if (slot < 0 || !modules_[slot]->IsConnected()) return {};
  } else {
    const int slot = RankFirst(terminal);
    if (slot < 0) return {};
    auto work =
        std::make_shared<TTerminalWork>(TTerminalWork{slot, modules_[slot]->Generation(), 0});
    found = terminals_.emplace(std::string(terminal), std::move(work)).first;
  }
  TTerminalWork& work = *found->second;
  ++work.Commands;
  return {modules_[work.Slot], work.Slot,
          std::make_unique<TTerminalClaim>(*this, found->first, found->second), work.Generation};
}

void TVyrDBConnectionPool::Release(const std::string& terminal,
                                   const std::shared_ptr<TTerminalWork>& work) {
  TMutexLock workLock(work_);
  if (--work->Commands > 0) return;
  // A terminal let go meanwhile has an entry of its own now, or none.
  const auto found = terminals_.find(terminal);
  if (found != terminals_.end() && found->second == work) terminals_.erase(found);
}

void TVyrDBConnectionPool::ModuleLost(int index) {
  const std::shared_ptr<TVyrDBConnection> module = Module(index);
  if (!module || module->IsConnected() || !module->ConnectionLost()) return;
  // Let go already (Pick finds them so); their entries go now.
  std::shared_lock lock(mutex_);
  TMutexLock workLock(work_);
  for (auto entry = terminals_.begin(); entry != terminals_.end();)
    entry = LetGo(*entry->second) ? terminals_.erase(entry) : std::next(entry);
}

bool TVyrDBConnectionPool::AnyConnected() const {
  std::shared_lock lock(mutex_);
  for (const auto& module : modules_) {
    if (module->IsConnected()) return true;
  }
  return false;
}

void TVyrDBConnectionPool::DisconnectAll(bool forced) {
  for (const auto& module : Modules()) module->Disconnect(forced);
}

void TVyrDBConnectionPool::FreeAll() {
  std::vector<std::shared_ptr<TVyrDBConnection>> released;
  {
    std::unique_lock lock(mutex_);
    released.swap(modules_);
    released.insert(released.end(), retired_.begin(), retired_.end());
    retired_.clear();
  }
}

void TVyrDBConnectionPool::FreeRetired() {
  // Freeing a module lets go of the successor it handed its work to, which may then be free too.
  for (bool freed = true; freed;) {
    std::vector<std::shared_ptr<TVyrDBConnection>> idle;
    {
      std::unique_lock lock(mutex_);
      // Held by the pool alone, none can be handed out again: this thread frees it.
      const auto free = std::stable_partition(retired_.begin(), retired_.end(), [](const auto& m) {
        return !(m.use_count() == 1 && m->HandedOver());
      });
      std::move(free, retired_.end(), std::back_inserter(idle));
      retired_.erase(free, retired_.end());
    }
    freed = !idle.empty();
  }
}
