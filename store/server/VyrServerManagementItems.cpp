/*
 * Converts between the server's settings and management messages through kSettingsItems, a table
 * that maps each message item to a member pointer in the settings record or in its database
 * connection details; the variant's alternative chooses the formatting in FieldText and the
 * parsing in SetField. SettingsToMsg and SettingsFromMsg walk the table in its order; the password
 * is never sent and is kept when a write leaves it empty. The rest builds the statistics reply,
 * checks that a console query is one SELECT, writes a dataset answer as field and row elements,
 * and cuts password values out of console text before it is traced.
 */
#include "store/server/VyrServerManagementItems.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <variant>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsTypeConversion.h"
#include "common/UtilsWinSock.h"
#include "store/server/VyrServer.h"
#include "store/server/db/access/VyrDBAccessSchema.h"

namespace {

using D = TVyrServerFormData;
using C = TVyrDBConnectionDetails;
using TField = std::variant<std::string D::*, int32_t D::*, bool D::*, TDateTime D::*,
                            std::string C::*, int32_t C::*, TDBType C::*>;

// One table row: a message item and the member it reads from and writes to.
struct TSettingsItem {
  VyrItem item;
  TField field;
};

constexpr auto kPasswordItem = VyrItem::vyrsrvconfigdbPassword;

// SettingsFromMsg stops at the first item it cannot read and names it in the error, so the order
// decides which bad item is reported; the items before it are already set in the caller's copy.
const std::array kSettingsItems = {
    TSettingsItem{VyrItem::vyrsrvconfigdbSelectedDB, &C::Database},
    TSettingsItem{VyrItem::vyrsrvconfigdbConnectionMethod, &C::ConnectionMethod},
    TSettingsItem{VyrItem::vyrsrvconfigdbODBCDatasource, &C::ODBCDatasource},
    TSettingsItem{VyrItem::vyrsrvconfigdbUsername, &C::DatabaseUsername},
    TSettingsItem{kPasswordItem, &C::DatabasePassword},
    TSettingsItem{VyrItem::vyrsrvconfigdbPasswordEncryptType, &C::PasswordEncryptType},
    TSettingsItem{VyrItem::vyrsrvconfigdbSQLSRVServer, &C::SQLSRVServer},
    TSettingsItem{VyrItem::vyrsrvconfigdbSQLSRVDatabase, &C::SQLSRVDatabase},
    TSettingsItem{VyrItem::vyrsrvconfigdbAccessDatabase, &C::AccessDatabase},
    TSettingsItem{VyrItem::vyrsrvconfigVyrClientPortOpen, &D::VyrClientPortOpen},
    TSettingsItem{VyrItem::vyrsrvconfigGUIClientPortOpen, &D::GUIClientPortOpen},
    TSettingsItem{VyrItem::vyrsrvconfigVyrClientPort, &D::VyrClientsPort},
    TSettingsItem{VyrItem::vyrsrvconfigGUIClientPort, &D::VyrGUIPort},
    TSettingsItem{VyrItem::vyrsrvconfigConnectToDBOnStartup, &D::DatabaseConnectOnStartup},
    TSettingsItem{VyrItem::vyrsrvconfigTraceLevel, &D::TraceLevel},
    TSettingsItem{VyrItem::vyrsrvconfigFreezeActive, &D::FreezeActive},
    TSettingsItem{VyrItem::vyrsrvconfigConnectionCountBeforeFreeze,
                  &D::ConnectionCountBeforeFreeze},
    TSettingsItem{VyrItem::vyrsrvconfigConnectionCountMSecs, &D::ConnectionCountMsecs},
    TSettingsItem{VyrItem::vyrsrvconfigThawMSecs, &D::ThawMSecs},
    TSettingsItem{VyrItem::vyrsrvconfigAutoConfigMode, &D::AutoConfigMode},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricMode, &D::TolmaricMode},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricStoreNumber, &D::TolmaricStoreNumber},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricSettleEndOfDay, &D::TolmaricSettleEndOfDay},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricLastSettleDate, &D::TolmaricLastSettleDate},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricAutoPrintOnEndOfDay,
                  &D::TolmaricAutoPrintOnEndOfDay},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricAutoPrintOnSettlement,
                  &D::TolmaricAutoPrintOnSettlement},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricSaveReportFile, &D::TolmaricSaveReportFile},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricLastReport, &D::TolmaricLastReport},
    TSettingsItem{VyrItem::vyrsrvconfigTolmaricLastReportFile, &D::TolmaricLastReportFile},
    TSettingsItem{VyrItem::vyrsrvconfigdbBackupEnabled, &D::DatabaseBackupEnabled},
    TSettingsItem{VyrItem::vyrsrvconfigdbBackupCompactEnabled, &D::DatabaseBackupCompactEnabled},
    TSettingsItem{VyrItem::vyrsrvconfigdbBackupLocation, &D::DatabaseBackupLocation},
    TSettingsItem{VyrItem::vyrsrvconfigdbBackupScheduledTask, &D::DatabaseBackupScheduledTask},
};

// Merges the lambdas into one visitor for std::visit, one call operator per variant alternative.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// The deduction guide lets Overloaded be built from lambdas without template arguments.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The field's value as a reply carries it.
std::string FieldText(const D& data, const TField& field) {
  // Booleans are written as a digit, dates by DateTimeToYMDStr, and the database kind as the
  // number DBTypeToSetting gives.
  return std::visit(
      Overloaded{
          [&](std::string D::*f) { return data.*f; },
          [&](int32_t D::*f) { return std::to_string(data.*f); },
          [&](bool D::*f) { return BoolToDigit(data.*f); },
          [&](TDateTime D::*f) { return DateTimeToYMDStr(data.*f); },
          [&](std::string C::*f) { return data.DBConnection.*f; },
          [&](int32_t C::*f) { return std::to_string(data.DBConnection.*f); },
          [&](TDBType C::*f) { return std::to_string(DBTypeToSetting(data.DBConnection.*f)); },
      },
      field);
}

// "yyyy-mm-dd hh:nn:ss", as DateTimeToYMDStr writes it.
bool TryYMDStrToDateTime(std::string_view text, TDateTime& result) {
  // The length must be exactly that of the pattern before parsing starts.
  if (text.size() != 19) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // sscanf needs a NUL-terminated string, which a string_view does not guarantee.
  const std::string copy(text);
  // %n stores how many characters were consumed; requiring all of them means the whole text
  // matched the pattern, not just a prefix of it.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6 ||
      used != 19)
    return false;
  // The encoder rejects parts that are out of range even when the text parsed.
  return platform::TryEncodeDateTime(year, month, day, hour, minute, second, 0, result);
}

// A decimal integer with an optional sign and blanks around it (no hex forms).
bool ReadInteger(std::string_view text, int32_t& value) {
  // The sign is dropped only for the digit check; the trimmed text with its sign goes to
  // TryStrToInt. Example: " -12 " checks "12" and converts "-12", while a hex form fails the digit
  // check.
  std::string_view digits = TrimView(text);
  if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
  return IsNumericStr(digits) && TryStrToInt(TrimView(text), value);
}

// Sets the field from the request's text; false when the text cannot be read as its kind.
bool SetField(D& data, const TField& field, const std::string& text) {
  return std::visit(Overloaded{
                        [&](std::string D::*f) {
                          // Strings take the text as it is, an empty one included.
                          data.*f = text;
                          return true;
                        },
                        [&](int32_t D::*f) { return ReadInteger(text, data.*f); },
                        [&](bool D::*f) {
                          // Any text reads as a boolean, so this kind never refuses.
                          data.*f = DigitToBool(text);
                          return true;
                        },
                        [&](TDateTime D::*f) {
                          // The YMD form the replies use is tried first, then the platform's
                          // general date parser.
                          return TryYMDStrToDateTime(text, data.*f) ||
                                 platform::TryStrToDateTime(text, data.*f);
                        },
                        [&](std::string C::*f) {
                          data.DBConnection.*f = text;
                          return true;
                        },
                        [&](int32_t C::*f) { return ReadInteger(text, data.DBConnection.*f); },
                        [&](TDBType C::*f) {
                          // Only 0 and 1 are accepted; for example "2" is refused, as is anything
                          // that does not read as an integer.
                          int32_t kind = -1;
                          if (!ReadInteger(text, kind) || (kind != 0 && kind != 1)) return false;
                          data.DBConnection.*f = DBTypeFromSetting(kind);
                          return true;
                        },
                    },
                    field);
}

// Indexed by the FieldKind value; kinds past the end read as the first name.
constexpr std::array<std::string_view, 13> kFieldTypeNames = {
    "unknown",  "string", "smallint", "integer", "word",     "boolean", "float",
    "currency", "bcd",    "date",     "time",    "datatime", "bytes"};

// Appends one element: an opening tag, the value as given, and the closing tag form this answer
// uses throughout.
void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out.append("<").append(name).append(">").append(value);
  out.append("<\\").append(name).append(">");
}

}  // namespace

void SettingsToMsg(const TVyrServerFormData& data, TVyrCLTSRVMsg& msg) {
  // The password item is skipped, so a reply never carries it.
  for (const TSettingsItem& setting : kSettingsItems)
    if (setting.item != kPasswordItem) msg.Item(setting.item) = FieldText(data, setting.field);
}

bool SettingsFromMsg(const TVyrCLTSRVMsg& msg, TVyrServerFormData& data, std::string& error) {
  for (const TSettingsItem& setting : kSettingsItems) {
    const std::string& text = msg.Item(setting.item);
    // An empty password keeps the stored one; every other item is set from its text even when that
    // text is empty.
    if (setting.item == kPasswordItem && text.empty()) continue;
    if (!SetField(data, setting.field, text)) {
      // A database kind gets its own error wording; every other kind gets the general one.
      const bool kind = std::holds_alternative<TDBType C::*>(setting.field);
      error = std::string(kind ? "Unknown database kind in " : "Not a valid value for ") +
              std::string(VyrItemName(setting.item)) + ": \"" + text + "\"";
      return false;
    }
  }
  // Refused as the start refuses them: saved, they would keep the server from starting again.
  for (const auto& [item, port] :
       {std::pair{VyrItem::vyrsrvconfigVyrClientPort, data.VyrClientsPort},
        std::pair{VyrItem::vyrsrvconfigGUIClientPort, data.VyrGUIPort}}) {
    if (!IsListenPort(port)) {
      error = "Not a valid value for " + std::string(VyrItemName(item)) + ": \"" + msg.Item(item) +
              "\" (" + std::string(kListenPortOutOfRange) + ")";
      return false;
    }
  }
  return true;
}

void StatisticsToMsg(const TVyrServerStatistics& statistics, TVyrCLTSRVMsg& msg) {
  // Each counter is loaded on its own, so the values may come from slightly different moments.
  const std::pair<VyrItem, const std::atomic<uint32_t>*> counters[] = {
      {VyrItem::vyrsrvstatsvyrclientscurrent, &statistics.VyrClientsCurrent},
      {VyrItem::vyrsrvstatsvyrclientspeak, &statistics.VyrClientsPeak},
      {VyrItem::vyrsrvstatsguiclientscurrent, &statistics.GUIClientsCurrent},
      {VyrItem::vyrsrvstatsguiclientspeak, &statistics.GUIClientsPeak},
      {VyrItem::vyrsrvstatsvyrclientsmsgsent, &statistics.VyrClientMsgsSent},
      {VyrItem::vyrsrvstatsvyrclientsmsgrecv, &statistics.VyrClientMsgsRecv},
      {VyrItem::vyrsrvstatsguiclientsmsgsent, &statistics.GUIClientMsgsSent},
      {VyrItem::vyrsrvstatsguiclientsmsgrecv, &statistics.GUIClientMsgsRecv},
  };
  for (const auto& [item, counter] : counters) msg.Item(item) = std::to_string(counter->load());
  msg.vyrsrvstatstolmaricreportprintrequired =
      BoolToDigit(statistics.TolmaricReportPrintRequired.load());
}

bool IsSingleSelect(std::string_view query) {
  const std::string_view text = TrimView(query);
  constexpr std::string_view kSelect = "SELECT";
  // StartsText ignores case; a ';' anywhere is refused, even one inside a quoted literal.
  if (!StartsText(kSelect, text) || text.find(';') != std::string_view::npos) return false;
  // "SELECT" on its own is accepted.
  if (text.size() == kSelect.size()) return true;
  // The cast keeps isalnum away from negative values; a letter, digit or '_' after the keyword
  // refuses words such as "SELECTED", while "select * from t" passes.
  const unsigned char next = static_cast<unsigned char>(text[kSelect.size()]);
  return !(std::isalnum(next) || next == '_');
}

std::string_view FieldTypeName(platform::odbc::FieldKind kind) {
  // Kinds outside the table read as "unknown".
  const auto index = static_cast<size_t>(kind);
  return index < kFieldTypeNames.size() ? kFieldTypeNames[index] : kFieldTypeNames[0];
}

std::string DatasetAnswerText(const platform::odbc::DataSet& dataset) {
  std::string out;
  const auto& columns = dataset.Columns();
  for (size_t index = 0; index < columns.size(); ++index) {
    std::string field;
    // One field element per column, carrying its index, display name and type name.
    AppendElement(field, "index", std::to_string(index));
    AppendElement(field, "display", SchemaColumnName(columns[index].name));
    AppendElement(field, "type", FieldTypeName(columns[index].kind));
    AppendElement(out, "field", field);
  }
  // A copy is walked, because moving the cursor needs a non-const dataset and the caller's stays
  // untouched.
  platform::odbc::DataSet rows = dataset;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string row;
    for (size_t index = 0; index < columns.size(); ++index)
      AppendElement(row, "value", rows.Field(index).AsString());
    AppendElement(out, "row", row);
  }
  return out;
}

// Finds the password item's name in a lowercased copy and cuts its value in two forms: an element
// <name>value, cut up to the next '<', and name = "value" (or single quotes), cut up to the
// matching quote. Only the value goes; the tags, '=' and quotes stay. Unquoted values stay too.
std::string WithoutPasswordValue(std::string_view text) {
  const std::string name = LowerCase(VyrItemName(kPasswordItem));
  const std::string lower = LowerCase(text);
  auto skipBlanks = [&](size_t p) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    return p;
  };
  std::string out;
  size_t copied = 0;
  // Each found value is left out: the text up to it is copied, the scan goes on after it.
  auto leaveOut = [&](size_t from, size_t to) {
    out.append(text.substr(copied, from - copied));
    copied = to;
  };
  // The next search starts past both the name and any value just cut, so a name inside a cut value
  // is not looked at again.
  for (size_t found = lower.find(name); found != std::string::npos;
       found = lower.find(name, std::max(found + name.size(), copied))) {
    size_t p = found + name.size();
    if (found > 0 && text[found - 1] == '<' && p < text.size() && text[p] == '>') {
      // When no '<' follows, find gives npos and min clamps it, so the rest of the text is cut.
      leaveOut(p + 1, std::min(text.find('<', p + 1), text.size()));
      continue;
    }
    p = skipBlanks(p);
    if (p >= text.size() || text[p] != '=') continue;
    p = skipBlanks(p + 1);
    // A value that does not start with a quote is not cut.
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
    // Cut up to the next quote of the same kind; with no closing quote, up to the end.
    leaveOut(p + 1, std::min(text.find(text[p], p + 1), text.size()));
  }
  out.append(text.substr(copied));
  return out;
}

std::string ConsoleTraceText(std::string_view text) {
  // Password values are cut first, then CR and LF removed, so the text fits on one trace line.
  return RemoveChars(WithoutPasswordValue(text), "\r\n");
}
