/*
 * Checks the parsed schema text without a database: that each object is created once, how columns
 * are defined, and what index fields hold. On a fixture database it then checks that a new
 * database has every object, that text keys match without case, that last insert keys belong to
 * their connection, what the views compute, and that schema creation is all or nothing. The
 * fixture builds the schema, unless CreateSchema is overridden to return false as in the last
 * fixture.
 */
#include "store/server/db/access/VyrDBAccessSchema.h"

#include <gtest/gtest.h>

#include "platform/odbc/Catalog.h"
#include "testing/StoreDatabase.h"

namespace {

using testing_support::StoreDatabase;

TEST(VyrDBAccessSchemaText, NamesEveryObjectOnce) {
  for (const char* object : {"TblTerminal",
                             "TblTransaction",
                             "TblException",
                             "TblMerchant",
                             "TblPinpad",
                             "TblPOS",
                             "TblVyrCLT",
                             "TblPellixCLT",
                             "TblPellixSRV",
                             "TblPellixSRVClient",
                             "TblPellixSRVRoute",
                             "TblPellixSRVLink",
                             "TblPellixSRVLine",
                             "TblActiveXControl",
                             "TblBank",
                             "TblResponseCodeGroup",
                             "TblResponseCode",
                             "TblStore",
                             "TblDefaults",
                             "TblLane",
                             "TblCurrentVersions",
                             "TblSoftwareDownload",
                             "TblSoftwareDownloadItem",
                             "TblAutoConfig",
                             "TblLookupCardBIN",
                             "TblLookupJnlType",
                             "TblLookupTxnType",
                             "TblLookupAccountType",
                             "QryTxnSummarySuccess2",
                             "QryTxnSummarySuccess2ClientDateTime",
                             "QryTxnFilterPage2",
                             "QryTxnFilterPage3"}) {
    // Exactly one statement each, meaning a CREATE with no starting rows.
    EXPECT_EQ(SchemaStatementsOf(object).size(), 1u) << object;
  }
  // The lookup table starts with its two rows.
  ASSERT_EQ(SchemaStatementsOf("TblLookupAutoConfigType").size(), 3u);
  // The CREATE comes first, followed by the two INSERT statements of type Rows.
  EXPECT_EQ(SchemaStatementsOf("TblLookupAutoConfigType")[1]->Kind, TSchemaStatementKind::Rows);
}

TEST(VyrDBAccessSchemaText, ReadsColumnDefinitionsAndIndexes) {
  struct Case {
    const char* table;
    const char* column;
    const char* definition;
  } cases[] = {
      {"TblTransaction", "Track2", "VARCHAR(50) COLLATE NOCASE"},
      {"TblTransaction", "PayPassCardRead", "BOOLEAN"},
      {"tbllane", "laneLabel", "VARCHAR(50) COLLATE NOCASE"},
      {"TblTerminal", "InsertionDateTime", "TIMESTAMP"},
      {"TblTerminal", "NoSuchColumn", ""},
      {"TblNoSuchTable", "CaID", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SchemaColumnDefinition(c.table, c.column), c.definition) << c.table << c.column;

  // The index is looked up by its stored name, the table's name joined to the known name.
  const auto index = SchemaStatementsOf(AccessIndexName("TblResponseCodeGroup", "PrimaryKey"));
  ASSERT_EQ(index.size(), 1u);
  EXPECT_TRUE(index[0]->Unique);
  EXPECT_EQ(index[0]->Table, "TblResponseCodeGroup");
  EXPECT_EQ(index[0]->Column, "ResponseCodeGroupID_PK");
  const auto partial = SchemaStatementsOf("TblTransaction_IdxCompletionID");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_FALSE(partial[0]->Unique);
  EXPECT_EQ(partial[0]->Column, "CompletionID");
}

class VyrDBAccessSchemaTest : public StoreDatabase {};

TEST_F(VyrDBAccessSchemaTest, NewDatabaseHasEveryTableViewAndIndex) {
  for (const TSchemaStatement& statement : AccessSchemaStatements()) {
    // Indexes are checked below through HasAccessIndex instead.
    if (statement.Kind == TSchemaStatementKind::Index) continue;
    EXPECT_TRUE(platform::odbc::TableExists(db_, statement.Object)) << statement.Object;
  }
  struct Case {
    const char* table;
    const char* description;
    bool present;
  } cases[] = {
      {"TblTerminal", "IdxLaneID;N;LaneID", true},
      {"TblTransaction", "IdxLaneID;N;LaneID", true},
      {"TblTransaction", "IdxCompletionID;N;CompletionID", true},
      {"TblResponseCode", "PrimaryKey;U;ResponseCodeID_PK", true},
      {"TblPellixSRVLine", "IdxPellixSRVID;N;PellixSRVID", true},
      {"TblTransaction", "IdxLaneID;U;LaneID", false},
      {"TblTransaction", "IdxLaneID;N;TerminalID", false},
      {"TblTransaction", "CompletionID;N;CompletionID", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasAccessIndex(db_, c.table, c.description), c.present) << c.description;
  // These are the rows the schema's INSERT statements add.
  EXPECT_EQ(Rows("SELECT AutoConfigType, AutoConfigTypeName FROM TblLookupAutoConfigType"),
            (std::vector<std::string>{"1|Vyr Client Name", "2|POS IP"}));
  EXPECT_FALSE(IsEmptyDatabase(db_));
}

TEST_F(VyrDBAccessSchemaTest, TextKeysCompareWithoutCaseAndAreStoredTrimmed) {
  // The key is stored trimmed but still in lower case. The upper-case query below finds it only
  // because the columns compare without case.
  AddTerminal({.CaID = NormalizedTextKey("ca0001         "), .CatID = "cat00001"});
  EXPECT_EQ(NormalizedTextKey("CA0001         "), "CA0001");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTerminal WHERE CaID = 'CA0001' AND CatID = 'CAT00001'"),
            1);
}

TEST_F(VyrDBAccessSchemaTest, LastInsertKeyIsTheConnectionsOwn) {
  platform::odbc::Connection other;
  // Opens a second connection to the same file.
  other.Connect(platform::odbc::ConnectionTarget::SqliteFile(DatabaseFile(), false));
  Exec("INSERT INTO TblPOS (PosIp) VALUES ('mine')");
  const int64_t mine = Number("SELECT POSID_PK FROM TblPOS WHERE PosIp = 'mine'");
  // This insert comes after db_'s insert, so the file's newest key belongs to `other`, while db_
  // must still report its own.
  other.ExecuteDirect("INSERT INTO TblPOS (PosIp) VALUES ('theirs')");
  EXPECT_EQ(LastInsertKey(db_), mine);
  EXPECT_GT(LastInsertKey(other), mine);
}

TEST_F(VyrDBAccessSchemaTest, ViewsSummariseAndListTransactions) {
  const int64_t terminal = AddTerminal({});
  Exec("INSERT INTO TblLookupCardBIN (CardBIN, CardBINDescription) VALUES (4, 'Visa')");
  Exec("INSERT INTO TblLookupJnlType (JnlType, JnlDescription) VALUES ('M', 'Financial')");
  Exec(
      "INSERT INTO TblTransaction (TerminalID, PinpadID, JnlType, TxnType, TxnAmt, CashoutAmt, "
      "RefundAmt, CardBIN, ClientDateTime, Success) VALUES (" +
      std::to_string(terminal) + ", 1, 'M', 'P', 12.5, 20, 0, 4, '2026-12-14 10:11:12', 1)");
  // No pinpad row: left out of the transaction lists, still summarised.
  Exec(
      "INSERT INTO TblTransaction (TerminalID, PinpadID, JnlType, TxnType, RefundAmt, CardBIN) "
      "VALUES (" +
      std::to_string(terminal) + ", 99, 'M', 'R', 3, 4)");

  EXPECT_EQ(Rows("SELECT ClientDate, CardBINDescription, PurchaseAmtCalc, CashoutAmtCalc, "
                 "RefundAmtCalc, IsPurchase, IsRefund, IsCashout FROM "
                 "QryTxnSummarySuccess2ClientDateTime ORDER BY TransactionID_PK"),
            (std::vector<std::string>{"2026-12-14|Visa|12.5|20|0|1|0|1", "NULL|Visa|0|0|3|0|1|0"}));
  EXPECT_EQ(Rows("SELECT TransactionID_PK, TerminalId, Success, JnlDescription, CaID, BankCode "
                 "FROM QryTxnFilterPage3"),
            std::vector<std::string>{"1|1|True|Financial|CA0001|W"});
  const std::vector<std::string> page2 = platform::odbc::TableColumns(db_, "QryTxnFilterPage2");
  std::vector<std::string> page3 = platform::odbc::TableColumns(db_, "QryTxnFilterPage3");
  ASSERT_EQ(page3.size(), page2.size() + 8);
  // Page 3 is page 2 with eight more columns after its first one. Removing columns 1 to 8 must
  // leave page 2's list in the same order.
  page3.erase(page3.begin() + 1, page3.begin() + 9);
  EXPECT_EQ(page3, page2);
}

class VyrDBAccessEmptyFile : public StoreDatabase {
  // Leaves the file without any schema, so each test starts from an empty database.
  bool CreateSchema() const override { return false; }
};

TEST_F(VyrDBAccessEmptyFile, CreatingTheSchemaIsAllOrNothing) {
  EXPECT_TRUE(IsEmptyDatabase(db_));
  // A table the schema would create already there: the creation fails and adds nothing.
  Exec("CREATE TABLE TblLane (LaneID_PK INTEGER PRIMARY KEY)");
  EXPECT_THROW(CreateAccessSchema(db_), platform::odbc::OdbcError);
  // Everything created before the failing statement was undone, so only the table made by hand
  // remains.
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master"), std::vector<std::string>{"TblLane"});
}

}  // namespace
