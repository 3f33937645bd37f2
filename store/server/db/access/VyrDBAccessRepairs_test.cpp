/*
 * Exercises each repair routine on a fixture database that already holds the schema and has
 * helpers to add terminals and transactions and to read rows, counts and trace lines back. Each
 * test sets up key links between terminals and their detail rows with direct SQL, runs one repair
 * under the module name kSender, and then checks the rows or the trace. The last test checks that
 * a repair failing part way leaves the data as it was and ends with an "Error" trace line naming
 * the routine.
 */
#include "store/server/db/access/VyrDBAccessRepairs.h"

#include <gtest/gtest.h>

#include "testing/StoreDatabase.h"

namespace {

constexpr const char* kSender = "TVyrDBConnectionACCESS";

class VyrDBAccessRepairsTest : public testing_support::StoreDatabase {};

// The test's checks below require that each added terminal starts with detail rows numbered like
// itself.
TEST_F(VyrDBAccessRepairsTest, SharedDetailRowsAreRelinkedToTheRowsNumberedLikeTheTerminal) {
  const int64_t first = AddTerminal({});
  const int64_t second = AddTerminal({.CatID = "CAT00002"});
  // The second terminal shares the first one's merchant, pinpad and Pellix-Server rows.
  Exec(
      "UPDATE TblTerminal SET MerchantID = 1, PinpadID = 1, PellixSRVID = 1 WHERE "
      "TerminalID_PK = " +
      std::to_string(second));

  EXPECT_TRUE(RelinkSharedTerminalRecords(db_, kSender));

  // All seven detail columns are checked, so the columns that were never shared must also come
  // through unchanged.
  for (const char* column : {"MerchantID", "PinpadID", "PellixSRVID", "POSID", "VyrCLTID",
                             "PellixCLTID", "ActiveXControlID"}) {
    EXPECT_EQ(TerminalField(first, column), first) << column;
    EXPECT_EQ(TerminalField(second, column), second) << column;
  }
}

TEST_F(VyrDBAccessRepairsTest, RelinkingLeavesTerminalsAloneWhenNothingIsShared) {
  AddTerminal({});
  const int64_t second = AddTerminal({.CatID = "CAT00002"});
  // With merchant 1 gone, the first terminal no longer has a merchant row numbered like itself, so
  // the repair has nothing to relink.
  Exec("DELETE FROM TblMerchant WHERE MerchantID_PK = 1");  // key numbers no longer line up
  // Takes a snapshot of every column of every terminal, so any change the repair makes would show
  // up in the comparison.
  const std::vector<std::string> before = Rows("SELECT * FROM TblTerminal");
  EXPECT_TRUE(RelinkSharedTerminalRecords(db_, kSender));
  EXPECT_EQ(Rows("SELECT * FROM TblTerminal"), before);
  EXPECT_EQ(TerminalField(second, "MerchantID"), 2);
}

TEST_F(VyrDBAccessRepairsTest, TerminalsSharingAPinpadGetCopiesOfTheirOwn) {
  const int64_t first = AddTerminal({});
  // Gives the second terminal pinpad 1 instead of a row of its own. The third terminal then gets
  // pinpad 2, as the check below expects.
  const int64_t second = AddTerminal({.CatID = "CAT00002", .PinpadID = 1});
  const int64_t alone = AddTerminal({.CatID = "CAT00003"});
  // Adds a pinpad row that no terminal points to; the repair should delete it.
  Exec("INSERT INTO TblPinpad (BankCode) VALUES ('orphan')");

  EXPECT_TRUE(RebuildTerminalPinpadAssociations(db_, kSender));

  const int64_t firstPinpad = TerminalField(first, "PinpadID");
  const int64_t secondPinpad = TerminalField(second, "PinpadID");
  EXPECT_NE(firstPinpad, 1);
  EXPECT_NE(secondPinpad, 1);
  // Each sharer gets its own new row, so the two copies must be distinct rows.
  EXPECT_NE(firstPinpad, secondPinpad);
  EXPECT_EQ(TerminalField(alone, "PinpadID"), 2);
  // The copies hold the shared row's values; the shared and the orphan rows are gone.
  EXPECT_EQ(Rows("SELECT SoftwareVersion, HardwareID, PPID, BankCode, ResponseCodeGroupID FROM "
                 "TblPinpad WHERE PinpadID_PK IN (" +
                 std::to_string(firstPinpad) + ", " + std::to_string(secondPinpad) + ")"),
            (std::vector<std::string>{"SW1|HW1|PP1|W|7", "SW1|HW1|PP1|W|7"}));
  // The count is three: the two copies plus row 2, which only the third terminal uses. The shared
  // row 1 and the orphan row are both deleted.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblPinpad"), 3);
}

TEST_F(VyrDBAccessRepairsTest, UndefinedTerminalsGoWithTheirRowsButNotWithRowsOthersUse) {
  const int64_t kept = AddTerminal({});
  // This terminal shares merchant 1 with the kept one. Its other detail rows are its own, so only
  // the merchant row must survive its removal.
  const int64_t undefined = AddTerminal({.CaID = "UNDEFINED", .CatID = "", .MerchantID = 1});
  AddTransaction(kept, true);
  AddTransaction(undefined, true);
  Exec("INSERT INTO TblException (TerminalID, ExceptionNumber) VALUES (" +
       std::to_string(undefined) + ", 5)");

  EXPECT_TRUE(RemoveAllUndefinedTerminals(db_, kSender));

  EXPECT_EQ(Rows("SELECT TerminalID_PK FROM TblTerminal"),
            std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(Rows("SELECT TerminalID FROM TblTransaction"),
            std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblException"), 0);
  // Every detail table ends with only the kept terminal's row, including the merchant row that
  // both terminals used.
  for (const char* table : {"TblPinpad", "TblPOS", "TblVyrCLT", "TblPellixCLT", "TblPellixSRV",
                            "TblActiveXControl", "TblMerchant"})
    EXPECT_EQ(Number(std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
}

TEST_F(VyrDBAccessRepairsTest, UnallocatedDetailRowsAreRemoved) {
  AddTerminal({});
  for (const char* table : {"TblActiveXControl", "TblPellixCLT", "TblPellixSRV", "TblVyrCLT",
                            "TblMerchant", "TblPinpad", "TblPOS"})
    Exec(std::string("INSERT INTO ") + table + " DEFAULT VALUES");
  EXPECT_TRUE(RemoveUnallocatedRecords(db_, kSender));
  for (const char* table : {"TblActiveXControl", "TblPellixCLT", "TblPellixSRV", "TblVyrCLT",
                            "TblMerchant", "TblPinpad", "TblPOS"})
    EXPECT_EQ(Number(std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
}

TEST_F(VyrDBAccessRepairsTest, TransactionsWithoutTheirPinpadTakeTheirTerminals) {
  const int64_t terminal = AddTerminal({});
  const int64_t good = AddTransaction(terminal, true);
  // The transaction's pinpad 99 has no row, so it is the only one the repair should relink.
  const int64_t lost = AddTransaction(terminal, true, 99);
  // Terminal 77 does not exist, so this transaction is neither counted nor changed.
  const int64_t noTerminal = AddTransaction(77, true, 98);

  EXPECT_TRUE(ValidateTransactionPinpadLinks(db_, kSender));
  // The second run finds nothing left to relink, which is why the trace below reads a count of 1
  // and then 0.
  EXPECT_TRUE(ValidateTransactionPinpadLinks(db_, kSender));

  // After the repair, the lost transaction carries its terminal's pinpad 1, and the one without a
  // terminal keeps pinpad 98.
  EXPECT_EQ(Rows("SELECT TransactionID_PK, PinpadID FROM TblTransaction ORDER BY 1"),
            (std::vector<std::string>{std::to_string(good) + "|1", std::to_string(lost) + "|1",
                                      std::to_string(noTerminal) + "|98"}));
  EXPECT_EQ(trace_.Texts("ValidateTransactionPinpadLinks"),
            (std::vector<std::string>{"TblTransaction invalid PinpadID count = 1",
                                      "TblTransaction invalid PinpadID count = 0"}));
}

TEST_F(VyrDBAccessRepairsTest, ARepairThatFailsPartWayChangesNothing) {
  const int64_t undefined = AddTerminal({.CaID = "UNDEFINED"});
  AddTransaction(undefined, false);
  // The transactions go first; the exceptions' table is missing, so the repair fails after that.
  Exec("DROP TABLE TblException");
  const std::vector<std::string> before = Rows("SELECT * FROM TblTransaction");

  EXPECT_FALSE(RemoveAllUndefinedTerminals(db_, kSender));

  // The transactions deleted before the failure are back, so the whole repair was undone.
  EXPECT_EQ(Rows("SELECT * FROM TblTransaction"), before);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM TblTerminal"), 1);
  const auto lines = trace_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().routine, "RemoveAllUndefinedTerminals");
  EXPECT_EQ(lines.back().level, "1");
  EXPECT_EQ(lines.back().text, "Error");
  // The error text of the last trace line must name the table that was missing.
  EXPECT_NE(lines.back().error.find("TblException"), std::string::npos);
}

}  // namespace
