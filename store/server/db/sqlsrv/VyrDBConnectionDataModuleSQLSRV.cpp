/*
 * Connects the store's database module to a PostgreSQL server over ODBC, either from a server
 * string with an optional port or from a named data source, and runs one stored procedure for each
 * kind of store message. Every message call goes through `CallProcedure` on a statement the module
 * keeps. It clears the statement's parameters, lets the message fill them, and executes inside a
 * command transaction on `db_`. It then reads `Ident` and `RetCode` back into a `TDBResult`. Store
 * commands are batched on `db_`, up to 32 per database transaction. Console queries use a separate
 * connection that the module's console stop can cancel. `UpdateToCurrentVersion` installs the
 * schema, runs the management procedure and applies the response code file.
 */
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"

#include <charconv>
#include <exception>
#include <stdexcept>

#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/files/Folders.h"
#include "platform/odbc/Transaction.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBCommandTransaction.h"
#include "store/server/db/VyrDBDataRequest.h"
#include "store/server/db/VyrDBMaintenance.h"
#include "store/server/db/VyrDBTxnPrep.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVConsoleQuery.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVSchema.h"

namespace {

using platform::odbc::ConnectionTarget;
using platform::odbc::ParamDirection;
using platform::odbc::Statement;

// Used when the server string carries no valid ",port" suffix.
constexpr int kDefaultPort = 5432;
// Store commands per database transaction: one commit (and its wait for the disk) serves them.
constexpr size_t kBatchLimit = 32;

// A failed statement leaves its transaction to the module (set over a data source's own setting
// too): by default the driver wraps every statement of a transaction in a savepoint of its own, a
// second round trip for each call.
ConnectionTarget WithoutStatementSavepoints(ConnectionTarget target) {
  // Appended after any attributes already on the target.
  target.attributes.emplace_back("Protocol", "7.4-0");
  return target;
}

}  // namespace

ConnectionTarget SQLSRVServerTarget(const TVyrDBConnectionDetails& details) {
  std::string host = details.SQLSRVServer;
  int port = kDefaultPort;
  // Only the last comma is split off, so anything before it stays part of the host name.
  const size_t comma = host.rfind(',');
  if (comma != std::string::npos) {
    const std::string_view digits = std::string_view(host).substr(comma + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole suffix must parse as a number from 1 to 65535. For example, "dbhost,5433" gives
    // host "dbhost" and port 5433, while "dbhost,abc", "dbhost," and "dbhost,70000" all keep the
    // full string as host and use port 5432.
    if (error == std::errc() && end == digits.data() + digits.size() && value > 0 &&
        value < 65536) {
      port = value;
      host.resize(comma);
    }
  }
  return WithoutStatementSavepoints(
      ConnectionTarget::Postgres(std::move(host), port, details.SQLSRVDatabase,
                                 details.DatabaseUsername, details.DatabasePassword));
}

ConnectionTarget SQLSRVDataSourceTarget(const TVyrDBConnectionDetails& details) {
  // Username and password come from the connection details even when the data source defines its
  // own.
  ConnectionTarget target = WithoutStatementSavepoints(ConnectionTarget::DataSource(
      details.ODBCDatasource, details.DatabaseUsername, details.DatabasePassword));
  // Over the data source's own settings too.
  for (const auto& [key, value] : platform::odbc::kPostgresDriverBehaviour)
    target.attributes.emplace_back(key, value);
  for (const auto& [key, value] : platform::odbc::kPostgresDriverLogsOff)
    target.attributes.emplace_back(key, value);
  return target;
}

TVyrDBConnectionSQLSRV::TVyrDBConnectionSQLSRV() {
  IsAccessModule = false;
  // Command batching on `db_`, capped at `kBatchLimit` commands per database transaction.
  EnableBatching(db_, kBatchLimit, TBatchIsolation::RunAgainAlone);
}

TVyrDBConnectionSQLSRV::~TVyrDBConnectionSQLSRV() { Shutdown(); }

std::string TVyrDBConnectionSQLSRV::ResponseCodeFileName() {
  return platform::ProgramFolder() + "VyrRCUpdate.xml";
}

void TVyrDBConnectionSQLSRV::DoConnect() {
  // Reconnecting first drops any open connection with force, so `db_` never holds two links.
  if (db_.IsConnected()) DoDisconnect(true);
  const TVyrDBConnectionDetails& details = ConnectionDetails;
  // Only the username is traced; the password is never written to the trace.
  if (!details.DatabaseUsername.empty()) {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting username:" + details.DatabaseUsername);
  }
  ConnectionTarget target;
  // 1 selects the named data source, and any other value selects the server string.
  if (details.ConnectionMethod == 1) {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting connection method to datasource. Datasource:" + details.ODBCDatasource);
    target = SQLSRVDataSourceTarget(details);
  } else {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting connection method to build string. SERVER:" + details.SQLSRVServer +
                   " DATABASE:" + details.SQLSRVDatabase);
    target = SQLSRVServerTarget(details);
  }
  WriteTrace(SenderName(), "Connect", kTraceLevelInfo, "Calling DB.Connect()");
  db_.Connect(target);
}

// The force flag is ignored: the disconnect is the same in both cases.
void TVyrDBConnectionSQLSRV::DoDisconnect(bool) {
  const bool wasOpen = db_.Handle() != nullptr;
  db_.Disconnect();
  // Traced only when a handle was open, so disconnecting an idle module writes nothing.
  if (wasOpen)
    WriteTrace(SenderName(), "dbAfterDisconnect", kTraceLevelError, "Database disconnected");
}

void TVyrDBConnectionSQLSRV::UpdateToCurrentVersion() {
  WithConnection([this] {
    std::exception_ptr failed;
    // Failures here are held rather than thrown, so the response code file below is still applied
    // when the schema or management step fails.
    try {
      InstallSQLSRVSchema(db_);
      platform::odbc::Transaction transaction(db_);
      db_.ExecuteDirect("CALL StpMgtOthRunManagement(NULL)");
      // The management procedure's work is committed only when the CALL returns without error.
      transaction.Commit();
    } catch (const std::exception& error) {
      WriteTraceException(SenderName(), "UpdateToCurrentVersion", kTraceLevelError, &error,
                          "Error in StpMgtOthRunManagement");
      failed = std::current_exception();
    }
    // Its failure is only traced and never thrown, so a bad response code file cannot fail the
    // update by itself.
    if (!DoResponseCodeUpdate(SenderName(), ResponseCodeFileName(), &db_)) {
      WriteTrace(SenderName(), "UpdateToCurrentVersion", kTraceLevelError,
                 "Error in DoResponseCodeUpdate");
    }
    // What failed first is the reason the server gives for what fails after it.
    if (failed) std::rethrow_exception(failed);
  });
}

template <typename Fill>
TDBResult TVyrDBConnectionSQLSRV::CallProcedure(const char* routine, Statement& call, Fill&& fill,
                                                TSuccessRule rule) {
  TDBResult result;
  const int64_t start = SteadyMilliseconds();
  try {
    // Statements are kept and reused across calls, so the previous call's values are cleared
    // before this call fills them.
    ClearParamValues(call);
    // These two parameters carry the procedure's results back to the module, so they are made
    // input/output on every call that has them.
    for (const char* name : {"Ident", "RetCode"}) {
      if (platform::odbc::Param* param = call.FindParam(name)) {
        param->SetDirection(ParamDirection::InputOutput);
      }
    }
    fill(call);
    TVyrDBCommandTransaction transaction(db_);
    call.Execute();
    transaction.Commit();
    const platform::odbc::Param* ident = call.FindParam("Ident");
    // -1 when the procedure has no `Ident` parameter.
    result.Ident = ident != nullptr ? ident->GetValue().AsInteger() : -1;
    result.RetCode = call.ParamByName("RetCode").GetValue().AsInteger();
    // With `Returned`, a call that completes counts as a success whatever its `RetCode`; otherwise
    // only a `RetCode` of 0 does.
    result.Success = rule == TSuccessRule::Returned || result.RetCode == 0;
  } catch (const std::exception& error) {
    WriteTraceException(SenderName(), routine, kTraceLevelError, &error, "Error executing SQL");
    result.Ident = -1;
    result.Success = false;
    // Any error in filling, executing, committing or reading the outputs gives Ident -1, RetCode 1
    // and a failure.
    result.RetCode = 1;
  }
  // Measured whether the call succeeded or failed.
  result.DoTxnDBMSecs = static_cast<uint32_t>(SteadyMilliseconds() - start);
  return result;
}

TDBResult TVyrDBConnectionSQLSRV::CallForMessage(const char* routine,
                                                 const TSQLSRVProcedure& procedure, Statement& call,
                                                 TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  return CallProcedure(routine, call,
                       [&](Statement& s) { FillProcedureParams(s, msg, procedure, SenderName()); });
}

template <typename Item, typename Fill>
TDBResult TVyrDBConnectionSQLSRV::CallPerItem(const char* routine,
                                              const TSQLSRVProcedure& procedure, Statement& call,
                                              TVyrCLTSRVMsg& msg, const std::vector<Item>& items,
                                              Fill&& fill) {
  // The message is trimmed once, before any items are sent.
  msg.TrimAll();
  TDBResult result;
  // With an empty list, no call is made and the result is a success with Ident 0.
  result.Ident = 0;
  result.Success = true;
  for (const Item& item : items) {
    result = CallProcedure(routine, call, [&](Statement& s) {
      FillProcedureParams(s, msg, procedure, SenderName());
      fill(s, item);
    });
    // Stops at the first failing item and returns its result. For example, with three routes and
    // the second failing, the third route is never sent.
    if (!result.Success) break;
  }
  return result;
}

TDBResult TVyrDBConnectionSQLSRV::InsertTransaction(TVyrCLTSRVMsg& msg) {
  const int64_t start = SteadyMilliseconds();
  // Unlike most calls here, this one counts as a success once the procedure runs, whatever
  // `RetCode` it returns.
  TDBResult result = CallProcedure(
      "InsertTransaction", transaction_,
      [&](Statement& s) {
        FillProcedureParams(s, msg, kTransactionProcedure, SenderName());
        SetTxnValueParams(s, TTxnValues(SenderName(), msg));
        s.ParamByName("Offline").SetBoolean(msg.Offline);
        s.ParamByName("ReceiptPrinted").SetBoolean(msg.ReceiptPrinted);
        s.ParamByName("PayPassCardRead").SetBoolean(msg.PayPassCardRead);
        s.ParamByName("Success").SetBoolean(msg.Success);
        s.ParamByName("Completed").SetBoolean(msg.Completed);
        // The `Track2` parameter is set only when one can be derived from the PAN; otherwise it
        // keeps the value cleared before the fill.
        if (const std::string track2 = GetTrack2FromPAN(msg.pan); !track2.empty())
          s.ParamByName("Track2").SetString(track2);
        s.ParamByName("MaintainLaneTable").SetBoolean(MaintainLaneTable);
        s.ParamByName("TolmaricMode").SetBoolean(TolmaricMode);
      },
      TSuccessRule::Returned);
  // Total time for the whole call, alongside the database time that `CallProcedure` records.
  result.DoTxnTotalMSecs = static_cast<uint32_t>(SteadyMilliseconds() - start);
  return result;
}

TDBResult TVyrDBConnectionSQLSRV::InsertException(TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  return CallProcedure("InsertException", exception_, [&](Statement& s) {
    FillProcedureParams(s, msg, kExceptionProcedure, SenderName());
    // The exception's date and time are converted from the client's date-time string.
    s.ParamByName("ExceptionDateTime")
        .SetDateTime(GetDateTimeFromClientDateTime(SenderName(), msg.exceptiondatetime));
  });
}

TDBResult TVyrDBConnectionSQLSRV::DoVyrClientDataRequest(TDBCmd& cmd) {
  return dataRequests_.Run(cmd, RequestResponder());
}

TDBResult TVyrDBConnectionSQLSRV::DoConsoleQuery(TDBCmd& cmd) {
  WriteTrace(SenderName(), "DoVyrClientDataRequest", kTraceLevelInfo, ClientDataRequestLine(cmd));
  TDataRequestAnswer answer(cmd, OnDatabaseRequestResponse);
  TDBResult& result = answer.Result();
  // Only a GUI client that expects a result set may run a console query; every other request is
  // answered at once with a failure.
  if (cmd.RequestSource != TDBRequestSource::GUIClient || !cmd.ExpectResultSet) {
    result.ErrorText = UnableToFindDatasetLine(cmd);
    WriteTrace(SenderName(), "DoVyrClientDataRequest", kTraceLevelError, result.ErrorText);
    return answer.Give(false, nullptr);
  }
  platform::odbc::DataSet rows;
  try {
    // A connection of its own: the module's belongs to the worker that stores.
    platform::odbc::Connection console;
    console.Connect(ConnectionDetails.ConnectionMethod == 1
                        ? SQLSRVDataSourceTarget(ConnectionDetails)
                        : SQLSRVServerTarget(ConnectionDetails));
    // The first lambda is how a stop cancels a query that is running. `Run` returns false when the
    // query did not run at all, and that case is reported as cancelled.
    const bool ran = ConsoleStop().Run(
        [&console] { console.CancelStatements(); },
        [&] { rows = RunSQLSRVConsoleQuery(console, cmd.TableOrStoredProc, ConsoleQueryTimeout); });
    if (!ran) throw std::runtime_error(std::string(kConsoleQueryCancelled));
    result.DoTxnDBMSecs = answer.Elapsed();
  } catch (const std::exception& error) {
    result.DoTxnDBMSecs = answer.Elapsed();
    // Whatever the cancel made the query raise.
    result.ErrorText =
        ConsoleStop().Stopped() ? std::string(kConsoleQueryCancelled) : std::string(error.what());
    WriteTraceException(SenderName(), "DoVyrClientDataRequest", kTraceLevelError, &error,
                        DataRequestErrorLine(cmd));
    return answer.Give(false, nullptr);
  }
  return answer.Give(true, &rows);
}

TDBResult TVyrDBConnectionSQLSRV::UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline) {
  WriteTrace(SenderName(), "UpdateConnectDetails", kTraceLevelInfo, "UpdateConnectDetails called.");
  msg.TrimAll();
  const TDBResult result = CallProcedure("UpdateConnectDetails", connectMsg_, [&](Statement& s) {
    FillProcedureParams(s, msg, kConnectMsgProcedure, SenderName());
    // Sends the online state passed in by the caller, beside the message's own fields.
    s.ParamByName("CurrentlyOnline").SetBoolean(currentlyOnline);
    s.ParamByName("MaintainLaneTable").SetBoolean(MaintainLaneTable);
    s.ParamByName("TolmaricMode").SetBoolean(TolmaricMode);
  });
  WriteTrace(SenderName(), "UpdateConnectDetails", kTraceLevelInfo,
             "UpdateConnectDetails complete.");
  return result;
}

TDBResult TVyrDBConnectionSQLSRV::UpdatePellixCLTStats(TVyrCLTSRVMsg& msg) {
  return CallForMessage("UpdatePellixCLTStats", kPellixCLTStatsProcedure, pellixCLTStats_, msg);
}

TDBResult TVyrDBConnectionSQLSRV::UpdateVyrCLTStats(TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  return CallProcedure("UpdateVyrCLTStats", vyrCLTStats_, [&](Statement& s) {
    FillProcedureParams(s, msg, kVyrCLTStatsProcedure, SenderName());
    // When no Pellix client is present, `PellixCLTName` is cleared after the fill and goes to the
    // procedure without a value.
    if (IsPellixClientNotPresent(msg.pellixclientid)) s.ParamByName("PellixCLTName").Clear();
  });
}

TDBResult TVyrDBConnectionSQLSRV::UpdateDEZStats(TVyrCLTSRVMsg& msg) {
  return CallForMessage("UpdateDEZStats", kDEZStatsProcedure, dezStats_, msg);
}

TDBResult TVyrDBConnectionSQLSRV::InsertPellixSRVLink(TVyrCLTSRVMsg& msg) {
  return CallForMessage("InsertPellixSRVLink", kPellixSRVLinkProcedure, pellixSRVLink_, msg);
}

TDBResult TVyrDBConnectionSQLSRV::InsertPellixSRVRoute(TVyrCLTSRVMsg& msg) {
  return CallPerItem("InsertPellixSRVRoute", kPellixSRVRouteProcedure, pellixSRVRoute_, msg,
                     msg.PellixSRVRouteList, [](Statement& s, const TVyrMsgPellixSRVRoute& route) {
                       s.ParamByName("Name").SetString(route.name);
                       s.ParamByName("ClientID").SetString(route.clientid);
                       s.ParamByName("HostID").SetString(route.hostid);
                       s.ParamByName("LinkName").SetString(route.linkname);
                     });
}

TDBResult TVyrDBConnectionSQLSRV::InsertPellixSRVLine(TVyrCLTSRVMsg& msg) {
  return CallForMessage("InsertPellixSRVLine", kPellixSRVLineProcedure, pellixSRVLine_, msg);
}

TDBResult TVyrDBConnectionSQLSRV::InsertPellixSRVClient(TVyrCLTSRVMsg& msg) {
  return CallPerItem(
      "InsertPellixSRVClient", kPellixSRVClientProcedure, pellixSRVClient_, msg,
      msg.PellixSRVClientList, [](Statement& s, const TVyrMsgPellixSRVClient& client) {
        s.ParamByName("ClientID").SetString(client.clientid);
        s.ParamByName("Status").SetString(client.clientstatus);
        s.ParamByName("Address").SetString(client.clientaddress);
        // A count that is not a number is sent as 0.
        s.ParamByName("TxCount").SetInteger(TrimStrToIntDef(client.clienttxcount, 0));
        s.ParamByName("RxCount").SetInteger(TrimStrToIntDef(client.clientrxcount, 0));
      });
}

TDBResult TVyrDBConnectionSQLSRV::InsertPellixSRVStats(TVyrCLTSRVMsg& msg) {
  return CallForMessage("InsertPellixSRVStats", kPellixSRVStatsProcedure, pellixSRVStats_, msg);
}
