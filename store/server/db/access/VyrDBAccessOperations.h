#pragma once

// The storage work of the embedded-database module: the eleven store-client message operations
// on the SQLite store through its own prepared statements (made once, prepared again by the
// driver layer after a reconnection). A message belongs to the terminal found by its CaID, CatID
// and acquirer (the pinpad's BankCode); a new client gets a terminal with its detail rows.
//
// Each operation runs in one database transaction (or, when the module batches, its batch's
// savepoint): a database error, or an item that must be a number and is not, rolls everything of
// that message back and raises to the worker, which answers it as a failure. Missing detail rows
// are traced ("... Could not find X record for this client") and their part skipped.
//
// Thread: the module's worker, or whoever holds the module's connection lock. REQUIRES: the
// connection outlives this object.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/VyrDBCommon.h"
#include "store/server/db/VyrDBTxnPrep.h"

class TVyrCLTSRVMsg;

// The module settings the operations follow.
struct TAccessOptions {
  bool MaintainLaneTable = false;
  bool TolmaricMode = false;
  bool AccessAllowTxnsFromUnknownClients = true;
  bool AccessAddTrack2ForOfflineTxns = false;
};

// The keys of a terminal and the detail rows it points to; -1 for none.
struct TTerminalKeys {
  int32_t TerminalID = -1;
  int32_t PellixSRVID = -1;
  int32_t PinpadID = -1;
  int32_t MerchantID = -1;
  int32_t ActiveXControlID = -1;
  int32_t PellixCLTID = -1;
  int32_t VyrCLTID = -1;
  int32_t POSID = -1;
};

class TVyrDBAccessOperations {
 public:
  // `sender` names the module in trace lines.
  TVyrDBAccessOperations(platform::odbc::Connection& db, const char* sender);
  ~TVyrDBAccessOperations();
  TVyrDBAccessOperations(const TVyrDBAccessOperations&) = delete;
  TVyrDBAccessOperations& operator=(const TVyrDBAccessOperations&) = delete;

  TAccessOptions Options;

  // InsertTransaction and InsertException answer Ident -1, Success true, RetCode 0; the others
  // the worker's reset result (Ident 0). All raise on a database error, nothing kept.
  TDBResult InsertTransaction(TVyrCLTSRVMsg& msg);
  TDBResult InsertException(TVyrCLTSRVMsg& msg);
  TDBResult UpdateConnectDetails(TVyrCLTSRVMsg& msg, bool currentlyOnline);
  TDBResult UpdatePellixCLTStats(TVyrCLTSRVMsg& msg);
  TDBResult UpdateVyrCLTStats(TVyrCLTSRVMsg& msg);
  TDBResult UpdateDEZStats(TVyrCLTSRVMsg& msg);
  TDBResult InsertPellixSRVLink(TVyrCLTSRVMsg& msg);
  TDBResult InsertPellixSRVRoute(TVyrCLTSRVMsg& msg);
  TDBResult InsertPellixSRVLine(TVyrCLTSRVMsg& msg);
  TDBResult InsertPellixSRVClient(TVyrCLTSRVMsg& msg);
  TDBResult InsertPellixSRVStats(TVyrCLTSRVMsg& msg);

  // The terminal of `caid`, `catid`, `acquirer` (blanks at the end ignored). A terminal whose
  // pinpad row is gone is still found, with PinpadID -1.
  TTerminalKeys FindTerminal(const std::string& caid, const std::string& catid,
                             const std::string& acquirer);

  // Takes the database's write lock for the rest of the transaction, waiting as long as the busy
  // timeout for another connection's write to end; raises when it cannot. A transaction that
  // reads before it writes must take it first: once another connection has committed since its
  // first read, SQLite lets it write nothing (SQLITE_BUSY), so its duplicate check and insert,
  // and every command after them, would fail.
  void TakeWriteLock();

  // While kept (within one batch of commands: one database transaction, so one view of the
  // database), a terminal found is found again without a query. What was found stays for the
  // next batch while no other connection has committed meanwhile (keeping starts by reading the
  // database's data version, so call it first in the transaction); whatever else may change the
  // terminals forgets it: a rolled back savepoint or batch, a data request, a new connection.
  // Not kept is the start.
  void KeepFoundTerminals(bool keep);
  void ForgetFoundTerminals();

  // The lane of a store client, made when it has none; -1 after an error (traced).
  int32_t GetLaneIDFromVyrCLTName(const std::string& vyrCLTName, const std::string& pellixCLTName,
                                  int32_t storeID, const std::string& posIP);
  int32_t GetLaneIDFromTerminalID(int32_t terminalID);
  // With TolmaricMode: the last octet of the address (0 when unreadable); else 0.
  int32_t GetLaneNumber(const std::string& posIP) const;
  // With TolmaricMode: "Lane " and the last octet in three digits; else the client name.
  std::string GetLaneLabel(const std::string& pellixCLTName, const std::string& vyrCLTName,
                           const std::string& posIP) const;

  enum class Stmt : uint8_t;

 private:
  platform::odbc::Statement& S(Stmt id);
  // Clears every parameter, then runs with those set by `fill`.
  template <typename Fill>
  platform::odbc::Statement& Run(Stmt id, Fill&& fill);
  int32_t LastInsertKey();
  int32_t AddFindPinpad(const std::string& softwareVersion, const std::string& hardwareID,
                        const std::string& bankDescription, const std::string& bankCode,
                        const std::string& ppid);
  int32_t CreateTerminal(TVyrCLTSRVMsg& msg, bool currentlyOnline);
  void UpdateKnownTerminal(TVyrCLTSRVMsg& msg, const TTerminalKeys& keys);
  void InsertTransactionRow(const TVyrCLTSRVMsg& msg, const TTerminalKeys& keys,
                            const TTxnValues& values);
  // Links the row just inserted to the one it reverses, advises or completes.
  void LinkTransaction(const TVyrCLTSRVMsg& msg, const TTxnValues& values, int32_t terminalID);
  void RecordMissing(const TVyrCLTSRVMsg& msg, const char* routine, const char* record) const;
  int32_t PellixSRVOf(TVyrCLTSRVMsg& msg, const char* routine);
  // One insert per list item with the terminal's Pellix-Server key, or one trace line per item
  // when the terminal has none.
  template <typename Item, typename Fill>
  TDBResult InsertPerItem(TVyrCLTSRVMsg& msg, const std::vector<Item>& items, const char* routine,
                          Stmt id, Fill&& fill);

  platform::odbc::Connection& db_;
  const char* sender_;
  std::vector<std::unique_ptr<platform::odbc::Statement>> statements_;
  bool keepFoundTerminals_ = false;
  int64_t keptDataVersion_ = -1;  // the data version the found terminals were read under
  std::map<std::tuple<std::string, std::string, std::string>, TTerminalKeys> foundTerminals_;
};
