#pragma once

// The commands over the whole loaded log: "Copy (entire document)" and "Print" of the standard
// view, one text of the line list made once for either, "Print Report On All", the report of
// every row of the transaction list printed as one job, and "Export AS2805", the table of every
// bank message. Each makes its text off the window thread as a long command, with the meter and a
// Stop button, and says how it ended when not done.
//
// Thread: the window thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/logviewer/model/DocumentText.h"
#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/TransactionReport.h"

class QWidget;
class TDebugFileList;
class TLogViewsHost;
class TPrintJobs;
class TProgressForm;

class TWholeLogCommands {
 public:
  // All outlive the commands; `window` owns the questions.
  TWholeLogCommands(QWidget& window, TLogViewsHost& host, TProgressForm& progress,
                    TPrintJobs& printJobs, TDebugFileList& fileList);

  // The lines `passes` accepts, joined by CR LF, onto the clipboard as one text; nothing without
  // a line, and the clipboard as it was when stopped or short of memory.
  void CopyDocument(const TDocumentFilter& passes);
  // The same lines printed, after the question of their pages.
  void PrintDocument(const TDocumentFilter& passes);
  // The simple report of each order printed, in order, as one job, after the question of their
  // number and pages; nothing without an order.
  void PrintReports(const std::vector<TReportOrder>& orders);
  // The AS2805 table of the log's bank messages (read as `headerType` says), handed to `save`
  // once made; says so when the log holds none.
  void ExportAS2805(THeaderType headerType, const std::function<void(const std::string&)>& save);

 private:
  // Makes the text of the lines `passes` accepts as a long command, `text` its line, telling
  // `reserve` first about the size of all of it, then handing it to `append` a piece at a time;
  // the lines made, 0 when it was not done (said why: `stopped`, or `failed` and the reason).
  size_t MakeDocument(const std::string& text, const std::string& stopped,
                      const std::string& failed, const TDocumentFilter& passes,
                      const std::function<void(size_t size)>& reserve,
                      const std::function<void(std::string_view piece)>& append);

  QWidget& window_;
  TLogViewsHost& host_;
  TProgressForm& progress_;
  TPrintJobs& printJobs_;
  TDebugFileList& fileList_;
};
