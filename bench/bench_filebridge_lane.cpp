// A busy lane at the built filebridge: signature sales (cents .08, accepted by the program's
// signature auto-accept) one after another, the POS taking each answer and each receipt 200 ms
// after it appears. Every answer and every receipt must come, in order, and nothing may be left
// in the exchange folder; the program's resident memory is read after the first sale, after the
// first 200 (the lane warmed up) and at the end.
// Counters: sales, answers (each its own sale's, approved), receipts_in_order, leftovers,
// rss_first_kb, rss_start_kb, rss_end_kb, grown_kb (end less start) and per_sale_ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"
#include "testing/FileBridgeLane.h"
#include "testing/Processes.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"
#include "tools/filebridge/Defs.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FileBridgeLane;
using testing_support::TempFolder;

constexpr int kWarmSales = 200;

bool IsApprovedAnswer(const std::string& answer, const std::string& ref) {
  return answer.starts_with("Event=1\r\nSuccess=1\r\n") &&
         answer.find("\r\nTxnRef=" + ref + "\r\n") != std::string::npos &&
         answer.find("\r\nResponseCode=08\r\n") != std::string::npos;
}

void BM_BusyLane(benchmark::State& state) {
  const int sales = static_cast<int>(state.range(0));
  TempFolder home("bench-lane-home");
  TempFolder exchange("bench-lane-exchange");
  setenv("QUILLANE_HOME", home.Path().c_str(), 1);
  setenv("QUILLANE_REGISTRY_DIR", home.Path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
  // No display: the control shows no dialog, and the program accepts the signatures itself.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::Registry registry(platform::Hive::LocalMachine);
  for (const auto& [name, value] :
       {std::pair<std::string_view, std::string>{"Input Folder", exchange.Path()},
        {"SignatureAutoAccept", "1"},
        {"TraceLevel", "1"}}) {
    registry.WriteText(kSettingsKey, name, value);
  }
  // Deleted by the monitor's first scan, after its start-up clean-up.
  const std::string firstScan = exchange.Write("first-scan.dun", "");
  testing_support::ProcessOptions options;
  options.logFile = home.File("out.log");
  const pid_t pid = testing_support::StartProcess({QUILL_FILEBRIDGE}, options);
  if (pid < 0 || !testing_support::WaitUntil([&] { return !std::filesystem::exists(firstScan); })) {
    state.SkipWithError("filebridge did not start");
    if (pid >= 0) testing_support::StopProcess(pid);
    return;
  }
  int answers = 0;
  std::vector<std::string> expected;
  int64_t rssFirst = 0;
  int64_t rssStart = 0;
  int64_t rssEnd = 0;
  size_t receiptsInOrder = 0;
  size_t leftovers = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    FileBridgeLane lane(exchange.Path(), 200ms, 200ms);
    for (int sale = 1; sale <= sales; ++sale) {
      const std::string ref = "L" + std::to_string(sale);
      answers += IsApprovedAnswer(lane.Sale(ref, "1008"), ref);
      for (auto& receipt : FileBridgeLane::SignatureSaleReceipts(ref)) {
        expected.push_back(std::move(receipt));
      }
      if (sale == 1) rssFirst = testing_support::ResidentKb(pid);
      if (sale == kWarmSales) rssStart = testing_support::ResidentKb(pid);
    }
    lane.AwaitReceipts(expected.size());
    rssEnd = testing_support::ResidentKb(pid);
    const std::vector<std::string> receipts = lane.Receipts();
    while (receiptsInOrder < std::min(receipts.size(), expected.size()) &&
           receipts[receiptsInOrder] == expected[receiptsInOrder]) {
      ++receiptsInOrder;
    }
    leftovers = lane.Leftovers().size();
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  testing_support::StopProcess(pid);
  state.counters["sales"] = sales;
  state.counters["answers"] = answers;
  state.counters["receipts_in_order"] = static_cast<double>(receiptsInOrder);
  state.counters["leftovers"] = static_cast<double>(leftovers);
  state.counters["rss_first_kb"] = static_cast<double>(rssFirst);
  state.counters["rss_start_kb"] = static_cast<double>(rssStart);
  state.counters["rss_end_kb"] = static_cast<double>(rssEnd);
  state.counters["grown_kb"] = static_cast<double>(rssEnd - rssStart);
  state.counters["per_sale_ms"] = took.count() / sales;
  if (answers != sales || receiptsInOrder != expected.size() || leftovers != 0) {
    state.SkipWithError("an answer or a receipt did not come, or came out of order");
  }
}
BENCHMARK(BM_BusyLane)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
