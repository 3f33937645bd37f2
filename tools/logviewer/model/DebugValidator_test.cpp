#include "tools/logviewer/model/DebugValidator.h"

#include <gtest/gtest.h>

#include <map>

#include "common/AS2805.h"
#include "common/HexLib.h"
#include "testing/LoadedLog.h"
#include "tools/logviewer/model/DebugFileList.h"

namespace {

using testing_support::FixedMessage;

struct TxnValues {
  std::string stan = "000123";
  std::string bankDate = "010226";
  std::string bankTime = "101503";
  std::string settlement = "010226";
  std::string responseCode = "00";
  std::string responseText = "APPROVED";
  std::string terminal = "TERM0001";
  std::string merchant = "MERCHANT0000001";
  std::string purchase = "000001000";
  std::string cashout = "000000000";
  std::string refund = "000000000";
  std::string txnType = "P";
  std::string rrn = "123456789012";
};

std::string Request(const TxnValues& v) {
  return FixedMessage(188, {{0, "M0001"},
                            {5, v.txnType},
                            {6, "0"},
                            {48, v.purchase},
                            {57, v.cashout},
                            {66, v.refund},
                            {97, "101"}});
}

std::string Response(const TxnValues& v) {
  return FixedMessage(214, {{0, "m00"},
                            {3, v.responseCode},
                            {5, v.responseText},
                            {25, v.purchase},
                            {34, v.cashout},
                            {43, v.refund},
                            {52, v.bankDate},
                            {58, v.bankTime},
                            {126, v.stan},
                            {149, v.settlement},
                            {170, v.terminal},
                            {178, v.merchant},
                            {193, v.txnType},
                            {194, v.rrn}});
}

std::string Journal(const TxnValues& v) {
  return FixedMessage(204, {{0, "F00"},
                            {7, v.terminal},
                            {15, v.merchant},
                            {30, v.stan},
                            {36, v.txnType},
                            {63, v.purchase},
                            {99, v.responseCode},
                            {101, v.responseText},
                            {155, v.bankDate},
                            {161, v.bankTime},
                            {167, v.settlement}});
}

std::string BankHex(int type, const std::map<int, std::string>& fields) {
  TAS2805Message msg;
  msg.MessageType = type;
  for (const auto& [n, value] : fields) msg.SetField(n, value, static_cast<int>(value.size()));
  std::string bytes;
  msg.Pack(bytes);
  return StrToHex(bytes);
}

// The lines of one transaction of a Pellix-Client log, its stamps from `minute`.
std::vector<std::string> TxnLines(const std::string& minute, const TxnValues& pos,
                                  const TxnValues& bank) {
  const std::string stamp = "01022026 10" + minute;
  return {
      stamp + "00PINPadSend Data:" + Request(pos),
      stamp + "00PINPadRxData:lM",
      stamp + "01PINPadRxData:W00HOST0001SHA00001",
      stamp + "02PINPadMsgToBank:" + std::string(38, '0') +
          BankHex(200,
                  {{4, "000000001000"}, {11, bank.stan}, {41, bank.terminal}, {42, bank.merchant}}),
      stamp + "03PINPadMsgFromBank:" + std::string(14, '0') +
          BankHex(210, {{4, "000000001000"},
                        {11, bank.stan},
                        {37, bank.rrn},
                        {39, bank.responseCode},
                        {41, bank.terminal},
                        {42, bank.merchant}}),
      stamp + "04PINPadRxData:V0C10",
      stamp + "05PINPadRxData:" + Journal(pos),
      stamp + "06PINPadRxData:" + Response(pos),
  };
}

class DebugValidatorTest : public testing::Test {
 protected:
  // Loads the lines as a Pellix-Client log and validates transaction `txn`.
  std::vector<std::string> Validate(const std::vector<std::string>& lines, int txn,
                                    bool clientVariant = false) {
    testing_support::LoadLogLines(
        list_, lines, clientVariant ? TLogKind::PellixClientSelvane : TLogKind::PellixClient);
    TDebugValidator validator(clientVariant);
    validator.ValidateTxns(txn, list_);
    std::vector<std::string> findings;
    for (const TDebugError& error : validator.Errors)
      findings.push_back(error.Message + "|" + std::to_string(error.Line) + "|" +
                         std::to_string(error.Position));
    return findings;
  }

  TDebugFileList list_;
};

TEST_F(DebugValidatorTest, CleanTransactionHasNoFindings) {
  EXPECT_EQ(Validate(TxnLines("15", {}, {}), 1), std::vector<std::string>{});
}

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
  lines[0] = "01022026 101500PINPadSend Data:" + Request(TxnValues{});  // request as the bank's
  // The response names a refund, the request a purchase.
  TxnValues response = pos;
  response.txnType = "R";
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
  pos.purchase = "00001000 ";
  lines[0] = "01022026 101500PINPadSend Data:" + Request(pos);
  EXPECT_EQ(Validate(lines, 1), std::vector<std::string>{});
}

TEST_F(DebugValidatorTest, ResponseAmountFollowsTheResponsesTxnType) {
  TxnValues refund;
  refund.txnType = "R";
  refund.purchase = "000000000";
  refund.refund = "000001000";
  std::vector<std::string> lines = TxnLines("15", refund, {});
  EXPECT_EQ(Validate(lines, 1), std::vector<std::string>{});
  TxnValues response = refund;
  response.refund = "000000500";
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
  EXPECT_EQ(Validate(lines, 1), (std::vector<std::string>{
                                    "Non alphanumeric at line:2, char3|2|3",
                                    "A connect request was not sent by the PINpad|0|1",
                                    "A journal request was not sent by the PINpad|0|1",
                                }));
  // A transaction number no line carries.
  EXPECT_EQ(Validate(lines, 7).size(), 2u);
}

TEST_F(DebugValidatorTest, ClientVariantReadsTheBankRequestAfterItsHeader) {
  std::vector<std::string> lines = TxnLines("15", {}, {});
  // 70 header characters instead of 38: the plain reading finds no 0200 and skips the checks.
  lines[3].insert(lines[3].find("MsgToBank:") + 10, std::string(32, '0'));
  TxnValues wrong;
  wrong.stan = "999999";
  lines[6] = "01022026 101505PINPadRxData:" + Journal(wrong);
  EXPECT_EQ(Validate(lines, 1, false), std::vector<std::string>{});
  const std::vector<std::string> variant = Validate(lines, 1, true);
  ASSERT_FALSE(variant.empty());
  EXPECT_EQ(variant[0], "MessageToBank STAN and Journal STAN do not match|6|0");
}

TEST(DebugValidator, BankDatesAndTimes) {
  struct Case {
    std::string_view date;
    std::string_view time;
    bool valid;
  };
  const Case cases[] = {
      {"010226", "101503", true},  {" 290200 ", "235959", true}, {"290201", "000000", false},
      {"310226", "000000", false}, {"010226", "240000", false},  {"010226", "126000", false},
      {"01022", "101503", false},  {"0102AB", "101503", false},  {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseBankDateTime(c.date, c.time), c.valid) << c.date << " " << c.time;
  EXPECT_TRUE(ParseSettlementDate("290296"));  // 1996
  EXPECT_FALSE(ParseSettlementDate("290297"));
}

TEST(DebugValidator, ErrorListItemOrNil) {
  TDebugErrorList errors;
  errors.Add(3, 1, "x");
  ASSERT_NE(errors.ItemOrNil(0), nullptr);
  EXPECT_EQ(errors.ItemOrNil(0)->Line, 3);
  EXPECT_EQ(errors.ItemOrNil(1), nullptr);
  EXPECT_EQ(errors.ItemOrNil(-1), nullptr);
}

}  // namespace
