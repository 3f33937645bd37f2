#pragma once

// A store database for one test: a fresh SQLite file in a temporary folder with the current
// schema, reached through the SQLite ODBC driver, a registry of its own (QUILLANE_REGISTRY_DIR)
// and the trace caught. Helpers run SQL and add terminals with their detail rows. Test support
// only; the test links store_server.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "store/server/db/access/VyrDBAccessSchema.h"
#include "testing/ServerTraceCapture.h"
#include "testing/TempFolder.h"

namespace testing_support {

// A terminal as the tests add it: each detail row its own unless a key is given.
struct TestTerminal {
  std::string CaID = "CA0001";
  std::string CatID = "CAT00001";
  std::string BankCode = "W";
  std::string PosIp = "10.0.0.1";
  std::string VyrCLTName = "LANE01";
  int64_t PinpadID = 0;    // 0: a new pinpad row
  int64_t MerchantID = 0;  // 0: a new merchant row
};

class StoreDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUILLANE_REGISTRY_DIR", folder_.File("registry").c_str(), 1);
    db_.Connect(platform::odbc::ConnectionTarget::SqliteFile(DatabaseFile(), true));
    if (CreateSchema()) CreateAccessSchema(db_);
  }
  void TearDown() override {
    db_.Disconnect();
    unsetenv("QUILLANE_REGISTRY_DIR");
  }
  // False: the test builds its own tables.
  virtual bool CreateSchema() const { return true; }

  std::string DatabaseFile() const { return folder_.File("VyrStore.db"); }

  void Exec(const std::string& sql) { db_.ExecuteDirect(sql); }
  // The first column of the first row, as a whole number (0 when there is none or it is NULL).
  int64_t Number(const std::string& sql) {
    platform::odbc::Statement query(db_, sql);
    query.Execute();
    return query.Fetch() ? query.Field(0).AsInt64() : 0;
  }
  // Every row as its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    platform::odbc::Statement query(db_, sql);
    query.Execute();
    std::vector<std::string> rows;
    while (query.Fetch()) {
      std::string row;
      for (size_t i = 0; i < query.Columns().size(); ++i)
        row += (i ? "|" : "") + (query.Field(i).IsNull() ? "NULL" : query.Field(i).AsString());
      rows.push_back(row);
    }
    return rows;
  }
  int64_t Insert(const std::string& sql) {
    Exec(sql);
    return LastInsertKey(db_);
  }

  int64_t AddTerminal(const TestTerminal& t) {
    const int64_t pinpad =
        t.PinpadID ? t.PinpadID
                   : Insert(
                         "INSERT INTO TblPinpad (BankCode, SoftwareVersion, HardwareID, PPID, "
                         "ResponseCodeGroupID) VALUES ('" +
                         t.BankCode + "', 'SW1', 'HW1', 'PP1', 7)");
    const int64_t merchant =
        t.MerchantID ? t.MerchantID
                     : Insert("INSERT INTO TblMerchant (CaID) VALUES ('" + t.CaID + "')");
    const int64_t pos = Insert("INSERT INTO TblPOS (PosIp, VyrCLTName) VALUES ('" + t.PosIp +
                               "', '" + t.VyrCLTName + "')");
    const int64_t vyr =
        Insert("INSERT INTO TblVyrCLT (VyrCLTName) VALUES ('" + t.VyrCLTName + "')");
    const int64_t pellixClt = Insert("INSERT INTO TblPellixCLT (ClientID) VALUES ('PC1')");
    const int64_t pellixSrv = Insert("INSERT INTO TblPellixSRV (Name) VALUES ('PS1')");
    const int64_t control = Insert("INSERT INTO TblActiveXControl (VersionNumber) VALUES ('1')");
    return Insert(
        "INSERT INTO TblTerminal (CaID, CatID, PinpadID, MerchantID, POSID, VyrCLTID, "
        "PellixCLTID, PellixSRVID, ActiveXControlID) VALUES ('" +
        t.CaID + "', '" + t.CatID + "', " + std::to_string(pinpad) + ", " +
        std::to_string(merchant) + ", " + std::to_string(pos) + ", " + std::to_string(vyr) + ", " +
        std::to_string(pellixClt) + ", " + std::to_string(pellixSrv) + ", " +
        std::to_string(control) + ")");
  }
  int64_t AddTransaction(int64_t terminalID, bool success, int64_t pinpadID = 0) {
    return Insert("INSERT INTO TblTransaction (TerminalID, PinpadID, Success, JnlType) VALUES (" +
                  std::to_string(terminalID) + ", " +
                  (pinpadID ? std::to_string(pinpadID)
                            : "(SELECT PinpadID FROM TblTerminal WHERE TerminalID_PK = " +
                                  std::to_string(terminalID) + ")") +
                  ", " + (success ? "1" : "0") + ", 'M')");
  }
  int64_t TerminalField(int64_t terminalID, const std::string& column) {
    return Number("SELECT " + column +
                  " FROM TblTerminal WHERE TerminalID_PK = " + std::to_string(terminalID));
  }

  TempFolder folder_{"quill-storedb"};
  ServerTraceCapture trace_;
  platform::odbc::Connection db_;
};

}  // namespace testing_support
