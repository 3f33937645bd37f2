// Storing transactions in the server database: 8 database modules, each on its own connection
// to one PostgreSQL database of a private cluster (started and stopped here, as the tests do),
// store 100,000 "B0" transaction messages between them, each module for its own lane, every
// answer awaited (at most kInFlight outstanding per module, as many clients waiting for their
// replies). Counter txn_per_s; the target is 20,000 or more.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/StoreTransactionMessages.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"
#include "testing/PostgresCluster.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kModules = 8;
constexpr int kTransactions = 100000;
constexpr size_t kInFlight = 1000;

// One module and its lane's answers.
class Lane {
 public:
  Lane(int lane, const TVyrDBConnectionDetails& details) : lane_(lane) {
    module_.ConnectionDetails = details;
    module_.OnDatabaseMsgResponse = [this](const std::string&, TDBRequestSource,
                                           const TDBResult& result) {
      std::lock_guard lock(mutex_);
      ++answers_;
      if (!result.Success) ++failures_;
      if (answers_ >= awaited_) answered_.notify_all();
    };
  }

  TVyrDBConnectionSQLSRV& Module() { return module_; }

  // Connects and makes the lane's terminal; false when it gets no successful answer.
  bool Open() {
    module_.Connect();
    TVyrCLTSRVMsg msg;
    bench::FillConnect(msg, lane_);
    module_.HandleVyrClientMsg("LANE", TDBRequestSource::VyrClient, msg);
    return AwaitAnswers(1) && failures_ == 0;
  }

  // Sends transactions first to first + count - 1 and waits for every answer.
  void Store(int first, int count) {
    size_t known = 1;  // answers seen by this thread, at most the true count
    for (int n = first; n < first + count; ++n) {
      const size_t sent = 2 + static_cast<size_t>(n - first);
      if (sent - known >= kInFlight) {
        if (!AwaitAnswers(sent - kInFlight / 2)) return;
        known = sent - kInFlight / 2;
      }
      TVyrCLTSRVMsg txn;
      bench::FillTransaction(txn, n, lane_);
      module_.HandleVyrClientMsg("LANE", TDBRequestSource::VyrClient, txn);
    }
    AwaitAnswers(1 + static_cast<size_t>(count));
  }

  size_t Stored() {
    std::lock_guard lock(mutex_);
    return answers_ - 1 - failures_;
  }

 private:
  bool AwaitAnswers(size_t count) {
    std::unique_lock lock(mutex_);
    awaited_ = count;
    return answered_.wait_for(lock, std::chrono::seconds(120), [&] { return answers_ >= count; });
  }

  int lane_;
  TVyrDBConnectionSQLSRV module_;
  std::mutex mutex_;
  std::condition_variable answered_;
  size_t answers_ = 0, failures_ = 0, awaited_ = 0;
};

void BM_PgStore(benchmark::State& state) {
  for (auto _ : state) {
    testing_support::PostgresCluster cluster;
    TVyrDBConnectionDetails details;
    details.SQLSRVServer = cluster.Folder() + "," + std::to_string(cluster.Port());
    details.SQLSRVDatabase = cluster.CreateDatabase();
    details.DatabaseUsername = cluster.UserName();
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int lane = 1; lane <= kModules; ++lane) {
      lanes.push_back(std::make_unique<Lane>(lane, details));
      if (lane == 1) {
        lanes.back()->Module().Connect();
        lanes.back()->Module().UpdateToCurrentVersion();
      }
      if (!lanes.back()->Open()) {
        state.SkipWithError("a lane's connect message failed");
        return;
      }
    }
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    constexpr int kPerModule = kTransactions / kModules;
    for (int i = 0; i < kModules; ++i)
      senders.emplace_back([&, i] { lanes[i]->Store(i * kPerModule, kPerModule); });
    for (std::thread& sender : senders) sender.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    size_t stored = 0;
    for (const auto& lane : lanes) stored += lane->Stored();
    if (stored != kTransactions) {
      const std::string error = "stored " + std::to_string(stored) + " of " +
                                std::to_string(kTransactions) + " transactions";
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["txn_per_s"] = kTransactions / seconds;
  }
}

}  // namespace

BENCHMARK(BM_PgStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
