// The client list storing through the embedded database module: real SQLite through the ODBC
// driver, results handed back to the list on the test thread as the server core hands them on.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "store/server/clients/VyrServerClientList.h"
#include "store/server/db/VyrDBConnectionPool.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "testing/ClientListFixture.h"
#include "testing/StoreDatabase.h"
#include "testing/StoreLane.h"
#include "testing/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ConnectRequest;
using testing_support::ConnectText;
using testing_support::Frame;
using testing_support::TransactionText;

using testing_support::SequenceAnswer;

// The client list storing through the modules of `pool_`, wired as the server wires it.
class ClientListOnModulesTest : public testing_support::StoreDatabase {
 protected:
  void SetUp() override {
    StoreDatabase::SetUp();
    TVyrServerFormData settings;
    settings.AllowUndefinedTerminals = true;
    SetServerFormData(settings);
    TVyrServerClientEvents events;
    events.OnVyrClientMsg = [this](const std::string& socketID, const std::string& text) {
      Sent(socketID, text);
    };
    events.OnDatabaseMsg = [this](const std::string& id, TDBRequestSource source,
                                  const TVyrCLTSRVMsg& msg, const std::string& terminal,
                                  uint64_t tag) {
      auto cmd = std::make_unique<TDBCmd>(id, source, msg);
      cmd->Tag = tag;
      if (!Queue(std::move(cmd), terminal)) return false;
      StoreQueued();
      return true;
    };
    events.OnDatabaseRequest = [this](const std::string& id, TDBRequestSource source, bool dataset,
                                      TDBCmdParamList params, const std::string& name,
                                      const std::string& terminal) {
      return Queue(std::make_unique<TDBCmd>(id, source, name, std::move(params), dataset),
                   terminal);
    };
    list_ = std::make_unique<TVyrServerClientList>(
        loop_, guard_, TVyrServerClientListOptions{.BaseFolder = DatabaseFile() + ".d/"}, events);
  }
  void TearDown() override {
    pool_.FreeAll();
    list_.reset();
    SetServerFormData(TVyrServerFormData());
    StoreDatabase::TearDown();
  }

  // What the list sends a lane.
  virtual void Sent(const std::string& socketID, const std::string& text) = 0;
  // A store queued on a module.
  virtual void StoreQueued() {}
  // As the server queues a command: on the module the pool picks for its terminal.
  bool Queue(std::unique_ptr<TDBCmd> cmd, const std::string& terminal) {
    return pool_.Pick(terminal).Queue(std::move(cmd));
  }
  // A module on the database file, not yet connected.
  std::shared_ptr<TVyrDBConnectionACCESS> MakeModule() {
    auto module = std::make_shared<TVyrDBConnectionACCESS>();
    module->ConnectionDetails.AccessDatabase = DatabaseFile();
    return module;
  }

  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TFreezeNewConnections guard_{loop_, false, 0, 1000, 1000};
  TVyrDBConnectionPool pool_;
  std::unique_ptr<TVyrServerClientList> list_;
  std::mutex mutex_;
  std::condition_variable arrived_;
};

class ClientListStoreTest : public ClientListOnModulesTest {
 protected:
  void SetUp() override {
    ClientListOnModulesTest::SetUp();
    auto module = MakeModule();
    module->OnDatabaseMsgResponse = [this](const std::string& id, TDBRequestSource,
                                           const TDBResult& result) {
      Hand([this, id, result] {
        --waiting_;
        list_->HandleDBMsgResponse(id, result);
      });
    };
    module->OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource source,
                                               const TDBResult& result,
                                               const platform::odbc::DataSet* dataset) {
      auto rows = dataset ? std::make_shared<platform::odbc::DataSet>(*dataset) : nullptr;
      Hand([this, id, source, result, rows] {
        list_->HandleDBRequestResponse(id, source, rows.get(), result);
      });
    };
    module->Connect();
    pool_.Replace({module});
  }
  void Sent(const std::string&, const std::string& text) override { sent_.push_back(text); }
  void StoreQueued() override { ++waiting_; }

  // A result from the worker, handed to the list on the test thread.
  void Hand(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(call));
    arrived_.notify_all();
  }
  // Hands on results until no store is outstanding (every store is answered; data requests
  // may not be, so they are handed on as they come).
  void Settle() {
    while (true) {
      std::unique_lock lock(mutex_);
      if (results_.empty() && waiting_ == 0) return;
      ASSERT_TRUE(arrived_.wait_for(lock, 5s, [this] { return !results_.empty(); }));
      auto call = std::move(results_.front());
      results_.pop_front();
      lock.unlock();
      call();
    }
  }
  std::vector<std::string> TakeKinds() {
    std::vector<std::string> kinds;
    for (const std::string& text : sent_) {
      kinds.push_back(text[16] == 'C' ? text.substr(16, 1) + text.substr(18, 1)
                                      : text.substr(16, 2));
    }
    sent_.clear();
    return kinds;
  }
  // Connects and answers each request until the completion message.
  std::vector<std::string> RunSequence() {
    Receive(ConnectText(ConnectRequest()));
    std::vector<std::string> all;
    for (int step = 0; step < 20; ++step) {
      Settle();
      const auto kinds = TakeKinds();
      if (kinds.empty()) break;
      for (const std::string& kind : kinds) {
        all.push_back(kind);
        if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G') Receive(SequenceAnswer(kind));
      }
    }
    return all;
  }
  void Receive(const std::string& text) { list_->HandleVyrClientMessage("S1", 1, text); }

  std::vector<std::string> sent_;
  int waiting_ = 0;
  std::deque<std::function<void()>> results_;
};

TEST_F(ClientListStoreTest, FirstConnectStoresEachAnswerAndCompletes) {
  EXPECT_EQ(RunSequence(),
            (std::vector<std::string>{"A0", "C1", "C7", "F1", "F2", "F3", "F4", "G0", "E2"}));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTerminal WHERE TRIM(CaID) = 'CA0001'"), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblVyrCLT"), 1);
}

TEST_F(ClientListStoreTest, TransactionsBackToBackAreStoredAndAnsweredInOrder) {
  RunSequence();
  Receive(TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  Receive(testing_support::ExceptionText("LANE01", "3"));
  Settle();
  ASSERT_EQ(sent_.size(), 2u);
  TVyrCLTSRVMsg first, second;
  ASSERT_TRUE(first.UnpackMsg(sent_[0], true));
  ASSERT_TRUE(second.UnpackMsg(sent_[1], true));
  EXPECT_EQ(first.msgtype + first.subcode + first.responsecode, "B000");
  EXPECT_EQ(second.msgtype + second.subcode + second.responsecode, "B100");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTransaction"), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblException"), 1);
}

TEST_F(ClientListStoreTest, AListLoadedFromTheDatabaseKnowsEachTerminalsPinpad) {
  AddTerminal({});
  const auto module = pool_.Module(pool_.PickConnection());
  ASSERT_TRUE(module->HandleVyrClientRequest("VyrCLTLIST", TDBRequestSource::ClientList,
                                             StpRCTSelANTerminalPinpad, {}, true));
  {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(arrived_.wait_for(lock, 5s, [this] { return !results_.empty(); }));
  }
  Settle();
  const auto item = list_->FindClientByTIDMIDAcquirer("CA0001", "CAT00001", "W");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->PinpadID(), "HW1");
}

TEST_F(ClientListStoreTest, StoreWithNoConnectedModuleIsAnsweredFF) {
  RunSequence();
  pool_.DisconnectAll(true);
  Receive(TransactionText("LANE01", "CA0001", "CAT00001", "W"));
  ASSERT_EQ(sent_.size(), 1u);
  TVyrCLTSRVMsg reply;
  ASSERT_TRUE(reply.UnpackMsg(sent_[0], true));
  EXPECT_EQ(reply.responsecode, "FF");
}

// The list storing through modules that new settings make again while its lanes store, run as
// the server runs it: the modules' results handed to the list on their workers, stores queued by
// the test's thread (the consumer) under the item's lock, the modules replaced on a thread of
// their own and freed once idle. Every sale is answered "00" once and stored once; nothing waits
// for good.
class ModulesMadeAgainTest : public ClientListOnModulesTest {
 protected:
  static constexpr int kLanes = 6;
  static constexpr int kRounds = 8;
  static constexpr int kOutstanding = 4;  // sales a lane has with the server at a time

  void SetUp() override {
    ClientListOnModulesTest::SetUp();
    pool_.Replace(MakeModules());
  }
  void Sent(const std::string& socketID, const std::string& text) override {
    std::lock_guard lock(mutex_);
    inbox_.emplace_back(socketID, text);
    arrived_.notify_all();
  }
  // Two modules on the one database file, as the server makes them.
  std::vector<std::shared_ptr<TVyrDBConnection>> MakeModules() {
    std::vector<std::shared_ptr<TVyrDBConnection>> modules;
    for (int n = 0; n < 2; ++n) {
      auto module = MakeModule();
      module->OnDatabaseMsgResponse = [this](const std::string& id, TDBRequestSource,
                                             const TDBResult& result) {
        list_->HandleDBMsgResponse(id, result);
      };
      module->OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource source,
                                                 const TDBResult& result,
                                                 const platform::odbc::DataSet* rows) {
        list_->HandleDBRequestResponse(id, source, rows, result);
      };
      module->Connect();
      modules.push_back(std::move(module));
    }
    return modules;
  }
  // The next text the list sent a lane; empty after the hang guard.
  std::pair<std::string, std::string> Next() {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, testing_support::kHangGuard, [&] { return !inbox_.empty(); }))
      return {};
    auto next = std::move(inbox_.front());
    inbox_.pop_front();
    return next;
  }

  std::deque<std::pair<std::string, std::string>> inbox_;
};

TEST_F(ModulesMadeAgainTest, LanesStoringMeanwhileAreEachAnsweredOnceAndNothingHangs) {
  auto lane = [](const std::string& socketID) {
    ConnectRequest c;
    c.VyrClientID = "LANE" + socketID;
    c.CatID = "CAT000" + socketID;
    return c;
  };
  // The modules are made again while the lanes store, kRounds times, each time once the lanes
  // have had a round of sales acknowledged since the last.
  std::atomic<int> rounds{0};
  std::atomic<int> acknowledged{0};
  std::atomic<bool> replacing{true};
  std::thread service([&] {
    for (; rounds < kRounds; ++rounds) {
      const int before = acknowledged;
      if (!testing_support::WaitUntil([&] { return acknowledged >= before + kLanes; })) break;
      pool_.Replace(MakeModules());
      pool_.FreeRetired();
    }
    replacing = false;
  });
  std::map<std::string, int> sent;
  int connected = 0, sales = 0, answered = 0;
  std::vector<std::string> refused;
  auto sendSale = [&](const std::string& socketID) {
    const ConnectRequest c = lane(socketID);
    const int n = ++sent[socketID];
    ++sales;
    list_->HandleVyrClientMessage(
        socketID, 1,
        TransactionText(c.VyrClientID, c.CaID, c.CatID, c.Acquirer, "4564456445644564",
                        socketID + "-" + std::to_string(n), std::to_string(n)));
  };
  for (int n = 0; n < kLanes; ++n) {
    const std::string socketID = std::to_string(10 + n);
    list_->HandleVyrClientMessage(socketID, 1, ConnectText(lane(socketID)));
  }
  // Each lane sends a sale whenever one of its own was answered, until the rounds are done.
  bool hung = false;
  while (connected < kLanes || answered < sales) {
    const auto [socketID, text] = Next();
    if (socketID.empty()) {
      hung = true;
      break;
    }
    const std::string kind = testing_support::ReplyKind(text);
    if (kind == "E2") {
      ++connected;
      for (int n = 0; n < kOutstanding; ++n) sendSale(socketID);
    } else if (kind == "B0") {
      TVyrCLTSRVMsg reply;
      if (!reply.UnpackMsg(text, true) || reply.responsecode != "00") {
        refused.push_back(socketID);
      } else {
        ++acknowledged;
      }
      ++answered;
      if (replacing) sendSale(socketID);
    } else if (kind[0] == 'C' || kind[0] == 'F' || kind[0] == 'G') {
      list_->HandleVyrClientMessage(socketID, 1, SequenceAnswer(kind, lane(socketID).VyrClientID));
    }
  }
  service.join();
  ASSERT_FALSE(hung) << answered << " sales answered, " << connected << " lanes connected";
  EXPECT_EQ(rounds, kRounds);
  EXPECT_TRUE(refused.empty()) << refused.size() << " refused, the first on " << refused[0];
  RecordProperty("sales", answered);
  const std::vector<std::string> stored = Rows("SELECT TxnRef FROM TblTransaction");
  EXPECT_EQ(stored.size(), static_cast<size_t>(answered));
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size());
}

}  // namespace
