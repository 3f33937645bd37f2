#pragma once

// What every module's data requests share: the trace line that opens a request and the binding
// of the request's parameters to a prepared statement.

#include <string>
#include <string_view>

#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBCommon.h"

// "Client Data Request. ClientID:[...]; TableOrStoredProc:[...]; ExpectResultSet:[1];
// QueryNameIsQueryString:[0];"
std::string ClientDataRequestLine(const TDBCmd& cmd);

// Every parameter of `statement` NULL, then each of `params` the statement has (by name without
// case) set: NULL when IsNull, else its value, a text passed through `textForm` when given.
// Parameters the statement lacks are left out.
void BindDataRequestParams(platform::odbc::Statement& statement, const TDBCmdParamList& params,
                           std::string (*textForm)(std::string_view) = nullptr);
