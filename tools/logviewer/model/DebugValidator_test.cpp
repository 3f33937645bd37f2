/*
 * Tests the transaction validator through its findings, which the fixture flattens into
 * "message|line|position" so that expectations read as exact text in report order. Transactions
 * come from TxnLines and its Request, Response and Journal builders; their default TxnValues
 * produce a transaction without findings. Tests change single values or lines and expect the exact
 * findings. Further tests cover where each log kind's bank requests are read, the date and time
 * parsers, and the error list's bounds.
 */
#include "tools/logviewer/model/DebugValidator.h"

#include <gtest/gtest.h>

#include "testing/LoadedLog.h"
#include "testing/ValidatorTxn.h"
#include "tools/logviewer/model/DebugFileList.h"

namespace {

using testing_support::Journal;
using testing_support::Request;
using testing_support::Response;
using testing_support::TxnLines;
using testing_support::TxnValues;

// Each Validate call loads its lines into list_ and uses a fresh validator, so findings from
// earlier calls do not carry over.
class DebugValidatorTest : public testing::Test {
 protected:
  // Loads the lines as a log of `kind` and validates transaction `txn`.
  std::vector<std::string> Validate(const std::vector<std::string>& lines, int txn,
                                    TLogKind kind = TLogKind::PellixClient) {
    testing_support::LoadLogLines(list_, lines, kind);
    TDebugValidator validator(kind);
    validator.ValidateTxns(txn, list_);
    std::vector<std::string> findings;
    // Line is the item's 0-based index and Position is as the validator set it, for example "No
    // Command ACK|13|1".
    for (const TDebugError& error : validator.Errors)
      findings.push_back(error.Message + "|" + std::to_string(error.Line) + "|" +
                         std::to_string(error.Position));
    return findings;
  }

  TDebugFileList list_;
};

TEST_F(DebugValidatorTest, CleanTransactionHasNoFindings) {
  // Default values give a transaction without findings, so its bank messages, journal and single
  // connect and journal requests all agree.
  EXPECT_EQ(Validate(TxnLines("15", {}, {}), 1), std::vector<std::string>{});
}

// Changes every value the checks read so that each finding appears once, and asserts the full list
// word for word, including order and trailing blanks.
TEST_F(DebugValidatorTest, EachFaultFoundWordForWord) {
  TxnValues pos;
  pos.stan = "000124";
  pos.bankTime = "256000";
  pos.settlement = "310226";  // no 31 February
  pos.responseCode = "05";
  pos.responseText = "  ";
  pos.terminal = "TERM0002";
  pos.merchant = "MERCHANT0000002";
  pos.cashout = "000000500";
  pos.purchase = "000002000";
  pos.rrn = "123456789013";  // differs from the bank's beyond 32 bits
  std::vector<std::string> lines = TxnLines("15", pos, {});
  // Replacing the request with default values keeps the request checks silent, so the findings
  // below come from the journal, pre-print, key mask and response.
  lines[0] = "01022026 101500PINPadSend Data:" + Request(TxnValues{});  // request as the bank's
  // The response names a refund, the request a purchase.
  TxnValues response = pos;
  response.txnType = "R";
  // The response is replaced before the insertion, which then pushes it from item 7 to item 16
  // with nine inserted lines.
  lines[7] = "01022026 101506PINPadRxData:" + Response(response);
  lines.insert(lines.begin() + 7,
               {
                   "01022026 101505PINPadRxData:W00HOST0001SHA00001",       // 8: second connect
                   "01022026 101505PINPadRxData:" + Journal(pos),           // 9: second journal
                   "01022026 101505PINPadRxData:V0X11",                     // 10: receipt type X
                   "01022026 101505PINPadRxData:U0111110",                  // 11: key mask
                   "01022026 101505PINPadSend Data:J0",                     // 12: acknowledged
                   "01022026 101505PINPadRxData:LJ",                        // 13
                   "01022026 101505PINPadSend Data:J0",                     // 14: not acknowledged
                   "01022026 101505PINPadRxData:lJx",                       // 15
                   "01022026 101505PINPadRxData:S0Line one \x07 and more",  // 16: a bell at 12
               });
  // Line findings come first, in item order, then the message checks in list order. The first
  // journal, at item 6, is checked, while the second, at item 8, is only counted. The send at item
  // 11 counts as acknowledged because "LJ" matches "lJ" ignoring case.
  const std::vector<std::string> expected = {
      "More than one connect request was sent by the PINpad|7|1",
      "More than one journal request was sent by the PINpad|8|1",
      "No Command ACK|13|1",
      "Non alphanumeric at line:15, char12|15|12",
      // The transaction request agrees with the bank messages; then the journal.
      "MessageToBank STAN and Journal STAN do not match|6|0",
      "MessageFromBank STAN and Journal STAN do not match|6|0",
      "Invalid Bank Date\\Time format in journal|6|0",
      "MessageFromBank Response Code and Journal Response Code do not match|6|0",
      "Response Text is empty|6|0",
      "MessageToBank Terminal ID and Journal Terminal ID do not match|6|0",
      "MessageFromBank Terminal ID and Journal Terminal ID do not match|6|0",
      "MessageToBank Merchant ID and Journal Merchant ID do not match|6|0",
      "MessageFromBank Merchant ID and Journal Merchant ID do not match|6|0",
      "Unknown ReceiptType in Pre-Print: 'X'|9|0",
      "Transaction Request \"Auto Print\" and Pre-Print \"Auto Print\" do not match|9|0",
      "\"Key Mask\" value not found in KeyMask|10|0",
      // The response.
      "MessageToBank STAN and TxnResponse STAN do not match|16|0",
      "MessageFromBank STAN and TxnResponse STAN do not match|16|0",
      "Invalid Bank Date\\Time format in TxnResponse |16|0",
      "MessageFromBank Response Code and TxnResponse Response Code do not match|16|0",
      "Invalid Settlement Date format in TxnResponse|16|0",
      "Response Text is empty|16|0",
      "MessageToBank Terminal ID and TxnResponse Terminal ID do not match|16|0",
      "MessageFromBank Terminal ID and TxnResponse Terminal ID do not match|16|0",
      "MessageToBank Merchant ID and TxnResponse Merchant ID do not match|16|0",
      "MessageFromBank Merchant ID and TxnResponse Merchant ID do not match|16|0",
      "MessageToBank Cashout Amount and Txn Response Cashout Amount do not match|16|0",
      "MessageFromBank Cashout Amount and Txn Response Cashout Amount do not match|16|0",
      // A refund of nothing against the bank's amount.
      "MessageToBank TxnAmount and Txn Response TxnAmount do not match|16|0",
      "MessageFromBank TxnAmount and Txn Response TxnAmount do not match|16|0",
      "MessageFromBank RRN and Txn Response RRN do not match|16|0",
      "TxnRequest TxnType and TxnResponse TxnType do not match|16|0",
  };
  EXPECT_EQ(Validate(lines, 1), expected);
}

// Amounts compare as 32-bit numbers: differing values are found against both bank messages, while
// padding with zeros and blanks is not.
TEST_F(DebugValidatorTest, RequestAmountsCompareAsNumbers) {
  TxnValues pos;
  pos.cashout = "000000500";
  pos.purchase = "000002000";
  std::vector<std::string> lines = TxnLines("15", {}, {});
  lines[0] = "01022026 101500PINPadSend Data:" + Request(pos);
  EXPECT_EQ(Validate(lines, 1),
            (std::vector<std::string>{
                "MessageToBank Cashout Amount and Txn Request Cashout Amount do not match|0|0",
                "MessageFromBank Cashout Amount and Txn Request Cashout Amount do not match|0|0",
                "MessageToBank TxnAmount and Txn Request TxnAmount do not match|0|0",
                "MessageFromBank TxnAmount and Txn Request TxnAmount do not match|0|0",
            }));
  // Leading zeros and blanks do not count.
  pos.cashout = "      000";
  // "      000" trims to 0 and "00001000 " to 1000, which equal the bank's fields as numbers,
  // since no finding is expected.
  pos.purchase = "00001000 ";
  lines[0] = "01022026 101500PINPadSend Data:" + Request(pos);
  EXPECT_EQ(Validate(lines, 1), std::vector<std::string>{});
}

// With both purchase and refund set, Txn Type 'R' selects Refund Amount, and the zero purchase is
// never compared.
TEST_F(DebugValidatorTest, ResponseAmountFollowsTheResponsesTxnType) {
  TxnValues refund;
  refund.txnType = "R";
  refund.purchase = "000000000";
  refund.refund = "000001000";
  std::vector<std::string> lines = TxnLines("15", refund, {});
  EXPECT_EQ(Validate(lines, 1), std::vector<std::string>{});
  TxnValues response = refund;
  response.refund = "000000500";
  // Only the response changes, so only the response amount, at item 7, is reported against both
  // bank messages.
  lines[7] = "01022026 101506PINPadRxData:" + Response(response);
  EXPECT_EQ(Validate(lines, 1),
            (std::vector<std::string>{
                "MessageToBank TxnAmount and Txn Response TxnAmount do not match|7|0",
                "MessageFromBank TxnAmount and Txn Response TxnAmount do not match|7|0",
            }));
}

TEST_F(DebugValidatorTest, TransactionWithoutBankMessagesOrRequests) {
  const std::vector<std::string> lines = {
      "01022026 101500PINPadSend Data:" + Request({}),
      "01022026 101500PINPadRxData:lM",
      "01022026 101501PINPadRxData:S0\x01x",
      "01022026 101506PINPadRxData:" + Response({}),
  };
  // Without bank messages or a journal, the message checks end before starting. Only \x01 at
  // position 3 of item 2 and the two missing requests remain; the request is acknowledged by "lM".
  // For transaction 7, no line takes part, so only the two missing-request findings are left.
  EXPECT_EQ(Validate(lines, 1), (std::vector<std::string>{
                                    "Non alphanumeric at line:2, char3|2|3",
                                    "A connect request was not sent by the PINpad|0|1",
                                    "A journal request was not sent by the PINpad|0|1",
                                }));
  // A transaction number no line carries.
  EXPECT_EQ(Validate(lines, 7).size(), 2u);
}

// Each kind's bank requests are read where its lines hold the message: after the 70-character
// header of the client variants (the V3 client's EFTPOS logs among them), after 38 characters in
// the plain client's. Read anywhere else, no bank request is found and the checks end unseen.
TEST_F(DebugValidatorTest, EachKindsBankRequestsAreReadAfterItsHeader) {
  // Each case pairs a kind with the header width TxnLines writes and with whether the message
  // checks run.
  struct Case {
    TLogKind kind;
    size_t headerChars;
    bool checked;
  };
  const Case cases[] = {
      {TLogKind::PellixClient, 38, true},         {TLogKind::PellixClientSelvane, 70, true},
      {TLogKind::PellixClientV3, 70, true},       {TLogKind::PellixClient, 70, false},
      {TLogKind::PellixClientSelvane, 38, false},
  };
  TxnValues pos;
  pos.purchase = "000002000";  // the bank's is 10.00
  // The purchase differs from the bank's amount, so a run of the checks shows as the four amount
  // findings, while no findings means the bank request was not found.
  for (const Case& c : cases) {
    const std::vector<std::string> findings =
        Validate(TxnLines("15", pos, {}, c.headerChars), 1, c.kind);
    const std::vector<std::string> amounts = {
        "MessageToBank TxnAmount and Txn Request TxnAmount do not match|0|0",
        "MessageFromBank TxnAmount and Txn Request TxnAmount do not match|0|0",
        "MessageToBank TxnAmount and Txn Response TxnAmount do not match|7|0",
        "MessageFromBank TxnAmount and Txn Response TxnAmount do not match|7|0",
    };
    // The kind and width are streamed to identify the failing case.
    EXPECT_EQ(findings, c.checked ? amounts : std::vector<std::string>{})
        << static_cast<int>(c.kind) << " with " << c.headerChars;
  }
}

TEST(DebugValidator, BankDatesAndTimes) {
  struct Case {
    std::string_view date;
    std::string_view time;
    bool valid;
  };
  // Dates are DDMMYY with the 50 pivot: " 290200 " is trimmed, and 2000 is a leap year while 2001
  // is not. "310226" has no such day, "240000" and "126000" exceed the hour and minute, and a
  // wrong length, letters or empty text fail.
  const Case cases[] = {
      {"010226", "101503", true},  {" 290200 ", "235959", true}, {"290201", "000000", false},
      {"310226", "000000", false}, {"010226", "240000", false},  {"010226", "126000", false},
      {"01022", "101503", false},  {"0102AB", "101503", false},  {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseBankDateTime(c.date, c.time), c.valid) << c.date << " " << c.time;
  // 96 reads as 1996, a leap year; 97 reads as 1997, which is not.
  EXPECT_TRUE(ParseSettlementDate("290296"));  // 1996
  EXPECT_FALSE(ParseSettlementDate("290297"));
}

TEST(DebugValidator, ErrorListItemOrNil) {
  TDebugErrorList errors;
  // With one item, index 0 is valid, while 1 and -1 lie outside and give nullptr.
  errors.Add(3, 1, "x");
  ASSERT_NE(errors.ItemOrNil(0), nullptr);
  EXPECT_EQ(errors.ItemOrNil(0)->Line, 3);
  EXPECT_EQ(errors.ItemOrNil(1), nullptr);
  EXPECT_EQ(errors.ItemOrNil(-1), nullptr);
}

}  // namespace
