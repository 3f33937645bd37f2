// bench_tracelens_search [FILE]: the log viewer's search over the rows of its standard view
// (Search/N), beside a plain substring scan of the same loaded lines (PlainScan/N), which is its
// floor: the bytes of each line searched for the text as it is typed, case and all, on one
// thread. Search/N carries the ratio of its best run to the best scan of the same text. Texts: 0
// "Msg To Bank" (a Function text, never in a line itself), 1 "INSUFFICIENT" (in a response's data).
// Without FILE it writes a Pellix-Client log of 300 MB into the temporary folder and measures that.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files/Folders.h"
#include "testing/LogGenerator.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/SearchReportView.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/ViewColours.h"

namespace {

constexpr const char* kTexts[] = {"Msg To Bank", "INSUFFICIENT"};

std::string gFileName;
TDebugFileList* gList = nullptr;
TStandardViewModel* gModel = nullptr;
// The best plain scan of each text, in seconds.
std::map<int, double> gScanSeconds;

void Load() {
  static TDebugFileList list;
  static TStandardViewModel model(nullptr);
  const THeaderType type =
      HeaderTypeOfKind(LogKindFromFileName(gFileName).value_or(TLogKind::PellixClientSelvane));
  if (!list.LoadFromFile(gFileName, type)) {
    std::fprintf(stderr, "cannot load %s\n", gFileName.c_str());
    std::exit(1);
  }
  model.Fill(list, StandardDateFormat(type.Family));
  gList = &list;
  gModel = &model;
}

void BM_PlainScan(benchmark::State& state) {
  const std::string_view text = kTexts[state.range(0)];
  size_t hits = 0;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    hits = 0;
    for (const TDebugFileListItemBase& item : gList->Items())
      if (item.Text().find(text) != std::string_view::npos) ++hits;
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(hits);
  gScanSeconds[static_cast<int>(state.range(0))] = best;
  state.counters["lines"] = static_cast<double>(gList->Count());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["best_s"] = best;
}
BENCHMARK(BM_PlainScan)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  const TStandardRowsText rows(*gModel);
  TSearchRun run;
  run.Threads = SearchThreadCount(rows.RowCount());
  int hits = 0;
  double total = 0;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    hits = SearchReportView(kTexts[state.range(0)], rows, run)->Count();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    best = std::min(best, seconds);
  }
  const double scan = gScanSeconds[static_cast<int>(state.range(0))];
  state.counters["hits"] = hits;
  state.counters["threads"] = run.Threads;
  state.counters["mean_s"] = total / static_cast<double>(state.iterations());
  state.counters["best_s"] = best;
  state.counters["scan_s"] = scan;
  // Best against best, as the scan is measured.
  state.counters["ratio"] = scan > 0 ? best / scan : 0;
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string work =
      platform::TempFolder() + "bench_tracelens_search-" + std::to_string(getpid());
  if (argc >= 2) {
    gFileName = argv[1];
  } else {
    std::filesystem::create_directories(work);
    gFileName = work + "/EFTPOS_bench.log";
    std::fprintf(stderr, "writing a 300 MB Pellix-Client log to %s\n", gFileName.c_str());
    testing_support::GenerateLog(testing_support::TGeneratedLog::PellixClient, 300'000'000,
                                 gFileName);
  }
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  Load();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return 0;
}
