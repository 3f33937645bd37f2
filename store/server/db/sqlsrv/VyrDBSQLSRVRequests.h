#pragma once

// The data requests of the server-database module: the procedures of VyrDBSQLSRVRequests.sql
// (compiled in and installed with the schema), each called by its exact name with the parameters
// it declares. Every request runs in one database transaction: a failure keeps nothing and
// answers Success false without rows, with the reason in ErrorText.
//
// Thread: the module's worker. REQUIRES: the connection outlives this object.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBConnectionDataModule.h"

// The text of VyrDBSQLSRVRequests.sql as it was built in.
std::string_view SQLSRVRequestsSql();

class TVyrDBSQLSRVDataRequests {
 public:
  TVyrDBSQLSRVDataRequests(platform::odbc::Connection& db, const char* sender);
  ~TVyrDBSQLSRVDataRequests();
  TVyrDBSQLSRVDataRequests(const TVyrDBSQLSRVDataRequests&) = delete;
  TVyrDBSQLSRVDataRequests& operator=(const TVyrDBSQLSRVDataRequests&) = delete;

  // Traces the request, runs it and answers it once through `respond` when set; the data set
  // handed over is valid only during the call.
  TDBResult Run(TDBCmd& cmd, const TVyrDBConnection::TDatabaseRequestResponseEvent& respond);

 private:
  struct Procedure;

  platform::odbc::Connection& db_;
  const char* sender_;
  std::vector<std::unique_ptr<Procedure>> procedures_;
};
