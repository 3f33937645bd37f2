#pragma once

// Query texts a management console sends to the embedded database. Each runs on a connection of
// its own, opened through the SQLite library on the database file read-only, with extension
// loading off, no database to attach and an authorizer that lets nothing but reading through
// (tables, and the functions a read needs). The text must hold exactly one statement (only
// blanks, ";" and comments may follow it), one SQLite reports as read-only, and a progress
// handler stops it once it has run for the time limit, or at once at a stop given; an answer that
// would pass kConsoleAnswerLimit (ConsoleAnswerSize.h), or a value longer than that, stops it too.
// A lock another connection holds is waited for up to the time limit, and not past a stop.
// Columns get the ODBC layer's field kinds from their declared types (from the first row's values
// for expressions); texts travel in the system's code page, SQLite's UTF-8 converted both ways.
//
// Thread: any; every call opens and closes its own connection.

#include <chrono>
#include <string>
#include <string_view>

#include "common/StopSignal.h"
#include "platform/odbc/DataSet.h"

// How long a console query may run before it is stopped.
inline constexpr std::chrono::milliseconds kAccessConsoleQueryTimeLimit{5000};
// The most rows a console query may answer; one with more is stopped.
inline constexpr int kAccessConsoleQueryRowLimit = 100000;

struct TAccessConsoleQueryAnswer {
  bool Success = false;
  // Why the query was refused or stopped, in words a console can show; empty after a success.
  std::string ErrorText;
  platform::odbc::DataSet Rows;
};

// Runs `text` on `databaseFile` (both CP1252), which it never changes. Stopped by `stop` (when
// given), it is answered kConsoleQueryCancelled.
TAccessConsoleQueryAnswer RunAccessConsoleQuery(
    const std::string& databaseFile, std::string_view text,
    std::chrono::milliseconds timeLimit = kAccessConsoleQueryTimeLimit,
    const TStopSignal* stop = nullptr);
