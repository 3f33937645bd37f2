#include "store/server/db/VyrDBConnectionPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/messages/VyrCLTSRVMsg.h"

namespace {

// A module whose link and queue a test sets, counting the cancels of its statements.
class FakeModule : public TVyrDBConnection {
 public:
  FakeModule(bool connected, size_t queued) : connected_(connected), queued_(queued) {}
  ~FakeModule() override { Shutdown(); }
  bool IsConnected() const override { return connected_; }
  size_t QueueCount() const override { return queued_; }
  void SetConnected(bool connected) { connected_ = connected; }
  int Cancels() const { return cancels_; }

  // Run at each forced disconnect.
  std::function<void()> OnForcedDisconnect;

 protected:
  void DoDisconnect(bool forced) override {
    if (forced && OnForcedDisconnect) OnForcedDisconnect();
  }
  void CancelStatements() override { ++cancels_; }

 private:
  std::atomic<bool> connected_;
  size_t queued_;
  std::atomic<int> cancels_{0};
};

std::shared_ptr<FakeModule> Fake(bool connected) {
  return std::make_shared<FakeModule>(connected, 0);
}

struct Slot {
  bool connected;
  size_t queued;
};

int Pick(const std::vector<Slot>& slots) {
  std::vector<std::shared_ptr<TVyrDBConnection>> modules;
  for (const Slot& slot : slots)
    modules.push_back(std::make_shared<FakeModule>(slot.connected, slot.queued));
  TVyrDBConnectionPool pool;
  pool.Replace(std::move(modules));
  return pool.PickConnection();
}

TEST(VyrDBConnectionPoolTest, PicksTheConnectedModuleWithTheLeastWork) {
  struct Case {
    std::vector<Slot> slots;
    int expected;
  };
  const Case cases[] = {
      {{{true, 4}, {true, 0}, {true, 0}}, 1},
      {{{true, 3}, {true, 3}, {true, 5}}, 1},
      {{{true, 5}, {true, 3}, {true, 3}}, 2},
      {{{false, 0}, {true, 7}}, 1},
      {{}, -1},
      {{{false, 0}, {false, 2}}, -1},
      {{{true, 0}, {true, 0}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Pick(c.slots), c.expected) << c.slots.size();
}

TEST(VyrDBConnectionPoolTest, AnyConnectedAndFreeAll) {
  TVyrDBConnectionPool pool;
  EXPECT_FALSE(pool.AnyConnected());
  const auto second = std::make_shared<FakeModule>(false, 0);
  pool.Replace({std::make_shared<FakeModule>(false, 0), second});
  EXPECT_FALSE(pool.AnyConnected());
  second->SetConnected(true);
  EXPECT_TRUE(pool.AnyConnected());
  std::shared_ptr<TVyrDBConnection> held = pool.Module(1);
  pool.FreeAll();
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_EQ(pool.PickConnection(), -1);
  EXPECT_TRUE(held->IsConnected());  // a holder keeps its module
  EXPECT_EQ(pool.Module(0), nullptr);
}

// Three connected modules, the first with the most work queued.
class TerminalPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const size_t queued : {5u, 0u, 0u})
      modules_.push_back(std::make_shared<FakeModule>(true, queued));
    pool_.Replace({modules_.begin(), modules_.end()});
  }

  // The data requests the modules answered, "id t" or "id f"; before the modules, which answer
  // what they still hold as they go.
  std::vector<std::string> answered_;
  std::vector<std::shared_ptr<FakeModule>> modules_;
  TVyrDBConnectionPool pool_;
};

// A terminal with nothing under way goes where its key ranks first among the connected modules,
// whatever their queues; while a command of it is queued or running, its next ones follow it
// there, and are refused while that module is down; once none is left, the rank decides again.
TEST_F(TerminalPickTest, ATerminalKeepsItsModuleWhileItsCommandsAreUnderWay) {
  const int first = pool_.Pick("T1").Index;
  ASSERT_GE(first, 0);
  EXPECT_EQ(pool_.Pick("T1").Index, first);

  modules_[first]->SetConnected(false);
  TVyrDBConnectionPool::TPick underWay = pool_.Pick("T1");
  ASSERT_TRUE(underWay.Module);
  ASSERT_TRUE(underWay.Claim);
  const int second = underWay.Index;
  EXPECT_NE(second, first);
  modules_[first]->SetConnected(true);
  // Back, and ranked first, but the terminal's command is still on the other.
  TVyrDBConnectionPool::TPick next = pool_.Pick("T1");
  EXPECT_EQ(next.Index, second);
  modules_[second]->SetConnected(false);
  EXPECT_FALSE(pool_.Pick("T1").Module);
  modules_[second]->SetConnected(true);
  underWay.Claim.reset();
  EXPECT_EQ(pool_.Pick("T1").Index, second);
  next.Claim.reset();
  EXPECT_EQ(pool_.Pick("T1").Index, first);

  // A command of no terminal goes to the least work, and holds no claim.
  const TVyrDBConnectionPool::TPick none = pool_.Pick("");
  EXPECT_EQ(none.Index, 1);
  EXPECT_FALSE(none.Claim);
}

// A data request of a terminal's, queued on its module when the module lost its connection. The
// pool's ModuleLost answers it as a failure and lets the terminal go: its next command goes to a
// connected module, and one it picked before the loss is refused where it was picked, so nothing
// of it runs there afterwards. That claim, released late, leaves the terminal's new entry alone.
TEST_F(TerminalPickTest, ALostModuleAnswersItsQueueAndLetsItsTerminalsGo) {
  for (const auto& module : modules_)
    module->OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource,
                                               const TDBResult& result, platform::odbc::DataSet*) {
      answered_.push_back(id + (result.Success ? " t" : " f"));
    };
  const auto request = [](const char* id) {
    return std::make_unique<TDBCmd>(id, TDBRequestSource::VyrClient, "StpGenUpdCurrentlyOnline",
                                    TDBCmdParamList{}, false);
  };
  TVyrDBConnectionPool::TPick early = pool_.Pick("T1");
  const int lost = early.Index;
  ASSERT_GE(lost, 0);
  TVyrDBConnectionPool::TPick queued = pool_.Pick("T1");
  modules_[lost]->SetConnected(false);
  ASSERT_TRUE(queued.Queue(request("queued")));
  // Down, with the terminal's request still there: the terminal waits for it.
  EXPECT_FALSE(pool_.Pick("T1").Module);

  pool_.ModuleLost(lost);
  EXPECT_EQ(answered_, std::vector<std::string>{"queued f"});
  TVyrDBConnectionPool::TPick next = pool_.Pick("T1");
  ASSERT_TRUE(next.Module);
  EXPECT_NE(next.Index, lost);
  EXPECT_FALSE(early.Queue(request("early")));
  EXPECT_EQ(answered_, std::vector<std::string>{"queued f"});

  // Back, and ranked first, but the terminal's command picked after the loss is still on the
  // other: the early claim, gone with its refused command, did not end that entry.
  modules_[lost]->SetConnected(true);
  EXPECT_EQ(pool_.Pick("T1").Index, next.Index);
  next.Claim.reset();
  EXPECT_EQ(pool_.Pick("T1").Index, lost);
}

// ModuleLost changes nothing for a module that is connected: its terminal keeps it.
TEST_F(TerminalPickTest, AConnectedModuleIsNotLost) {
  TVyrDBConnectionPool::TPick underWay = pool_.Pick("T1");
  pool_.ModuleLost(underWay.Index);
  EXPECT_EQ(modules_[underWay.Index]->Generation(), 0u);
  modules_[underWay.Index]->SetConnected(false);
  EXPECT_FALSE(pool_.Pick("T1").Module);
}

TEST_F(TerminalPickTest, TerminalsSpreadOverTheModules) {
  std::vector<int> counts(modules_.size());
  for (int n = 0; n < 300; ++n) ++counts[pool_.Pick("CA0001|CAT" + std::to_string(n) + "|W").Index];
  for (const int count : counts) EXPECT_GT(count, 60) << count;
}

// Modules made again take the old ones' places: a terminal's commands under way follow its old
// module's work to the one at its place, or are refused while there is none; the old modules are
// freed once handed over and held by no one.
TEST_F(TerminalPickTest, ModulesMadeAgainTakeTheirPlacesAndTheTerminalsUnderWay) {
  // A terminal with a command under way on each module.
  std::vector<std::string> keys(modules_.size());
  std::vector<TVyrDBConnectionPool::TPick> underWay(modules_.size());
  for (int n = 0; n < 1000; ++n) {
    const std::string key = "T" + std::to_string(n);
    TVyrDBConnectionPool::TPick pick = pool_.Pick(key);
    if (underWay[pick.Index].Claim) continue;
    keys[pick.Index] = key;
    underWay[pick.Index] = std::move(pick);
  }
  for (const auto& pick : underWay) ASSERT_TRUE(pick.Claim);
  const std::vector<std::weak_ptr<TVyrDBConnection>> old(modules_.begin(), modules_.end());
  auto successor = std::make_shared<FakeModule>(true, 0);
  pool_.Replace({successor, std::make_shared<FakeModule>(true, 0)});
  EXPECT_EQ(pool_.Count(), 2u);
  for (const auto& module : modules_) EXPECT_TRUE(module->HandedOver());

  EXPECT_EQ(pool_.Pick(keys[0]).Module, successor);
  // Its module went without a successor: refused while its command is under way.
  EXPECT_FALSE(pool_.Pick(keys[2]).Module);
  underWay[2].Claim.reset();
  EXPECT_TRUE(pool_.Pick(keys[2]).Module);

  // Held by the test, the old modules stay; let go, FreeRetired frees them.
  pool_.FreeRetired();
  for (const auto& module : old) EXPECT_FALSE(module.expired());
  modules_.clear();
  underWay.clear();
  pool_.FreeRetired();
  for (const auto& module : old) EXPECT_TRUE(module.expired());

  // Made again twice before the monitor passes: each old module holds the one it handed its work
  // to; one pass frees them all.
  const std::weak_ptr<TVyrDBConnection> first = successor;
  pool_.Replace({std::make_shared<FakeModule>(true, 0)});
  const std::weak_ptr<TVyrDBConnection> second = pool_.Module(0);
  pool_.Replace({std::make_shared<FakeModule>(true, 0)});
  pool_.FreeRetired();
  EXPECT_FALSE(first.expired());  // the test still holds it
  successor.reset();
  pool_.FreeRetired();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(second.expired());
}

// Modules made again wait until each has connected, the modules in place serving on meanwhile:
// no pick finds a waiting one. A later Replace supersedes them, and they go without having taken
// a command; once every new one has connected, they take their places and the old ones hand
// their work over.
TEST_F(TerminalPickTest, ModulesMadeAgainTakeTheirPlacesOnlyOnceEachHasConnected) {
  const std::vector<std::shared_ptr<TVyrDBConnection>> in(modules_.begin(), modules_.end());
  std::vector<std::shared_ptr<TVyrDBConnection>> waiting = {Fake(false), Fake(true)};
  pool_.Replace(waiting);
  EXPECT_TRUE(pool_.HasPending());
  EXPECT_EQ(pool_.Modules(), in);
  for (int n = 0; n < 50; ++n) {
    const TVyrDBConnectionPool::TPick pick = pool_.Pick("T" + std::to_string(n));
    EXPECT_NE(std::find(in.begin(), in.end(), pick.Module), in.end()) << n;
  }
  EXPECT_FALSE(pool_.PlacePending());
  for (const auto& module : modules_) EXPECT_FALSE(module->HandedOver());

  const std::vector<std::shared_ptr<FakeModule>> next = {Fake(false), Fake(false)};
  pool_.Replace({next.begin(), next.end()});
  const std::vector<std::weak_ptr<TVyrDBConnection>> superseded(waiting.begin(), waiting.end());
  for (const auto& module : waiting) EXPECT_TRUE(module->HandedOver());
  waiting.clear();
  pool_.FreeRetired();
  for (const auto& module : superseded) EXPECT_TRUE(module.expired());
  EXPECT_EQ(pool_.Modules(), in);

  next[0]->SetConnected(true);
  EXPECT_FALSE(pool_.PlacePending());
  next[1]->SetConnected(true);
  EXPECT_TRUE(pool_.PlacePending());
  EXPECT_FALSE(pool_.HasPending());
  EXPECT_EQ(pool_.Modules(),
            std::vector<std::shared_ptr<TVyrDBConnection>>(next.begin(), next.end()));
  for (const auto& module : modules_) EXPECT_TRUE(module->HandedOver());
}

// The server stops: every module, in place, handed over to a successor or pending, is stopped,
// its statements cancelled, before the first is disconnected (waited for). None takes a command
// after; the pending ones never take their places, and modules made after the stop are stopped
// at once.
TEST(VyrDBConnectionPoolTest, StopStopsEveryModuleBeforeWaitingForAny) {
  TVyrDBConnectionPool pool;
  const auto first = Fake(true);
  pool.Replace({first});
  const auto second = Fake(true);
  pool.Replace({second});
  const auto pending = Fake(false);
  pool.Replace({pending});
  ASSERT_TRUE(first->HandedOver());
  ASSERT_EQ(pool.Module(0), second);
  ASSERT_TRUE(pool.HasPending());

  const std::vector<std::shared_ptr<FakeModule>> all = {first, second, pending};
  int disconnects = 0;
  int earlyDisconnects = 0;
  for (const auto& module : all) {
    module->OnForcedDisconnect = [&] {
      ++disconnects;
      for (const auto& other : all)
        if (!other->Stopped()) ++earlyDisconnects;
    };
  }
  pool.Stop();
  EXPECT_TRUE(pool.Stopped());
  EXPECT_EQ(disconnects, 3);
  EXPECT_EQ(earlyDisconnects, 0);
  for (const auto& module : all) {
    EXPECT_TRUE(module->Stopped());
    EXPECT_GE(module->Cancels(), 1);
    module->OnForcedDisconnect = nullptr;
  }
  EXPECT_FALSE(second->HandleVyrClientMsg("late", TDBRequestSource::VyrClient, TVyrCLTSRVMsg()));
  pending->SetConnected(true);
  EXPECT_FALSE(pool.PlacePending());
  EXPECT_EQ(pool.Module(0), second);

  const auto late = Fake(true);
  pool.Replace({late});
  EXPECT_TRUE(late->Stopped());
  EXPECT_FALSE(pool.HasPending());
  EXPECT_EQ(pool.Module(0), second);
}

}  // namespace
