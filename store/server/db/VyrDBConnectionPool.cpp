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
  std::vector<std::shared_ptr<TVyrDBConnection>> superseded;
  bool stopped = false;
  {
    std::unique_lock lock(mutex_);
    if (pending_) superseded = std::exchange(*pending_, {});
    stopped = stopped_;
    if (stopped) {
      pending_.reset();
      superseded.insert(superseded.end(), modules.begin(), modules.end());
    } else {
      pending_ = modules;
    }
    retired_.insert(retired_.end(), superseded.begin(), superseded.end());
  }
  for (const auto& module : superseded) {
    if (stopped) module->Stop();
    // It never took a command: nothing to hand over, and it is freed once idle.
    module->HandOver(nullptr);
  }
  if (!stopped) PlacePending();
}

bool TVyrDBConnectionPool::PlacePending() {
  std::vector<std::shared_ptr<TVyrDBConnection>> old, placed;
  {
    std::unique_lock lock(mutex_);
    if (!PlaceLocked(old, placed)) return false;
  }
  HandOver(old, placed);
  return true;
}

bool TVyrDBConnectionPool::PlaceLocked(std::vector<std::shared_ptr<TVyrDBConnection>>& old,
                                       std::vector<std::shared_ptr<TVyrDBConnection>>& placed) {
  if (!pending_ || stopped_) return false;
  // Until its successors connect, a module in place serves on: a wrong password written by a
  // console leaves the stores their database.
  if (!modules_.empty())
    for (const auto& module : *pending_)
      if (!module->IsConnected()) return false;
  placed = std::move(*pending_);
  pending_.reset();
  // A terminal's next commands go to the successor; they wait there for the ones handed over.
  for (size_t i = 0; i < std::min(modules_.size(), placed.size()); ++i)
    placed[i]->HoldForPredecessor();
  old = std::exchange(modules_, placed);
  retired_.insert(retired_.end(), old.begin(), old.end());
  TMutexLock workLock(work_);
  for (auto& [terminal, work] : terminals_) {
    if (work->Slot >= static_cast<int>(modules_.size()))
      work->Slot = -1;
    else if (work->Slot >= 0)
      work->Generation = modules_[work->Slot]->Generation();
  }
  return true;
}

void TVyrDBConnectionPool::HandOver(const std::vector<std::shared_ptr<TVyrDBConnection>>& old,
                                    const std::vector<std::shared_ptr<TVyrDBConnection>>& placed) {
  for (size_t i = 0; i < old.size(); ++i) old[i]->HandOver(i < placed.size() ? placed[i] : nullptr);
}

std::vector<std::shared_ptr<TVyrDBConnection>> TVyrDBConnectionPool::Pending() const {
  std::shared_lock lock(mutex_);
  return pending_ ? *pending_ : std::vector<std::shared_ptr<TVyrDBConnection>>{};
}

bool TVyrDBConnectionPool::HasPending() const {
  std::shared_lock lock(mutex_);
  return pending_.has_value();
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

void TVyrDBConnectionPool::Stop() {
  std::vector<std::shared_ptr<TVyrDBConnection>> all;
  {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    all = modules_;
    all.insert(all.end(), retired_.begin(), retired_.end());
    if (pending_) all.insert(all.end(), pending_->begin(), pending_->end());
  }
  // Each one stopped before any is waited for: a module whose run ends hands what it holds to its
  // successor, which must not run it.
  for (const auto& module : all) module->Stop();
  for (const auto& module : all) module->Disconnect(true);
  for (const auto& module : all) module->EndConsoleQueries();
}

bool TVyrDBConnectionPool::Stopped() const {
  std::shared_lock lock(mutex_);
  return stopped_;
}

void TVyrDBConnectionPool::FreeAll() {
  std::vector<std::shared_ptr<TVyrDBConnection>> released;
  {
    std::unique_lock lock(mutex_);
    released.swap(modules_);
    released.insert(released.end(), retired_.begin(), retired_.end());
    retired_.clear();
    if (pending_) released.insert(released.end(), pending_->begin(), pending_->end());
    pending_.reset();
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
