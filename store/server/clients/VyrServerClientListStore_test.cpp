// The client list storing through the embedded database module: real SQLite through the ODBC
// driver, results handed back to the list on the test thread as the server core hands them on.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "store/server/clients/VyrServerClientList.h"
#include "store/server/db/VyrDBConnectionPool.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"
#include "testing/ClientListFixture.h"
#include "testing/StoreDatabase.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ConnectRequest;
using testing_support::ConnectText;
using testing_support::Frame;
using testing_support::TransactionText;

using testing_support::SequenceAnswer;

class ClientListStoreTest : public testing_support::StoreDatabase {
 protected:
  void SetUp() override {
    StoreDatabase::SetUp();
    TVyrServerFormData settings;
    settings.AllowUndefinedTerminals = true;
    SetServerFormData(settings);
    auto module = std::make_shared<TVyrDBConnectionACCESS>();
    module->ConnectionDetails.AccessDatabase = DatabaseFile();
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
    pool_.Add(module);
    TVyrServerClientEvents events;
    events.OnVyrClientMsg = [this](const std::string&, const std::string& text) {
      sent_.push_back(text);
    };
    events.OnDatabaseMsg = [this](const std::string& id, TDBRequestSource source,
                                  const TVyrCLTSRVMsg& msg) {
      const auto module = pool_.Module(pool_.PickConnection());
      return module && module->HandleVyrClientMsg(id, source, msg) && ++waiting_;
    };
    events.OnDatabaseRequest = [this](const std::string& id, TDBRequestSource source, bool dataset,
                                      TDBCmdParamList params, const std::string& name) {
      const auto module = pool_.Module(pool_.PickConnection());
      return module && module->HandleVyrClientRequest(id, source, name, std::move(params), dataset);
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

  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TFreezeNewConnections guard_{loop_, false, 0, 1000, 1000};
  TVyrDBConnectionPool pool_;
  std::unique_ptr<TVyrServerClientList> list_;
  std::vector<std::string> sent_;
  int waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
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

}  // namespace
