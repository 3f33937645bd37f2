#pragma once

// The transaction report: one transaction of a Pellix-Client log as an RTF document, a title and
// an entry for every line that carries a known POS message or a bank message, the message's
// values laid out by its type. Card numbers are masked and track data and PIN blocks shown as
// their length, as in every text the viewer makes for people.
//
// The file list is only read, so several threads may make reports of one list at once.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/logviewer/model/WorkThreads.h"

class TDebugFileList;
class TDebugFileListItemBase;

enum class TReportMode { Simple = 0, Extended = 1 };

// One entry of the report; empty Heading and Body give no entry.
struct TReportLine {
  bool Tabbed = false;  // the body follows the heading on its line
  std::string Heading;
  std::string Body;
};

// The entry of the line item at `index` of the list.
void BuildReportLine(TReportMode mode, const TDebugFileListItemBase& item, TReportLine& line,
                     TDebugFileList& fileList, int index);
// The whole report of transaction `txnId` under `title`.
std::string BuildReportRtf(TReportMode mode, int txnId, TDebugFileList& fileList,
                           std::string_view title);

// A report to make: the transaction and its title.
struct TReportOrder {
  int TxnId = 0;
  std::string Title;
};
// The report of each order, in order, as BuildReportRtf makes it, made by run.Threads threads
// (the list is only read); progress is the share of the reports made. False when a stop ended
// it early, `reports` then incomplete.
bool BuildReportsRtf(TReportMode mode, std::span<const TReportOrder> orders,
                     TDebugFileList& fileList, const TWorkRun& run,
                     std::vector<std::string>& reports);
// The threads worth making `reports` reports.
unsigned ReportThreadCount(size_t reports);
// The lines a report prints: its paragraphs.
int ReportLineCount(std::string_view rtf);
// `text` as RTF text: "\", "{" and "}" escaped, every CR LF a paragraph mark.
std::string EscapeRtf(std::string_view text);
// A plain text as an RTF document in the report's font, each line (ended by LF or CR LF) a
// paragraph.
std::string PlainTextRtf(std::string_view text);

// Writes the report as "report.rtf" in the user's own folder of the viewer, through a temporary
// file renamed over the old report, so that no reader ever sees half a report. `fileName` names
// the file; on failure `error` says why.
bool SaveReportRtf(std::string_view rtf, std::string& fileName, std::string& error);
