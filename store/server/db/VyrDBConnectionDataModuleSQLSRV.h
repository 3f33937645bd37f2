#pragma once

// The database module for a store database on a database server: PostgreSQL reached through the
// "PostgreSQL Unicode" ODBC driver, by data source name or by server and database. Every
// connection is followed by UpdateToCurrentVersion, which installs the schema and its procedures
// (idempotently: an installed database is left as it is, an older one is brought up to date),
// runs StpMgtOthRunManagement and applies a response-code file lying beside the program.
//
// Thread: as TVyrDBConnection. UpdateToCurrentVersion runs on the thread that handles the
// connect, holding the connection against the worker and the monitor.

#include <string>

#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBConnectionDataModule.h"
#include "store/server/db/VyrDBSQLSRVRequests.h"

class TVyrDBConnectionSQLSRV : public TVyrDBConnection {
 public:
  TVyrDBConnectionSQLSRV();
  ~TVyrDBConnectionSQLSRV() override;

  // Traces its failures ("Error in StpMgtOthRunManagement", "Error in DoResponseCodeUpdate");
  // never raises.
  void UpdateToCurrentVersion() override;
  bool IsConnected() const override { return db_.IsConnected(); }

  // Each operation calls its procedure in a transaction of its own: a failure is traced ("Error
  // executing SQL"), rolled back, and answered Ident -1, Success false, RetCode 1.
  TDBResult InsertException(TVyrCLTSRVMsg& msg) override;
  // Calls the procedure named by the command (exactly, letter case included) or runs a
  // console's query text; answers through OnDatabaseRequestResponse (TVyrDBSQLSRVDataRequests).
  TDBResult DoVyrClientDataRequest(TDBCmd& cmd) override;

  // Where the response-code file is looked for: "VyrRCUpdate.xml" in the program's folder.
  static std::string ResponseCodeFileName();

 protected:
  // ConnectionMethod 1: the data source name ODBCDatasource; otherwise the server SQLSRVServer
  // ("host", "host,port" or the folder of the server's Unix socket) and the database
  // SQLSRVDatabase. Raises OdbcError (never naming the password).
  void DoConnect() override;
  void DoDisconnect(bool forced) override;
  const char* SenderName() const override { return "TVyrDBConnectionSQLSRV"; }

  platform::odbc::Connection db_;

 private:
  // Calls `call` with the parameters `fill` sets (the rest NULL); Ident comes from @Ident when
  // `hasIdent`, Success is RetCode 0.
  template <typename Fill>
  TDBResult CallProcedure(const char* routine, platform::odbc::Statement& call, bool hasIdent,
                          Fill&& fill);

  platform::odbc::Statement exception_{
      db_,
      "{call StpAEXOthAddException(@Ident, @RetCode, @CaID, @CatID, @Acquirer, @ExceptionNumber, "
      "@ExceptionDateTime)}"};
  TVyrDBSQLSRVDataRequests dataRequests_{db_, "TVyrDBConnectionSQLSRV"};
};

// The driver target for SQLSRVServer and SQLSRVDatabase: "host,port" names the port (SQL
// Server's own form), otherwise PostgreSQL's 5432 applies.
platform::odbc::ConnectionTarget SQLSRVServerTarget(const TVyrDBConnectionDetails& details);
