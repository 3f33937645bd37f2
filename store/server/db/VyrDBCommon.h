#pragma once

// What the database layer shares with the rest of the server: how to reach the database and who
// asked for a command.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TVyrCLTSRVMsg;

// The database kind. The setting "SelectedDatabase" numbers them the other way round.
enum class TDBType : uint8_t { Access = 0, SQLServer = 1 };

// Setting 0 is SQL Server, any other number Access.
TDBType DBTypeFromSetting(int32_t setting);
// 0 for SQL Server, 1 for Access.
int32_t DBTypeToSetting(TDBType type);

// How to reach the database; heads the configuration record and is handed to every database
// module.
struct TVyrDBConnectionDetails {
  TDBType Database = TDBType::Access;
  int32_t ConnectionMethod = 0;  // 1: ODBC data source name; else server and database names
  std::string ODBCDatasource;
  std::string DatabaseUsername;
  std::string DatabasePassword;     // never traced, never in an error text
  int32_t PasswordEncryptType = 0;  // carried in management messages only
  std::string SQLSRVServer;
  std::string SQLSRVDatabase;
  std::string AccessDatabase;

  bool operator==(const TVyrDBConnectionDetails&) const = default;
};

// The details for an error line, in the registry's numbering and without the password:
// "Database: 1, ConnectionMethod: 0, ODBCDatasource: ..., SQLSRVName: ..., SQLSRVDatabase: ...,
// AccessDatabase: ..., Username: ...".
std::string DBConnectionDetailsText(const TVyrDBConnectionDetails& details);

// The Pellix-Client name a store without a payment client reports (the connect sequence writes
// it so). It never becomes a stored name: the modules find it in any case, with blanks around it.
inline constexpr std::string_view kPellixClientNotPresent = "PELLIXCLT_NOT_PRESENT";
bool IsPellixClientNotPresent(std::string_view pellixClientID);

// Why a console's query that ran when the server stopped was not answered with its rows.
inline constexpr std::string_view kConsoleQueryCancelled =
    "Database module stopped. The query was cancelled";

// Who asked for a database command.
enum class TDBRequestSource : uint8_t { Server = 0, ClientList = 1, GUIClient = 2, VyrClient = 3 };

// "Server", "ClientList", "GUIClient", "VyrClient"; "Unknown" for any other value.
const char* RequestSourceName(TDBRequestSource source);

// The type code of a data request's parameter.
enum class TDBDataType : uint8_t { String = 1, Integer = 3, Boolean = 5 };

// One named, typed parameter of a data request; `ParamName` without the "@" the database wants.
struct TDBCmdParam {
  TDBCmdParam(std::string name, std::string value);
  TDBCmdParam(std::string name, const char* value)
      : TDBCmdParam(std::move(name), std::string(value)) {}
  TDBCmdParam(std::string name, int32_t value);
  // An Integer parameter that is NULL when `isNull` is set.
  TDBCmdParam(std::string name, int32_t value, bool isNull);
  TDBCmdParam(std::string name, bool value);

  TDBDataType DataType;
  std::string ParamName;
  std::string StringValue;
  int32_t IntegerValue = 0;
  bool BooleanValue = false;
  // Passed as a database NULL whatever the value fields hold.
  bool IsNull = false;
};

class TDBCmdParamList {
 public:
  void Add(TDBCmdParam param) { items_.push_back(std::move(param)); }
  size_t Count() const { return items_.size(); }
  const TDBCmdParam& operator[](size_t index) const { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // The first parameter whose name equals `name` ignoring case, or nullptr.
  const TDBCmdParam* Find(std::string_view name) const;
  // Each parameter as {"Name", "Type", "Value"}, one after another: "" for an empty list.
  std::string Dump() const;

 private:
  std::vector<TDBCmdParam> items_;
};

enum class TDBCmdKind : uint8_t { StoreMsg = 0, DataRequest = 1 };

// What a command holds for the one who queued it while it lives: freed with the command, once
// the command has been answered (or refused, or dropped). The pool counts a terminal's commands
// with it (TVyrDBConnectionPool::Pick).
class TDBCmdClaim {
 public:
  virtual ~TDBCmdClaim() = default;
};

// One queued command. Owns its copy of the message and its parameters.
struct TDBCmd {
  // A store-client message to store: `CloneMsg` is a copy (Assign) of `msg`.
  TDBCmd(std::string clientID, TDBRequestSource source, const TVyrCLTSRVMsg& msg);
  // A data request for the data set (or, with `queryNameIsQueryString`, the query text) named
  // `tableOrStoredProc`.
  TDBCmd(std::string clientID, TDBRequestSource source, std::string tableOrStoredProc,
         TDBCmdParamList params, bool expectResultSet, bool queryNameIsQueryString = false);
  ~TDBCmd();

  TDBCmdKind Kind;
  std::string TableOrStoredProc;
  TDBCmdParamList Params;
  bool ExpectResultSet = false;
  bool QueryNameIsQueryString = false;
  std::unique_ptr<TVyrCLTSRVMsg> CloneMsg;  // an empty message for a data request
  std::string ClientID;
  TDBRequestSource RequestSource;
  // The request's failure lines are written at level 2 (TTraceErrorsAsInformation): a request
  // its caller runs again while it keeps failing.
  bool ErrorsAsInformation = false;
  // The asker's own number for this request, carried back in its result (TDBResult::Tag), so an
  // answer reaches the request that asked for it whatever module or order it comes in; 0: none.
  uint64_t Tag = 0;
  std::unique_ptr<TDBCmdClaim> Claim;
  // The generation of the module it was picked for (TVyrDBConnection::Generation): that module
  // refuses it once it has lost its connection since. None: any module takes it.
  std::optional<uint64_t> Generation;
};

// The result of one command.
struct TDBResult {
  std::string TableOrStoredProc;
  int32_t Ident = -1;  // the identity of an inserted row; -1 when there is none
  bool Success = false;
  int32_t RetCode = 0;  // the procedure's return code; 1 after a failure that raised
  uint32_t DoTxnTotalMSecs = 0;
  uint32_t DoTxnDBMSecs = 0;
  uint32_t DBQLength = 0;
  // Why a data request failed, in words a console can show; empty after a success.
  std::string ErrorText;
  // What the asker finds its request by: the Tag of the command this answers.
  uint64_t Tag = 0;
};
