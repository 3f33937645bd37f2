#include "store/server/db/access/VyrDBAccessOperations.h"

#include <array>
#include <stdexcept>

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/datetime/DateTime.h"
#include "platform/odbc/OdbcError.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBAccessColumns.h"
#include "store/server/db/VyrDBCommandTransaction.h"
#include "store/server/db/VyrDBTxnPrep.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

using platform::odbc::Statement;

// Each value indexes both statements_ and the list StatementTexts returns, so an entry added here
// needs its text at the same position. Count must stay last; the constructor compares it with the
// number of texts.
enum class TVyrDBAccessOperations::Stmt : uint8_t {
  SelTerminal,
  SelTxnID,
  InsTransaction,
  SelReversalTxn,
  UpdReversalTxn,
  SelAdviceTxn,
  UpdAdviceTxnOrigTxn,
  UpdAdviceTxnAdviceTxn,
  SelCompletionTxn,
  UpdCompletionTxn,
  InsException,
  InsActiveXControl,
  InsMerchant,
  InsVyrCLT,
  InsPellixCLT,
  InsPOS,
  InsPellixSRV,
  InsPinpad,
  InsTerminal,
  InsBank,
  InsResponseCodeGroup,
  SelDefault,
  SelCurrentVersions,
  SelBankcode,
  SelRespCode,
  UpdPinpadDetails,
  UpdCurrentlyOnline,
  UpdTerminalLane,
  DelPellixSRVClient,
  DelPellixSRVRoute,
  DelPellixSRVLink,
  DelPellixSRVLine,
  UpdActiveXControl,
  UpdPellixSRVStatus,
  UpdPellixSRVStats,
  UpdPellixCLT,
  UpdPellixCLTStatus,
  UpdPOS,
  UpdPOSNoPellixCLTName,
  UpdVyrCLT,
  UpdMerchant,
  UpdPinpad,
  InsPellixSRVLink,
  InsPellixSRVRoute,
  InsPellixSRVLine,
  InsPellixSRVClient,
  SelLaneID,
  InsLane,
  UpdLanePosIP,
  SelLanePosData,
  LastInsertKey,
  DataVersion,
  TakeWriteLock,
  Count
};

namespace {

using Stmt = TVyrDBAccessOperations::Stmt;

// The leading key column handed to InsertStatementText, ahead of the line's own columns.
constexpr const char* kPellixSRVKey[] = {"PellixSRVID"};

// The statement texts, in the order of Stmt.
std::vector<std::string> StatementTexts() {
  // In SelTerminal, "p.PinpadID_PK IS NULL" sorts as 0 for a row whose pinpad matched the acquirer
  // and as 1 for a pinpad-less row. For example, when both exist for one CaID and CatID, the
  // matching pinpad row comes first and LIMIT 1 keeps it. Texts built by UpdateStatementText and
  // InsertStatementText take their column lists from the same arrays that FillColumnParams later
  // fills.
  return {
      // A terminal is found through its pinpad's acquirer; one whose pinpad row is gone is still
      // found (after a full match) so that its messages are not taken for a new client's. Each
      // detail key is read from the detail row itself: a row that is gone reads NULL.
      "SELECT t.TerminalID_PK, s.PellixSRVID_PK AS PellixSRVID, p.PinpadID_PK AS PinpadID, "
      "m.MerchantID_PK AS MerchantID, x.ActiveXControlID_PK AS ActiveXControlID, "
      "c.PellixCLTID_PK AS PellixCLTID, v.VyrCLTID_PK AS VyrCLTID, o.POSID_PK AS POSID "
      "FROM TblTerminal t LEFT JOIN TblPinpad p ON p.PinpadID_PK = t.PinpadID "
      "LEFT JOIN TblPellixSRV s ON s.PellixSRVID_PK = t.PellixSRVID "
      "LEFT JOIN TblMerchant m ON m.MerchantID_PK = t.MerchantID "
      "LEFT JOIN TblActiveXControl x ON x.ActiveXControlID_PK = t.ActiveXControlID "
      "LEFT JOIN TblPellixCLT c ON c.PellixCLTID_PK = t.PellixCLTID "
      "LEFT JOIN TblVyrCLT v ON v.VyrCLTID_PK = t.VyrCLTID "
      "LEFT JOIN TblPOS o ON o.POSID_PK = t.POSID "
      "WHERE t.CaID = :CaID AND t.CatID = :CatID "
      "AND (p.BankCode = :Acquirer OR p.PinpadID_PK IS NULL) "
      "ORDER BY p.PinpadID_PK IS NULL, t.TerminalID_PK LIMIT 1",
      "SELECT TransactionID_PK FROM TblTransaction WHERE TerminalID = :TerminalID "
      "AND STAN = :STAN AND BankDateTime = :BankDateTime AND ClientDateTime = :ClientDateTime "
      "AND JnlType = :JnlType AND TxnRef = :TxnRef LIMIT 1",
      // The SQLite driver compiles an INSERT again on every run but keeps a statement that
      // starts with WITH compiled: the store's busiest statement takes that form.
      "WITH kept AS (SELECT 1) "
      "INSERT INTO TblTransaction (TerminalID, JnlType, MerchantNumber, STAN, BankDateTime, "
      "ClientDateTime, ResponseCode, TurnaroundTime, TxnRef, TxnAmt, RefundAmt, CashoutAmt, "
      "TipAmt, PAN, ExpiryDate, CardBIN, AuthCode, SettlementDate, AccountType, TxnType, "
      "OriginalReversalSTAN, PinpadID, POSID, Offline, ReceiptPrinted, PayPassCardRead, "
      "ElapsedTime, Completed, Success, LogonSource, LaneID, InsertionDateTime, Track2) VALUES "
      "(:TerminalID, :JnlType, :MerchantNumber, :STAN, :BankDateTime, :ClientDateTime, "
      ":ResponseCode, :TurnaroundTime, :TxnRef, :TxnAmt, :RefundAmt, :CashoutAmt, :TipAmt, :PAN, "
      ":ExpiryDate, :CardBIN, :AuthCode, :SettlementDate, :AccountType, :TxnType, "
      ":OriginalReversalSTAN, :PinpadID, :POSID, :Offline, :ReceiptPrinted, :PayPassCardRead, "
      ":ElapsedTime, :Completed, :Success, :LogonSource, :LaneID, :InsertionDateTime, :Track2)",
      "SELECT TransactionID_PK FROM TblTransaction WHERE TerminalID = :TerminalID "
      "AND STAN = :OriginalReversalSTAN AND TransactionID_PK <> :Ident LIMIT 1",
      "UPDATE TblTransaction SET ReversalID = :ReversalID WHERE TransactionID_PK = :Ident",
      "SELECT TransactionID_PK, CardBIN, AccountType FROM TblTransaction "
      "WHERE TerminalID = :TerminalID AND Completed = 0 AND Offline = 1 AND JnlType = 'M' "
      "AND TxnAmt = :TxnAmt AND RefundAmt = :RefundAmt AND CashoutAmt = :CashoutAmt "
      "AND PAN = :PAN AND ExpiryDate = :ExpiryDate AND TransactionID_PK <> :Ident LIMIT 1",
      "UPDATE TblTransaction SET CompletionID = :CompletionID, SettlementDate = :SettlementDate, "
      "Completed = 1, Track2 = NULL WHERE TransactionID_PK = :Ident",
      "UPDATE TblTransaction SET CompletionID = :CompletionID, CardBIN = :CardBIN, "
      "AccountType = :AccountType, Track2 = NULL WHERE TransactionID_PK = :Ident",
      "SELECT TransactionID_PK FROM TblTransaction WHERE TerminalID = :TerminalID "
      "AND (Offline = 1 OR JnlType = 'A') AND PAN = :PAN AND ExpiryDate = :ExpiryDate "
      "AND AuthCode = :AuthCode AND TransactionID_PK <> :Ident LIMIT 1",
      "UPDATE TblTransaction SET CompletionID = :CompletionID WHERE TransactionID_PK = :Ident",
      "INSERT INTO TblException (TerminalID, ExceptionNumber, ExceptionDateTime) "
      "VALUES (:TerminalID, :ExceptionNumber, :ExceptionDateTime)",
      "INSERT INTO TblActiveXControl DEFAULT VALUES",
      "INSERT INTO TblMerchant (CaID) VALUES (:CaID)",
      "INSERT INTO TblVyrCLT (VyrCLTName) VALUES (:VyrCLTName)",
      "INSERT INTO TblPellixCLT DEFAULT VALUES",
      "INSERT INTO TblPOS (StoreID) VALUES (:StoreID)",
      "INSERT INTO TblPellixSRV DEFAULT VALUES",
      "INSERT INTO TblPinpad (BankCode, PPID, SoftwareVersion, HardwareID, ResponseCodeGroupID) "
      "VALUES (:BankCode, :PPID, :SoftwareVersion, :HardwareID, :ResponseCodeGroupID)",
      "INSERT INTO TblTerminal (LaneID, MerchantID, PellixSRVID, PinpadID, POSID, VyrCLTID, "
      "PellixCLTID, ActiveXControlID, CurrentlyOnline, CurrentSoftwareVersionID, CaID, CatID, "
      "InsertionDateTime) VALUES (:LaneID, :MerchantID, :PellixSRVID, :PinpadID, :POSID, "
      ":VyrCLTID, :PellixCLTID, :ActiveXControlID, :CurrentlyOnline, :CurrentSoftwareVersionID, "
      ":CaID, :CatID, :InsertionDateTime)",
      "INSERT INTO TblBank (BankCode, Name) VALUES (:BankCode, :Name)",
      "INSERT INTO TblResponseCodeGroup (Acquirer) VALUES (:Acquirer)",
      "SELECT StoreID FROM TblDefaults ORDER BY DefaultsID_PK LIMIT 1",
      "SELECT MAX(CurrentVersionsID_PK) FROM TblCurrentVersions",
      "SELECT BankCode FROM TblBank WHERE BankCode = :BankCode LIMIT 1",
      "SELECT ResponseCodeGroupID_PK FROM TblResponseCodeGroup WHERE Acquirer = :Acquirer "
      "ORDER BY ResponseCodeGroupID_PK LIMIT 1",
      "UPDATE TblPinpad SET SoftwareVersion = :SoftwareVersion, HardwareID = :HardwareID, "
      "PPID = :PPID WHERE PinpadID_PK = :Ident",
      "UPDATE TblTerminal SET CurrentlyOnline = :CurrentlyOnline WHERE TerminalID_PK = :Ident",
      "UPDATE TblTerminal SET LaneID = :LaneID WHERE TerminalID_PK = :Ident",
      "DELETE FROM TblPellixSRVClient WHERE PellixSRVID = :PellixSRVID",
      "DELETE FROM TblPellixSRVRoute WHERE PellixSRVID = :PellixSRVID",
      "DELETE FROM TblPellixSRVLink WHERE PellixSRVID = :PellixSRVID",
      "DELETE FROM TblPellixSRVLine WHERE PellixSRVID = :PellixSRVID",
      "UPDATE TblActiveXControl SET VersionNumber = :VersionNumber "
      "WHERE ActiveXControlID_PK = :Ident",
      "UPDATE TblPellixSRV SET PellixSRVStatus = :PellixSRVStatus, VersionNumber = :VersionNumber "
      "WHERE PellixSRVID_PK = :Ident",
      UpdateStatementText("TblPellixSRV", "PellixSRVID_PK", kPellixSRVStatsColumns),
      UpdateStatementText("TblPellixCLT", "PellixCLTID_PK", kPellixCLTColumns),
      "UPDATE TblPellixCLT SET PellixCLTStatus = :PellixCLTStatus, PINpadStatus = :PINpadStatus "
      "WHERE PellixCLTID_PK = :Ident",
      "UPDATE TblPOS SET PellixCLTName = :PellixCLTName, VyrCLTName = :VyrCLTName, "
      "PosIp = :PosIp WHERE POSID_PK = :Ident",
      "UPDATE TblPOS SET VyrCLTName = :VyrCLTName, PosIp = :PosIp WHERE POSID_PK = :Ident",
      UpdateStatementText("TblVyrCLT", "VyrCLTID_PK", kVyrCLTColumns),
      "UPDATE TblMerchant SET RetailerNameAndAddress = :RetailerNameAndAddress "
      "WHERE MerchantID_PK = :Ident",
      UpdateStatementText("TblPinpad", "PinpadID_PK", kPinpadColumns),
      "INSERT INTO TblPellixSRVLink (PellixSRVID, Name, Status) "
      "VALUES (:PellixSRVID, :Name, :Status)",
      "INSERT INTO TblPellixSRVRoute (PellixSRVID, Name, ClientID, HostID, LinkName) "
      "VALUES (:PellixSRVID, :Name, :ClientID, :HostID, :LinkName)",
      InsertStatementText("TblPellixSRVLine", kPellixSRVKey, kPellixSRVLineColumns),
      "INSERT INTO TblPellixSRVClient (PellixSRVID, ClientID, Status, Address, TxCount, RxCount) "
      "VALUES (:PellixSRVID, :ClientID, :Status, :Address, :TxCount, :RxCount)",
      "SELECT LaneID_PK, PosIP FROM TblLane WHERE VyrCLTName = :VyrCLTName "
      "ORDER BY LaneID_PK LIMIT 1",
      "INSERT INTO TblLane (PellixCLTName, VyrCLTName, POSIP, StoreID, LaneNumber, LaneLabel) "
      "VALUES (:PellixCLTName, :VyrCLTName, :POSIP, :StoreID, :LaneNumber, :LaneLabel)",
      "UPDATE TblLane SET PosIP = :PosIP WHERE LaneID_PK = :Ident",
      "SELECT p.PellixCLTName, p.VyrCLTName, p.PosIp, p.StoreID FROM TblPOS p "
      "JOIN TblTerminal t ON t.POSID = p.POSID_PK WHERE t.TerminalID_PK = :TerminalID",
      // The key of this connection's own last insert: never another module's newer row.
      "SELECT last_insert_rowid()",
      // Changes when another connection commits; this connection's own commits leave it.
      "PRAGMA data_version",
      // A write that changes nothing: it takes the file's write lock, as BEGIN IMMEDIATE would
      // (the driver begins its transactions deferred), and commits as nothing.
      "WITH kept AS (SELECT 1) DELETE FROM TblDefaults WHERE 0",
  };
}

// Every text key is normalized the same way when stored and when looked up, so a terminal stored
// by CreateTerminal matches FindTerminal's parameters.
std::string Key(std::string_view text) { return NormalizedTextKey(text); }

// A key column: -1 for NULL.
int32_t KeyOf(const platform::odbc::Value* value) {
  // A null pointer, meaning FindField found no such column, also gives -1.
  return value == nullptr || value->IsNull() ? -1 : value->AsInteger();
}

void SetKeyOrNull(platform::odbc::Param& param, int32_t key) {
  // -1 sets nothing, so the parameter stays as Run's ClearParamValues left it.
  if (key != -1) param.SetInteger(key);
}

}  // namespace

namespace {

// Both -1 and 0 count as absent, so a STAN or PAN of 0 is not bound.
bool Given(int32_t value) { return value != -1 && value != 0; }

void SetDateOrNull(platform::odbc::Param& param, TDateTime value) {
  // A date-time of 0 counts as none and leaves the parameter unset.
  if (value != 0) param.SetDateTime(value);
}

// A success with RetCode 0. Callers pass 0 for connect and statistics messages, and -1 for
// transactions and exceptions, refused or stored.
TDBResult ResetResult(int32_t ident) {
  TDBResult result;
  result.Ident = ident;
  result.Success = true;
  result.RetCode = 0;
  return result;
}

}  // namespace

TVyrDBAccessOperations::TVyrDBAccessOperations(platform::odbc::Connection& db, const char* sender)
    : db_(db), sender_(sender) {
  // All texts are prepared before the count is checked. A mismatch throws logic_error, because S
  // would otherwise hand back the wrong statement for an id.
  for (std::string& text : StatementTexts())
    statements_.push_back(std::make_unique<Statement>(db_, std::move(text)));
  if (statements_.size() != static_cast<size_t>(Stmt::Count))
    throw std::logic_error("TVyrDBAccessOperations: one statement text per statement");
}

TVyrDBAccessOperations::~TVyrDBAccessOperations() = default;

// Indexes by the enum's value, which is why the order of StatementTexts must follow Stmt.
Statement& TVyrDBAccessOperations::S(Stmt id) { return *statements_[static_cast<size_t>(id)]; }

template <typename Fill>
Statement& TVyrDBAccessOperations::Run(Stmt id, Fill&& fill) {
  // Statements are reused for every call, so ClearParamValues drops the previous run's values
  // before `fill` sets this run's. The caller gets the executed statement to Fetch from and must
  // Close it before that statement runs again.
  Statement& statement = S(id);
  statement.ClearParamValues();
  fill(statement);
  statement.Execute();
  return statement;
}

int32_t TVyrDBAccessOperations::LastInsertKey() {
  // last_insert_rowid belongs to this connection, so this must run right after the insert whose
  // key is wanted, before another insert on the same connection.
  Statement& statement = Run(Stmt::LastInsertKey, [](Statement&) {});
  // A missing row or a NULL value gives -1.
  const int32_t key = statement.Fetch() ? KeyOf(&statement.Field(0)) : -1;
  statement.Close();
  return key;
}

void TVyrDBAccessOperations::RecordMissing(const TVyrCLTSRVMsg& msg, const char* routine,
                                           const char* record) const {
  // The message's keys are traced whole with the missing record's name; callers go on with the
  // parts they can still write.
  WriteTrace(sender_, routine, kTraceLevelError,
             "CaID=" + TraceWhole(msg.caid) + ",CatID=" + TraceWhole(msg.catid) +
                 ",Acquirer=" + TraceWhole(msg.acquirer) + ",Could not find " + record +
                 " record for this client");
}

void TVyrDBAccessOperations::TakeWriteLock() {
  // The statement returns no rows; it is closed at once so it can run again.
  Run(Stmt::TakeWriteLock, [](Statement&) {}).Close();
}

// Turning keeping off only stops FindTerminal from reading or filling the cache; nothing is
// cleared. Turning it on reads data_version and clears the cache unless the version equals the one
// kept. For example, the cache is filled at version 7 and 7 is read again, so it is kept. Another
// connection commits and 8 is read, so it is cleared and 8 is kept.
void TVyrDBAccessOperations::KeepFoundTerminals(bool keep) {
  keepFoundTerminals_ = keep;
  if (!keep) return;
  int64_t version = -1;
  try {
    Statement& statement = Run(Stmt::DataVersion, [](Statement&) {});
    if (statement.Fetch()) version = statement.Field(0).AsInt64();
    statement.Close();
  } catch (const platform::odbc::OdbcError&) {
    // Nothing from before is kept; the batch's own statements meet the fault and say so.
  }
  // A failed read gives -1, which always clears. Because ForgetFoundTerminals also resets the kept
  // version, the next call clears again unless it reads the same version.
  if (version == -1 || version != keptDataVersion_) ForgetFoundTerminals();
  keptDataVersion_ = version;
}

// This connection's own commits leave data_version unchanged, so its own inserts must clear the
// cache themselves; CreateTerminal does.
void TVyrDBAccessOperations::ForgetFoundTerminals() {
  foundTerminals_.clear();
  keptDataVersion_ = -1;
}

TTerminalKeys TVyrDBAccessOperations::FindTerminal(const std::string& caid,
                                                   const std::string& catid,
                                                   const std::string& acquirer) {
  // The normalized triple is both the cache key and the value bound, so a cache hit and a database
  // lookup agree on what matches.
  auto found = std::make_tuple(Key(caid), Key(catid), Key(acquirer));
  if (keepFoundTerminals_) {
    const auto kept = foundTerminals_.find(found);
    if (kept != foundTerminals_.end()) return kept->second;
  }
  Statement& statement = Run(Stmt::SelTerminal, [&](Statement& s) {
    s.ParamByName("CaID").SetString(std::get<0>(found));
    s.ParamByName("CatID").SetString(std::get<1>(found));
    s.ParamByName("Acquirer").SetString(std::get<2>(found));
  });
  TTerminalKeys keys;
  // With no row, `keys` stays as TTerminalKeys builds it.
  if (statement.Fetch()) {
    keys.TerminalID = KeyOf(statement.FindField("TerminalID_PK"));
    keys.PellixSRVID = KeyOf(statement.FindField("PellixSRVID"));
    keys.PinpadID = KeyOf(statement.FindField("PinpadID"));
    keys.MerchantID = KeyOf(statement.FindField("MerchantID"));
    keys.ActiveXControlID = KeyOf(statement.FindField("ActiveXControlID"));
    keys.PellixCLTID = KeyOf(statement.FindField("PellixCLTID"));
    keys.VyrCLTID = KeyOf(statement.FindField("VyrCLTID"));
    keys.POSID = KeyOf(statement.FindField("POSID"));
  }
  statement.Close();
  // Only a found terminal is cached: an unknown one is looked up again each time, so a terminal
  // created later is found.
  if (keepFoundTerminals_ && keys.TerminalID != -1) foundTerminals_.emplace(std::move(found), keys);
  return keys;
}

// ---- Terminals ----

int32_t TVyrDBAccessOperations::AddFindPinpad(const std::string& softwareVersion,
                                              const std::string& hardwareID,
                                              const std::string& bankDescription,
                                              const std::string& bankCode,
                                              const std::string& ppid) {
  WriteTrace(sender_, "AddFindPinpad", kTraceLevelInfo,
             "HardwareID[" + TraceWhole(hardwareID) + "];PPID[" + TraceWhole(ppid) + "];BankCode[" +
                 TraceWhole(bankCode) + "];BankDescription[" + bankDescription +
                 "];SoftwareVersion[" + softwareVersion + "]");
  // The bank code is normalized once and used for the bank lookup, the response code group and the
  // pinpad row alike.
  const std::string code = Key(bankCode);
  Statement& bank =
      Run(Stmt::SelBankcode, [&](Statement& s) { s.ParamByName("BankCode").SetString(code); });
  const bool bankKnown = bank.Fetch();
  bank.Close();
  // A bank row is added only for a code not yet stored, named from the message's description.
  if (!bankKnown) {
    Run(Stmt::InsBank, [&](Statement& s) {
      s.ParamByName("BankCode").SetString(code);
      s.ParamByName("Name").SetString(bankDescription);
    });
  }
  Statement& group =
      Run(Stmt::SelRespCode, [&](Statement& s) { s.ParamByName("Acquirer").SetString(code); });
  int32_t groupID = group.Fetch() ? KeyOf(&group.Field(0)) : -1;
  group.Close();
  // -1 covers both no group row and a NULL key. The new group's key is read right after its
  // insert, before the pinpad insert replaces last_insert_rowid.
  if (groupID == -1) {
    Run(Stmt::InsResponseCodeGroup,
        [&](Statement& s) { s.ParamByName("Acquirer").SetString(code); });
    groupID = LastInsertKey();
  }
  // A new pinpad row is inserted on every call. Its key, read at once, is returned, and its
  // response code group is NULL only when no group key could be read.
  Run(Stmt::InsPinpad, [&](Statement& s) {
    s.ParamByName("BankCode").SetString(code);
    s.ParamByName("PPID").SetString(Trim(ppid));
    s.ParamByName("SoftwareVersion").SetString(Trim(softwareVersion));
    s.ParamByName("HardwareID").SetString(Trim(hardwareID));
    SetKeyOrNull(s.ParamByName("ResponseCodeGroupID"), groupID);
  });
  return LastInsertKey();
}

int32_t TVyrDBAccessOperations::CreateTerminal(TVyrCLTSRVMsg& msg, bool currentlyOnline) {
  // A new terminal can change which row SelTerminal prefers for a key triple, since a full match
  // now beats a pinpad-less one, so cached results are dropped first.
  ForgetFoundTerminals();
  // Each detail insert is paired with LastInsertKey, so every key is read before the next insert
  // replaces it.
  auto insert = [&](Stmt id, auto&& fill) {
    Run(id, fill);
    return LastInsertKey();
  };
  auto none = [](Statement&) {};
  const int32_t control = insert(Stmt::InsActiveXControl, none);
  const int32_t merchant = insert(
      Stmt::InsMerchant, [&](Statement& s) { s.ParamByName("CaID").SetString(Key(msg.caid)); });
  const int32_t vyrCLT = insert(Stmt::InsVyrCLT, [&](Statement& s) {
    s.ParamByName("VyrCLTName").SetString(Key(msg.vyrclientid));
  });
  const int32_t pellixCLT = insert(Stmt::InsPellixCLT, none);
  Statement& defaults = Run(Stmt::SelDefault, none);
  // The StoreID of the first Defaults row; no row or a NULL value gives -1, which leaves the POS's
  // StoreID unset.
  const int32_t storeID = defaults.Fetch() ? KeyOf(&defaults.Field(0)) : -1;
  defaults.Close();
  const int32_t pos =
      insert(Stmt::InsPOS, [&](Statement& s) { SetKeyOrNull(s.ParamByName("StoreID"), storeID); });
  const int32_t pellixSRV = insert(Stmt::InsPellixSRV, none);
  // The lane and pinpad lookups run their own inserts, so they come after the detail inserts whose
  // keys are already held and before the terminal insert. A lane lookup that fails returns -1,
  // leaving LaneID unset.
  const int32_t lane =
      Options.MaintainLaneTable
          ? GetLaneIDFromVyrCLTName(msg.vyrclientid, msg.pellixclientid, -1, msg.vyrclientipaddress)
          : -1;
  const int32_t pinpad = AddFindPinpad(msg.pinpadsoftwareversion, msg.pinpadhardwareid,
                                       msg.bankdescription, msg.acquirer, msg.ppid);
  Statement& versions = Run(Stmt::SelCurrentVersions, none);
  // MAX over an empty table answers one row holding NULL, which gives -1 and leaves
  // CurrentSoftwareVersionID unset.
  const int32_t currentVersions = versions.Fetch() ? KeyOf(&versions.Field(0)) : -1;
  versions.Close();
  return insert(Stmt::InsTerminal, [&](Statement& s) {
    SetKeyOrNull(s.ParamByName("LaneID"), lane);
    s.ParamByName("MerchantID").SetInteger(merchant);
    s.ParamByName("PellixSRVID").SetInteger(pellixSRV);
    s.ParamByName("PinpadID").SetInteger(pinpad);
    s.ParamByName("POSID").SetInteger(pos);
    s.ParamByName("VyrCLTID").SetInteger(vyrCLT);
    s.ParamByName("PellixCLTID").SetInteger(pellixCLT);
    s.ParamByName("ActiveXControlID").SetInteger(control);
    s.ParamByName("CurrentlyOnline").SetBoolean(currentlyOnline);
    SetKeyOrNull(s.ParamByName("CurrentSoftwareVersionID"), currentVersions);
    s.ParamByName("CaID").SetString(Key(msg.caid));
    s.ParamByName("CatID").SetString(Key(msg.catid));
    s.ParamByName("InsertionDateTime").SetDateTime(platform::Now());
  });
}

// Each part runs on its own: a missing pinpad is traced and the lane, online flag and server
// cleanup still run. The terminal is always marked online here.
void TVyrDBAccessOperations::UpdateKnownTerminal(TVyrCLTSRVMsg& msg, const TTerminalKeys& keys) {
  if (keys.PinpadID != -1) {
    Run(Stmt::UpdPinpadDetails, [&](Statement& s) {
      s.ParamByName("SoftwareVersion").SetString(msg.pinpadsoftwareversion);
      s.ParamByName("HardwareID").SetString(msg.pinpadhardwareid);
      s.ParamByName("PPID").SetString(msg.ppid);
      s.ParamByName("Ident").SetInteger(keys.PinpadID);
    });
  } else {
    RecordMissing(msg, "UpdateConnectDetails", "PINpad");
  }
  if (Options.MaintainLaneTable) {
    const int32_t lane =
        GetLaneIDFromVyrCLTName(msg.vyrclientid, msg.pellixclientid, -1, msg.vyrclientipaddress);
    Run(Stmt::UpdTerminalLane, [&](Statement& s) {
      SetKeyOrNull(s.ParamByName("LaneID"), lane);
      s.ParamByName("Ident").SetInteger(keys.TerminalID);
    });
  }
  Run(Stmt::UpdCurrentlyOnline, [&](Statement& s) {
    s.ParamByName("CurrentlyOnline").SetBoolean(true);
    s.ParamByName("Ident").SetInteger(keys.TerminalID);
  });
  // Without a PellixSRV key nothing more is done. Otherwise that server's rows in the four child
  // tables are deleted.
  if (keys.PellixSRVID == -1) return;
  for (Stmt id : {Stmt::DelPellixSRVClient, Stmt::DelPellixSRVRoute, Stmt::DelPellixSRVLink,
                  Stmt::DelPellixSRVLine}) {
    Run(id, [&](Statement& s) { s.ParamByName("PellixSRVID").SetInteger(keys.PellixSRVID); });
  }
}

TDBResult TVyrDBAccessOperations::UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline) {
  // Trimming first means the keys looked up and every value stored carry no leading or trailing
  // blanks.
  msg.TrimAll();
  TVyrDBCommandTransaction transaction(db_);
  const TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  // -1 means FindTerminal found no terminal for the triple, so one is created with all its detail
  // rows.
  if (keys.TerminalID == -1) {
    CreateTerminal(msg, currentlyOnline);
  } else {
    UpdateKnownTerminal(msg, keys);
  }
  transaction.Commit();
  return ResetResult(0);
}

// ---- Transactions and exceptions ----

TDBResult TVyrDBAccessOperations::InsertTransaction(TVyrCLTSRVMsg& msg) {
  // Only when both CaID and CatID are blank is the message dropped, before any transaction starts.
  if (Trim(msg.caid).empty() && Trim(msg.catid).empty()) return ResetResult(-1);
  TVyrDBCommandTransaction transaction(db_);
  TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  if (keys.TerminalID == -1) {
    // An unknown client's transaction is stored only when AccessAllowTxnsFromUnknownClients is
    // set; otherwise it is traced and answered without a write.
    if (!Options.AccessAllowTxnsFromUnknownClients) {
      WriteTrace(sender_, "InsertTransaction", kTraceLevelError,
                 "Error. Received transaction from unknown client. CaID:[" + TraceWhole(msg.caid) +
                     "];CatID:[" + TraceWhole(msg.catid) + "];Acquirer:[" +
                     TraceWhole(msg.acquirer) + "];");
      return ResetResult(-1);
    }
    // The terminal is made as a connect request makes it, from the items trimmed; the
    // transaction is stored as sent, like every other, so that its resend is known.
    TVyrCLTSRVMsg connect;
    connect.Assign(msg);
    connect.TrimAll();
    CreateTerminal(connect, false);
    // The lookup uses the untrimmed message, which still matches because Key normalizes.
    // CreateTerminal cleared the cache, so this read goes to the database and sees the new
    // terminal.
    keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  }
  const TTxnValues values(sender_, msg);
  // A resend matches an earlier row on terminal, STAN, both date-times, journal type and TxnRef,
  // and is then stored only once. A STAN of 0 or -1 is left unset.
  Statement& duplicate = Run(Stmt::SelTxnID, [&](Statement& s) {
    s.ParamByName("TerminalID").SetInteger(keys.TerminalID);
    if (Given(values.stan)) s.ParamByName("STAN").SetInteger(values.stan);
    SetDateOrNull(s.ParamByName("BankDateTime"), values.bankDateTime);
    SetDateOrNull(s.ParamByName("ClientDateTime"), values.clientDateTime);
    s.ParamByName("JnlType").SetString(msg.jnltype);
    s.ParamByName("TxnRef").SetString(msg.txnrefnumber);
  });
  const bool stored = duplicate.Fetch();
  duplicate.Close();
  if (!stored) {
    if (keys.PinpadID == -1) RecordMissing(msg, "InsertTransaction", "PINpad");
    InsertTransactionRow(msg, keys, values);
    // Only successful transactions are linked. Running after InsertTransactionRow means
    // LastInsertKey in LinkTransaction reads the new transaction's key.
    if (msg.Success) LinkTransaction(msg, values, keys.TerminalID);
  }
  transaction.Commit();
  // Stored and duplicate transactions get the same answer.
  return ResetResult(-1);
}

void TVyrDBAccessOperations::InsertTransactionRow(const TVyrCLTSRVMsg& msg,
                                                  const TTerminalKeys& keys, const TTxnValues& v) {
  // The lane is resolved before the insert, so any lane row it adds comes first and the
  // transaction stays this connection's last insert.
  const int32_t lane = Options.MaintainLaneTable ? GetLaneIDFromTerminalID(keys.TerminalID) : -1;
  // Track2 is stored only for an offline 'M' journal with AccessAddTrack2ForOfflineTxns set;
  // otherwise the parameter stays unset.
  const std::string track2 =
      Options.AccessAddTrack2ForOfflineTxns && msg.Offline && msg.jnltype == "M"
          ? GetTrack2FromPAN(msg.pan)
          : std::string();
  Run(Stmt::InsTransaction, [&](Statement& s) {
    s.ParamByName("TerminalID").SetInteger(keys.TerminalID);
    SetKeyOrNull(s.ParamByName("PinpadID"), keys.PinpadID);
    SetKeyOrNull(s.ParamByName("POSID"), keys.POSID);
    s.ParamByName("JnlType").SetString(msg.jnltype);
    s.ParamByName("MerchantNumber").SetString(msg.merchantnumber);
    SetTxnValueParams(s, v);
    s.ParamByName("ResponseCode").SetString(msg.responsecode);
    s.ParamByName("TxnRef").SetString(msg.txnrefnumber);
    s.ParamByName("AuthCode").SetString(msg.authcode);
    s.ParamByName("AccountType").SetString(msg.accounttype);
    s.ParamByName("TxnType").SetString(msg.txntype);
    s.ParamByName("Offline").SetBoolean(msg.Offline);
    s.ParamByName("ReceiptPrinted").SetBoolean(msg.ReceiptPrinted);
    s.ParamByName("PayPassCardRead").SetBoolean(msg.PayPassCardRead);
    s.ParamByName("Success").SetBoolean(msg.Success);
    s.ParamByName("Completed").SetBoolean(msg.Completed);
    SetKeyOrNull(s.ParamByName("LaneID"), lane);
    s.ParamByName("InsertionDateTime").SetDateTime(platform::Now());
    if (!track2.empty()) s.ParamByName("Track2").SetString(track2);
  });
}

// Only the reversal check uses a plain comparison with "R"; the advice and completion checks use
// SameText. A reversal finds an earlier row with its original STAN and links the two both ways by
// ReversalID. An advice finds an uncompleted offline 'M' with the same amounts, PAN and expiry. A
// completion finds an offline or 'A' row with the same PAN, expiry and auth code.
void TVyrDBAccessOperations::LinkTransaction(const TVyrCLTSRVMsg& msg, const TTxnValues& v,
                                             int32_t terminalID) {
  const bool reversal = msg.jnltype == "R";
  const bool advice = SameText(msg.jnltype, "V");
  const bool completion = SameText(msg.jnltype, "L");
  if (!reversal && !advice && !completion) return;
  // The key of the row just inserted by InsertTransactionRow; the selects and updates below do not
  // change it.
  const int32_t newID = LastInsertKey();
  auto find = [&](Stmt id, auto&& fill) {
    Statement& statement = Run(id, [&](Statement& s) {
      s.ParamByName("TerminalID").SetInteger(terminalID);
      // Ident excludes the new row itself, which would otherwise match its own search.
      s.ParamByName("Ident").SetInteger(newID);
      fill(s);
    });
    return &statement;
  };
  auto link = [&](Stmt id, const char* column, int32_t row, int32_t to) {
    Run(id, [&](Statement& s) {
      s.ParamByName(column).SetInteger(to);
      s.ParamByName("Ident").SetInteger(row);
    });
  };
  if (reversal) {
    Statement* found = find(Stmt::SelReversalTxn, [&](Statement& s) {
      s.ParamByName("OriginalReversalSTAN").SetInteger(v.originalReversalSTAN);
    });
    const int32_t original = found->Fetch() ? KeyOf(&found->Field(0)) : -1;
    found->Close();
    // With no earlier transaction found, the new row stays unlinked.
    if (original == -1) return;
    link(Stmt::UpdReversalTxn, "ReversalID", newID, original);
    link(Stmt::UpdReversalTxn, "ReversalID", original, newID);
  } else if (advice) {
    Statement* found = find(Stmt::SelAdviceTxn, [&](Statement& s) {
      s.ParamByName("TxnAmt").SetFloat(v.txnAmt);
      s.ParamByName("RefundAmt").SetFloat(v.refundAmt);
      s.ParamByName("CashoutAmt").SetFloat(v.cashoutAmt);
      if (Given(v.pan)) s.ParamByName("PAN").SetInteger(v.pan);
      s.ParamByName("ExpiryDate").SetString(v.expiry);
    });
    if (!found->Fetch()) {
      found->Close();
      return;
    }
    const int32_t original = KeyOf(&found->Field(0));
    // The fields are copied before Close, since Close ends the statement's current row.
    const platform::odbc::Value cardBIN = found->Field(1);
    const platform::odbc::Value accountType = found->Field(2);
    found->Close();
    // The original is marked completed by the advice, takes its settlement date when one is given,
    // and has its Track2 cleared.
    Run(Stmt::UpdAdviceTxnOrigTxn, [&](Statement& s) {
      s.ParamByName("CompletionID").SetInteger(newID);
      SetDateOrNull(s.ParamByName("SettlementDate"), v.settlementDate);
      s.ParamByName("Ident").SetInteger(original);
    });
    // The advice points back at the original and takes its CardBIN and AccountType when they are
    // not NULL.
    Run(Stmt::UpdAdviceTxnAdviceTxn, [&](Statement& s) {
      s.ParamByName("CompletionID").SetInteger(original);
      if (!cardBIN.IsNull()) s.ParamByName("CardBIN").SetInteger(cardBIN.AsInteger());
      if (!accountType.IsNull()) s.ParamByName("AccountType").SetString(accountType.AsString());
      s.ParamByName("Ident").SetInteger(newID);
    });
  } else {
    Statement* found = find(Stmt::SelCompletionTxn, [&](Statement& s) {
      if (Given(v.pan)) s.ParamByName("PAN").SetInteger(v.pan);
      s.ParamByName("ExpiryDate").SetString(v.expiry);
      s.ParamByName("AuthCode").SetString(msg.authcode);
    });
    const int32_t original = found->Fetch() ? KeyOf(&found->Field(0)) : -1;
    found->Close();
    if (original == -1) return;
    link(Stmt::UpdCompletionTxn, "CompletionID", newID, original);
    link(Stmt::UpdCompletionTxn, "CompletionID", original, newID);
  }
}

TDBResult TVyrDBAccessOperations::InsertException(TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  TVyrDBCommandTransaction transaction(db_);
  const TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  // An exception from an unknown terminal is traced and not stored; the transaction is left
  // uncommitted.
  if (keys.TerminalID == -1) {
    RecordMissing(msg, "InsertException", "Terminal");
    return ResetResult(-1);
  }
  Run(Stmt::InsException, [&](Statement& s) {
    s.ParamByName("TerminalID").SetInteger(keys.TerminalID);
    // An exception number that does not parse is stored as 0.
    s.ParamByName("ExceptionNumber").SetInteger(TrimStrToIntDef(msg.exceptionnumber, 0));
    s.ParamByName("ExceptionDateTime")
        .SetDateTime(GetDateTimeFromClientDateTime(sender_, msg.exceptiondatetime));
  });
  transaction.Commit();
  return ResetResult(-1);
}

// ---- Statistics ----

TDBResult TVyrDBAccessOperations::UpdatePellixCLTStats(TVyrCLTSRVMsg& msg) {
  msg.TrimAll();
  TVyrDBCommandTransaction transaction(db_);
  const TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  const char* routine = "UpdatePellixCLTStats";
  // The three records are updated independently; each missing key is traced and only its own
  // update is skipped.
  if (keys.ActiveXControlID == -1) {
    RecordMissing(msg, routine, "ActiveXControl");
  } else {
    Run(Stmt::UpdActiveXControl, [&](Statement& s) {
      s.ParamByName("VersionNumber").SetString(msg.activexversionnumber);
      s.ParamByName("Ident").SetInteger(keys.ActiveXControlID);
    });
  }
  if (keys.PellixSRVID == -1) {
    RecordMissing(msg, routine, "PellixSRV");
  } else {
    Run(Stmt::UpdPellixSRVStatus, [&](Statement& s) {
      // Only the exact text "1" counts as true.
      s.ParamByName("PellixSRVStatus").SetBoolean(msg.pellixsrvstatus == "1");
      s.ParamByName("VersionNumber").SetString(msg.pellixsrvversionnumber);
      s.ParamByName("Ident").SetInteger(keys.PellixSRVID);
    });
  }
  if (keys.PellixCLTID == -1) {
    RecordMissing(msg, routine, "PellixCLT");
  } else if (TrimStrToIntDef(msg.numberofpowerons, 0) != 0) {
    Run(Stmt::UpdPellixCLT, [&](Statement& s) {
      FillColumnParams(s, msg, kPellixCLTColumns, sender_);
      s.ParamByName("Ident").SetInteger(keys.PellixCLTID);
    });
  } else {
    Run(Stmt::UpdPellixCLTStatus, [&](Statement& s) {
      s.ParamByName("PellixCLTStatus").SetBoolean(false);
      s.ParamByName("PINpadStatus").SetBoolean(msg.pinpadstatus == "1");
      s.ParamByName("Ident").SetInteger(keys.PellixCLTID);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

TDBResult TVyrDBAccessOperations::UpdateVyrCLTStats(TVyrCLTSRVMsg& msg) {
  // Unlike the connect and exception paths, this message is not trimmed, so names and addresses
  // are stored as sent.
  TVyrDBCommandTransaction transaction(db_);
  const TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  const char* routine = "UpdateVyrCLTStats";
  if (keys.POSID == -1) {
    RecordMissing(msg, routine, "POS");
  } else {
    // When the message has no PellixCLT, the statement without PellixCLTName runs, so the stored
    // name is kept.
    const bool withPellixCLT = !IsPellixClientNotPresent(msg.pellixclientid);
    Run(withPellixCLT ? Stmt::UpdPOS : Stmt::UpdPOSNoPellixCLTName, [&](Statement& s) {
      s.ParamByName("VyrCLTName").SetString(msg.vyrclientid);
      s.ParamByName("PosIp").SetString(msg.vyrclientipaddress);
      if (withPellixCLT) s.ParamByName("PellixCLTName").SetString(msg.pellixclientid);
      s.ParamByName("Ident").SetInteger(keys.POSID);
    });
  }
  if (keys.VyrCLTID == -1) {
    RecordMissing(msg, routine, "VyrCLT");
  } else {
    Run(Stmt::UpdVyrCLT, [&](Statement& s) {
      FillColumnParams(s, msg, kVyrCLTColumns, sender_);
      s.ParamByName("Ident").SetInteger(keys.VyrCLTID);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

TDBResult TVyrDBAccessOperations::UpdateDEZStats(TVyrCLTSRVMsg& msg) {
  TVyrDBCommandTransaction transaction(db_);
  const TTerminalKeys keys = FindTerminal(msg.caid, msg.catid, msg.acquirer);
  const char* routine = "UpdateDEZStats";
  if (keys.MerchantID == -1) {
    RecordMissing(msg, routine, "Merchant");
  } else {
    Run(Stmt::UpdMerchant, [&](Statement& s) {
      s.ParamByName("RetailerNameAndAddress").SetString(msg.retailernameandaddress);
      s.ParamByName("Ident").SetInteger(keys.MerchantID);
    });
  }
  if (keys.PinpadID == -1) {
    RecordMissing(msg, routine, "PINpad");
  } else {
    Run(Stmt::UpdPinpad, [&](Statement& s) {
      FillColumnParams(s, msg, kPinpadColumns, sender_);
      s.ParamByName("Ident").SetInteger(keys.PinpadID);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

// ---- Pellix-Server ----

int32_t TVyrDBAccessOperations::PellixSRVOf(TVyrCLTSRVMsg& msg, const char* routine) {
  const int32_t id = FindTerminal(msg.caid, msg.catid, msg.acquirer).PellixSRVID;
  if (id == -1) RecordMissing(msg, routine, "PellixSRV");
  return id;
}

TDBResult TVyrDBAccessOperations::InsertPellixSRVLink(TVyrCLTSRVMsg& msg) {
  TVyrDBCommandTransaction transaction(db_);
  const int32_t id = PellixSRVOf(msg, "InsertPellixSRVLink");
  if (id != -1) {
    Run(Stmt::InsPellixSRVLink, [&](Statement& s) {
      s.ParamByName("PellixSRVID").SetInteger(id);
      s.ParamByName("Name").SetString(msg.pellixsrvlinkname);
      s.ParamByName("Status").SetString(msg.pellixsrvlinkstatus);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

TDBResult TVyrDBAccessOperations::InsertPellixSRVLine(TVyrCLTSRVMsg& msg) {
  TVyrDBCommandTransaction transaction(db_);
  const int32_t id = PellixSRVOf(msg, "InsertPellixSRVLine");
  if (id != -1) {
    Run(Stmt::InsPellixSRVLine, [&](Statement& s) {
      s.ParamByName("PellixSRVID").SetInteger(id);
      FillColumnParams(s, msg, kPellixSRVLineColumns, sender_);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

TDBResult TVyrDBAccessOperations::InsertPellixSRVStats(TVyrCLTSRVMsg& msg) {
  TVyrDBCommandTransaction transaction(db_);
  const int32_t id = PellixSRVOf(msg, "InsertPellixSRVStats");
  if (id != -1) {
    Run(Stmt::UpdPellixSRVStats, [&](Statement& s) {
      FillColumnParams(s, msg, kPellixSRVStatsColumns, sender_);
      s.ParamByName("Ident").SetInteger(id);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

// The terminal is looked up once for the whole list. If its server is unknown, a trace is written
// for each item and nothing is inserted. An empty list writes nothing and still commits.
template <typename Item, typename Fill>
TDBResult TVyrDBAccessOperations::InsertPerItem(TVyrCLTSRVMsg& msg, const std::vector<Item>& items,
                                                const char* routine, Stmt id, Fill&& fill) {
  TVyrDBCommandTransaction transaction(db_);
  const int32_t pellixSRV = FindTerminal(msg.caid, msg.catid, msg.acquirer).PellixSRVID;
  for (const Item& item : items) {
    if (pellixSRV == -1) {
      RecordMissing(msg, routine, "PellixSRV");
      continue;
    }
    Run(id, [&](Statement& s) {
      s.ParamByName("PellixSRVID").SetInteger(pellixSRV);
      fill(s, item);
    });
  }
  transaction.Commit();
  return ResetResult(0);
}

TDBResult TVyrDBAccessOperations::InsertPellixSRVRoute(TVyrCLTSRVMsg& msg) {
  return InsertPerItem(msg, msg.PellixSRVRouteList, "InsertPellixSRVRoute", Stmt::InsPellixSRVRoute,
                       [](Statement& s, const TVyrMsgPellixSRVRoute& route) {
                         s.ParamByName("Name").SetString(route.name);
                         s.ParamByName("ClientID").SetString(route.clientid);
                         s.ParamByName("HostID").SetString(route.hostid);
                         s.ParamByName("LinkName").SetString(route.linkname);
                       });
}

TDBResult TVyrDBAccessOperations::InsertPellixSRVClient(TVyrCLTSRVMsg& msg) {
  return InsertPerItem(
      msg, msg.PellixSRVClientList, "InsertPellixSRVClient", Stmt::InsPellixSRVClient,
      [](Statement& s, const TVyrMsgPellixSRVClient& client) {
        s.ParamByName("ClientID").SetString(client.clientid);
        s.ParamByName("Status").SetString(client.clientstatus);
        s.ParamByName("Address").SetString(client.clientaddress);
        // Counts that do not parse are stored as 0.
        s.ParamByName("TxCount").SetInteger(TrimStrToIntDef(client.clienttxcount, 0));
        s.ParamByName("RxCount").SetInteger(TrimStrToIntDef(client.clientrxcount, 0));
      });
}

// ---- Lanes ----

int32_t TVyrDBAccessOperations::GetLaneNumber(const std::string& posIP) const {
  // Outside TolmaricMode every lane is number 0. Inside it, the digits from position 9 of
  // IPToDigits' result are parsed, and text that does not parse gives 0. A result shorter than 9
  // characters makes substr throw std::out_of_range, which GetLaneIDFromVyrCLTName catches and
  // answers with -1.
  if (!Options.TolmaricMode) return 0;
  return TrimStrToIntDef(IPToDigits(Trim(posIP)).substr(9), 0);
}

std::string TVyrDBAccessOperations::GetLaneLabel(const std::string& /*pellixCLTName*/,
                                                 const std::string& vyrCLTName,
                                                 const std::string& posIP) const {
  // Outside TolmaricMode the label is the client name as given; inside it, "Lane " followed by the
  // same digits GetLaneNumber parses.
  if (!Options.TolmaricMode) return vyrCLTName;
  return "Lane " + IPToDigits(Trim(posIP)).substr(9);
}

// Finds the lane by normalized client name and returns its key. When the stored address differs,
// it is replaced with the given one. An unknown name inserts a new lane and returns that key. Any
// exception is traced and gives -1, so a lane failure never stops the caller's write.
int32_t TVyrDBAccessOperations::GetLaneIDFromVyrCLTName(const std::string& vyrCLTName,
                                                        const std::string& pellixCLTName,
                                                        int32_t storeID, const std::string& posIP) {
  try {
    Statement& lane = Run(Stmt::SelLaneID, [&](Statement& s) {
      s.ParamByName("VyrCLTName").SetString(Key(vyrCLTName));
    });
    if (lane.Fetch()) {
      const int32_t id = KeyOf(&lane.Field(0));
      const std::string storedIP = lane.Field(1).AsString();
      lane.Close();
      // Trimmed on both sides, so a difference in surrounding blanks alone causes no write.
      if (Trim(posIP) != Trim(storedIP)) {
        Run(Stmt::UpdLanePosIP, [&](Statement& s) {
          s.ParamByName("PosIP").SetString(posIP);
          s.ParamByName("Ident").SetInteger(id);
        });
      }
      return id;
    }
    lane.Close();
    Run(Stmt::InsLane, [&](Statement& s) {
      s.ParamByName("PellixCLTName").SetString(pellixCLTName);
      s.ParamByName("VyrCLTName").SetString(Key(vyrCLTName));
      s.ParamByName("POSIP").SetString(posIP);
      SetKeyOrNull(s.ParamByName("StoreID"), storeID);
      s.ParamByName("LaneNumber").SetInteger(GetLaneNumber(posIP));
      s.ParamByName("LaneLabel").SetString(GetLaneLabel(pellixCLTName, vyrCLTName, posIP));
    });
    // Read straight after the lane insert, before the caller's next insert replaces it.
    return LastInsertKey();
  } catch (const std::exception& error) {
    WriteTraceException(sender_, "GetLaneIDFromVyrCLTName", kTraceLevelError, &error,
                        "Error selecting LaneID. VyrCLTName:[" + TraceWhole(vyrCLTName) + "];");
    return -1;
  }
}

// Takes the names, address and store from the terminal's POS row and resolves the lane from them.
// With no POS row the lookup is traced and answers -1; a NULL StoreID is passed on as -1.
int32_t TVyrDBAccessOperations::GetLaneIDFromTerminalID(int32_t terminalID) {
  std::string vyrCLTName;
  try {
    Statement& pos = Run(Stmt::SelLanePosData,
                         [&](Statement& s) { s.ParamByName("TerminalID").SetInteger(terminalID); });
    if (!pos.Fetch()) {
      pos.Close();
      WriteTrace(sender_, "GetLaneIDFromTerminalID", kTraceLevelError,
                 "Error selecting POS record for transaction. TerminalID:[" +
                     std::to_string(terminalID) + "];");
      return -1;
    }
    vyrCLTName = pos.FieldByName("VyrCLTName").AsString();
    const std::string pellixCLTName = pos.FieldByName("PellixCLTName").AsString();
    const std::string posIP = pos.FieldByName("PosIp").AsString();
    const int32_t storeID = KeyOf(pos.FindField("StoreID"));
    pos.Close();
    return GetLaneIDFromVyrCLTName(vyrCLTName, pellixCLTName, storeID, posIP);
  } catch (const std::exception& error) {
    WriteTraceException(sender_, "GetLaneIDFromVyrClientName", kTraceLevelError, &error,
                        "Error selecting LaneID. VyrCLTName:[" + TraceWhole(vyrCLTName) + "];");
    return -1;
  }
}
