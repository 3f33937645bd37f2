#pragma once

// The answers a database module gives to its data requests, as the server takes them
// (OnDatabaseRequestResponse), a text each: the asker's identifier, then "rows" (or "no rows") for
// a success, else the failure's error text ("GUI1: Database module stopped."). Test support only;
// the user links store_server.

#include <mutex>
#include <string>
#include <vector>

#include "store/server/db/VyrDBConnectionDataModule.h"

namespace testing_support {

// Thread: answers come on the module's threads; mutex_ guards texts_.
class RequestAnswers {
 public:
  // REQUIRES: the object outlives `module`, whose destruction answers what it still holds.
  void Attach(TVyrDBConnection& module) {
    module.OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource,
                                              const TDBResult& result,
                                              const platform::odbc::DataSet* rows) {
      const std::lock_guard lock(mutex_);
      texts_.push_back(id + ": " +
                       (!result.Success   ? result.ErrorText
                        : rows != nullptr ? "rows"
                                          : "no rows"));
    };
  }
  std::vector<std::string> Texts() const {
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

}  // namespace testing_support
