/*
 * Tests UpgradeAccessSchema on the fixture's database, which is built with the current schema.
 * They check that upgrading an up-to-date database changes nothing and that an older schema is
 * rebuilt to match a new one with its terminal and transaction rows kept. They also check that the
 * track-2 purge runs once and only while the keep option is off, and that a failing write on a
 * locked file leaves every step undone. Options points the purge flag at the server settings key
 * under LocalMachine, and PurgeDone reads it back from there. MakeOlderSchema must run on the
 * fresh database, since it drops objects the current schema creates.
 */
#include "store/server/db/access/VyrDBAccessUpgrade.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/UtilsRegistry.h"
#include "platform/odbc/Catalog.h"
#include "store/server/VyrServerSettings.h"
#include "testing/StoreDatabase.h"

namespace {

using platform::odbc::Connection;
using platform::odbc::ConnectionTarget;

// The module's own sender name, so the trace lines read as the module's would.
constexpr const char* kUpgradeSender = "TVyrDBConnectionACCESS";

class VyrDBAccessUpgradeTest : public testing_support::StoreDatabase {
 protected:
  // keepTrack2 fills AccessAddTrack2ForOfflineTxns, and the registry place is the one the module
  // uses, so PurgeDone sees what the upgrade wrote.
  TAccessUpgradeOptions Options(bool keepTrack2 = false) const {
    return {keepTrack2, platform::Hive::LocalMachine, std::string(kServerSettingsKey)};
  }
  // An absent value reads as false, so a database never purged counts as not done.
  bool PurgeDone() {
    return ReadRegBool(platform::Hive::LocalMachine, kServerSettingsKey, "AccessDataUpdateComplete",
                       false);
  }
  // Includes each object's SQL text, so any change at all, even to a view's text, makes two dumps
  // differ.
  std::vector<std::string> SchemaDump() {
    return Rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  }
  // Each table's and view's columns with their declared types, and its indexes, in name order:
  // what a database built by the upgrade must share with a new one.
  std::vector<std::string> Catalog(Connection& connection) {
    std::vector<std::string> lines;
    // Only objects the schema file declares are listed, so extra objects left behind do not show
    // here; SchemaDump catches those.
    for (const TSchemaStatement& statement : AccessSchemaStatements()) {
      if (statement.Kind != TSchemaStatementKind::Table &&
          statement.Kind != TSchemaStatementKind::View)
        continue;
      platform::odbc::Statement columns(
          connection, "SELECT name, type FROM pragma_table_info('" + statement.Object + "')");
      columns.Execute();
      while (columns.Fetch())
        lines.push_back(statement.Object + "." + columns.Field(0).AsString() + " " +
                        columns.Field(1).AsString());
      for (const auto& index : platform::odbc::TableIndexes(connection, statement.Object))
        lines.push_back(statement.Object + " index " + index.indexName +
                        (index.unique ? ";U;" : ";N;") + index.column);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Turns the new database into one of the oldest schema the upgrade knows: no lane, automatic
  // configuration or views, a software-download table without "Name", the columns and indexes
  // added since missing, the three indexes since dropped present; with rows.
  void MakeOlderSchema() {
    // Only objects with SQL text: automatic indexes from UNIQUE or PRIMARY KEY have NULL sql and
    // cannot be dropped. A row reads like "index Name", which makes "DROP index Name".
    for (const std::string& row : Rows("SELECT type || ' ' || name FROM sqlite_master WHERE "
                                       "type IN ('view', 'index') AND sql IS NOT NULL"))
      Exec("DROP " + row);
    for (const char* table :
         {"TblAutoConfig", "TblLookupAutoConfigType", "TblLane", "TblSoftwareDownload"})
      Exec(std::string("DROP TABLE ") + table);
    // Rebuilt with only the key and Location, so the upgrade has to add "Name".
    Exec(
        "CREATE TABLE TblSoftwareDownload (SoftwareDownloadID_PK INTEGER PRIMARY KEY "
        "AUTOINCREMENT, Location VARCHAR(255))");
    for (const char* column :
         {"CurrentSoftwareDownloadID", "SoftwareDownloadID", "CurrentSoftwareVersionID", "Retired",
          "LaneID", "InsertionDateTime"})
      Exec(std::string("ALTER TABLE TblTerminal DROP COLUMN ") + column);
    for (const char* column : {"ReceiptPrinted", "LaneID", "InsertionDateTime", "PayPassCardRead"})
      Exec(std::string("ALTER TABLE TblTransaction DROP COLUMN ") + column);
    // Indexes the current schema no longer has; since Catalog must equal the new one afterwards,
    // the upgrade has to drop them.
    Exec("CREATE INDEX TblTransaction_CompletionID ON TblTransaction (CompletionID)");
    Exec("CREATE INDEX TblTransaction_ReversalID ON TblTransaction (ReversalID)");
    Exec("CREATE INDEX TblTransaction_TxnRef ON TblTransaction (TxnRef)");

    // One row in each changed table shows what survives, and the Track2 value is what the purge
    // has to clear.
    const int64_t terminal = AddTerminal({});
    Exec("INSERT INTO TblTransaction (TerminalID, STAN, Track2) VALUES (" +
         std::to_string(terminal) + ", 11, ';4000000000000002=2512?')");
    Exec("INSERT INTO TblSoftwareDownload (Location) VALUES ('old')");
  }
};

// The second run finds nothing to do; each run still traces its version line, hence two lines.
TEST_F(VyrDBAccessUpgradeTest, NewDatabaseUpgradedTwiceIsUnchanged) {
  const std::vector<std::string> created = SchemaDump();
  UpgradeAccessSchema(db_, Options(), kUpgradeSender);
  UpgradeAccessSchema(db_, Options(), kUpgradeSender);
  EXPECT_EQ(SchemaDump(), created);
  EXPECT_EQ(trace_.Texts("UpdateToCurrentVersion"),
            (std::vector<std::string>{"UPDATE TO 1.0.1.6", "UPDATE TO 1.0.1.6"}));
}

TEST_F(VyrDBAccessUpgradeTest, OlderSchemaIsBroughtUpToDateKeepingItsRows) {
  const std::vector<std::string> current = Catalog(db_);
  MakeOlderSchema();
  // Makes sure MakeOlderSchema really changed the catalog, or the comparison below would prove
  // nothing.
  ASSERT_NE(Catalog(db_), current);

  UpgradeAccessSchema(db_, Options(), kUpgradeSender);

  EXPECT_EQ(Catalog(db_), current);
  EXPECT_EQ(Rows("SELECT CaID, CatID FROM TblTerminal"),
            std::vector<std::string>{"CA0001|CAT00001"});
  EXPECT_EQ(Rows("SELECT STAN, PayPassCardRead, Track2 FROM TblTransaction"),
            std::vector<std::string>{"11|False|NULL"});
  // The old download row does not survive the upgrade, while the terminal and transaction rows
  // above do.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblSoftwareDownload"), 0);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblLookupAutoConfigType"), 2);
  EXPECT_TRUE(PurgeDone());

  // The purge ran once: track-2 data stored afterwards stays.
  Exec("UPDATE TblTransaction SET Track2 = 'kept'");
  // Taken after the purge, to show that a third run leaves the schema as it is as well as the
  // Track2 value.
  const std::vector<std::string> upgraded = SchemaDump();
  UpgradeAccessSchema(db_, Options(), kUpgradeSender);
  EXPECT_EQ(Rows("SELECT Track2 FROM TblTransaction"), std::vector<std::string>{"kept"});
  EXPECT_EQ(SchemaDump(), upgraded);
}

// With the option on, the stored Track2 stays and the purge flag is not written.
TEST_F(VyrDBAccessUpgradeTest, TrackTwoIsKeptWhileTheOptionIsOn) {
  const int64_t terminal = AddTerminal({});
  Exec("INSERT INTO TblTransaction (TerminalID, Track2) VALUES (" + std::to_string(terminal) +
       ", 'offline')");
  UpgradeAccessSchema(db_, Options(true), kUpgradeSender);
  EXPECT_EQ(Rows("SELECT Track2 FROM TblTransaction"), std::vector<std::string>{"offline"});
  EXPECT_FALSE(PurgeDone());
}

TEST_F(VyrDBAccessUpgradeTest, AFailedStepLeavesNothingHalfDone) {
  MakeOlderSchema();
  // A second connection with a 100 ms busy timeout, so its writes give up quickly while db_ holds
  // the write lock.
  Connection upgrading;
  upgrading.Connect(ConnectionTarget::SqliteFile(DatabaseFile(), false, 100));
  // Another writer holds the database: the first step that writes fails.
  db_.StartTransaction();
  // This insert makes db_'s transaction take the write lock, which it holds until the rollback
  // below.
  Exec("INSERT INTO TblStore (Name) VALUES ('busy')");
  EXPECT_THROW(UpgradeAccessSchema(upgrading, Options(), kUpgradeSender),
               platform::odbc::OdbcError);
  db_.Rollback();

  // Neither the column, the lane table nor the purge took effect, and the old row is still there.
  EXPECT_FALSE(platform::odbc::HasColumn(db_, "TblSoftwareDownload", "Name"));
  EXPECT_EQ(Rows("SELECT Location FROM TblSoftwareDownload"), std::vector<std::string>{"old"});
  EXPECT_FALSE(platform::odbc::TableExists(db_, "TblLane"));
  EXPECT_FALSE(PurgeDone());
  // The next connection tries again and gets there.
  UpgradeAccessSchema(upgrading, Options(), kUpgradeSender);
  EXPECT_TRUE(platform::odbc::HasColumn(db_, "TblSoftwareDownload", "Name"));
}

}  // namespace
