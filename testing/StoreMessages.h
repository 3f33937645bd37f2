#pragma once

// One store-client message of each kind a database module stores, where each lands, and a small
// harness that queues messages on a module and waits for their answers. Test support only; the
// test links store_server.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerManagementItems.h"
#include "store/server/db/VyrDBConnectionDataModule.h"
#include "testing/WaitUntil.h"

namespace testing_support {

struct MessageCase {
  const char* label;
  std::function<void(TVyrCLTSRVMsg&)> fill;
  const char* check;  // a query answering "1" once the message is stored
};

inline const std::vector<MessageCase> kStoreMessages = {
    {"connect",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "A";
       m.ppid = "PP01";
       m.bankdescription = "Bank B";
     },
     "SELECT COUNT(*) = 1 FROM TblTerminal t JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID "
     "WHERE p.PPID = 'PP01'"},
    {"transaction",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "0";
       m.stan = "000042";
       m.jnltype = "M";
       m.responsecode = "00";
       m.purchaseamt = "500";
     },
     "SELECT COUNT(*) = 1 FROM TblTransaction WHERE STAN = 42 AND TxnAmt = 5"},
    {"exception",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "B";
       m.subcode = "1";
       m.exceptionnumber = "17";
     },
     "SELECT COUNT(*) = 1 FROM TblException WHERE ExceptionNumber = 17"},
    {"Pellix-Client statistics",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "C";
       m.stdreqtype = "1";
       m.numberofpowerons = "0";
       m.pinpadstatus = "1";
       m.activexversionnumber = "4.4";
     },
     "SELECT COUNT(*) = 1 FROM TblActiveXControl WHERE VersionNumber = '4.4'"},
    {"terminal status",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "C";
       m.stdreqtype = "7";
       m.retailernameandaddress = "Corner Shop";
     },
     "SELECT COUNT(*) = 1 FROM TblMerchant WHERE RetailerNameAndAddress = 'Corner Shop'"},
    {"store-client statistics",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "G";
       m.vyrclientversion = "3.3";
     },
     "SELECT COUNT(*) = 1 FROM TblVyrCLT WHERE VyrCLTVersion = '3.3'"},
    {"Pellix-Server clients",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "0";
       m.AddPellixSRVClient("C1", "UP", "10.0.0.1", "1", "2");
     },
     "SELECT COUNT(*) = 1 FROM TblPellixSRVClient WHERE ClientID = 'C1'"},
    {"Pellix-Server statistics",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "1";
       m.pellixsrvname = "PSRV";
     },
     "SELECT COUNT(*) = 1 FROM TblPellixSRV WHERE Name = 'PSRV'"},
    {"Pellix-Server routes",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "2";
       m.AddPellixSRVRoute("R1", "C1", "H1", "L1");
     },
     "SELECT COUNT(*) = 1 FROM TblPellixSRVRoute WHERE Name = 'R1'"},
    {"Pellix-Server link",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "5";
       m.pellixsrvlinkname = "LINK1";
     },
     "SELECT COUNT(*) = 1 FROM TblPellixSRVLink WHERE Name = 'LINK1'"},
    {"Pellix-Server line",
     [](TVyrCLTSRVMsg& m) {
       m.msgtype = "F";
       m.pellixsrvcommand = "6";
       m.pellixsrvlinename = "LINE1";
     },
     "SELECT COUNT(*) = 1 FROM TblPellixSRVLine WHERE Name = 'LINE1'"},
};

// The message of `c` from the client "CLIENT" (CaID "STORE0000000001", CatID "CAT00001",
// acquirer "B").
inline std::unique_ptr<TVyrCLTSRVMsg> StoreMessage(const MessageCase& c) {
  auto msg = std::make_unique<TVyrCLTSRVMsg>();
  msg->caid = "STORE0000000001";
  msg->catid = "CAT00001";
  msg->acquirer = "B";
  msg->vyrclientid = "CLIENT";
  c.fill(*msg);
  return msg;
}

// Collects a module's store answers. Set up before the module gets commands.
class ModuleAnswers {
 public:
  explicit ModuleAnswers(TVyrDBConnection& module) : module_(module) {
    module_.OnDatabaseMsgResponse = [this](const std::string&, TDBRequestSource,
                                           const TDBResult& result) {
      std::lock_guard lock(mutex_);
      results_.push_back(result);
      arrived_.notify_all();
    };
    module_.OnDatabaseRequestResponse = [this](const std::string&, TDBRequestSource,
                                               const TDBResult& result,
                                               const platform::odbc::DataSet* rows) {
      std::lock_guard lock(mutex_);
      queryAnswers_.push_back(rows ? DatasetAnswerText(*rows) : "error: " + result.ErrorText);
      arrived_.notify_all();
    };
  }

  // Runs `query` as a management console's and waits for the answer: the text the console gets,
  // or "error: " and why (empty after 10 s without one).
  std::string ConsoleQuery(const std::string& query) {
    std::unique_lock lock(mutex_);
    const size_t before = queryAnswers_.size();
    EXPECT_TRUE(
        module_.HandleVyrClientRequest("GUI1", TDBRequestSource::GUIClient, query, {}, true, true));
    arrived_.wait_for(lock, kHangGuard, [&] { return queryAnswers_.size() > before; });
    return queryAnswers_.size() > before ? queryAnswers_.back() : std::string();
  }

  // Queues `msg` and waits for its answer (a default result after 10 s without one).
  TDBResult Store(const TVyrCLTSRVMsg& msg) {
    std::unique_lock lock(mutex_);
    const size_t before = results_.size();
    EXPECT_TRUE(module_.HandleVyrClientMsg("CLIENT", TDBRequestSource::VyrClient, msg));
    arrived_.wait_for(lock, kHangGuard, [&] { return results_.size() > before; });
    return results_.size() > before ? results_.back() : TDBResult{};
  }
  // Every answer so far, in the order they came, once there are `count` (fewer when they never
  // came).
  std::vector<TDBResult> Results(size_t count = 0) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kHangGuard, [&] { return results_.size() >= count; });
    return results_;
  }

 private:
  TVyrDBConnection& module_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<TDBResult> results_;
  std::vector<std::string> queryAnswers_;
};

}  // namespace testing_support
