#pragma once

// The report window: one transaction as a formatted report (simple or extended), or a plain
// text (the validator's findings); its menu saves, copies and prints it.
//
// Thread: the window thread. Made for one command and freed when it ends.

#include <QDialog>
#include <string>

#include "platform/dialogs/Dialogs.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/TransactionReport.h"

class QTextEdit;
class TLogViewsHost;
class TPrintJobs;

class TDebugReport : public QDialog {
 public:
  // `printJobs` prints the report; both outlive the window.
  TDebugReport(QWidget* owner, TLogViewsHost& host, TPrintJobs& printJobs);

  // Shows the text modally.
  void ShowText(const std::string& text);
  // Builds the report of the transaction and shows it modally.
  void ShowReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);
  // Builds the report and prints it without showing it, as a job without a name.
  void PrintReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);

  void SaveToFile();
  void CopyAll();
  // The menu's "Print": the report with its title as the print job's name.
  void Print();

  QTextEdit* RichEdit() const { return richEdit_; }
  const std::string& ReportTitle() const { return reportTitle_; }

 private:
  // The report, or the text shown, as a job of that name.
  void PrintAs(const std::string& jobTitle);
  void BuildReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);

  TLogViewsHost& host_;
  TPrintJobs& printJobs_;
  QTextEdit* richEdit_;
  std::string reportTitle_;
  std::string rtf_;
};
