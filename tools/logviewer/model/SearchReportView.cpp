#include "tools/logviewer/model/SearchReportView.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "tools/logviewer/model/WorkThreads.h"

namespace {

// Rows a thread reads between two reports of its progress and looks for a stop.
constexpr int kRowsAStep = 4096;
// Rows worth a search thread of their own.
constexpr size_t kMinRowsAThread = 64 * 1024;

// "ID,  date, function,   module,         data" with the first columns aligned. The names are cut
// to their widths; the ID never is, as a cut one names another line (from 10000 on).
std::string SummaryLine(const TReportViewText& view, int row) {
  auto cell = [&](int column) {
    return column < view.ColumnCount() ? view.CellText(row, column) : std::string();
  };
  const std::string id = cell(0) + ",";
  return PadRightStr(id, std::max(5, static_cast<int>(id.size()))) + cell(1) + "," +
         PadRightStr(cell(2) + ",", 7) + PadRightStr(cell(3) + ",", 15) + cell(4);
}

}  // namespace

unsigned SearchThreadCount(int rows) {
  return WorkThreadCount(static_cast<size_t>(std::max(rows, 0)), kMinRowsAThread);
}

bool TReportViewText::RowHolds(int row, const TAnsiTextFinder& finder) const {
  for (int column = 0; column < ColumnCount(); ++column)
    if (finder.In(CellText(row, column))) return true;
  return false;
}

std::unique_ptr<TNameValueList> SearchReportView(std::string_view searchText,
                                                 const TReportViewText& reportView,
                                                 const TSearchRun& run) {
  auto hits = std::make_unique<TNameValueList>();
  if (TrimView(searchText).empty()) return hits;
  const TAnsiTextFinder finder(searchText);
  const int rows = reportView.RowCount();
  const unsigned threads = std::max(1u, std::min<unsigned>(run.Threads, rows / kRowsAStep + 1));
  // Each thread's hits with their summary lines, in row order.
  struct TPart {
    std::vector<std::pair<int, std::string>> hits;
  };
  std::vector<TPart> parts(threads);
  TWorkProgress progress(threads);
  const auto read = [&](size_t index) {
    const int first = static_cast<int>(static_cast<int64_t>(rows) * index / threads);
    const int end = static_cast<int>(static_cast<int64_t>(rows) * (index + 1) / threads);
    for (int row = first; row < end; row += kRowsAStep) {
      const int stepEnd = std::min(end, row + kRowsAStep);
      for (int at = row; at < stepEnd; ++at)
        if (reportView.RowHolds(at, finder))
          parts[index].hits.emplace_back(at, SummaryLine(reportView, at));
      progress.Add(static_cast<size_t>(stepEnd - row));
      if (run.Stop.stop_requested()) break;
    }
    progress.Ended();
  };
  RunOnThreadsWatched(threads, read,
                      [&] { progress.FollowPercent(static_cast<size_t>(rows), run.OnProgress); });
  for (TPart& part : parts)
    for (auto& [row, summary] : part.hits) hits->Add(IntToStr(row), std::move(summary));
  return hits;
}
