// bench_tracelens_open [FILE]: the time from the start of the log viewer's main window, given
// FILE on its command line, to the first painted rows of its standard view (open_s), beside the
// model's own load of the same file (load_s, as logload_bench loads it) and their ratio. Without
// FILE it writes a store-server trace of 500 MB into the temporary folder and measures that.
// Runs on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTableView>
#include <chrono>
#include <string>

#include "bench/ViewerBenchMain.h"
#include "common/Utils.h"
#include "testing/RecordingDialogs.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string gFileName;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Notes the first paint of the view's rows.
class TFirstPaint : public QObject {
 public:
  explicit TFirstPaint(const TStandardViewModel& model) : model_(model) {}
  bool Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && model_.rowCount() > 0) seen_ = true;
    return false;
  }

 private:
  const TStandardViewModel& model_;
  bool seen_ = false;
};

double ModelLoadSeconds() {
  const std::optional<TLogKind> kind = LogKindFromFileName(gFileName);
  TDebugFileList list;
  const Clock::time_point start = Clock::now();
  list.LoadFromFile(gFileName, HeaderTypeOfKind(kind.value_or(TLogKind::PellixClientSelvane)));
  return SecondsSince(start);
}

double OpenSeconds() {
  const char* argv[] = {"tracelens", gFileName.c_str()};
  InitCommandLine(2, argv);
  testing_support::RecordingDialogs dialogs;
  const Clock::time_point start = Clock::now();
  TDebugViewer viewer(dialogs);
  TFirstPaint firstPaint(*viewer.Views()->StandardModel());
  viewer.Views()->StandardView()->viewport()->installEventFilter(&firstPaint);
  viewer.show();
  while (!firstPaint.Seen()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (SecondsSince(start) > 600) break;
  }
  return SecondsSince(start);
}

void BM_TracelensOpen(benchmark::State& state) {
  double open = 0;
  double load = 0;
  for (auto _ : state) {
    load = ModelLoadSeconds();
    open = OpenSeconds();
    state.SetIterationTime(open);
  }
  state.counters["open_s"] = open;
  state.counters["load_s"] = load;
  state.counters["ratio"] = load > 0 ? open / load : 0;
}
BENCHMARK(BM_TracelensOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunViewerBenchmarks(
      argc, argv, "bench_tracelens_open",
      {testing_support::TGeneratedLog::StoreServerTrace, 500'000'000, "VyrSRVTrace_bench.log"},
      gFileName);
}
