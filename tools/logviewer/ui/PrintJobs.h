#pragma once

// The viewer's print jobs. A job prints on the system's printer, or where none is installed into
// a PDF file the user names in a save dialog (on the device a test gives instead), as a long
// command off the window thread with the meter and a Stop button; the notification panel then
// says where a PDF went, what a stopped job printed, or why a job failed.
//
// Thread: the window thread.

#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "tools/logviewer/printing/PrintDevice.h"

// What the notification panel says of a print stopped before anything was printed.
inline constexpr const char* kNothingPrinted = "Printing stopped: nothing was printed";
// What it says before the reason a print failed.
inline constexpr const char* kUnableToPrint = "Unable to print: ";

class QWidget;
class TCommandProgress;
class TLogViewsHost;
class TProgressForm;

class TPrintJobs {
 public:
  // Prints on `device`, telling `progress` how far it is; returns false when it ended early for
  // a stop requested through `stop`, `printed` then saying what it printed ("12 of 30 pages";
  // empty: nothing).
  // Ends the device's job whichever way it returns.
  using TJob = std::function<bool(TPrintDevice& device, std::stop_token stop,
                                  TCommandProgress& progress, std::string& printed)>;

  // `window` owns the dialogs; the three outlive the jobs.
  TPrintJobs(QWidget& window, TLogViewsHost& host, TProgressForm& progress);

  // Runs the job, `caption` the progress window's line; where no printer is installed the save
  // dialog asks first for the PDF file, starting at `pdfName` (cancelled: nothing is printed).
  void Print(const std::string& caption, const char* pdfName, const TJob& job);
  // A job of a text's lines, printed by the viewer's line printer.
  void PrintText(const std::string& caption, const char* pdfName, std::string text);
  // A job of RTF reports named `jobTitle`, each from a page of its own, on the line printer's
  // margins.
  void PrintReports(const std::string& caption, const char* pdfName, const std::string& jobTitle,
                    std::span<const std::string> reports);

  // Prints on `device` instead of a printer (tests); nullptr: a printer again.
  void SetPrintDevice(TPrintDevice* device) { device_ = device; }

 private:
  QWidget& window_;
  TLogViewsHost& host_;
  TProgressForm& progress_;
  TPrintDevice* device_ = nullptr;
};
