#include "tools/logviewer/ui/WholeLogCommands.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <functional>
#include <string>

#include "platform/text/Cp1252.h"
#include "platform/widgets/AnsiQString.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/ViewerExports.h"
#include "tools/logviewer/ui/LogViews.h"
#include "tools/logviewer/ui/LongCommand.h"
#include "tools/logviewer/ui/PrintJobs.h"

namespace {

// Runs the part of a command that makes its text; true once it has run to its end, else false
// after saying why not (`stopped`, or `failed` and the reason) unless the program is quitting.
bool Made(TLogViewsHost& host, TProgressForm& progress, const std::string& text,
          const std::string& stopped, const std::string& failed, const TLongWork& work) {
  const TCommandEnd end = RunLongCommand(host, progress, text, failed, work);
  if (end == TCommandEnd::Stopped) host.ShowNotification("Information", stopped);
  return end == TCommandEnd::Done;
}

// How a text of the whole log is made: on the threads its size is worth, the meter following.
TWorkRun WorkRun(unsigned threads, std::stop_token stop, TCommandProgress& progress) {
  TWorkRun run;
  run.Threads = threads;
  run.Stop = std::move(stop);
  run.OnProgress = [&progress](int percent) { progress.SetPercent(percent); };
  return run;
}

}  // namespace

TWholeLogCommands::TWholeLogCommands(QWidget& window, TLogViewsHost& host, TProgressForm& progress,
                                     TPrintJobs& printJobs, TDebugFileList& fileList)
    : window_(window),
      host_(host),
      progress_(progress),
      printJobs_(printJobs),
      fileList_(fileList) {}

size_t TWholeLogCommands::MakeDocument(const std::string& text, const std::string& stopped,
                                       const std::string& failed, const TDocumentFilter& passes,
                                       const std::function<void(size_t size)>& reserve,
                                       const std::function<void(std::string_view piece)>& append) {
  TDocumentText made;
  const bool whole =
      Made(host_, progress_, text, stopped, failed,
           [&](std::stop_token stop, TCommandProgress& progress) {
             const TWorkRun run =
                 WorkRun(DocumentThreadCount(fileList_.Items().size()), std::move(stop), progress);
             // Room for all of it at once: growing, the text would be copied and held twice.
             reserve(DocumentSizeHint(fileList_));
             made = BuildDocumentText(fileList_, passes, run, append);
             return made.Whole;
           });
  return whole ? made.Lines : 0;
}

void TWholeLogCommands::CopyDocument(const TDocumentFilter& passes) {
  // The clipboard's own form, UTF-8, made once: the clipboard hands these bytes out as they are.
  QByteArray text;
  const size_t lines = MakeDocument(
      "Copying the document......",
      "Copy (entire document) stopped: the clipboard holds what it held before",
      "Unable to copy the document: ", passes,
      [&](size_t size) { text.reserve(static_cast<qsizetype>(size)); },
      [&](std::string_view piece) {
        const std::string utf8 = platform::Cp1252ToUtf8(piece);
        text.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
      });
  if (lines == 0) return;
  // The lines are joined, not ended.
  text.chop(2);
  auto* copied = new QMimeData;
  copied->setData(QStringLiteral("text/plain"), text);
  QApplication::clipboard()->setMimeData(copied);
}

void TWholeLogCommands::PrintDocument(const TDocumentFilter& passes) {
  std::string text;
  const size_t lines = MakeDocument(
      "Preparing the document......", kNothingPrinted, kUnableToPrint, passes,
      [&](size_t size) { text.reserve(size); },
      [&](std::string_view piece) { text.append(piece); });
  if (lines == 0) return;
  if (!host_.Dialogs().Ask(&window_, QStringLiteral("Print"),
                           platform::ToQString(PrintQuestion(static_cast<int>(lines)))))
    return;
  printJobs_.PrintText("Printing the document......", "Document.pdf", std::move(text));
}

void TWholeLogCommands::PrintReports(const std::vector<TReportOrder>& orders) {
  if (orders.empty()) return;
  std::vector<std::string> reports;
  const bool whole = Made(
      host_, progress_, "Preparing the reports......", kNothingPrinted, kUnableToPrint,
      [&](std::stop_token stop, TCommandProgress& progress) {
        const TWorkRun run = WorkRun(ReportThreadCount(orders.size()), std::move(stop), progress);
        return BuildReportsRtf(TReportMode::Simple, orders, fileList_, run, reports);
      });
  if (!whole) return;
  if (!host_.Dialogs().Ask(&window_, QStringLiteral("Print"),
                           platform::ToQString(ReportsPrintQuestion(reports))))
    return;
  // Printed from the list, so the job has no name, as each report printed alone.
  printJobs_.PrintReports("Printing the reports......", "Reports.pdf", "", reports);
}

void TWholeLogCommands::ExportAS2805(THeaderType headerType,
                                     const std::function<void(const std::string&)>& save) {
  std::string text;
  bool found = false;
  const bool whole =
      Made(host_, progress_, "Preparing the AS2805 export......",
           "Export AS2805 stopped: nothing was saved", "Unable to export the AS2805 messages: ",
           [&](std::stop_token stop, TCommandProgress& progress) {
             TWorkRun run = WorkRun(1, std::move(stop), progress);
             found = ExportAS2805Table(fileList_, headerType, text, run);
             return !run.Stop.stop_requested();
           });
  if (!whole) return;
  if (!found) {
    host_.ShowNotification("Error", "No AS2805 message found");
    return;
  }
  save(text);
}
