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

class TDebugReport : public QDialog {
 public:
  TDebugReport(QWidget* owner, TLogViewsHost& host);

  // Shows the text modally.
  void ShowText(const std::string& text);
  // Builds the report of the transaction and shows it modally.
  void ShowReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);
  // Builds the report and prints it without showing it (a PDF in the temporary folder where no
  // printer is installed).
  void PrintReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);

  void SaveToFile();
  void CopyAll();
  // The menu's "Print": the report with its title as the print job's name.
  void Print();

  QTextEdit* RichEdit() const { return richEdit_; }
  const std::string& ReportTitle() const { return reportTitle_; }

 private:
  // To the printer, or a PDF in the temporary folder where no printer is installed.
  void PrintAs(const std::string& jobTitle);
  void BuildReport(TReportMode mode, int txnId, TDebugFileList& fileList, const std::string& title);

  TLogViewsHost& host_;
  QTextEdit* richEdit_;
  std::string reportTitle_;
  std::string rtf_;
};
