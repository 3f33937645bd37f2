#pragma once

// The main window's commands that write what the user sees into files, onto the clipboard or
// the printer: the transaction CSV exports, the journal file, the AS2805 table, the bytes of a
// message, the line list, and the breakdown memo; the transaction reports and the validation.
// Each is an entry of a context menu.
//
// Thread: the window thread.

#include <string>

#include "tools/logviewer/model/TransactionReport.h"
#include "tools/logviewer/printing/PrintDevice.h"
#include "tools/logviewer/ui/PrintJobs.h"
#include "tools/logviewer/ui/ViewerMenus.h"
#include "tools/logviewer/ui/WholeLogCommands.h"

class TDebugViewer;

// A save dialog of the commands: no default name where `defaultName` is empty; `extension`
// without the dot.
struct TSaveDialog {
  const char* title;
  const char* defaultName;
  const char* extension;
  const char* filter;
};

class TExportCommands {
 public:
  // The window outlives the commands.
  explicit TExportCommands(TDebugViewer& viewer);

  // Registers the commands of their menu entries.
  void AddMenuCommands(TMenuCommands& commands);

  void ExportSuccessfulTxns();
  void ExportAllTxns();
  void ExportOfflineTxns();
  void ExportJnlFile();
  // The table is made off the window thread (a long command), then the file asked for.
  void ExportAS2805();
  void ExportSelectedAsBinary();
  // The "Raw" memo's hex as bytes, converted once the file has been chosen.
  void ExportMemoAsBinary();
  // The line list (through the filter when it is on) to the printer or the clipboard, made off
  // the window thread.
  void PrintOrCopyDocument(bool print);
  // The memo the memo menu opened on, in pieces of 48 characters.
  void PrintMemo();
  // The report of the transaction list's current row, shown (nothing without a row).
  void OpenReport(TReportMode mode);
  // The simple report of the current row, or of every row in the view's order as one job,
  // printed.
  void PrintSelectedReport();
  void PrintAllReports();
  // "Test": the validator's findings on the current row's transaction.
  void Test();

  // Prints on `device` instead of the system's printer (tests); nullptr: the system's printer,
  // or a PDF file the user names where none is installed.
  void SetPrintDevice(TPrintDevice* device) { printJobs_.SetPrintDevice(device); }
  TPrintJobs& PrintJobs() { return printJobs_; }

 private:
  // The file chosen in the dialog; empty when cancelled.
  std::string AskFileName(const TSaveDialog& dialog);
  // Asks for a file with the dialog and saves the bytes.
  void SaveAs(const TSaveDialog& dialog, const std::string& bytes);
  // Reports a failed save.
  void Save(const std::string& fileName, const std::string& bytes);

  TDebugViewer& viewer_;
  TPrintJobs printJobs_;
  TWholeLogCommands wholeLog_;
};
