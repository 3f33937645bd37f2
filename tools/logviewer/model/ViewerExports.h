#pragma once

// What the viewer writes into files, onto the clipboard or the printer, as texts and bytes: the
// three CSV exports of the transactions, the journal file, the CSV table of the AS2805 host
// messages, the bytes of one message, the breakdown memo cut for the printer, the page estimate
// and the questions before a print, the report title and the validator's findings as text. The
// line list as text is DocumentText's.
//
// Texts meant for people carry card numbers masked and track data and PIN blocks as their
// length; the journal file and the binary exports are machine formats and keep their bytes.
// Main thread only, but for the AS2805 table, which a worker may make while the window thread
// only reads the log.

#include <span>
#include <string>
#include <string_view>

#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/WorkThreads.h"

class TDebugFileList;
class TDebugFileListItemBase;
class TDebugErrorList;
class TTxnList;

// "Export Successful Txns": the approved transaction requests and every transaction answered
// "08". Throws EConvertError when an amount is not a whole number.
std::string ExportSuccessfulTxnsCsv(TTxnList& txns);
// "Export Offline Txns": the transaction requests done offline. Throws as above.
std::string ExportOfflineTxnsCsv(TTxnList& txns);
// "Export All Txns": every transaction; an amount that is not a whole number counts as 0.
std::string ExportAllTxnsCsv(TTxnList& txns);

// "Export JNL File": a record for every journal request of the log: an 8-digit sequence number
// from 00000000, the line's stamp as "ddmmyyyyhhnnss" and the request without its first three
// characters, CR LF.
std::string ExportJournal(TDebugFileList& fileList);

// "Export AS2805": a CSV line for every bank message of the log under a line of titles, the
// columns of date, SHA, host and message type followed by one for each field that occurs in any
// message; each line CR LF. False, with `text` empty, when the log holds no bank message. Throws
// EConvertError when a message part is not hex digits. Made on the calling thread, which `run`
// tells of the share of the log's lines gone through; a stop requested through it ends the work
// early (false, `text` incomplete).
bool ExportAS2805Table(TDebugFileList& fileList, THeaderType headerType, std::string& text,
                       const TWorkRun& run = {});

// "Export Selected As Binary": the bytes of the line's message. Throws EConvertError when its
// message part is not hex digits.
std::string MessageBytes(const TDebugFileListItemBase& item, THeaderType headerType);

// The pages the printer question names: 25 lines a page, rounded up and one more.
int PageEstimate(int lineCount);
// "Really? It's about N pages?"
std::string PrintQuestion(int lineCount);
// "Really? It's N reports, about M pages?" before the reports (RTF) are printed, each from a page
// of its own over the pages its lines take.
std::string ReportsPrintQuestion(std::span<const std::string> reports);

// A breakdown memo's text for the printer: pieces of 48 characters, each trimmed and followed by
// CR LF, one more piece than whole 48-character pieces.
std::string MemoPrintText(std::string_view text);

// The title of a transaction's report: its description, then "(TxnRef:" and the trimmed
// reference ")" when it has one.
std::string TxnReportTitle(std::string_view txnDesc, std::string_view txnRef);

// The validator's findings, each with the stamp and data of its line.
std::string ValidationText(const TDebugErrorList& errors, TDebugFileList& fileList);
