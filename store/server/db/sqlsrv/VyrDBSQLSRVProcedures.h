#pragma once

// The store database's message procedures on the database server as the module calls them: each
// procedure's name and its parameters in declared order, with the message item each one comes
// from and how its text becomes the value (the embedded module's column tables serve here as
// parameter tables). Ident and RetCode are the in-out parameters; a parameter the table marks
// Null is left NULL or set by the operation itself.
//
// The procedures themselves are VyrDBSQLSRVProcedures.sql, installed with the schema.
//
// Thread: any; the tables are constant.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "store/server/db/VyrDBAccessColumns.h"

// The parameters are Head's, then Params'.
// The text of VyrDBSQLSRVProcedures.sql as it was built in.
std::string_view SQLSRVProceduresSql();

// The parameters are those of the parts in order (an empty part adds none).
struct TSQLSRVProcedure {
  std::string_view Name;
  std::array<std::span<const TColumnItem>, 4> Parts;
};

// Sets every parameter of `procedure` from `msg` (Null ones stay NULL). Raises as
// FillColumnParams does.
void FillProcedureParams(platform::odbc::Statement& statement, const TVyrCLTSRVMsg& msg,
                         const TSQLSRVProcedure& procedure, const char* sender);

// "{call Name(@P1, @P2, ...)}".
std::string ProcedureCallText(const TSQLSRVProcedure& procedure);

extern const TSQLSRVProcedure kConnectMsgProcedure;
extern const TSQLSRVProcedure kTransactionProcedure;
extern const TSQLSRVProcedure kExceptionProcedure;
extern const TSQLSRVProcedure kPellixCLTStatsProcedure;
extern const TSQLSRVProcedure kVyrCLTStatsProcedure;
extern const TSQLSRVProcedure kDEZStatsProcedure;
extern const TSQLSRVProcedure kPellixSRVLinkProcedure;
extern const TSQLSRVProcedure kPellixSRVRouteProcedure;
extern const TSQLSRVProcedure kPellixSRVLineProcedure;
extern const TSQLSRVProcedure kPellixSRVClientProcedure;
extern const TSQLSRVProcedure kPellixSRVStatsProcedure;
