#pragma once

// Tables of the columns the embedded database's storage operations set from a store-client
// message: each column with the message item it comes from and how the item's text becomes the
// value. One table serves the statement's SQL text and the filling of its parameters. The server
// module's procedure parameters are tables of the same kind (VyrDBSQLSRVProcedures.h).
//
// Thread: any; the tables are constant.

#include <span>
#include <string>
#include <string_view>

#include "platform/odbc/Statement.h"
#include "store/messages/VyrMsgItems.h"

class TVyrCLTSRVMsg;

enum class TColumnValue : uint8_t {
  Text,                 // the item as it is
  Flag,                 // true when the item is exactly "1"
  Integer,              // the trimmed item as an integer, 0 when it is none
  StrictInteger,        // the trimmed item as an integer; anything else raises EConvertError
  Amount,               // the item as a number, 0 when it is none
  InceptionDate,        // a DDMMYY date, 0 passed as it is
  InceptionDateOrNull,  // a DDMMYY date, NULL for 0
  ZeroFilled8,          // the item fitted to 8 characters, left-aligned, with "0" fill
  Padded8,              // the item fitted to 8 characters with blanks
  FirstChar,            // the item fitted to one character with a blank
  True,                 // the constant true
  Zero,                 // the constant 0
  Empty,                // the empty text
  Null,                 // NULL
};

struct TColumnItem {
  const char* Column;
  VyrItem Item;  // unused for the constants
  TColumnValue Value;
};

// "UPDATE table SET c1 = :c1, ... WHERE key = :Ident".
std::string UpdateStatementText(std::string_view table, std::string_view key,
                                std::span<const TColumnItem> columns);
// "INSERT INTO table (PellixSRVID, c1, ...) VALUES (:PellixSRVID, :c1, ...)" with `leading`
// columns before the table's.
std::string InsertStatementText(std::string_view table, std::span<const char* const> leading,
                                std::span<const TColumnItem> columns);
// Sets each column's parameter from `msg`; a date that is not valid is traced with `sender`.
// Raises EConvertError for a StrictInteger item that is not a number.
void FillColumnParams(platform::odbc::Statement& statement, const TVyrCLTSRVMsg& msg,
                      std::span<const TColumnItem> columns, const char* sender);

// The Pellix-Client row of a statistics message with power-ons.
extern const std::span<const TColumnItem> kPellixCLTColumns;
// The store-client row of its statistics message.
extern const std::span<const TColumnItem> kVyrCLTColumns;
// The pinpad row of a terminal status message.
extern const std::span<const TColumnItem> kPinpadColumns;
// Its part from TippingFlag to NumberLinesOnTerminalDisplay, the terminal's settings and counters.
extern const std::span<const TColumnItem> kPinpadSettingsColumns;
// A Pellix-Server line's properties.
extern const std::span<const TColumnItem> kPellixSRVLineColumns;
// A Pellix-Server's statistics.
extern const std::span<const TColumnItem> kPellixSRVStatsColumns;
