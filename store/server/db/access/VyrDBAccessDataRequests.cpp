/*
 * Serves the embedded database's named data requests from a fixed table of SQL texts, each
 * prepared once, as one or two statements, on the module's connection when the object is built.
 * Run finds the data set whose name equals the request's TableOrStoredProc. It binds the request's
 * parameters to each of that set's statements with text keys normalized, executes them in order
 * inside one transaction, and hands any rows over through TDataRequestAnswer. The two
 * undefined-terminal deletions run their key-selecting data set and then delete each terminal in
 * code. Console query texts never touch this connection and go to RunAccessConsoleQuery on the
 * file.
 */
#include "store/server/db/access/VyrDBAccessDataRequests.h"

#include <stdexcept>

#include "common/Utils.h"
#include "platform/odbc/Transaction.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBDataRequest.h"
#include "store/server/db/VyrDBDeleteTerminal.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

using platform::odbc::Statement;

namespace {

// A terminal by its keys, as the data sets' parameters give them.
#define VYR_TERMINAL_BY_KEYS                                                        \
  "t.CaID = :CaID AND t.CatID = :CatID AND t.PinpadID IN (SELECT PinpadID_PK FROM " \
  "TblPinpad WHERE BankCode = :Acquirer)"

// Each entry names a data set whose name is compared with a request's TableOrStoredProc; `second`,
// when set, runs after `first` with the same parameters bound.
struct DataSetText {
  const char* name;
  const char* first;
  const char* second;  // nullptr: one statement
};

// Every text using VYR_TERMINAL_BY_KEYS must alias TblTerminal as t. In StpGenUpdTerminalIDs the
// pinpad update must run first: it finds the pinpads through the old CaID and CatID, which the
// second statement then rewrites, so in the other order it would match no terminal.
const DataSetText kDataSets[] = {
    {StpRCTSelANTerminalPinpad,
     "SELECT v.VyrCLTName, o.PellixCLTName, t.CatID, t.CaID, b.Name AS AcquirerName, "
     "p.BankCode AS Acquirer, t.CurrentlyOnline, p.SoftwareVersion, "
     "p.HardwareID AS PinpadHardwareID, o.PosIp, s.Name AS StoreName, s.StoreID_PK "
     "FROM TblTerminal t "
     "LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID "
     "LEFT JOIN TblBank b ON b.BankCode = p.BankCode "
     "LEFT JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID "
     "LEFT JOIN TblPOS o ON o.POSID_PK = t.POSID "
     "LEFT JOIN TblStore s ON s.StoreID_PK = o.StoreID ORDER BY t.TerminalID_PK",
     nullptr},
    {StpGenUpdCurrentlyOnline,
     "UPDATE TblTerminal AS t SET CurrentlyOnline = :CurrentlyOnline WHERE " VYR_TERMINAL_BY_KEYS,
     nullptr},
    {StpGenUpdPinpadCurrentlyOnline,
     "UPDATE TblPellixCLT SET PINpadStatus = :CurrentlyOnline WHERE PellixCLTID_PK IN "
     "(SELECT t.PellixCLTID FROM TblTerminal t WHERE " VYR_TERMINAL_BY_KEYS ")",
     nullptr},
    {StpGenUpdAllNotCurrentlyOnline, "UPDATE TblTerminal SET CurrentlyOnline = 0", nullptr},
    {StpGenSelClientSoftwareStatus,
     "SELECT d.LocationIndicator, d.Location, i.Filename, d.SoftwareDownloadID_PK AS "
     "SoftwareDownloadID FROM TblTerminal t JOIN TblSoftwareDownload d ON "
     "d.SoftwareDownloadID_PK = t.SoftwareDownloadID LEFT JOIN TblSoftwareDownloadItem i ON "
     "i.SoftwareDownloadID = d.SoftwareDownloadID_PK WHERE " VYR_TERMINAL_BY_KEYS,
     nullptr},
    {StpGenUpdSoftwareDownloadUpdate,
     "UPDATE TblTerminal AS t SET SoftwareDownloadID = :SoftwareDownloadID "
     "WHERE " VYR_TERMINAL_BY_KEYS,
     nullptr},
    {StpGenUpdCurrentSoftwareDownloadUpdate,
     "UPDATE TblTerminal AS t SET CurrentSoftwareDownloadID = :SoftwareDownloadID "
     "WHERE " VYR_TERMINAL_BY_KEYS,
     nullptr},
    {StpGenSelTerminalsCurrentVersion,
     "SELECT c.SoftwareDownloadID FROM TblTerminal t "
     "JOIN TblCurrentVersions c ON c.CurrentVersionsID_PK = t.CurrentSoftwareVersionID "
     "LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID "
     "LEFT JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID "
     "LEFT JOIN TblPellixCLT l ON l.PellixCLTID_PK = t.PellixCLTID "
     "LEFT JOIN TblPellixSRV s ON s.PellixSRVID_PK = t.PellixSRVID "
     "LEFT JOIN TblActiveXControl x ON x.ActiveXControlID_PK = t.ActiveXControlID "
     "WHERE " VYR_TERMINAL_BY_KEYS
     " AND ((c.VyrCLTVersion IS NOT NULL AND c.VyrCLTVersion IS NOT v.VyrCLTVersion) "
     "OR (c.PellixCLTVersion IS NOT NULL AND c.PellixCLTVersion IS NOT l.VersionNumber) "
     "OR (c.PellixSRVVersion IS NOT NULL AND c.PellixSRVVersion IS NOT s.VersionNumber) "
     "OR (c.ActiveXControlVersion IS NOT NULL AND c.ActiveXControlVersion IS NOT x.VersionNumber) "
     "OR (c.PinpadSoftwareVersion IS NOT NULL AND c.PinpadSoftwareVersion IS NOT "
     "p.SoftwareVersion) "
     "OR (c.PinpadCPATVersion IS NOT NULL AND c.PinpadCPATVersion IS NOT p.CurrentCPATVersion) "
     "OR (c.PinpadNameTableVersion IS NOT NULL AND c.PinpadNameTableVersion IS NOT "
     "p.CurrentNameTableVersion))",
     nullptr},
    {StpGenUpdTerminalIDs,
     "UPDATE TblPinpad SET BankCode = :NewAcquirer WHERE PinpadID_PK IN (SELECT PinpadID FROM "
     "TblTerminal WHERE CaID = :OldCaID AND CatID = :OldCatID)",
     "UPDATE TblTerminal SET CaID = :NewCaID, CatID = :NewCatID "
     "WHERE CaID = :OldCaID AND CatID = :OldCatID"},
    // Addresses and names are kept as store clients send them, fitted with blanks: they compare
    // without blanks at either end or case.
    {StpSRVDelUndefinedTerminalsByIpAddress,
     "SELECT t.TerminalID_PK FROM TblTerminal t JOIN TblPOS o ON o.POSID_PK = t.POSID "
     "WHERE t.CaID = :CaID AND trim(o.PosIp) = trim(:PosIP) COLLATE NOCASE",
     nullptr},
    {StpSRVDelUndefinedTerminalsByVyrClientName,
     "SELECT t.TerminalID_PK FROM TblTerminal t JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID "
     "WHERE t.CaID = :CaID AND trim(v.VyrCLTName) = trim(:VyrCLTName) COLLATE NOCASE",
     nullptr},
};

#undef VYR_TERMINAL_BY_KEYS

}  // namespace

// The prepared form of one DataSetText; both statements are bound to db_ and live as long as this
// object.
struct TVyrDBAccessDataRequests::DataSet {
  std::string name;
  std::unique_ptr<Statement> first;
  std::unique_ptr<Statement> second;
};

TVyrDBAccessDataRequests::TVyrDBAccessDataRequests(platform::odbc::Connection& db,
                                                   const char* sender)
    : db_(db), sender_(sender) {
  // Prepares every statement up front, in table order, so each request only binds and executes.
  for (const DataSetText& text : kDataSets) {
    auto dataSet = std::make_unique<DataSet>();
    dataSet->name = text.name;
    dataSet->first = std::make_unique<Statement>(db_, text.first);
    if (text.second) dataSet->second = std::make_unique<Statement>(db_, text.second);
    dataSets_.push_back(std::move(dataSet));
  }
}

TVyrDBAccessDataRequests::~TVyrDBAccessDataRequests() = default;

void TVyrDBAccessDataRequests::RunDataSet(DataSet& dataSet, const TDBCmd& cmd,
                                          platform::odbc::DataSet* rows) {
  // Runs first, then second; a missing second is skipped. When rows are wanted, each statement
  // that returns columns replaces *rows, so a later result wins. Statements without a result set,
  // or whose rows are not wanted, are closed so they can run again.
  for (Statement* statement : {dataSet.first.get(), dataSet.second.get()}) {
    if (statement == nullptr) continue;
    // Keys arrive fitted with blanks as the client list holds them; rows hold them trimmed.
    BindDataRequestParams(*statement, cmd.Params, NormalizedTextKey);
    statement->Execute();
    if (rows != nullptr && !statement->Columns().empty()) {
      *rows = statement->FetchAll();
    } else {
      statement->Close();
    }
  }
}

std::string TVyrDBAccessDataRequests::DeleteUndefinedTerminals(const TDBCmd& cmd,
                                                               bool byIpAddress) {
  // Both parameters are checked before anything runs. The data set is then found and run inside
  // one transaction; each key deletes its terminal, and the transaction commits. Any exception
  // leaves the transaction uncommitted and returns its text.
  try {
    const char* other = byIpAddress ? "PosIP" : "VyrCLTName";
    // CaID plus the name for this kind of deletion must both be present; for example, a missing
    // PosIP raises "Parameter PosIP missing".
    for (const char* name : {"CaID", other}) {
      if (cmd.Params.Find(name) == nullptr)
        throw std::runtime_error(std::string("Parameter ") + name + " missing");
    }
    DataSet* select = nullptr;
    // The loop keeps the last data set whose name matches the request.
    for (auto& dataSet : dataSets_) {
      if (dataSet->name == cmd.TableOrStoredProc) select = dataSet.get();
    }
    platform::odbc::Transaction transaction(db_);
    platform::odbc::DataSet keys;
    // All matching TerminalID_PK values are fetched into `keys` before the first delete, so the
    // deletions do not disturb an open cursor over the tables they change.
    RunDataSet(*select, cmd, &keys);
    for (keys.First(); !keys.Eof(); keys.Next())
      DeleteTerminalRows(db_, keys.Field(0).AsInteger(), TPinpadRow::Delete);
    transaction.Commit();
    return {};
  } catch (const std::exception& error) {
    WriteTraceException(sender_, "RemoveAllUndefinedTerminals", kTraceLevelError, &error, "Error");
    return error.what();
  }
}

// Only a request from GUIClient is run, and only when a database file is known. Otherwise, or when
// the query fails, the reason goes into ErrorText, is traced with the request's error line, and is
// answered with Success false and no rows.
TDBResult TVyrDBAccessDataRequests::RunConsoleQuery(
    TDBCmd& cmd, const std::string& databaseFile, std::chrono::milliseconds timeLimit,
    const TStopSignal& stop, const TVyrDBConnection::TDatabaseRequestResponseEvent& respond) const {
  TDataRequestAnswer answer(cmd, respond);
  TDBResult& result = answer.Result();
  if (cmd.RequestSource != TDBRequestSource::GUIClient) {
    result.ErrorText = "Query texts are run for a management console only";
  } else {
    TAccessConsoleQueryAnswer query;
    if (databaseFile.empty()) {
      query.ErrorText = "The database has no file to read";
    } else {
      query = RunAccessConsoleQuery(databaseFile, cmd.TableOrStoredProc, timeLimit, &stop);
    }
    // The time is taken after the query, or after the empty-file refusal, so a failed query
    // reports its time as well.
    result.DoTxnDBMSecs = answer.Elapsed();
    // Rows are handed over only when the request expects a result set; a successful query is not
    // traced.
    if (query.Success) return answer.Give(true, cmd.ExpectResultSet ? &query.Rows : nullptr);
    result.ErrorText = query.ErrorText;
  }
  WriteTrace(sender_, "DoVyrClientDataRequest", kTraceLevelError,
             result.ErrorText + ". " + DataRequestErrorLine(cmd));
  return answer.Give(false, nullptr);
}

// The two deletions are dispatched by name before the data-set lookup and answer with no rows.
// Success means DeleteUndefinedTerminals returned an empty text.
TDBResult TVyrDBAccessDataRequests::Run(
    TDBCmd& cmd, const TVyrDBConnection::TDatabaseRequestResponseEvent& respond) {
  TDataRequestAnswer answer(cmd, respond);
  const bool byIp = cmd.TableOrStoredProc == StpSRVDelUndefinedTerminalsByIpAddress;
  if (byIp || cmd.TableOrStoredProc == StpSRVDelUndefinedTerminalsByVyrClientName) {
    answer.Result().ErrorText = DeleteUndefinedTerminals(cmd, byIp);
    answer.Result().DoTxnDBMSecs = answer.Elapsed();
    return answer.Give(answer.Result().ErrorText.empty(), nullptr);
  }
  DataSet* found = nullptr;
  for (auto& dataSet : dataSets_) {
    // Names starting with "StpSRVDel" are skipped (rfind at 0 tests the prefix), so the deletions'
    // key-selecting texts can never run as plain data sets that select and delete nothing.
    if (dataSet->name == cmd.TableOrStoredProc && dataSet->name.rfind("StpSRVDel", 0) != 0)
      found = dataSet.get();
  }
  if (found == nullptr) {
    answer.Result().ErrorText = UnableToFindDatasetLine(cmd);
    WriteTrace(sender_, "DoVyrClientDataRequest", kTraceLevelError, answer.Result().ErrorText);
    return answer.Give(false, nullptr);
  }
  platform::odbc::DataSet rows;
  try {
    // Taken after the lookup so that DoTxnDBMSecs counts only the transaction, not the search or
    // the answer's setup.
    const uint32_t dbStart = answer.Elapsed();
    platform::odbc::Transaction transaction(db_);
    // Rows are collected only when the request expects a result set; otherwise every statement is
    // closed after it runs.
    RunDataSet(*found, cmd, cmd.ExpectResultSet ? &rows : nullptr);
    transaction.Commit();
    answer.Result().DoTxnDBMSecs = answer.Elapsed() - dbStart;
  } catch (const std::exception& error) {
    answer.Result().ErrorText = error.what();
    WriteTraceException(sender_, "DoVyrClientDataRequest", kTraceLevelError, &error,
                        DataRequestErrorLine(cmd));
    return answer.Give(false, nullptr);
  }
  // `rows` lives until this function returns, which is why the handed-over data set is valid only
  // during the call.
  return answer.Give(true, cmd.ExpectResultSet ? &rows : nullptr);
}
