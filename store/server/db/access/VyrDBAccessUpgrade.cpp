#include "store/server/db/access/VyrDBAccessUpgrade.h"

#include <stdexcept>
#include <vector>

#include "common/UtilsRegistry.h"
#include "platform/odbc/Catalog.h"
#include "platform/odbc/Transaction.h"
#include "store/server/VyrServerLog.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

namespace {

using platform::odbc::Connection;

// What a kUpgradeSteps entry does with its Table and Name; TSchemaUpgrade::Run dispatches on it.
enum class TStep {
  ReplaceTableWithout,  // drop the table when it lacks the column `Name`, then create it
  CreateTable,          // with the rows it starts with
  AddColumn,
  AddFlagColumn,  // and set it false in every row
  CreateIndex,
  DropIndex,  // `Name` is the description "Name;N;Column"
  CreateView,
  PurgeTrack2,
  TraceVersion,
};

// Name is a column, an index's known name, an index description or a view name, depending on Step.
// Table is null for the view and version-trace steps.
struct TUpgradeStep {
  TStep Step;
  const char* Table;
  const char* Name;
};

// The order matters. TblLane is created before its index and columns; a freshly created TblLane
// already has those columns, so those steps do nothing. TblTransaction.LaneID comes before
// IdxLaneID, the old CompletionID index (stored as TblTransaction_CompletionID) is dropped before
// IdxCompletionID is created, and Track2 is added before it is purged.
constexpr TUpgradeStep kUpgradeSteps[] = {
    {TStep::ReplaceTableWithout, "TblSoftwareDownload", "Name"},
    {TStep::AddColumn, "TblTerminal", "CurrentSoftwareDownloadID"},
    {TStep::AddColumn, "TblTerminal", "SoftwareDownloadID"},
    {TStep::AddColumn, "TblTerminal", "CurrentSoftwareVersionID"},
    {TStep::AddColumn, "TblTerminal", "Retired"},
    {TStep::AddColumn, "TblTransaction", "ReceiptPrinted"},
    {TStep::CreateTable, "TblAutoConfig", nullptr},
    {TStep::CreateTable, "TblLookupAutoConfigType", nullptr},
    {TStep::CreateTable, "TblLane", nullptr},
    {TStep::CreateIndex, "TblLane", "IdxTblLaneVyrCLTName"},
    {TStep::AddColumn, "TblLane", "PellixCLTName"},
    {TStep::AddColumn, "TblLane", "VyrCLTName"},
    {TStep::AddColumn, "TblLane", "PosIP"},
    {TStep::AddColumn, "TblLane", "StoreID"},
    {TStep::AddColumn, "TblLane", "LaneNumber"},
    {TStep::AddColumn, "TblLane", "LaneLabel"},
    {TStep::AddColumn, "TblTransaction", "LaneID"},
    {TStep::CreateIndex, "TblTransaction", "IdxLaneID"},
    {TStep::DropIndex, "TblTransaction", "CompletionID;N;CompletionID"},
    {TStep::DropIndex, "TblTransaction", "ReversalID;N;ReversalID"},
    {TStep::DropIndex, "TblTransaction", "TxnRef;N;TxnRef"},
    {TStep::CreateIndex, "TblTransaction", "IdxClientDateTime"},
    {TStep::CreateIndex, "TblTransaction", "IdxSettlementDate"},
    {TStep::CreateIndex, "TblTransaction", "IdxCompletionID"},
    {TStep::CreateIndex, "TblTransaction", "IdxReversalID"},
    {TStep::AddColumn, "TblTerminal", "LaneID"},
    {TStep::CreateIndex, "TblTerminal", "IdxLaneID"},
    {TStep::CreateIndex, "TblTerminal", "IdxVyrCLTID"},
    {TStep::CreateIndex, "TblTerminal", "IdxMerchantID"},
    {TStep::CreateIndex, "TblTerminal", "IdxPINpadID"},
    {TStep::CreateIndex, "TblTerminal", "IdxPOSID"},
    {TStep::CreateIndex, "TblTerminal", "IdxActiveXControlID"},
    {TStep::CreateIndex, "TblTerminal", "IdxPellixCLTID"},
    {TStep::CreateIndex, "TblTerminal", "IdxPellixSRVID"},
    {TStep::CreateIndex, "TblResponseCodeGroup", "PrimaryKey"},
    {TStep::CreateIndex, "TblResponseCodeGroup", "IdxAcquirer"},
    {TStep::CreateIndex, "TblResponseCode", "PrimaryKey"},
    {TStep::CreateIndex, "TblResponseCode", "IdxResponseCode"},
    {TStep::CreateIndex, "TblResponseCode", "IdxResponseText"},
    {TStep::CreateIndex, "TblResponseCode", "IdxResponseCodeGroupID"},
    {TStep::CreateIndex, "TblException", "IdxTerminalID"},
    {TStep::CreateIndex, "TblPOS", "IdxStoreID"},
    {TStep::CreateIndex, "TblPellixSRVClient", "IdxPellixSRVID"},
    {TStep::CreateIndex, "TblPellixSRVLine", "IdxPellixSRVID"},
    {TStep::CreateIndex, "TblPellixSRVLink", "IdxPellixSRVID"},
    {TStep::CreateIndex, "TblPellixSRVRoute", "IdxPellixSRVID"},
    {TStep::CreateIndex, "TblPOS", "IdxPosIP"},
    {TStep::CreateIndex, "TblTerminal", "IdxCaIDCatID"},
    {TStep::CreateIndex, "TblTransaction", "IdxTerminalIDSTAN"},
    {TStep::AddColumn, "TblTerminal", "InsertionDateTime"},
    {TStep::AddColumn, "TblTransaction", "InsertionDateTime"},
    {TStep::AddColumn, "TblTransaction", "Track2"},
    {TStep::AddFlagColumn, "TblTransaction", "PayPassCardRead"},
    {TStep::PurgeTrack2, "TblTransaction", "Track2"},
    {TStep::CreateView, nullptr, "QryTxnSummarySuccess2"},
    {TStep::CreateView, nullptr, "QryTxnSummarySuccess2ClientDateTime"},
    {TStep::CreateView, nullptr, "QryTxnFilterPage2"},
    {TStep::TraceVersion, nullptr, nullptr},
    {TStep::CreateView, nullptr, "QryTxnFilterPage3"},
};

// The registry value that records a completed Track2 purge.
constexpr const char* kPurgeDoneValue = "AccessDataUpdateComplete";

// The texts that create `object`, after `first`; a name the schema lacks is a fault of this
// program.
std::vector<std::string> CreationOf(std::string_view object, std::vector<std::string> first = {}) {
  const std::vector<const TSchemaStatement*> statements = SchemaStatementsOf(object);
  if (statements.empty()) throw std::logic_error("The schema has no " + std::string(object));
  for (const TSchemaStatement* statement : statements) first.push_back(statement->Text);
  return first;
}

std::string AddColumnStatement(std::string_view table, std::string_view column) {
  const std::string definition = SchemaColumnDefinition(table, column);
  if (definition.empty())
    throw std::logic_error("The schema has no column " + std::string(table) + "." +
                           std::string(column));
  // For example, ("TblTransaction", "Track2") gives "ALTER TABLE TblTransaction ADD COLUMN Track2
  // VARCHAR(50) COLLATE NOCASE".
  return "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
         definition;
}

// Holds the connection and options by reference, so both must outlive it; UpgradeAccessSchema
// keeps them in scope for the whole loop.
class TSchemaUpgrade {
 public:
  TSchemaUpgrade(Connection& connection, const TAccessUpgradeOptions& options, const char* sender)
      : connection_(connection), options_(options), sender_(sender) {}

  void Run(const TUpgradeStep& step) {
    switch (step.Step) {
      case TStep::ReplaceTableWithout:
        ReplaceTableWithout(step.Table, step.Name);
        break;
      case TStep::CreateTable:
        // An existing table is never altered here; only a missing one is created.
        if (!platform::odbc::TableExists(connection_, step.Table)) Apply(CreationOf(step.Table));
        break;
      case TStep::AddColumn:
      case TStep::AddFlagColumn:
        AddColumn(step);
        break;
      case TStep::CreateIndex:
        CreateIndex(step.Table, step.Name);
        break;
      case TStep::DropIndex:
        DropIndex(step.Table, step.Name);
        break;
      case TStep::CreateView:
        if (!platform::odbc::TableExists(connection_, step.Name)) Apply(CreationOf(step.Name));
        break;
      case TStep::PurgeTrack2:
        PurgeTrack2(step.Table, step.Name);
        break;
      case TStep::TraceVersion:
        WriteTrace(sender_, "UpdateToCurrentVersion", kTraceLevelInfo, "UPDATE TO 1.0.1.6");
        break;
    }
  }

 private:
  // Runs the statements as one change: all of them or none.
  void Apply(const std::vector<std::string>& statements) {
    // If a statement throws, Commit is skipped and the exception leaves the step.
    platform::odbc::Transaction transaction(connection_);
    for (const std::string& statement : statements) connection_.ExecuteDirect(statement);
    transaction.Commit();
  }

  void ReplaceTableWithout(std::string_view table, std::string_view column) {
    if (!platform::odbc::TableExists(connection_, table)) {
      Apply(CreationOf(table));
    } else if (!platform::odbc::HasColumn(connection_, table, column)) {
      // The drop and the new CREATE run in one transaction, so the old table's rows are lost. A
      // table that already has the column is left alone.
      Apply(CreationOf(table, {"DROP TABLE " + std::string(table)}));
    }
  }

  void AddColumn(const TUpgradeStep& step) {
    if (platform::odbc::HasColumn(connection_, step.Table, step.Name)) return;
    std::vector<std::string> statements{AddColumnStatement(step.Table, step.Name)};
    // Existing rows get 0 in the new column, in the same transaction as the ALTER.
    if (step.Step == TStep::AddFlagColumn)
      statements.push_back("UPDATE " + std::string(step.Table) + " SET " + step.Name + " = 0");
    Apply(statements);
  }

  void CreateIndex(std::string_view table, std::string_view name) {
    const std::string stored = AccessIndexName(table, name);
    const std::vector<const TSchemaStatement*> index = SchemaStatementsOf(stored);
    if (index.empty()) throw std::logic_error("The schema has no " + stored);
    // The description is built from the schema's own index, so IdxCompletionID gives
    // "IdxCompletionID;N;CompletionID".
    const std::string description =
        std::string(name) + (index[0]->Unique ? ";U;" : ";N;") + index[0]->Column;
    if (HasAccessIndex(connection_, table, description)) return;
    // An index of that name but another column or uniqueness is not the one wanted.
    Apply(CreationOf(stored, {"DROP INDEX IF EXISTS " + stored}));
  }

  void DropIndex(std::string_view table, std::string_view description) {
    if (!HasAccessIndex(connection_, table, description)) return;
    // For example, "ReversalID;N;ReversalID" on TblTransaction drops TblTransaction_ReversalID. It
    // is a single statement, run without Apply.
    const std::string_view name = description.substr(0, description.find(';'));
    connection_.ExecuteDirect("DROP INDEX " + AccessIndexName(table, name));
  }

  // Wiped once on the first connection with the option off, and not again until the registry
  // value is cleared. Freed space is overwritten too, so the data cannot be read back from the
  // file.
  void PurgeTrack2(std::string_view table, std::string_view column) {
    // Nothing happens when the option keeps track-2 data or the registry already records the
    // purge.
    if (options_.AccessAddTrack2ForOfflineTxns ||
        ReadRegBool(options_.RegistryHive, options_.RegistryKey, kPurgeDoneValue, false))
      return;
    // SQLite's secure_delete makes freed content get overwritten with zeros.
    connection_.ExecuteDirect("PRAGMA secure_delete = ON");
    Apply({"UPDATE " + std::string(table) + " SET " + std::string(column) + " = NULL"});
    // Copies the write-ahead log into the main file and truncates it, so old page images do not
    // stay behind in the log.
    connection_.ExecuteDirect("PRAGMA wal_checkpoint(TRUNCATE)");
    // The purge is already committed when this write fails; the only result is that it runs again
    // next time.
    if (!WriteRegBool(options_.RegistryHive, options_.RegistryKey, kPurgeDoneValue, true)) {
      WriteTrace(sender_, "UpdateToCurrentVersion", kTraceLevelError,
                 std::string("Unable to write ") + kPurgeDoneValue +
                     ": the track-2 purge runs again at the next connection");
    }
  }

  Connection& connection_;
  const TAccessUpgradeOptions& options_;
  const char* sender_;
};

}  // namespace

void UpgradeAccessSchema(Connection& connection, const TAccessUpgradeOptions& options,
                         const char* sender) {
  TSchemaUpgrade upgrade(connection, options, sender);
  // Each step commits on its own, so an exception stops the remaining steps but keeps the ones
  // already applied.
  for (const TUpgradeStep& step : kUpgradeSteps) upgrade.Run(step);
}
