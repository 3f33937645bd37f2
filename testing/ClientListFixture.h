#pragma once

// A client list for one test: its events captured (store requests and data requests wait
// until the test answers them), the freeze guard on a loop with a manual clock, a registry of
// its own, the trace caught, and the store-client texts the tests send. Test support only; the
// test links store_server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/UtilsTypeConversion.h"
#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/clients/FreezeNewConnections.h"
#include "store/server/clients/VyrServerClientList.h"
#include "testing/ServerTraceCapture.h"
#include "testing/StoreClientTexts.h"
#include "testing/TempFolder.h"

namespace testing_support {

struct CapturedStore {
  std::string ClientID;
  std::string MsgType, Subcode, StdReqType, Command, CaID, CatID, Acquirer, VyrClientID;
  std::string Terminal;  // the order key it went with
  uint64_t Tag = 0;      // its result carries it back
};

struct CapturedRequest {
  std::string ID;
  TDBRequestSource Source;
  bool ReturnsDataset;
  TDBCmdParamList Params;
  std::string Name;
  std::string Terminal;
};

class ClientListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_REGISTRY_DIR", folder_.File("registry").c_str(), 1);
    TVyrServerFormData settings;
    settings.AllowUndefinedTerminals = true;
    settings.BaseFolder = folder_.Path() + "/";
    Settings(settings);
    MakeList();
  }
  void TearDown() override {
    list_.reset();
    SetServerFormData(TVyrServerFormData());
    unsetenv("QUILLANE_REGISTRY_DIR");
  }

  // New settings; items made from now on read them.
  virtual void Settings(TVyrServerFormData settings) { SetServerFormData(std::move(settings)); }

  void MakeList(TVyrServerClientListOptions options = {}) {
    list_.reset();
    options.BaseFolder = folder_.Path() + "/";
    TVyrServerClientEvents events;
    events.OnVyrClientMsg = [this](const std::string& socketID, const std::string& text) {
      sent_.push_back({socketID, text});
    };
    events.OnCloseConnection = [this](const std::string& socketID) { closed_.push_back(socketID); };
    events.OnGUIMsg = [this](const std::string& guiID, const std::string& text) {
      gui_.push_back({guiID, text});
    };
    events.OnUDPMsg = [this](const std::string& socketID, const std::string& address,
                             const std::string& text) {
      udp_.push_back({socketID + "|" + address, text});
      return udpSends_;
    };
    events.OnDatabaseMsg = [this](const std::string& clientID, TDBRequestSource,
                                  const TVyrCLTSRVMsg& msg, const std::string& terminal,
                                  uint64_t tag) {
      if (!acceptStores_) return false;
      stores_.push_back({clientID, msg.msgtype, msg.subcode, msg.stdreqtype, msg.pellixsrvcommand,
                         msg.caid, msg.catid, msg.acquirer, msg.vyrclientid, terminal, tag});
      return true;
    };
    events.OnDatabaseRequest = [this](const std::string& id, TDBRequestSource source,
                                      bool returnsDataset, TDBCmdParamList params,
                                      const std::string& name, const std::string& terminal) {
      requests_.push_back({id, source, returnsDataset, std::move(params), name, terminal});
      return true;
    };
    events.OnIdentified = [this](const std::string& socketID) { identified_.push_back(socketID); };
    list_ = std::make_unique<TVyrServerClientList>(loop_, guard_, options, events);
  }

  // A store-client text on connection `socketID`.
  void Receive(const std::string& socketID, const std::string& text, int parserMode = 1) {
    list_->HandleVyrClientMessage(socketID, parserMode, text);
  }

  // Answers the oldest store still waiting (or the one `at` places after it); its client ID.
  std::string AnswerStore(bool success = true, uint32_t queueLength = 0, size_t at = 0) {
    EXPECT_LT(at, stores_.size());
    if (at >= stores_.size()) return {};
    const CapturedStore store = stores_[at];
    stores_.erase(stores_.begin() + static_cast<std::ptrdiff_t>(at));
    TDBResult result;
    result.Success = success;
    result.DBQLength = queueLength;
    result.Tag = store.Tag;
    list_->HandleDBMsgResponse(store.ClientID, result);
    return store.ClientID;
  }
  // Answers every store as it comes, until none waits.
  void AnswerAllStores() {
    while (!stores_.empty()) AnswerStore();
  }

  // The texts sent since the last call, by type letter and subtype ("A0", "C1", "E2", ...).
  std::vector<std::string> SentKinds() {
    std::vector<std::string> kinds;
    for (const auto& [socket, text] : sent_) {
      std::string kind = text.substr(16, 2);
      if (kind[0] == 'C') kind = "C" + text.substr(18, 1);
      kinds.push_back(kind);
    }
    sent_.clear();
    return kinds;
  }

  TempFolder folder_;
  ServerTraceCapture trace_;
  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  TFreezeNewConnections guard_{loop_, false, 0, 1000, 1000};
  std::unique_ptr<TVyrServerClientList> list_;

  std::vector<std::pair<std::string, std::string>> sent_;
  std::vector<std::pair<std::string, std::string>> gui_;
  std::vector<std::pair<std::string, std::string>> udp_;
  std::deque<CapturedStore> stores_;
  std::vector<CapturedRequest> requests_;
  std::vector<std::string> identified_;  // the connections identified, in order
  std::vector<std::string> closed_;      // the connections the list closed, in order
  bool acceptStores_ = true;
  bool udpSends_ = true;
};

}  // namespace testing_support
