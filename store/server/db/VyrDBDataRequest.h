#pragma once

// What every module's data requests share: the trace line that opens a request, the binding of
// the request's parameters to a prepared statement, and the one answer each request gets.
//
// Thread: the module's worker.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/TraceText.h"
#include "platform/odbc/DataSet.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBCommon.h"
#include "store/server/db/VyrDBConnectionDataModule.h"

// "Client Data Request. ClientID:[...]; TableOrStoredProc:[...]; ExpectResultSet:[1];
// QueryNameIsQueryString:[0];"
TTraceText ClientDataRequestLine(const TDBCmd& cmd);
// "Unable to find dataset. TableOrStoreProcQueryName:[...];"
std::string UnableToFindDatasetLine(const TDBCmd& cmd);
// "Error executing SQL. ClientID:[...]; TableOrStoredProc:[...]; ParamList:[...];", the
// parameters whole: a data request's are the terminal's identifiers and names, never card data.
TTraceText DataRequestErrorLine(const TDBCmd& cmd);

// Every parameter of `statement` NULL, then each of `params` the statement has (by name without
// case) set: NULL when IsNull, else its value, a text passed through `textForm` when given.
// Parameters the statement lacks are left out.
void BindDataRequestParams(platform::odbc::Statement& statement, const TDBCmdParamList& params,
                           std::string (*textForm)(std::string_view) = nullptr);

// The answer to one data request: its result (TableOrStoredProc the command's, Ident and RetCode
// 0), timed from construction. REQUIRES: `cmd` and `respond` outlive it.
class TDataRequestAnswer {
 public:
  TDataRequestAnswer(const TDBCmd& cmd,
                     const TVyrDBConnection::TDatabaseRequestResponseEvent& respond);

  TDBResult& Result() { return result_; }
  // Milliseconds since construction.
  uint32_t Elapsed() const;
  // Sets Success and DoTxnTotalMSecs, hands the result and `rows` (valid during the call only; the
  // event may take them) to the response event when set, and returns the result. Called once.
  TDBResult Give(bool success, platform::odbc::DataSet* rows);

 private:
  const TDBCmd& cmd_;
  const TVyrDBConnection::TDatabaseRequestResponseEvent& respond_;
  int64_t start_;
  TDBResult result_;
};
