// storehub end to end: the built program on an SQLite database and 200 store lanes on loopback,
// each its own terminal with one transaction outstanding. First every lane sends its next
// transaction as soon as the reply came, for kRunTime: txn_per_s, the transactions answered a
// second. Then every lane sends one transaction every kPace, as a very busy store does (2,000 a
// second in all), for kRunTime: p99_us, the 99th percentile from a send to its reply. (While
// every lane keeps one outstanding, a reply waits behind the 199 others, so that phase's
// latency measures the queue, not the server.) Then, in the same run, the rows it stored are
// inserted straight into a fresh database of the same schema through the same ODBC driver, with
// one prepared INSERT in transactions of 1,000 rows: raw_per_s; ratio is txn_per_s over
// raw_per_s. Targets: a ratio of 0.5 or more, p99 under 2 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "bench/RawTransactionInsert.h"
#include "testing/StoreLanes.h"
#include "testing/StorehubRun.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLanes = 200;
constexpr auto kRunTime = std::chrono::seconds(10);
constexpr auto kPace = std::chrono::milliseconds(100);

void BM_Storehub(benchmark::State& state) {
  for (auto _ : state) {
    testing_support::StorehubRun run;
    // As a busy store runs it: every lane connected at once, the trace off.
    TVyrServerRegistry& settings = run.Settings();
    settings.WriteInteger("ServerMode", 2);
    settings.WriteInteger("FreezeActive", 0);
    settings.WriteInteger("TraceLevel", 0);
    const pid_t pid = run.Start();
    if (!run.WaitListening()) {
      state.SkipWithError(("storehub does not listen: " + run.Output()).c_str());
      return;
    }
    testing_support::StoreLanes lanes(run.ClientPort(), kLanes);
    if (!lanes.Error().empty()) {
      state.SkipWithError(lanes.Error().c_str());
      return;
    }
    // Each phase for kRunTime; its figures, or nullopt (the run skipped) when lanes stopped.
    auto phase = [&](std::chrono::microseconds pace, double& seconds) {
      const auto start = Clock::now();
      const auto end = start + kRunTime;
      testing_support::LaneFigures figures =
          lanes.Run([&](const auto&) { return Clock::now() < end; }, pace);
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (!figures.Error.empty() || figures.LanesClosed > 0) {
        state.SkipWithError(("lanes stopped: " + figures.Error).c_str());
        return std::optional<testing_support::LaneFigures>();
      }
      return std::optional(std::move(figures));
    };
    double seconds = 0;
    double pacedSeconds = 0;  // of the paced phase, which only gives latencies
    const auto capacity = phase(std::chrono::microseconds(0), seconds);
    if (!capacity) return;
    const auto paced = phase(kPace, pacedSeconds);
    if (!paced) return;
    if (run.Stop(pid) != 0) {
      state.SkipWithError("storehub did not stop cleanly");
      return;
    }
    const bench::RawInsertRun raw =
        bench::InsertTransactionsRaw(run.DatabaseFile(), run.home_.File("raw.db"));
    state.SetIterationTime(seconds);
    const double txnPerSecond = static_cast<double>(capacity->Replies) / seconds;
    const double rawPerSecond = static_cast<double>(raw.Rows) / raw.Seconds;
    state.counters["txn_per_s"] = txnPerSecond;
    state.counters["p99_us"] = paced->LatencyPercentileUs(99);
    state.counters["raw_per_s"] = rawPerSecond;
    state.counters["ratio"] = txnPerSecond / rawPerSecond;
  }
}

}  // namespace

BENCHMARK(BM_Storehub)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
