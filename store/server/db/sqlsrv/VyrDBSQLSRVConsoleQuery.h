#pragma once

// Query texts a management console sends to the server database (PostgreSQL): one statement that
// only reads, prepared on the server and run in a READ ONLY transaction under a statement time
// limit, then rolled back whatever it did. The text check refuses early what can never be a single
// query; the read-only transaction stops what the text hides (a write inside a function, SELECT
// ... INTO, a data-changing WITH).
//
// Thread: the thread that owns the connection.

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/odbc/Connection.h"
#include "platform/odbc/DataSet.h"

// A query text refused or stopped; what() is the reason, in words a console can show.
class TConsoleQueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why `text` cannot be run as a console query, or "" when it may be tried: it must hold one
// statement (a closing ";" and comments allowed) starting with SELECT, WITH, VALUES or TABLE.
// Quoted texts and names, comments and dollar-quoted bodies are skipped as the server reads them.
std::string ConsoleQueryRefusal(std::string_view text);

// Runs `text` and returns its rows. Raises TConsoleQueryError when the text is refused, would
// change data, runs longer than `timeout` or answers more than kConsoleAnswerLimit
// (ConsoleAnswerSize.h); OdbcError for any other database error (the query's own mistakes
// included). Nothing the query did is kept, and the connection leaves no transaction
// open. REQUIRES: connected and not in a transaction.
platform::odbc::DataSet RunSQLSRVConsoleQuery(platform::odbc::Connection& connection,
                                              std::string_view text,
                                              std::chrono::milliseconds timeout);
