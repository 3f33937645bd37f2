#pragma once

// The yardstick of the store benchmarks: the transactions a run stored, inserted straight into a
// fresh database of the same schema through the same ODBC driver, with one prepared INSERT in
// transactions of 1,000 rows. Benchmark support only.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/odbc/Connection.h"
#include "platform/odbc/ConnectionTarget.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

namespace bench {

struct RawInsertRun {
  double Seconds = 0;  // the inserts and commits; reading the rows is not counted
  int64_t Rows = 0;
};

inline void BindValue(platform::odbc::Param& param, const platform::odbc::Value& value) {
  using Kind = platform::odbc::Value::Kind;
  switch (value.GetKind()) {
    case Kind::Text:
    case Kind::Bytes:
      param.SetString(value.AsString());
      break;
    case Kind::Integer:
      param.SetInteger(value.AsInteger());
      break;
    case Kind::Boolean:
      param.SetBoolean(value.AsBoolean());
      break;
    case Kind::Float:
      param.SetFloat(value.AsFloat());
      break;
    case Kind::Currency:
      param.SetCurrency(value.AsCurrency());
      break;
    case Kind::DateTime:
      param.SetDateTime(value.AsDateTime());
      break;
    case Kind::Null:
      break;
  }
}

// Inserts the transactions of the SQLite database `stored` into the new SQLite database
// `fresh`, in the order of their keys.
inline RawInsertRun InsertTransactionsRaw(const std::string& stored, const std::string& fresh) {
  using platform::odbc::ConnectionTarget;
  using platform::odbc::Statement;
  using Clock = std::chrono::steady_clock;
  constexpr int kRowsPerTransaction = 1000;
  // Every column the module's transaction insert fills, in its order.
  constexpr const char* kColumns =
      "TerminalID, JnlType, MerchantNumber, STAN, BankDateTime, ClientDateTime, ResponseCode, "
      "TurnaroundTime, TxnRef, TxnAmt, RefundAmt, CashoutAmt, TipAmt, PAN, ExpiryDate, CardBIN, "
      "AuthCode, SettlementDate, AccountType, TxnType, OriginalReversalSTAN, PinpadID, POSID, "
      "Offline, ReceiptPrinted, PayPassCardRead, ElapsedTime, Completed, Success, LogonSource, "
      "LaneID, InsertionDateTime, Track2";
  constexpr int kColumnCount = 33;

  platform::odbc::Connection source;
  source.Connect(ConnectionTarget::SqliteFile(stored, false));
  platform::odbc::Connection target;
  target.Connect(ConnectionTarget::SqliteFile(fresh, true));
  CreateAccessSchema(target);
  std::string values;
  for (int i = 0; i < kColumnCount; ++i) values += (i ? ", :C" : ":C") + std::to_string(i);
  Statement insert(
      target, std::string("INSERT INTO TblTransaction (") + kColumns + ") VALUES (" + values + ")");
  // The rows a thousand at a time, each with its key last.
  Statement read(source, std::string("SELECT ") + kColumns +
                             ", TransactionID_PK FROM TblTransaction WHERE TransactionID_PK > "
                             ":After ORDER BY TransactionID_PK LIMIT " +
                             std::to_string(kRowsPerTransaction));
  RawInsertRun run;
  Clock::duration spent{};
  int32_t after = 0;
  for (;;) {
    read.ClearParamValues();
    read.ParamByName("After").SetInteger(after);
    read.Execute();
    platform::odbc::DataSet rows = read.FetchAll();
    if (rows.RecordCount() == 0) break;
    const auto start = Clock::now();
    platform::odbc::Transaction transaction(target);
    for (; !rows.Eof(); rows.Next()) {
      insert.ClearParamValues();
      for (int i = 0; i < kColumnCount; ++i) BindValue(insert.Params()[i], rows.Field(i));
      insert.Execute();
      after = rows.Field(kColumnCount).AsInteger();
      ++run.Rows;
    }
    transaction.Commit();
    spent += Clock::now() - start;
  }
  run.Seconds = std::chrono::duration<double>(spent).count();
  return run;
}

}  // namespace bench
