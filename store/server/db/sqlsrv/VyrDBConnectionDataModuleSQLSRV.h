#pragma once

// The database module for a store database on a database server: PostgreSQL reached through the
// "PostgreSQL Unicode" ODBC driver, by data source name or by server and database. Every
// connection is followed by UpdateToCurrentVersion, which installs the schema and its procedures
// (idempotently: an installed database is left as it is, an older one is brought up to date),
// runs StpMgtOthRunManagement and applies a response-code file lying beside the program.
//
// Thread: as TVyrDBConnection. UpdateToCurrentVersion runs on the thread that handles the
// connect, holding the connection against the worker and the monitor.

#include <chrono>
#include <string>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBConnectionDataModule.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVProcedures.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVRequests.h"

class TVyrDBConnectionSQLSRV : public TVyrDBConnection {
 public:
  TVyrDBConnectionSQLSRV();
  ~TVyrDBConnectionSQLSRV() override;

  // Traces its failures ("Error in StpMgtOthRunManagement", "Error in DoResponseCodeUpdate"),
  // then raises the schema step's, when it failed, to the caller (which names it as the reason
  // of what fails after it); the response-code file is applied either way.
  void UpdateToCurrentVersion() override;
  bool IsConnected() const override { return db_.IsConnected(); }

  // Each operation calls its procedure (VyrDBSQLSRVProcedures.sql) in a transaction of its own,
  // or, run from the queue, in the worker's batch of up to 32 commands (answered after its
  // commit; a failure rolls the batch back and its commands run again one a transaction, since
  // a savepoint each would double the round trips of a call): a failure is traced ("Error
  // executing SQL"), rolled back, and answered Ident -1, Success false, RetCode 1. Success is
  // RetCode 0, except for InsertTransaction, which succeeds whenever the procedure returns (the
  // procedure raises on every failure to store). Ident is @Ident's, -1 for a procedure without
  // one. All but InsertTransaction trim the message's items first; run again, each does the same.
  TDBResult InsertTransaction(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertException(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline) override;
  TDBResult UpdatePellixCLTStats(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateVyrCLTStats(TVyrCLTSRVMsg& msg) override;
  TDBResult UpdateDEZStats(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVLink(TVyrCLTSRVMsg& msg) override;
  // One call per list item, each in its own transaction; the result is the last call's, an
  // error ends the list, and an empty list answers success without a call.
  TDBResult InsertPellixSRVRoute(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVLine(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVClient(TVyrCLTSRVMsg& msg) override;
  TDBResult InsertPellixSRVStats(TVyrCLTSRVMsg& msg) override;
  // Calls the procedure named by the command (exactly, letter case included); answers through
  // RequestResponder() (TVyrDBSQLSRVDataRequests).
  TDBResult DoVyrClientDataRequest(TDBCmd& cmd) override;
  // A console's query text (VyrDBSQLSRVConsoleQuery.h) on a connection of its own, opened for
  // the query with the module's details; only for a GUIClient that expects rows. The stop cancels
  // its statement (SQLCancel).
  TDBResult DoConsoleQuery(TDBCmd& cmd) override;

  // How long a console query may run before the server stops it; set before queries arrive.
  std::chrono::milliseconds ConsoleQueryTimeout{30000};

  // Where the response-code file is looked for: "VyrRCUpdate.xml" in the program's folder.
  static std::string ResponseCodeFileName();

 protected:
  // ConnectionMethod 1: the data source name ODBCDatasource; otherwise the server SQLSRVServer
  // ("host", "host,port" or the folder of the server's Unix socket) and the database
  // SQLSRVDatabase. Raises OdbcError (never naming the password).
  void DoConnect() override;
  void DoDisconnect(bool forced) override;
  void CancelStatements() override { db_.CancelStatements(); }
  const char* SenderName() const override { return "TVyrDBConnectionSQLSRV"; }

  platform::odbc::Connection db_;

 private:
  enum class TSuccessRule : uint8_t { RetCodeZero, Returned };

  // Calls `call` with the parameters `fill` sets (the rest NULL).
  template <typename Fill>
  TDBResult CallProcedure(const char* routine, platform::odbc::Statement& call, Fill&& fill,
                          TSuccessRule rule = TSuccessRule::RetCodeZero);
  // Trims `msg` and calls `procedure` with the parameters its table fills.
  TDBResult CallForMessage(const char* routine, const TSQLSRVProcedure& procedure,
                           platform::odbc::Statement& call, TVyrCLTSRVMsg& msg);
  // One call per item of `items`.
  template <typename Item, typename Fill>
  TDBResult CallPerItem(const char* routine, const TSQLSRVProcedure& procedure,
                        platform::odbc::Statement& call, TVyrCLTSRVMsg& msg,
                        const std::vector<Item>& items, Fill&& fill);

  platform::odbc::Statement transaction_{db_, ProcedureCallText(kTransactionProcedure)};
  platform::odbc::Statement exception_{db_, ProcedureCallText(kExceptionProcedure)};
  platform::odbc::Statement connectMsg_{db_, ProcedureCallText(kConnectMsgProcedure)};
  platform::odbc::Statement pellixCLTStats_{db_, ProcedureCallText(kPellixCLTStatsProcedure)};
  platform::odbc::Statement vyrCLTStats_{db_, ProcedureCallText(kVyrCLTStatsProcedure)};
  platform::odbc::Statement dezStats_{db_, ProcedureCallText(kDEZStatsProcedure)};
  platform::odbc::Statement pellixSRVLink_{db_, ProcedureCallText(kPellixSRVLinkProcedure)};
  platform::odbc::Statement pellixSRVRoute_{db_, ProcedureCallText(kPellixSRVRouteProcedure)};
  platform::odbc::Statement pellixSRVLine_{db_, ProcedureCallText(kPellixSRVLineProcedure)};
  platform::odbc::Statement pellixSRVClient_{db_, ProcedureCallText(kPellixSRVClientProcedure)};
  platform::odbc::Statement pellixSRVStats_{db_, ProcedureCallText(kPellixSRVStatsProcedure)};
  TVyrDBSQLSRVDataRequests dataRequests_{db_, "TVyrDBConnectionSQLSRV"};
};

// The driver target for SQLSRVServer and SQLSRVDatabase: "host,port" names the port (SQL
// Server's own form), otherwise PostgreSQL's 5432 applies.
platform::odbc::ConnectionTarget SQLSRVServerTarget(const TVyrDBConnectionDetails& details);
// The data source ODBCDatasource, with the driver option the module sets over its own.
platform::odbc::ConnectionTarget SQLSRVDataSourceTarget(const TVyrDBConnectionDetails& details);
