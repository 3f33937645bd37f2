// The file interface with the simulated control, driven as a POS drives it: request files renamed
// into the exchange folder, answers awaited.
//
// BM_RequestTurnaround: from a request file's arrival to its response file. The folder monitor
// scans every `interval_ms`; the target is a turnaround within the interval plus 20 ms.
// Counters: turnaround_ms (the median) and interval_ms.
//
// BM_MemoryOverManySales: 20,000 sales back to back, each answered, its receipt taken, with the
// trace on; with the argument N, each sale is followed by a request that reads N properties.
// The target: RSS after 20,000 sales within 1 MB (1024 kB) of RSS after 2,000, so a lane left
// running for months holds flat. Counters: rss_2000_kb, rss_20000_kb, rss_growth_kb and
// growth_per_sale_b.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/Utils.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/registry/Registry.h"
#include "testing/FileBridgeLane.h"
#include "testing/Processes.h"
#include "testing/TempFolder.h"
#include "tools/filebridge/Defs.h"
#include "tools/filebridge/FileBridgeEngine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// filebridge's engine on a loop of its own, with an exchange folder and a program folder of
// its own, and a POS that writes requests and waits for their answers.
class Lane {
 public:
  // `settings`: further values under the settings key, as name and text.
  explicit Lane(int intervalMs, std::vector<std::pair<std::string, std::string>> settings = {}) {
    setenv("QUILLANE_HOME", home_.Path().c_str(), 1);
    setenv("QUILLANE_REGISTRY_DIR", home_.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home_.Path().c_str(), 1);
    platform::Registry registry(platform::Hive::LocalMachine);
    registry.WriteText(kSettingsKey, "Input Folder", exchange_.Path());
    registry.WriteText(kSettingsKey, "MonitorDirectoryTimeoutMSecs", std::to_string(intervalMs));
    registry.WriteText(kSettingsKey, "WaitForReceiptRemoval", "0");
    for (const auto& [name, text] : settings) registry.WriteText(kSettingsKey, name, text);

    // Deleted by the monitor's first scan, after its start-up clean-up.
    const std::string firstScan = exchange_.Write("first-scan.dun", "");
    engine_.emplace(host_);
    if (!engine_->Start()) return;
    SetApplicationMessagePump([this] { loop_.RunDue(); }, [this] { return loop_.Quitting(); });
    loopThread_ = std::thread([this] { loop_.Run(); });
    while (fs::exists(firstScan)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    inotify_ = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(inotify_, exchange_.Path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    started_ = true;
  }
  ~Lane() {
    if (inotify_ >= 0) close(inotify_);
    loop_.Quit();
    if (loopThread_.joinable()) loopThread_.join();
    engine_.reset();
    SetApplicationMessagePump(nullptr, nullptr);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  bool Started() const { return started_; }

  // Puts the request in as a POS does; returns its arrival time.
  Clock::time_point Send(const std::string& name, const std::string& text) {
    testing_support::SendRequest(exchange_.Path(), name, text);
    return Clock::now();
  }
  // Waits for the answer and takes it, and the receipt when there is one; false when none came
  // within 10 seconds.
  bool Answered(const std::string& name) {
    if (!AwaitFile(name + ".evt")) return false;
    fs::remove(exchange_.File(name + ".evt"));
    fs::remove(exchange_.File("receipt.evt"));
    return true;
  }

 private:
  // Waits until `name` is created or moved into the folder; false after 10 seconds.
  bool AwaitFile(const std::string& name) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    alignas(inotify_event) char buffer[4096];
    while (Clock::now() < end) {
      pollfd waiting{inotify_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      const ssize_t length = read(inotify_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name == event->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

  testing_support::TempFolder home_{"bench-filebridge-home"};
  testing_support::TempFolder exchange_{"bench-filebridge-exchange"};
  platform::EventLoop loop_;
  TEventLoopHost host_{loop_};
  std::optional<TFileBridgeEngine> engine_;
  std::thread loopThread_;
  int inotify_ = -1;
  bool started_ = false;
};

std::string SaleRequest(const std::string& txnRef) {
  return "Method=1\r\nTxnType=P\r\nTxnRef=" + txnRef + "\r\nAmtPurchase=1000\r\n";
}

void BM_RequestTurnaround(benchmark::State& state) {
  constexpr int kIntervalMs = 100;
  std::vector<double> turnarounds;
  {
    Lane lane(kIntervalMs);
    if (!lane.Started()) {
      state.SkipWithError("filebridge did not start");
      return;
    }
    // Requests arrive at any point of the monitor's cycle, as a POS's do.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> phase(0, kIntervalMs);
    int number = 0;
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
      const std::string name = "bench" + std::to_string(++number);
      const auto start = lane.Send(name, SaleRequest(name));
      if (!lane.Answered(name)) {
        state.SkipWithError("no response");
        break;
      }
      const std::chrono::duration<double> took = Clock::now() - start;
      state.SetIterationTime(took.count());
      turnarounds.push_back(took.count() * 1000.0);
    }
  }
  if (!turnarounds.empty()) {
    std::nth_element(turnarounds.begin(), turnarounds.begin() + turnarounds.size() / 2,
                     turnarounds.end());
    state.counters["turnaround_ms"] = turnarounds[turnarounds.size() / 2];
  }
  state.counters["interval_ms"] = kIntervalMs;
}
BENCHMARK(BM_RequestTurnaround)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_MemoryOverManySales(benchmark::State& state) {
  constexpr int kFirst = 2'000;
  constexpr int kSales = 20'000;
  // A read of this many properties, each line "ResponseText=".
  const auto reads = static_cast<int>(state.range(0));
  std::string readRequest = "Method=6\r\n";
  for (int i = 0; i < reads; ++i) readRequest += "ResponseText=\r\n";
  Lane lane(1, {{"TraceLevel", "2"}});
  if (!lane.Started()) {
    state.SkipWithError("filebridge did not start");
    return;
  }
  int64_t firstKb = 0;
  int64_t lastKb = 0;
  for (auto _ : state) {
    for (int sale = 1; sale <= kSales; ++sale) {
      const std::string name = "sale" + std::to_string(sale);
      lane.Send(name, SaleRequest(name));
      bool answered = lane.Answered(name);
      if (answered && reads > 0) {
        lane.Send("read", readRequest);
        answered = lane.Answered("read");
      }
      if (!answered) {
        state.SkipWithError("no response");
        return;
      }
      if (sale == kFirst) firstKb = testing_support::ResidentKb(getpid());
    }
    lastKb = testing_support::ResidentKb(getpid());
  }
  state.counters["rss_2000_kb"] = static_cast<double>(firstKb);
  state.counters["rss_20000_kb"] = static_cast<double>(lastKb);
  state.counters["rss_growth_kb"] = static_cast<double>(lastKb - firstKb);
  state.counters["growth_per_sale_b"] =
      1024.0 * static_cast<double>(lastKb - firstKb) / static_cast<double>(kSales - kFirst);
}
BENCHMARK(BM_MemoryOverManySales)
    ->Arg(0)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
