#pragma once

// Turning a store-client message's transaction items into the values the database keeps: the
// working flags of TVyrCLTSRVMsg, the corrected journal and transaction types, the short card
// number, expiry and card type, and date-times. The database modules run the preparation on
// every message they store and call the converters while filling their parameters.
//
// Trace lines go out at level 1 with `sender` (the module's class name) as their sender, card
// numbers masked. Thread: any; nothing is shared. No routine raises: bad input gives false, 0 or
// "".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime/DateTime.h"
#include "platform/odbc/Statement.h"

class TVyrCLTSRVMsg;

// Fills Offline, ReceiptPrinted, PayPassCardRead, Success and Completed, and rewrites txntype,
// jnltype and responsecode as the database wants them.
void PrepareTransactionMsg(const char* sender, TVyrCLTSRVMsg& msg);

bool GetTransactionSuccess(const char* sender, std::string_view acquirerCode,
                           std::string_view responseCode, std::string_view jnlType, bool offline);
bool GetTransactionCompleted(const char* sender, std::string_view jnlType, std::string_view txnType,
                             bool success, bool notOffline);

// The first six and the last three characters of the card number (before "=", without ".").
std::string GetCardNumberFromPAN(std::string_view pan);
// The four characters after the first "=", or "" when fewer follow.
std::string GetExpiryDateFromPAN(std::string_view pan);
// The two-digit card type: "01" for an account type starting "0" or "1", else by the card
// number's first six characters; `currentCode` when the account type is empty or the number
// is shorter than six.
std::string GetCardBINFromPAN(std::string_view pan, std::string_view currentCode,
                              std::string_view accountType);
// No track-2 value is derived: always "".
std::string GetTrack2FromPAN(std::string_view pan);

// Date-times; 0 when the text holds no valid one (years 1600 to 3999; two-digit years 1950 to
// 2049). Bank date DDMMYY and time HHMMSS; client date-time "DDMMYYYY?HHNNSS"; settlement and
// hardware inception date DDMMYY (the text "DDMMYY" itself meaning today).
TDateTime GetDateTimeFromBankDateTime(const char* sender, std::string_view bankDate,
                                      std::string_view bankTime);
TDateTime GetDateTimeFromClientDateTime(const char* sender, std::string_view text);
TDateTime GetDateTimeFromSettlementDate(const char* sender, std::string_view text);
TDateTime GetDateTimeFromHardwareInceptionDate(const char* sender, std::string_view text);

// The values a transaction row is stored and matched with, read from the message's items (the
// message's card type is corrected on the way, as GetCardBINFromPAN says). -1 (0 for the elapsed
// time) where an item is no number; 0 where a date-time is not valid. A card type beyond a small
// integer is -1 too, with the level-1 line "Invalid CardBIN. CardBIN:[...];".
struct TTxnValues {
  int32_t stan, turnaround, pan, cardBIN, originalReversalSTAN, elapsed, logonSource;
  TDateTime bankDateTime, clientDateTime, settlementDate;
  double txnAmt, refundAmt, cashoutAmt, tipAmt;
  std::string expiry;

  TTxnValues(const char* sender, TVyrCLTSRVMsg& msg);
};

// Sets the row's value parameters of `statement` ("STAN", "BankDateTime", ... "LogonSource")
// from `values`, leaving NULL those not given.
void SetTxnValueParams(platform::odbc::Statement& statement, const TTxnValues& values);
