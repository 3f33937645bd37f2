// bench_tracelens_rows [FILE]: what a row chosen in the log viewer's lists costs, through its main
// window on the offscreen platform. LineBreakdown/N: the breakdown panel filled for a line of the
// standard view as a click fills it (mean_ms, max_ms over lines spread through the log); N 1 runs
// on the same log after an empty first line, whose item numbers then differ from its line numbers.
// TxnLines: the lines of a transaction listed as a click on the transaction list lists them.
// HeldKey/N/T: the Down key held for 3 s in the standard view (N 0) or the transaction list (1),
// a repeat every T ms (33: a keyboard's repeat; 2: faster than the work): the keys sent (keys),
// the times the view's work ran (runs), the longest the window thread answered no timer meanwhile
// (stall_ms), and the time from the last key to the work done for the row it reached
// (settle_ms). Without FILE it writes a Pellix-Client
// log of 300 MB into the temporary folder and measures that.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/ViewerBenchMain.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/RecordingDialogs.h"
#include "tools/logviewer/ui/BreakdownPanel.h"
#include "tools/logviewer/ui/MainForm.h"
#include "tools/logviewer/ui/StandardViewModel.h"
#include "tools/logviewer/ui/TxnLinesModel.h"
#include "tools/logviewer/ui/TxnListModel.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string gFileName;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The viewer with a log loaded: the benchmark's log, or (`blankFirst`) a copy of it after an
// empty line.
class TLoadedViewer {
 public:
  explicit TLoadedViewer(bool blankFirst) : viewer_(dialogs_) {
    std::string name = gFileName;
    if (blankFirst) {
      name = gFileName.substr(0, gFileName.rfind('/') + 1) + "EFTPOS_blank_first.log";
      std::ofstream copy(name, std::ios::binary);
      copy << "\r\n" << std::ifstream(gFileName, std::ios::binary).rdbuf();
    }
    viewer_.resize(1100, 831);
    viewer_.show();
    viewer_.FileNameBox()->setEditText(platform::ToQString(name));
    viewer_.HandleFileNameChanged();
    if (blankFirst) std::remove(name.c_str());
  }
  TDebugViewer& operator*() { return viewer_; }
  TDebugViewer* operator->() { return &viewer_; }

 private:
  testing_support::RecordingDialogs dialogs_;
  TDebugViewer viewer_;
};

constexpr int kSamples = 200;

// The sample's place among `count`, spread evenly from the first to the last.
int SampleOf(int count, int sample) {
  return static_cast<int>(int64_t{count - 1} * sample / (kSamples - 1));
}

// Times the work `prepare(sample)` returns for each sample, what prepares it left out: the mean
// and the longest (mean_ms, max_ms).
template <typename Prepare>
void TimeSamples(benchmark::State& state, Prepare prepare) {
  double total = 0;
  double longest = 0;
  int runs = 0;
  for (auto _ : state) {
    for (int sample = 0; sample < kSamples; ++sample) {
      const auto work = prepare(sample);
      const Clock::time_point start = Clock::now();
      work();
      const double ms = MillisecondsSince(start);
      total += ms;
      longest = std::max(longest, ms);
      ++runs;
    }
  }
  state.counters["mean_ms"] = total / runs;
  state.counters["max_ms"] = longest;
}

void BM_LineBreakdown(benchmark::State& state) {
  TLoadedViewer viewer(state.range(0) == 1);
  viewer->SetViewMode(0);
  QTableView* view = viewer->Views()->StandardView();
  const int rows = view->model()->rowCount();
  TimeSamples(state, [&](int sample) {
    const QModelIndex index = view->model()->index(SampleOf(rows, sample), 0);
    view->setCurrentIndex(index);
    return [view, index] { emit view->clicked(index); };
  });
  state.counters["rows"] = rows;
}
BENCHMARK(BM_LineBreakdown)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TxnLines(benchmark::State& state) {
  TLoadedViewer viewer(false);
  viewer->SetViewMode(1);
  TLogViews& views = *viewer->Views();
  const int txns = viewer->FileList.TxnList.Count();
  TimeSamples(state, [&](int sample) {
    const int id = 1 + SampleOf(txns, sample);
    return [&views, id] { views.ShowTxnLines(id); };
  });
  state.counters["txns"] = txns;
}
BENCHMARK(BM_TxnLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HeldKey(benchmark::State& state) {
  TLoadedViewer viewer(false);
  const bool txnList = state.range(0) == 1;
  const auto interval = std::chrono::milliseconds(state.range(1));
  viewer->SetViewMode(txnList ? 1 : 0);
  TLogViews& views = *viewer->Views();
  QAbstractItemView* view = txnList ? static_cast<QAbstractItemView*>(views.TxnListView())
                                    : static_cast<QAbstractItemView*>(views.StandardView());
  // Each run of the view's work for a row: the breakdown, or the transaction's lines.
  int runs = 0;
  Clock::time_point lastRun;
  const auto counted = [&] {
    ++runs;
    lastRun = Clock::now();
  };
  views.OnLineClick = [&, breakDown = views.OnLineClick](const TDebugFileListItemBase* line) {
    breakDown(line);
    counted();
  };
  const QObject watch;
  QObject::connect(views.TxnLinesModel(), &QAbstractItemModel::modelReset, &watch, counted);

  int keys = 0;
  Clock::time_point lastKey;
  Clock::duration stall{};
  for (auto _ : state) {
    view->setCurrentIndex(view->model()->index(0, 0));
    view->setFocus();
    QApplication::processEvents();
    runs = 0;
    Clock::time_point lastTick = Clock::now();
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      stall = std::max(stall, now - lastTick);
      lastTick = now;
    });
    ticks.start();
    // The key repeats come from the window system at their own pace, however busy the window.
    std::atomic<bool> repeating = true;
    std::thread keyboard([&] {
      const Clock::time_point start = Clock::now();
      for (Clock::time_point next = start; next - start < std::chrono::seconds(3);
           next += interval) {
        std::this_thread::sleep_until(next);
        QApplication::postEvent(
            view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true));
        ++keys;
        lastKey = Clock::now();
      }
      repeating = false;
    });
    while (repeating) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    keyboard.join();
    // What the last keys left to do.
    const Clock::time_point settle = Clock::now();
    while (MillisecondsSince(settle) < 500)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ticks.stop();
  }
  state.counters["keys"] = keys;
  state.counters["runs"] = runs;
  state.counters["stall_ms"] = std::chrono::duration<double, std::milli>(stall).count();
  state.counters["settle_ms"] =
      std::chrono::duration<double, std::milli>(lastRun - lastKey).count();
}
BENCHMARK(BM_HeldKey)
    ->Args({0, 33})
    ->Args({1, 33})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunViewerBenchmarks(
      argc, argv, "bench_tracelens_rows",
      {testing_support::TGeneratedLog::PellixClient, 300'000'000, "EFTPOS_bench.log"}, gFileName);
}
