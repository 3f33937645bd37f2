/*
 * Checks one transaction of a loaded log and appends each finding to an error list. ValidateTxns
 * walks the lines that GroupLinePasses admits for the transaction. It flags characters
 * AnsiIsTextChar rejects, PIN pad requests without a matching acknowledgement, and connect or
 * journal requests that are not exactly one each. It then hands all items to ValidateTxnMessages.
 * That function finds the transaction's journal, request and bank messages, unpacks the bank
 * request and response as AS2805 messages, and in a second pass runs TMessageChecks on each POS
 * message. The date parsers are shared with callers through the header.
 */
#include "tools/logviewer/model/DebugValidator.h"

#include <charconv>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "common/AS2805.h"
#include "common/HexLib.h"
#include "common/StrUtils.h"
#include "tools/logviewer/model/AnsiText.h"
#include "tools/logviewer/model/DebugFileList.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"

namespace {

// Request types the PIN pad acknowledges with "l" and the type.
constexpr std::string_view kAcknowledgedTypes = "CGIJKLMNP";
// Each accepted first character of a pre-print's Receipt Type; CheckPrePrint reports any other
// first character, and an empty value.
constexpr std::string_view kReceiptTypes = "CLMR";

// The message type of the line's definition, or an empty view for a line without one, so callers
// can compare types without a null check.
std::string_view TypeOf(const TDebugFileListItemBase& item) {
  const TMsgDefinition* definition = item.Definition();
  return definition ? std::string_view(definition->MsgType) : std::string_view();
}

// '\0' for empty text, which matches none of the type letters the callers test for.
char FirstOf(std::string_view text) { return text.empty() ? '\0' : text[0]; }

// Only lines of the PIN pad module with the given kind count; lines of other modules with the same
// kind do not.
bool IsPinPad(const TDebugFileListItemBase& item, TLineKind kind) {
  return item.Module == TLogModule::PinPad && item.Kind == kind;
}

// The 1-based position of the first control character; 0 when there is none.
int FirstControlChar(std::string_view data) {
  // Example: for "ab\x07" the loop stops at i = 2 and returns 3.
  for (size_t i = 0; i < data.size(); ++i)
    if (!AnsiIsTextChar(data[i])) return static_cast<int>(i) + 1;
  return 0;
}

// The trimmed text as a decimal 32-bit integer; 0 when it is not one.
int32_t NumberOrZero(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // from_chars must consume the whole trimmed text, so "12x" yields 0, as do empty text and a
  // value beyond 32 bits; " 000500 " yields 500.
  return error == std::errc() && end == trimmed.data() + trimmed.size() ? value : 0;
}

// The trimmed text without its leading zeros, so that reference numbers of any length compare
// by value.
std::string_view WithoutLeadingZeros(std::string_view text) {
  // Example: " 000123" becomes "123"; the loop keeps the last character, so "000" becomes "0" and
  // still equals "0".
  std::string_view trimmed = TrimView(text);
  while (trimmed.size() > 1 && trimmed[0] == '0') trimmed.remove_prefix(1);
  return trimmed;
}

// How a TBankCheck compares the POS text with the bank field.
enum class TCompare {
  Text,     // equal ignoring case
  Trimmed,  // trimmed, then equal ignoring case
  Number,   // as 32-bit integers
  Digits,   // as whole digit strings, leading zeros ignored
};

// Under Number, any text that is not a number counts as 0 and so matches a field reading 0; the
// final false is reached only for a value outside the enumerators.
bool Same(TCompare compare, std::string_view a, std::string_view b) {
  switch (compare) {
    case TCompare::Text:
      return AnsiSameText(a, b);
    case TCompare::Trimmed:
      return AnsiSameText(TrimView(a), TrimView(b));
    case TCompare::Number:
      return NumberOrZero(a) == NumberOrZero(b);
    case TCompare::Digits:
      return WithoutLeadingZeros(a) == WithoutLeadingZeros(b);
  }
  return false;
}

// A POS message value compared with a field of the bank messages.
struct TBankCheck {
  // The name looked up in the POS message; the two amount checks leave it empty for CompareAmount
  // to fill.
  std::string_view value;
  // The AS2805 field number read from both bank messages.
  int field;
  TCompare compare;
  std::string_view toBankFinding;    // empty: the bank request is not compared
  std::string_view fromBankFinding;  // empty: the bank response is not compared
  // Reported instead of any comparison when the POS message lacks `value`.
  std::string_view missingFinding;
};

constexpr TBankCheck kJournalStan = {"STAN",
                                     11,
                                     TCompare::Text,
                                     "MessageToBank STAN and Journal STAN do not match",
                                     "MessageFromBank STAN and Journal STAN do not match",
                                     "STAN not found in journal"};
// The Response Code has an empty toBank finding, so it is compared with the bank response only.
constexpr TBankCheck kJournalResponseCode = {
    "Response Code",
    39,
    TCompare::Text,
    "",
    "MessageFromBank Response Code and Journal Response Code do not match",
    "Response Code not found in journal"};
constexpr TBankCheck kJournalTerminal = {
    "Terminal ID",
    41,
    TCompare::Trimmed,
    "MessageToBank Terminal ID and Journal Terminal ID do not match",
    "MessageFromBank Terminal ID and Journal Terminal ID do not match",
    "Terminal ID not found in journal"};
constexpr TBankCheck kJournalMerchant = {
    "Merchant ID",
    42,
    TCompare::Trimmed,
    "MessageToBank Merchant ID and Journal Merchant ID do not match",
    "MessageFromBank Merchant ID and Journal Merchant ID do not match",
    "Merchant ID not found in journal"};

// The transaction request's checks; amounts compare as numbers, so zero padding does not count.
constexpr TBankCheck kRequestCashout = {
    "Cashout Amount",
    57,
    TCompare::Number,
    "MessageToBank Cashout Amount and Txn Request Cashout Amount do not match",
    "MessageFromBank Cashout Amount and Txn Request Cashout Amount do not match",
    "Cashout Amount not found in txn request"};
// The value name stays empty here: CompareAmount sets it from the transaction type before
// comparing.
constexpr TBankCheck kRequestAmount = {
    "",
    4,
    TCompare::Number,
    "MessageToBank TxnAmount and Txn Request TxnAmount do not match",
    "MessageFromBank TxnAmount and Txn Request TxnAmount do not match",
    "TxnAmount not found in txn request"};

// The same fields checked against the transaction response, which additionally carries cashout,
// amount and RRN.
constexpr TBankCheck kResponseStan = {"STAN",
                                      11,
                                      TCompare::Text,
                                      "MessageToBank STAN and TxnResponse STAN do not match",
                                      "MessageFromBank STAN and TxnResponse STAN do not match",
                                      "STAN not found in TxnResponse"};
constexpr TBankCheck kResponseCode = {
    "Response Code",
    39,
    TCompare::Text,
    "",
    "MessageFromBank Response Code and TxnResponse Response Code do not match",
    "Response Code not found in TxnResponse "};
constexpr TBankCheck kResponseTerminal = {
    "Terminal ID",
    41,
    TCompare::Trimmed,
    "MessageToBank Terminal ID and TxnResponse Terminal ID do not match",
    "MessageFromBank Terminal ID and TxnResponse Terminal ID do not match",
    "Terminal ID not found in TxnResponse"};
constexpr TBankCheck kResponseMerchant = {
    "Merchant ID",
    42,
    TCompare::Trimmed,
    "MessageToBank Merchant ID and TxnResponse Merchant ID do not match",
    "MessageFromBank Merchant ID and TxnResponse Merchant ID do not match",
    "Merchant ID not found in TxnResponse"};
constexpr TBankCheck kResponseCashout = {
    "Cashout Amount",
    57,
    TCompare::Number,
    "MessageToBank Cashout Amount and Txn Response Cashout Amount do not match",
    "MessageFromBank Cashout Amount and Txn Response Cashout Amount do not match",
    "Cashout Amount not found in txn response"};
constexpr TBankCheck kResponseAmount = {
    "",
    4,
    TCompare::Number,
    "MessageToBank TxnAmount and Txn Response TxnAmount do not match",
    "MessageFromBank TxnAmount and Txn Response TxnAmount do not match",
    "TxnAmount not found in txn Response"};
// Twelve-digit reference numbers do not fit an integer: they compare as digit strings.
constexpr TBankCheck kResponseRrn = {"RRN",
                                     37,
                                     TCompare::Digits,
                                     "",
                                     "MessageFromBank RRN and Txn Response RRN do not match",
                                     "RRN not found in txn response"};

// The amount a transaction type code moves: purchases and refunds; empty for other codes.
std::string_view AmountName(char typeCode) {
  switch (typeCode) {
    case 'P':
      return "Purchase Amount";
    case 'R':
      return "Refund Amount";
    default:
      return {};
  }
}

// The AS2805 message of a bank line of a log of `logKind`; nothing when its message part is 4
// characters or fewer.
std::unique_ptr<TAS2805Message> UnpackHostMessage(const TDebugFileListItemBase& item,
                                                  TLogKind logKind) {
  const std::string data = item.Data();
  const int column =
      item.Kind == TLineKind::MsgToBank ? BankRequestLayout(logKind).MessageColumn : 15;
  const std::string_view hex = TextFrom(data, column);
  // Four or fewer characters give no message, and ValidateTxnMessages then passes over the line.
  if (hex.size() <= 4) return nullptr;
  // Two hex characters per byte: for example, 10 characters fill 5 bytes.
  std::string bytes(hex.size() / 2, '\0');
  HexToBytes(hex.data(), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  auto message = std::make_unique<TAS2805Message>();
  TAS2805MessageUnpackResult result;
  message->Unpack(bytes, result);
  return message;
}

// The checks of one transaction's POS messages against its bank request and response.
class TMessageChecks {
 public:
  // Holds references only, so the error list and both bank messages must outlive the checks;
  // `request` may be null when the transaction has no request line.
  TMessageChecks(TDebugErrorList& errors, const TAS2805Message& toBank,
                 const TAS2805Message& fromBank, const TParsedMsg* request)
      : errors_(errors), toBank_(toBank), fromBank_(fromBank), request_(request) {}

  // Journal findings come in this order: STAN, bank date/time, response code, response text,
  // terminal ID, merchant ID; each is reported at `line`.
  void CheckJournal(int line, const TParsedMsg& journal) {
    Compare(line, journal, kJournalStan);
    CheckBankDateTime(line, journal, "Invalid Bank Date\\Time format in journal",
                      "Bank Date/Time not found in journal");
    Compare(line, journal, kJournalResponseCode);
    CheckResponseText(line, journal, "Response Text not found in journal");
    Compare(line, journal, kJournalTerminal);
    Compare(line, journal, kJournalMerchant);
  }

  void CheckTxnRequest(int line, const TParsedMsg& request) {
    Compare(line, request, kRequestCashout);
    // The request's amount field depends on its Transaction Type: for example, 'P' compares
    // Purchase Amount with field 4, and other types skip the amount.
    CompareAmount(line, request, TypeCode(request, "Transaction Type"), kRequestAmount);
  }

  // Runs the journal's field checks plus settlement date, cashout, amount and RRN, and compares
  // the transaction type with the request's when there is a request.
  void CheckTxnResponse(int line, const TParsedMsg& response) {
    Compare(line, response, kResponseStan);
    CheckBankDateTime(line, response, "Invalid Bank Date\\Time format in TxnResponse ",
                      "Bank Date/Time not found in TxnResponse");
    Compare(line, response, kResponseCode);
    if (const TNameValue* date = response.FindValue("Settlement Date")) {
      if (!ParseSettlementDate(date->Value))
        Add(line, "Invalid Settlement Date format in TxnResponse");
    } else {
      Add(line, "Settlement Date not found in TxnResponse");
    }
    CheckResponseText(line, response, "Response Text not found in TxnResponse");
    Compare(line, response, kResponseTerminal);
    Compare(line, response, kResponseMerchant);
    Compare(line, response, kResponseCashout);
    // The response names its type "Txn Type"; it has no "Transaction Type" as the request has.
    CompareAmount(line, response, TypeCode(response, "Txn Type"), kResponseAmount);
    Compare(line, response, kResponseRrn);
    if (request_) CheckTxnType(line, response);
  }

  void CheckPrePrint(int line, const TParsedMsg& prePrint) {
    if (const TNameValue* receiptType = prePrint.FindValue("Receipt Type")) {
      // An empty Receipt Type counts as unknown; only its first character is tested, so "C9"
      // passes.
      if (receiptType->Value.empty() ||
          kReceiptTypes.find(receiptType->Value[0]) == std::string_view::npos)
        Add(line, "Unknown ReceiptType in Pre-Print: '" + receiptType->Value + "'");
    } else {
      Add(line, "\"Receipt Type\" value not found in PrePrint");
    }
    // Without Receipt Auto Print, nothing more is checked.
    const TNameValue* autoPrint = prePrint.FindValue("Receipt Auto Print");
    if (!autoPrint) {
      Add(line, "\"Auto Print\" value not found in PrePrint");
      return;
    }
    // The auto-print comparison runs only when a request exists and carries Auto Print; it is
    // exact, so case and blanks count.
    const TNameValue* requested = request_ ? request_->FindValue("Auto Print") : nullptr;
    if (requested && requested->Value != autoPrint->Value)
      Add(line, "Transaction Request \"Auto Print\" and Pre-Print \"Auto Print\" do not match");
  }

  void CheckKeyMask(int line, const TParsedMsg& keyMask) {
    const TNameValue* mask = keyMask.FindValue("Key Mask");
    if (!mask) {
      Add(line, "\"Key Mask\" value not found in KeyMask");
      return;
    }
    // Each character other than '0' or '1' is reported at its 1-based position, so "01a1" reports
    // position 3.
    for (size_t i = 0; i < mask->Value.size(); ++i)
      if (mask->Value[i] != '0' && mask->Value[i] != '1')
        errors_.Add(line, static_cast<int>(i) + 1,
                    "Invalid value in Key Mask. Must be either '0' or '1'");
  }

 private:
  // Findings about a message field carry position 0.
  void Add(int line, std::string message) { errors_.Add(line, 0, std::move(message)); }

  // Field n of a bank message as the checks read it; nothing for field 11 of the bank request
  // when that message lacks it.
  static std::optional<std::string> BankField(const TAS2805Message& message, int n, bool toBank) {
    // Only field 11 of the bank request is tested for presence and skipped when absent; every
    // other field is read as display text without a presence test.
    if (toBank && n == 11) {
      if (!message.IsFieldPresent(11)) return std::nullopt;
      return message.GetFieldEscapedText(11);
    }
    return message.GetFieldDisplayText(n);
  }

  // The POS value is looked up once. Each bank message is compared only when the check has a
  // finding for it, and an absent request field 11 gives no finding.
  void Compare(int line, const TParsedMsg& message, const TBankCheck& check) {
    const TNameValue* value = message.FindValue(check.value);
    if (!value) {
      Add(line, std::string(check.missingFinding));
      return;
    }
    const auto compareWith = [&](const TAS2805Message& bank, bool toBank,
                                 std::string_view finding) {
      if (finding.empty()) return;
      const std::optional<std::string> field = BankField(bank, check.field, toBank);
      if (field && !Same(check.compare, value->Value, *field)) Add(line, std::string(finding));
    };
    compareWith(toBank_, true, check.toBankFinding);
    compareWith(fromBank_, false, check.fromBankFinding);
  }

  // `check` is a copy, so the shared constant keeps its empty name. Any type code other than 'P'
  // or 'R', including '\0' for a missing type, skips the comparison without a finding.
  void CompareAmount(int line, const TParsedMsg& message, char typeCode, TBankCheck check) {
    check.value = AmountName(typeCode);
    if (!check.value.empty()) Compare(line, message, check);
  }

  // The first character of the named value; '\0' when the value is missing or empty.
  static char TypeCode(const TParsedMsg& message, std::string_view name) {
    const TNameValue* type = message.FindValue(name);
    return type ? FirstOf(type->Value) : '\0';
  }

  void CheckBankDateTime(int line, const TParsedMsg& message, std::string_view invalid,
                         std::string_view missing) {
    const TNameValue* date = message.FindValue("Bank Date");
    const TNameValue* time = message.FindValue("Bank Time");
    // If either part is missing, `missing` is reported; the format is checked with
    // ParseBankDateTime only when both parts are present.
    if (!date || !time)
      Add(line, std::string(missing));
    else if (!ParseBankDateTime(date->Value, time->Value))
      Add(line, std::string(invalid));
  }

  void CheckResponseText(int line, const TParsedMsg& message, std::string_view missing) {
    if (const TNameValue* text = message.FindValue("Response Text")) {
      // Text made only of blanks counts as empty.
      if (TrimView(text->Value).empty()) Add(line, "Response Text is empty");
    } else {
      Add(line, std::string(missing));
    }
  }

  // Called only when a request exists; the types compare trimmed and ignoring case, so " p"
  // matches "P".
  void CheckTxnType(int line, const TParsedMsg& response) {
    const TNameValue* responseType = response.FindValue("Txn Type");
    const TNameValue* requestType = request_->FindValue("Transaction Type");
    if (!responseType)
      Add(line, "Txn Type not found in txn response");
    else if (!requestType)
      Add(line, "Txn Type not found in txn request");
    else if (!Same(TCompare::Trimmed, responseType->Value, requestType->Value))
      Add(line, "TxnRequest TxnType and TxnResponse TxnType do not match");
  }

  TDebugErrorList& errors_;
  const TAS2805Message& toBank_;
  const TAS2805Message& fromBank_;
  const TParsedMsg* request_;
};

// Lines of the transaction that have a message definition, plus bank messages, which need no
// definition.
bool TakesPartInMessageChecks(const TDebugFileListItemBase& item, int txnId) {
  return item.TxnNumber == txnId && (item.Definition() || item.Kind == TLineKind::MsgToBank ||
                                     item.Kind == TLineKind::MsgFromBank);
}

// Makes two passes over the items. The first notes the first journal and first request, and the
// last bank request of type 200 and last bank response of type 210. Without a bank request, a bank
// response and a journal, nothing is checked. The second pass runs each check on its lines in list
// order.
void ValidateTxnMessages(int txnId, std::span<TDebugFileListItemBase> items, TLogKind logKind,
                         TDebugErrorList& errors) {
  int journal = -1;
  int request = -1;
  int bankRequest = -1;
  int bankResponse = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TDebugFileListItemBase& item = items[i];
    if (!TakesPartInMessageChecks(item, txnId)) continue;
    const std::string_view type = TypeOf(item);
    // Here the journal and request types must match exactly, and the first line of each wins.
    if (item.Kind == TLineKind::RxData && type == "F" && journal < 0) journal = i;
    if (item.Kind == TLineKind::TxData && type == "M" && request < 0) request = i;
    if (item.Kind == TLineKind::MsgToBank || item.Kind == TLineKind::MsgFromBank) {
      const bool toBank = item.Kind == TLineKind::MsgToBank;
      const auto message = UnpackHostMessage(item, logKind);
      // Bank lines of other message types, or too short to unpack, are passed over; a later match
      // overwrites an earlier one, so the last of each is used.
      if (message && message->MessageType == (toBank ? 200 : 210))
        (toBank ? bankRequest : bankResponse) = i;
    }
  }
  if (bankRequest < 0 || bankResponse < 0 || journal < 0) return;

  // Unpacked again rather than kept from the first pass; unpacking the same line for the same kind
  // again gives a message, as it did there.
  const auto toBank = UnpackHostMessage(items[bankRequest], logKind);
  const auto fromBank = UnpackHostMessage(items[bankResponse], logKind);
  // A missing request gives a null pointer, which turns off the request-dependent parts of the
  // response and pre-print checks.
  const auto requestMsg = request >= 0 ? GetParsedMsg(items[request]) : nullptr;
  TMessageChecks checks(errors, *toBank, *fromBank, requestMsg.get());
  bool requestChecked = false;
  bool responseChecked = false;
  bool journalChecked = false;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const TDebugFileListItemBase& item = items[i];
    if (!TakesPartInMessageChecks(item, txnId) || !item.Definition()) continue;
    const std::string_view type = TypeOf(item);
    // Parsing is deferred, so only lines that a check uses are parsed.
    const auto parsed = [&] { return GetParsedMsg(item); };
    // std::exchange returns the old flag and sets it, so only the first request line whose type
    // starts with 'M' is checked.
    if (item.Kind == TLineKind::TxData && FirstOf(type) == 'M' &&
        !std::exchange(requestChecked, true))
      checks.CheckTxnRequest(i, *parsed());
    // After the request, only received lines are of interest.
    if (item.Kind != TLineKind::RxData) continue;
    switch (FirstOf(type)) {
      case 'V':
        // A pre-print needs a type such as "V0"; other V types pass unchecked.
        if (type.size() > 1 && type[1] == '0') checks.CheckPrePrint(i, *parsed());
        break;
      case 'm':
        // Lower-case 'm' is the response. Like the journal, only its first line is checked,
        // whereas every key-mask line is checked.
        if (!std::exchange(responseChecked, true)) checks.CheckTxnResponse(i, *parsed());
        break;
      case 'F':
        if (!std::exchange(journalChecked, true)) checks.CheckJournal(i, *parsed());
        break;
      case 'U':
        checks.CheckKeyMask(i, *parsed());
        break;
      default:
        break;
    }
  }
}

// Six digits after trimming, read as three two-digit numbers; false otherwise.
bool ReadSixDigits(std::string_view text, int parts[3]) {
  const std::string_view digits = TrimView(text);
  if (digits.size() != 6) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  // Example: "101503" gives the parts 10, 15 and 3.
  for (int i = 0; i < 3; ++i) parts[i] = (digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0');
  return true;
}

}  // namespace

// Starts after `index` and ignores the module, taking the first line of kind RxData from any
// source.
std::string NextRxData(std::span<TDebugFileListItemBase> items, size_t index) {
  for (size_t i = index + 1; i < items.size(); ++i)
    if (items[i].Kind == TLineKind::RxData) return items[i].Data();
  return {};
}

bool ParseSettlementDate(std::string_view date) {
  int dmy[3];
  if (!ReadSixDigits(date, dmy)) return false;
  // Example: "290296" reads day 29, month 2 and year 96; since 96 is 50 or more, the year is 1996,
  // a leap year, so the date encodes. "290297" fails.
  const int year = dmy[2] >= 50 ? 1900 + dmy[2] : 2000 + dmy[2];
  TDateTime value;
  // TryEncodeDate takes year, month and day, hence the reversed order of the parts.
  return platform::TryEncodeDate(year, dmy[1], dmy[0], value);
}

bool ParseBankDateTime(std::string_view date, std::string_view time) {
  int hns[3];
  TDateTime value;
  // The date is checked first; the time's parts are hour, minute and second, so "240000" and
  // "126000" fail.
  return ParseSettlementDate(date) && ReadSixDigits(time, hns) &&
         platform::TryEncodeTime(hns[0], hns[1], hns[2], 0, value);
}

void TDebugValidator::ValidateTxns(int txnId, TDebugFileList& fileList) {
  const std::span<TDebugFileListItemBase> items = fileList.Items();
  int connects = 0;
  int journals = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const TDebugFileListItemBase& item = items[i];
    if (!GroupLinePasses(&item, false, txnId)) continue;
    const int line = static_cast<int>(i);
    const bool pinPadTx = IsPinPad(item, TLineKind::TxData);
    if (pinPadTx || item.Kind == TLineKind::RxData) {
      // Checked for lines the PIN pad sends and for every received line, whatever its module.
      if (const int position = FirstControlChar(item.Data()))
        Errors.Add(line, position,
                   "Non alphanumeric at line:" + IntToStr(line) + ", char" + IntToStr(position));
    }
    const std::string_view type = TypeOf(item);
    // A PIN pad send whose type starts with an acknowledged letter needs the next received line to
    // read "l" plus the full type, ignoring case. A send of type "J" is acknowledged by "lJ" or
    // "LJ", but not by "lJx".
    if (pinPadTx && !type.empty() && kAcknowledgedTypes.find(type[0]) != std::string_view::npos &&
        !AnsiSameText(NextRxData(items, i), "l" + std::string(type)))
      Errors.Add(line, 1, "No Command ACK");
    // The counter rises only for received PIN pad lines whose type starts with 'W', and each one
    // after the first is reported at its own line.
    if (IsPinPad(item, TLineKind::RxData) && FirstOf(type) == 'W' && ++connects > 1)
      Errors.Add(line, 1, "More than one connect request was sent by the PINpad");
    if (IsPinPad(item, TLineKind::RxData) && FirstOf(type) == 'F' && ++journals > 1)
      Errors.Add(line, 1, "More than one journal request was sent by the PINpad");
  }
  ValidateTxnMessages(txnId, items, LogKind, Errors);
  if (connects == 0) Errors.Add(0, 1, "A connect request was not sent by the PINpad");
  if (journals == 0) Errors.Add(0, 1, "A journal request was not sent by the PINpad");
}
