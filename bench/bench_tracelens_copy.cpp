// bench_tracelens_copy [FILE]: the log viewer's "Copy (entire document)" on a loaded log, through
// its main window on the offscreen platform: the time from the command to the text on the
// clipboard (copy_s), the longest time the window thread answered no timer meanwhile (stall_ms),
// the clipboard text's size (text_mb), the memory in use once the log is loaded (log_mb), the
// process's peak once the text is on the clipboard (peak_mb) and the memory in use then
// (after_mb). Without FILE it writes a
// Pellix-Client log of 300 MB into the temporary folder and measures that.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "bench/ViewerBenchMain.h"
#include "common/Utils.h"
#include "platform/widgets/AnsiQString.h"
#include "testing/RecordingDialogs.h"
#include "tools/logviewer/ui/ExportCommands.h"
#include "tools/logviewer/ui/MainForm.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string gFileName;

double Megabytes(double bytes) { return bytes / 1e6; }

// The memory the process holds now.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_CopyEntireDocument(benchmark::State& state) {
  testing_support::RecordingDialogs dialogs;
  TDebugViewer viewer(dialogs);
  viewer.show();
  viewer.FileNameBox()->setEditText(platform::ToQString(gFileName));
  viewer.HandleFileNameChanged();
  const double log = ResidentBytes();

  // The window thread's timer ticks while the command runs.
  Clock::time_point last;
  Clock::duration stall{};
  QTimer ticks;
  ticks.setInterval(10);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    stall = std::max(stall, now - last);
    last = now;
  });
  double seconds = 0;
  for (auto _ : state) {
    QApplication::clipboard()->clear();
    ticks.start();
    const Clock::time_point start = last = Clock::now();
    viewer.Exports().PrintOrCopyDocument(false);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The first tick after the command ends the stall it may have caused.
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticks.stop();
    state.SetIterationTime(seconds);
  }
  const double peak = PeakBytes();
  const double after = ResidentBytes();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  const double text = copied ? static_cast<double>(copied->data("text/plain").size()) : 0;
  state.counters["copy_s"] = seconds;
  state.counters["stall_ms"] = std::chrono::duration<double, std::milli>(stall).count();
  state.counters["text_mb"] = Megabytes(text);
  state.counters["log_mb"] = Megabytes(log);
  state.counters["peak_mb"] = Megabytes(peak);
  state.counters["after_mb"] = Megabytes(after);
}
BENCHMARK(BM_CopyEntireDocument)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunViewerBenchmarks(
      argc, argv, "bench_tracelens_copy",
      {testing_support::TGeneratedLog::PellixClient, 300'000'000, "EFTPOS_bench.log"}, gFileName);
}
