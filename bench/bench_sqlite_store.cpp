// Storing transactions in the embedded database: 100,000 "B0" transaction messages stored
// through the database module, every answer awaited (at most kInFlight outstanding, as many
// clients waiting for their replies), beside the same rows inserted straight through the same
// ODBC driver with one prepared INSERT in transactions of 1,000 rows, into a fresh database of
// the same schema. Counters module_per_s, raw_per_s and ratio (module over raw); the target is
// a ratio of 0.5 or more.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench/RawTransactionInsert.h"
#include "bench/StoreTransactionMessages.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/access/VyrDBConnectionDataModuleACCESS.h"

namespace {

using bench::FillConnect;
using bench::FillTransaction;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTransactions = 100000;
constexpr size_t kInFlight = 1000;

// A fresh folder, removed with everything in it when the object goes.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quill-bench-sqlite-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  bool Made() const { return !path_.empty(); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Stores the transactions through the module; the seconds it took, or -1 after a failure.
double StoreThroughModule(const std::string& database, std::string& error) {
  TVyrDBConnectionACCESS module;
  module.ConnectionDetails.AccessDatabase = database;
  std::mutex mutex;
  std::condition_variable answered;
  size_t answers = 0, failures = 0, awaited = 0;
  module.OnDatabaseMsgResponse = [&](const std::string&, TDBRequestSource,
                                     const TDBResult& result) {
    std::lock_guard lock(mutex);
    ++answers;
    if (!result.Success) ++failures;
    if (answers == awaited) answered.notify_all();
  };
  module.Connect();
  auto awaitAnswers = [&](size_t count) {
    std::unique_lock lock(mutex);
    awaited = count;
    return answered.wait_for(lock, std::chrono::seconds(60), [&] { return answers >= count; });
  };
  TVyrCLTSRVMsg msg;
  FillConnect(msg);
  module.HandleVyrClientMsg("LANE01", TDBRequestSource::VyrClient, msg);
  if (!awaitAnswers(1)) {
    error = "no answer to the connect message";
    return -1;
  }
  TVyrCLTSRVMsg txn;  // the module keeps a copy of each
  const auto start = Clock::now();
  size_t known = 1;  // answers seen by this thread, at most the true count
  for (int n = 0; n < kTransactions; ++n) {
    const size_t sent = 1 + static_cast<size_t>(n);
    // Full: wait until half the outstanding messages are answered.
    if (sent - known >= kInFlight) {
      if (!awaitAnswers(sent - kInFlight / 2)) break;
      known = sent - kInFlight / 2;
    }
    FillTransaction(txn, n);
    module.HandleVyrClientMsg("LANE01", TDBRequestSource::VyrClient, txn);
  }
  const bool all = awaitAnswers(1 + kTransactions);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::lock_guard lock(mutex);
  if (!all || failures > 0) {
    error = "stored " + std::to_string(answers - 1 - failures) + " of " +
            std::to_string(kTransactions) + " transactions";
    return -1;
  }
  return seconds;
}

void BM_SqliteStore(benchmark::State& state) {
  for (auto _ : state) {
    Folder folder;
    if (!folder.Made()) {
      state.SkipWithError("cannot make a temporary folder");
      return;
    }
    setenv("QUILLANE_REGISTRY_DIR", folder.File("registry").c_str(), 1);
    std::string error;
    const double moduleSeconds = StoreThroughModule(folder.File("module.db"), error);
    if (moduleSeconds < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double rawSeconds =
        bench::InsertTransactionsRaw(folder.File("module.db"), folder.File("raw.db")).Seconds;
    state.SetIterationTime(moduleSeconds);
    state.counters["module_per_s"] = kTransactions / moduleSeconds;
    state.counters["raw_per_s"] = kTransactions / rawSeconds;
    state.counters["ratio"] = rawSeconds / moduleSeconds;
  }
}

}  // namespace

BENCHMARK(BM_SqliteStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
