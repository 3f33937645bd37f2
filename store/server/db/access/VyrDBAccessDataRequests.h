#pragma once

// The data requests of the embedded-database module: named data sets (one prepared statement, or
// two run in order, each), the two deletions of undefined terminals handled in code, a management
// console's query texts (VyrDBAccessConsoleQuery.h, on a read-only connection of their own), and
// the answer through the module's request event. Every other request runs in one database
// transaction; a failure keeps nothing and answers Success false without rows, with the reason in
// ErrorText.
//
// Thread: Run on the module's worker; RunConsoleQuery, which does not use the connection, on any
// thread. REQUIRES: the connection outlives this object.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBConnectionDataModule.h"
#include "store/server/db/access/VyrDBAccessConsoleQuery.h"

class TDataRequestAnswer;

class TVyrDBAccessDataRequests {
 public:
  TVyrDBAccessDataRequests(platform::odbc::Connection& db, const char* sender);
  ~TVyrDBAccessDataRequests();
  TVyrDBAccessDataRequests(const TVyrDBAccessDataRequests&) = delete;
  TVyrDBAccessDataRequests& operator=(const TVyrDBAccessDataRequests&) = delete;

  // Runs `cmd` and answers it once through `respond` when set; the data set
  // handed over is valid only during the call.
  TDBResult Run(TDBCmd& cmd, const TVyrDBConnection::TDatabaseRequestResponseEvent& respond);
  // Runs the query text of `cmd`, for a management console only, on the database file
  // `databaseFile` (empty: none known), stopped after `timeLimit` or at `stop`; answers as Run
  // does.
  TDBResult RunConsoleQuery(TDBCmd& cmd, const std::string& databaseFile,
                            std::chrono::milliseconds timeLimit, const TStopSignal& stop,
                            const TVyrDBConnection::TDatabaseRequestResponseEvent& respond) const;

 private:
  struct DataSet;
  // The run of a named data set; raises on a database error.
  void RunDataSet(DataSet& dataSet, const TDBCmd& cmd, platform::odbc::DataSet* rows);
  // Deletes the terminals of "CaID" with "PosIP" or "VyrCLTName"; after an error (traced), what
  // went wrong, otherwise "".
  std::string DeleteUndefinedTerminals(const TDBCmd& cmd, bool byIpAddress);

  platform::odbc::Connection& db_;
  const char* sender_;
  std::vector<std::unique_ptr<DataSet>> dataSets_;
};
