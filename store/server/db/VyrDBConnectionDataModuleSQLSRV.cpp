/*
 * The SQL Server module: it connects either through a named ODBC data source or through a server
 * string split into host and port, and its storage operations each call a prepared procedure
 * through CallProcedure. CallProcedure clears the parameters, makes Ident and RetCode
 * input-output, lets the operation fill the rest, and then executes and commits in a transaction
 * before it reads the results. The destructor calls Shutdown, which the base class requires so the
 * worker stops before this class's members go. Data requests are passed on to dataRequests_.
 */
#include "store/server/db/VyrDBConnectionDataModuleSQLSRV.h"

#include <charconv>
#include <exception>

#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/files/Folders.h"
#include "platform/odbc/Transaction.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBMaintenance.h"
#include "store/server/db/VyrDBSQLSRVSchema.h"
#include "store/server/db/VyrDBTxnPrep.h"

namespace {

using platform::odbc::ConnectionTarget;
using platform::odbc::ParamDirection;
using platform::odbc::Statement;

constexpr int kDefaultPort = 5432;

}  // namespace

ConnectionTarget SQLSRVServerTarget(const TVyrDBConnectionDetails& details) {
  std::string host = details.SQLSRVServer;
  int port = kDefaultPort;
  // The last comma splits off the port. For example, "dbhost,1433" gives host "dbhost" and port
  // 1433, while "dbhost,abc", "dbhost,0" or "dbhost,70000" keep the whole string as host and use
  // kDefaultPort.
  const size_t comma = host.rfind(',');
  if (comma != std::string::npos) {
    const std::string_view digits = std::string_view(host).substr(comma + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check rejects a suffix that is only partly digits, such as "1433x", which from_chars
    // would otherwise read as 1433.
    if (error == std::errc() && end == digits.data() + digits.size() && value > 0 &&
        value < 65536) {
      port = value;
      host.resize(comma);
    }
  }
  return ConnectionTarget::Postgres(std::move(host), port, details.SQLSRVDatabase,
                                    details.DatabaseUsername, details.DatabasePassword);
}

TVyrDBConnectionSQLSRV::TVyrDBConnectionSQLSRV() { IsAccessModule = false; }

TVyrDBConnectionSQLSRV::~TVyrDBConnectionSQLSRV() { Shutdown(); }

std::string TVyrDBConnectionSQLSRV::ResponseCodeFileName() {
  return platform::ProgramFolder() + "VyrRCUpdate.xml";
}

void TVyrDBConnectionSQLSRV::DoConnect() {
  // An open connection is closed first, forced, so a reconnect replaces it rather than leaving
  // two.
  if (db_.IsConnected()) DoDisconnect(true);
  const TVyrDBConnectionDetails& details = ConnectionDetails;
  if (!details.DatabaseUsername.empty()) {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting username:" + details.DatabaseUsername);
  }
  ConnectionTarget target;
  // A value of 1 selects the data source; any other value builds the target from the server and
  // database names.
  if (details.ConnectionMethod == 1) {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting connection method to datasource. Datasource:" + details.ODBCDatasource);
    target = ConnectionTarget::DataSource(details.ODBCDatasource, details.DatabaseUsername,
                                          details.DatabasePassword);
  } else {
    WriteTrace(SenderName(), "Connect", kTraceLevelInfo,
               "Setting connection method to build string. SERVER:" + details.SQLSRVServer +
                   " DATABASE:" + details.SQLSRVDatabase);
    target = SQLSRVServerTarget(details);
  }
  WriteTrace(SenderName(), "Connect", kTraceLevelInfo, "Calling DB.Connect()");
  db_.Connect(target);
}

void TVyrDBConnectionSQLSRV::DoDisconnect(bool) {
  // This is read before disconnecting, so "Database disconnected" is traced only when a handle was
  // actually open.
  const bool wasOpen = db_.Handle() != nullptr;
  db_.Disconnect();
  if (wasOpen)
    WriteTrace(SenderName(), "dbAfterDisconnect", kTraceLevelError, "Database disconnected");
}

void TVyrDBConnectionSQLSRV::UpdateToCurrentVersion() {
  // Holding the connection keeps the worker's commands off db_ while the schema and the management
  // procedure run.
  WithConnection([this] {
    try {
      InstallSQLSRVSchema(db_);
      platform::odbc::Transaction transaction(db_);
      db_.ExecuteDirect("CALL StpMgtOthRunManagement(NULL)");
      transaction.Commit();
    } catch (const std::exception& error) {
      WriteTraceException(SenderName(), "UpdateToCurrentVersion", kTraceLevelError, &error,
                          "Error in StpMgtOthRunManagement");
    }
    // This runs even when the schema step above raised, since that failure is only traced.
    if (!DoResponseCodeUpdate(SenderName(), ResponseCodeFileName(), &db_)) {
      WriteTrace(SenderName(), "UpdateToCurrentVersion", kTraceLevelError,
                 "Error in DoResponseCodeUpdate");
    }
  });
}

template <typename Fill>
TDBResult TVyrDBConnectionSQLSRV::CallProcedure(const char* routine, Statement& call, bool hasIdent,
                                                Fill&& fill) {
  TDBResult result;
  const int64_t start = SteadyMilliseconds();
  try {
    ClearParamValues(call);
    // FindParam returns null for a procedure lacking the parameter, so such a procedure is left as
    // it is. This runs after the clear and before fill, so the operation's own values are kept.
    for (const char* name : {"Ident", "RetCode"}) {
      if (platform::odbc::Param* param = call.FindParam(name)) {
        param->SetDirection(ParamDirection::InputOutput);
      }
    }
    fill(call);
    platform::odbc::Transaction transaction(db_);
    call.Execute();
    transaction.Commit();
    // Without an Ident parameter the answer carries -1. A RetCode of 0 alone counts as success.
    result.Ident = hasIdent ? call.ParamByName("Ident").GetValue().AsInteger() : -1;
    result.RetCode = call.ParamByName("RetCode").GetValue().AsInteger();
    result.Success = result.RetCode == 0;
  } catch (const std::exception& error) {
    WriteTraceException(SenderName(), routine, kTraceLevelError, &error, "Error executing SQL");
    result.Ident = -1;
    result.Success = false;
    result.RetCode = 1;
  }
  // The time spans everything from clearing the parameters through commit, failed calls included.
  result.DoTxnDBMSecs = static_cast<uint32_t>(SteadyMilliseconds() - start);
  return result;
}

TDBResult TVyrDBConnectionSQLSRV::InsertException(TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  return CallProcedure("InsertException", exception_, true, [&](Statement& s) {
    s.ParamByName("CaID").SetString(msg.caid);
    s.ParamByName("CatID").SetString(msg.catid);
    s.ParamByName("Acquirer").SetString(msg.acquirer);
    // A non-numeric exception number is stored as 0.
    s.ParamByName("ExceptionNumber").SetInteger(TrimStrToIntDef(msg.exceptionnumber, 0));
    s.ParamByName("ExceptionDateTime")
        .SetDateTime(GetDateTimeFromClientDateTime(msg.exceptiondatetime));
  });
}

TDBResult TVyrDBConnectionSQLSRV::DoVyrClientDataRequest(TDBCmd& cmd) {
  return dataRequests_.Run(cmd, OnDatabaseRequestResponse);
}
