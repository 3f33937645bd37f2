/*
 * Tests each value a request gives against the name table and keeps the accepted ones in a
 * TRequest, and masks card data in request text before it is traced. kPropertyNames drives
 * everything: FindPropertyName turns a name into a position, and AssignField uses that position to
 * pick the row's TValueTest for TestValue and to decide whether the value is kept.
 * TraceRequestText splits the text into lines for MaskCardFieldLine, then hands the whole result
 * to MaskCardData. FirstField must be called before NextField, since it resets the shared cursor.
 */
#include "tools/filebridge/Request.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/CardDataMask.h"
#include "common/StrUtils.h"

namespace {

// These name the table's two flag columns, so each row reads as setsControl, then readBack.
constexpr bool kSets = true;
constexpr bool kNotSet = false;
constexpr bool kRead = true;
constexpr bool kNoLine = false;

// A row's index is its position: FindPropertyName returns it and AssignField indexes by it, so
// inserting a row shifts every later position. Rows such as Merchant, Nii and Timeout are tested
// but kNotSet, so their values are checked and not kept, and Value gives nullptr for them.
constexpr TPropertyName kPropertyNames[] = {
    {"AccountType", TValueTest::Refused, kNotSet, kRead},
    {"Aiic", TValueTest::Refused, kNotSet, kRead},
    {"AmtCash", TValueTest::Amount, kSets, kRead},
    {"AmtCreditLimit", TValueTest::Refused, kNotSet, kRead},
    {"AmtTip", TValueTest::Amount, kSets, kRead},
    {"AmtPurchase", TValueTest::Amount, kSets, kRead},
    {"AuthCode", TValueTest::Refused, kNotSet, kRead},
    {"Caid", TValueTest::Text, kSets, kRead},
    {"Catid", TValueTest::Text, kSets, kRead},
    {"CardType", TValueTest::Refused, kNotSet, kRead},
    {"ChqAccount", TValueTest::Refused, kNotSet, kRead},
    {"ChqBranch", TValueTest::Refused, kNotSet, kRead},
    {"ChqSerialNumber", TValueTest::Refused, kNotSet, kRead},
    {"ConfigLocked", TValueTest::Refused, kNotSet, kRead},
    {"CutReceipt", TValueTest::Flag, kSets, kRead},
    {"DataField", TValueTest::Text, kSets, kRead},
    {"Date", TValueTest::Refused, kNotSet, kRead},
    {"DateExpiry", TValueTest::Expiry, kSets, kRead},
    {"DateSettlement", TValueTest::Refused, kNotSet, kRead},
    {"DialogPosition", TValueTest::DialogPosition, kSets, kRead},
    {"DialogTitle", TValueTest::Text, kSets, kRead},
    {"DialogType", TValueTest::DialogType, kSets, kRead},
    {"DialogX", TValueTest::Integer, kSets, kRead},
    {"DialogY", TValueTest::Integer, kSets, kRead},
    {"EftposNetwork", TValueTest::Refused, kNotSet, kRead},
    {"EnableErrorDialog", TValueTest::Refused, kNotSet, kRead},
    {"EnableTip", TValueTest::Refused, kNotSet, kRead},
    {"Filename", TValueTest::Refused, kNotSet, kRead},
    {"Installed", TValueTest::Refused, kNotSet, kRead},
    {"LoggedOn", TValueTest::Refused, kNotSet, kRead},
    {"Merchant", TValueTest::Integer, kNotSet, kRead},
    {"MessageType", TValueTest::Refused, kNotSet, kRead},
    {"Nii", TValueTest::Digits6, kNotSet, kRead},
    {"Pan", TValueTest::Text, kSets, kRead},
    {"PanSource", TValueTest::Text, kSets, kRead},
    {"PinPadSerialNumber", TValueTest::Refused, kNotSet, kRead},
    {"PinPadVersion", TValueTest::Refused, kNotSet, kRead},
    {"PosProductId", TValueTest::Refused, kNotSet, kRead},
    {"PosVendor", TValueTest::Refused, kNotSet, kRead},
    {"PosVersion", TValueTest::Refused, kNotSet, kRead},
    {"PrintJournal", TValueTest::Refused, kNotSet, kRead},
    {"Ready", TValueTest::Refused, kNotSet, kRead},
    {"Receipt", TValueTest::Refused, kNotSet, kRead},
    {"ReceiptAutoPrint", TValueTest::Flag, kSets, kRead},
    {"ResetTotals", TValueTest::Refused, kNotSet, kRead},
    {"ResponseCode", TValueTest::Refused, kNotSet, kRead},
    {"ResponseText", TValueTest::Refused, kNotSet, kRead},
    {"ResponseType", TValueTest::Refused, kNotSet, kRead},
    {"RestoreForeground", TValueTest::Refused, kNotSet, kNoLine},
    {"Stan", TValueTest::Refused, kNotSet, kRead},
    {"Success", TValueTest::Refused, kNotSet, kRead},
    {"SettleCardCount", TValueTest::Refused, kNotSet, kRead},
    {"SettleCardData", TValueTest::Refused, kNotSet, kNoLine},
    {"Time", TValueTest::Refused, kNotSet, kRead},
    {"Timeout", TValueTest::Integer, kNotSet, kRead},
    {"TotalsData", TValueTest::Refused, kNotSet, kRead},
    {"Track1", TValueTest::Refused, kNotSet, kRead},
    {"Track2", TValueTest::Text, kSets, kRead},
    {"TxnType", TValueTest::TxnType, kSets, kRead},
    {"VersionMajor", TValueTest::Refused, kNotSet, kRead},
    {"VersionMinor", TValueTest::Refused, kNotSet, kRead},
    {"VersionRevision", TValueTest::Refused, kNotSet, kRead},
    {"TxnRef", TValueTest::Text, kSets, kRead},
    {"LastTxnSuccess", TValueTest::Refused, kNotSet, kRead},
    {"ZynReservedString1", TValueTest::Text, kSets, kNoLine},
    {"CardName", TValueTest::Refused, kNotSet, kRead},
};

constexpr std::string_view kDialogPositions[] = {
    "TopLeft",  "TopCenter",  "TopRight",     "MidLeft",     "Center",
    "MidRight", "BottomLeft", "BottomCenter", "BottomRight",
};
constexpr std::string_view kDialogTypes[] = {"Standard"};
constexpr std::string_view kTxnTypes[] = {
    "B", "P", "R", "A", "C", "L", "S", "P", "L", "U", "H", "I", "0",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "!", "%", "&", "@",
};

// A response writes an amount's cents in 9 characters; a longer text would lose digits.
constexpr int64_t kMaxCents = 999'999'999;
// The minus sign takes one of the 9 characters: -99999999 is 9 characters long, while -100000000
// would need 10.
constexpr int64_t kMinCents = -99'999'999;

// The mask receives the raw value after '=', untrimmed.
struct TCardField {
  std::string_view name;
  std::string (*mask)(std::string_view value);
};
constexpr TCardField kCardFields[] = {
    {"Pan", MaskCardNumber},
    {"Track1", MaskTrack1},
    {"Track2", MaskTrack2},
};

// The line's value masked when its name is a card field's.
void MaskCardFieldLine(std::string_view line, std::string& out) {
  // A line without '=' is copied unchanged. The name is trimmed and compared without case, so "
  // pan =4111..." matches. Everything up to and including '=' is copied as it is, and only the
  // value goes through the mask.
  const size_t equals = line.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view name = TrimView(line.substr(0, equals));
    for (const TCardField& field : kCardFields) {
      if (!SameText(name, field.name)) continue;
      out.append(line.substr(0, equals + 1));
      out.append(field.mask(line.substr(equals + 1)));
      return;
    }
  }
  out.append(line);
}

// Optional leading blanks, an optional sign, decimal digits and nothing else, within 32 bits.
bool TryDecimalInt32(std::string_view text, int32_t& value) {
  // Empty or all-blank text fails. from_chars accepts '-' but not '+', so a single '+' is stripped
  // by hand, and "+-5" is refused explicitly. "  +42" gives 42. Trailing characters, inner blanks
  // ("+ 5") and values outside int32 fail, because the parse must consume the whole text without
  // error.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Compared through SameText, so "center" matches "Center".
bool IsOneOf(std::string_view text, std::span<const std::string_view> list) {
  return std::ranges::any_of(list,
                             [text](std::string_view entry) { return SameText(entry, text); });
}

// Each two-character part goes through TryDecimalInt32, so its rules on blanks and signs apply to
// each part. "0925" gives month 9 and passes; "1325" fails on the month; the year part is not
// range-checked.
bool IsExpiry(std::string_view text) {
  int32_t month = 0;
  int32_t year = 0;
  return text.size() == 4 && TryDecimalInt32(text.substr(0, 2), month) && month >= 1 &&
         month <= 12 && TryDecimalInt32(text.substr(2, 2), year);
}

// Blanks are trimmed first, so empty or all-blank text passes, because all_of over no characters
// is true.
bool IsUpToSixDigits(std::string_view text) {
  const std::string_view digits = TrimView(text);
  return digits.size() <= 6 &&
         std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

// The value a text stands for under a test; nullopt when it fails the test.
std::optional<platform::PayValue> TestValue(TValueTest test, std::string_view text) {
  // Amount, Integer and Flag return typed values. Every other passing test falls through to return
  // the text itself as a string, untrimmed.
  int32_t number = 0;
  switch (test) {
    case TValueTest::Refused:
      return std::nullopt;
    case TValueTest::Amount:
      // The 32-bit parse runs first, then the range check. kMaxCents lies within int32, so "1250"
      // becomes FromCents(1250), while "1000000000" parses and is then refused.
      if (!TryDecimalInt32(text, number) || number > kMaxCents || number < kMinCents) {
        return std::nullopt;
      }
      return platform::Currency::FromCents(number);
    case TValueTest::Integer:
      if (!TryDecimalInt32(text, number)) return std::nullopt;
      return number;
    case TValueTest::Flag:
      if (text != "0" && text != "1") return std::nullopt;
      return text == "1";
    case TValueTest::Expiry:
      if (!IsExpiry(text)) return std::nullopt;
      break;
    case TValueTest::Digits6:
      if (!IsUpToSixDigits(text)) return std::nullopt;
      break;
    case TValueTest::DialogPosition:
      if (!IsOneOf(text, kDialogPositions)) return std::nullopt;
      break;
    case TValueTest::DialogType:
      if (!IsOneOf(text, kDialogTypes)) return std::nullopt;
      break;
    case TValueTest::TxnType:
      if (!IsOneOf(text, kTxnTypes)) return std::nullopt;
      break;
    case TValueTest::Text:
      break;
  }
  return std::string(text);
}

}  // namespace

std::span<const TPropertyName> PropertyNames() { return kPropertyNames; }

// A linear search that returns the first match without case, as an index from the pointer
// difference: "amtcash" gives 2.
int FindPropertyName(std::string_view name) {
  const auto* found = std::ranges::find_if(
      kPropertyNames, [name](const TPropertyName& entry) { return SameText(entry.name, name); });
  return found == std::end(kPropertyNames) ? -1 : static_cast<int>(found - kPropertyNames);
}

// The reserve is only a starting size, since the masks can change a value's length.
std::string TraceRequestText(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  // Lines end with CR, LF or both, as requests come.
  size_t start = 0;
  while (start < text.size()) {
    // When no line break is left, npos is clamped to the text's size, so the last line ends at the
    // end of the text.
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    MaskCardFieldLine(text.substr(start, end - start), masked);
    // A whole run of CR and LF characters is copied untouched, so "A=1\r\n\r\nB=2" keeps its empty
    // line, and no line is passed to the mask for it.
    const size_t next = std::min(text.find_first_not_of("\r\n", end), text.size());
    masked.append(text.substr(end, next - end));
    start = next;
  }
  return MaskCardData(masked);
}

std::span<const std::string_view> DialogPositions() { return kDialogPositions; }
std::span<const std::string_view> DialogTypes() { return kDialogTypes; }
std::span<const std::string_view> TxnTypes() { return kTxnTypes; }

// The position is recorded before any check, so refused, failing and out-of-range positions all
// still appear in GivenFields. A repeated name that is kept overwrites the earlier value in
// values_.
bool TRequest::AssignField(int position, std::string_view text) {
  givenFields_.Add(position);
  if (position < 0 || position >= static_cast<int>(std::size(kPropertyNames))) return false;
  const TPropertyName& entry = kPropertyNames[position];
  std::optional<platform::PayValue> value = TestValue(entry.test, text);
  if (!value) return false;
  if (entry.setsControl) values_[position] = std::move(*value);
  return true;
}

// Restarts the walk at the first given position; it returns -1 at once when no field was given.
int TRequest::FirstField() {
  cursor_ = 0;
  return NextField();
}

int TRequest::NextField() {
  // Once past the end, every later call keeps returning -1 until FirstField resets the cursor.
  if (cursor_ >= givenFields_.Count()) return -1;
  return givenFields_.GetItem(cursor_++);
}

// The pointer points into values_. A std::map entry stays at the same address across later
// insertions, but a repeat of the same name replaces the value it points to.
const platform::PayValue* TRequest::Value(int position) const {
  const auto found = values_.find(position);
  return found == values_.end() ? nullptr : &found->second;
}
