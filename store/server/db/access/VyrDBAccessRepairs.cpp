/*
 * Repairs terminal data in the access database. Each public function takes the connection and a
 * trace sender and returns true when its work committed. RunRepair runs each one in a single
 * transaction, so a failure anywhere undoes all of that repair's changes, is traced under the
 * function's name, and gives false instead of raising. The detail tables come from
 * kTerminalDetailTables, whose entries give a table's name, its key column and the terminal column
 * that points at it; the pinpad entry is picked out by name wherever it is handled on its own.
 */
#include "store/server/db/access/VyrDBAccessRepairs.h"

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/VyrDBDeleteTerminal.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::Statement;

// Runs `repair` in one transaction; an error rolls it back and is traced under `routine`.
bool RunRepair(Connection& connection, const char* sender, const char* routine,
               const std::function<void()>& repair) {
  try {
    platform::odbc::Transaction transaction(connection);
    repair();
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    WriteTraceException(sender, routine, kTraceLevelError, &e, "Error");
    return false;
  }
}

// Returns 0 when the query gives no row.
int64_t ReadCount(Connection& connection, const std::string& query) {
  Statement count(connection, query);
  count.Execute();
  return count.Fetch() ? count.Field(0).AsInt64() : 0;
}

// All keys are read before the caller changes anything, so deleting rows never happens under an
// open cursor on the same tables.
std::vector<int32_t> ReadKeys(Statement& query) {
  query.Execute();
  std::vector<int32_t> keys;
  while (query.Fetch()) keys.push_back(query.Field(0).AsInteger());
  return keys;
}

bool IsPinpad(const TTerminalDetailTable& detail) {
  return detail.Table == std::string_view("TblPinpad");
}

// For a detail with table X and key K, this gives "EXISTS (SELECT 1 FROM X WHERE K =
// TblTerminal.TerminalID_PK)": a test for the detail row whose key equals the terminal's own key,
// which is the value the relink sets each column to.
std::string RowExists(const TTerminalDetailTable& detail) {
  return std::string("EXISTS (SELECT 1 FROM ") + detail.Table + " WHERE " + detail.Key +
         " = TblTerminal.TerminalID_PK)";
}

}  // namespace

bool RelinkSharedTerminalRecords(Connection& connection, const char* sender) {
  return RunRepair(connection, sender, "RelinkSharedTerminalRecords", [&] {
    // This is the largest number of terminals sharing one MerchantID; 1 or less means no sharing,
    // and nothing is changed.
    const int64_t shared = ReadCount(
        connection,
        "SELECT MAX(N) FROM (SELECT COUNT(*) AS N FROM TblTerminal WHERE MerchantID IS NOT NULL "
        "GROUP BY MerchantID)");
    if (shared <= 1) return;
    std::string assignments;
    std::string allExist;
    const TTerminalDetailTable* pinpad = nullptr;
    // For every detail except the pinpad, this builds one list of assignments setting the column
    // to the terminal's own key and one AND-joined test that each such row exists. For details A
    // and B, that gives "A-column = TerminalID_PK, B-column = TerminalID_PK" and "EXISTS(A...) AND
    // EXISTS(B...)".
    for (const TTerminalDetailTable& detail : kTerminalDetailTables) {
      if (IsPinpad(detail)) {
        pinpad = &detail;
        continue;
      }
      assignments +=
          std::string(assignments.empty() ? "" : ", ") + detail.TerminalColumn + " = TerminalID_PK";
      allExist += std::string(allExist.empty() ? "" : " AND ") + RowExists(detail);
    }
    // A terminal is relinked only when all of those rows exist, so no column is ever pointed at a
    // missing row, and all of a terminal's columns move together.
    connection.ExecuteDirect("UPDATE TblTerminal SET " + assignments + " WHERE " + allExist);
    // The pinpad column moves under the same test plus the existence of its own row. A terminal
    // with no pinpad row under its key still gets the other columns relinked but keeps its old
    // pinpad link.
    connection.ExecuteDirect(std::string("UPDATE TblTerminal SET ") + pinpad->TerminalColumn +
                             " = TerminalID_PK WHERE " + allExist + " AND " + RowExists(*pinpad));
  });
}

bool RebuildTerminalPinpadAssociations(Connection& connection, const char* sender) {
  return RunRepair(connection, sender, "RebuildTerminalPinpadAssociations", [&] {
    // This selects terminals whose pinpad row exists and is also named by another terminal. The
    // rows are read in full before the loop changes TblTerminal.
    Statement shared(connection,
                     "SELECT T.TerminalID_PK, T.PinpadID FROM TblTerminal AS T INNER JOIN "
                     "TblPinpad AS P ON P.PinpadID_PK = T.PinpadID WHERE (SELECT COUNT(*) FROM "
                     "TblTerminal AS O WHERE O.PinpadID = T.PinpadID) > 1");
    shared.Execute();
    std::vector<std::pair<int32_t, int32_t>> terminals;
    while (shared.Fetch())
      terminals.emplace_back(shared.Field(0).AsInteger(), shared.Field(1).AsInteger());
    Statement copy(connection,
                   "INSERT INTO TblPinpad (SoftwareVersion, HardwareID, PPID, BankCode, "
                   "ResponseCodeGroupID) SELECT SoftwareVersion, HardwareID, PPID, BankCode, "
                   "ResponseCodeGroupID FROM TblPinpad WHERE PinpadID_PK = :PinpadID");
    Statement relink(connection,
                     "UPDATE TblTerminal SET PinpadID = :NewPinpadID WHERE TerminalID_PK = "
                     ":TerminalID");
    // Every terminal sharing a pinpad, the first one included, gets its own copy of the five
    // listed columns and is pointed at it. If terminals 1 and 2 share pinpad 5, both end on new
    // pinpads, and 5, now named by none, falls to the delete below.
    for (const auto& [terminalID, pinpadID] : terminals) {
      copy.ParamByName("PinpadID").SetInteger(pinpadID);
      copy.Execute();
      // The key is read straight after the copy's insert and before the next one, so it is the
      // copy's key.
      relink.ParamByName("NewPinpadID").SetInteger(static_cast<int32_t>(LastInsertKey(connection)));
      relink.ParamByName("TerminalID").SetInteger(terminalID);
      relink.Execute();
    }
    // This removes every pinpad that no terminal names, not only the originals left over by the
    // loop.
    connection.ExecuteDirect(
        "DELETE FROM TblPinpad WHERE NOT EXISTS (SELECT 1 FROM TblTerminal WHERE "
        "TblTerminal.PinpadID = TblPinpad.PinpadID_PK)");
  });
}

bool RemoveAllUndefinedTerminals(Connection& connection, const char* sender) {
  return RunRepair(connection, sender, "RemoveAllUndefinedTerminals", [&] {
    // CaID is compared after trailing blanks are trimmed, so an UNDEFINED padded with blanks
    // matches.
    Statement undefined(connection,
                        "SELECT TerminalID_PK FROM TblTerminal WHERE RTRIM(CaID) = :CaID");
    undefined.ParamByName("CaID").SetString("UNDEFINED");
    // Each such terminal is removed with its rows, its pinpad row included.
    for (int32_t terminalID : ReadKeys(undefined))
      DeleteTerminalRows(connection, terminalID, TPinpadRow::Delete);
  });
}

bool RemoveUnallocatedRecords(Connection& connection, const char* sender) {
  return RunRepair(connection, sender, "RemoveUnallocatedRecords", [&] {
    // In each detail table, rows that no terminal's column names are deleted.
    for (const TTerminalDetailTable& detail : kTerminalDetailTables) {
      connection.ExecuteDirect(std::string("DELETE FROM ") + detail.Table +
                               " WHERE NOT EXISTS (SELECT 1 FROM TblTerminal WHERE TblTerminal." +
                               detail.TerminalColumn + " = " + detail.Table + "." + detail.Key +
                               ")");
    }
  });
}

bool ValidateTransactionPinpadLinks(Connection& connection, const char* sender) {
  // This matches a transaction whose terminal exists but whose PinpadID names no pinpad row. A
  // NULL PinpadID also matches, because it equals no key.
  static constexpr const char* kInvalidLink =
      "EXISTS (SELECT 1 FROM TblTerminal WHERE TblTerminal.TerminalID_PK = "
      "TblTransaction.TerminalID) AND NOT EXISTS (SELECT 1 FROM TblPinpad WHERE "
      "TblPinpad.PinpadID_PK = TblTransaction.PinpadID)";
  return RunRepair(connection, sender, "ValidateTransactionPinpadLinks", [&] {
    const int64_t invalid = ReadCount(
        connection, std::string("SELECT COUNT(*) FROM TblTransaction WHERE ") + kInvalidLink);
    // The count is traced even when it is zero.
    WriteTrace(sender, "ValidateTransactionPinpadLinks", kTraceLevelInfo,
               "TblTransaction invalid PinpadID count = " + std::to_string(invalid));
    if (invalid == 0) return;
    // Each matching transaction takes its terminal's current PinpadID; transactions whose terminal
    // no longer exists are left alone.
    connection.ExecuteDirect(
        std::string("UPDATE TblTransaction SET PinpadID = (SELECT TblTerminal.PinpadID FROM "
                    "TblTerminal WHERE TblTerminal.TerminalID_PK = TblTransaction.TerminalID) "
                    "WHERE ") +
        kInvalidLink);
  });
}
