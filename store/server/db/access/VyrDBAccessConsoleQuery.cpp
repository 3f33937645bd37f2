#include "store/server/db/access/VyrDBAccessConsoleQuery.h"

#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <thread>
#include <vector>

#include "common/StrUtils.h"
#include "platform/datetime/DateTime.h"
#include "platform/text/Cp1252.h"
#include "store/server/db/ConsoleAnswerSize.h"
#include "store/server/db/VyrDBCommon.h"

namespace {

using platform::odbc::Column;
using platform::odbc::Currency;
using platform::odbc::FieldKind;
using platform::odbc::Value;
using Clock = std::chrono::steady_clock;
using platform::Cp1252ToUtf8;
using platform::Utf8ToCp1252;

constexpr const char* kOnlyOneStatement = "Only one statement may be run";
constexpr const char* kOnlyReading = "Only a query that reads may be run";
// Virtual machine steps between two looks at the clock and the stop.
constexpr int kProgressSteps = 1000;
// A lock let go elsewhere is taken within this.
constexpr std::chrono::milliseconds kLockWaitStep{5};

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Prepared = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The functions a query that reads needs: SQLite's core, aggregate, date, mathematical and
// window functions. Left out are those that reach past the data (load_extension, fts3_tokenizer,
// which gives a memory address), those that make large values from nothing (zeroblob,
// randomblob), and the connection's own state (changes, last_insert_rowid, sqlite_*).
constexpr std::string_view kReadingFunctions[] = {
    "abs",          "acos",         "asin",         "atan",     "atan2",     "avg",
    "ceil",         "ceiling",      "char",         "coalesce", "concat",    "concat_ws",
    "cos",          "count",        "cume_dist",    "date",     "datetime",  "degrees",
    "dense_rank",   "exp",          "first_value",  "floor",    "format",    "glob",
    "group_concat", "hex",          "ifnull",       "iif",      "instr",     "julianday",
    "lag",          "last_value",   "lead",         "length",   "like",      "likelihood",
    "likely",       "ln",           "log",          "log10",    "log2",      "lower",
    "ltrim",        "max",          "min",          "mod",      "nth_value", "ntile",
    "nullif",       "octet_length", "percent_rank", "pi",       "pow",       "power",
    "printf",       "quote",        "radians",      "rank",     "replace",   "round",
    "row_number",   "rtrim",        "sign",         "sin",      "sqrt",      "strftime",
    "string_agg",   "substr",       "substring",    "sum",      "tan",       "time",
    "timediff",     "total",        "trim",         "trunc",    "typeof",    "unhex",
    "unicode",      "unixepoch",    "unlikely",     "upper",
};

// What the authorizer refused first, if anything.
struct TRefusal {
  bool refused = false;
  std::string function;  // when it was a function
};

// What the authorizer lets through: reading tables, recursive queries and the reading functions.
int AuthorizeReading(void* refusal, int action, const char*, const char* function, const char*,
                     const char*) {
  if (action == SQLITE_SELECT || action == SQLITE_READ || action == SQLITE_RECURSIVE)
    return SQLITE_OK;
  const bool reading = action == SQLITE_FUNCTION &&
                       std::any_of(std::begin(kReadingFunctions), std::end(kReadingFunctions),
                                   [&](std::string_view name) { return SameText(name, function); });
  if (reading) return SQLITE_OK;
  auto& first = *static_cast<TRefusal*>(refusal);
  if (!first.refused && action == SQLITE_FUNCTION) first.function = function;
  first.refused = true;
  return SQLITE_DENY;
}

// When the query gives up: at its time limit, at the stop, and for a lock held elsewhere at the
// time limit counted from the wait's start.
struct TQueryLimits {
  Clock::time_point deadline;
  std::chrono::milliseconds lockWait{0};
  const TStopSignal* stop = nullptr;
  Clock::time_point waitingSince;

  bool Stopped() const { return stop != nullptr && stop->Stopped(); }
};

// SQLite's progress handler: non-zero interrupts the statement.
int PastLimit(void* limits) {
  const auto& query = *static_cast<const TQueryLimits*>(limits);
  return Clock::now() > query.deadline || query.Stopped();
}

// SQLite's busy handler: 1 to try the lock again, 0 to give up.
int WaitForLock(void* limits, int count) {
  auto& query = *static_cast<TQueryLimits*>(limits);
  const Clock::time_point now = Clock::now();
  if (count == 0) query.waitingSince = now;
  if (now - query.waitingSince >= query.lockWait) return 0;
  if (query.stop == nullptr) {
    std::this_thread::sleep_for(kLockWaitStep);
    return 1;
  }
  return query.stop->WaitFor(kLockWaitStep) ? 0 : 1;
}

// The ODBC type a declared column type stands for, in the order the words must be tried.
struct DeclaredType {
  const char* word;
  int16_t sqlType;
};
constexpr DeclaredType kDeclaredTypes[] = {
    {"TIMESTAMP", SQL_TYPE_TIMESTAMP},
    {"DATETIME", SQL_TYPE_TIMESTAMP},
    {"DATE", SQL_TYPE_DATE},
    {"TIME", SQL_TYPE_TIME},
    {"BOOL", SQL_BIT},
    {"BIT", SQL_BIT},
    {"TINYINT", SQL_TINYINT},
    {"SMALLINT", SQL_SMALLINT},
    {"BIGINT", SQL_BIGINT},
    {"INT", SQL_INTEGER},
    {"CHAR", SQL_VARCHAR},
    {"TEXT", SQL_VARCHAR},
    {"CLOB", SQL_VARCHAR},
    {"REAL", SQL_DOUBLE},
    {"FLOA", SQL_DOUBLE},
    {"DOUB", SQL_DOUBLE},
    {"DEC", SQL_DECIMAL},
    {"NUMERIC", SQL_DECIMAL},
    {"BLOB", SQL_VARBINARY},
    {"BINARY", SQL_VARBINARY},
};

// The numbers in "(size)" or "(size, decimals)" of a declared type.
void ReadSize(std::string_view declared, Column& column) {
  const size_t open = declared.find('(');
  if (open == std::string_view::npos) return;
  const char* at = declared.data() + open + 1;
  const char* end = declared.data() + declared.size();
  while (at < end && *at == ' ') ++at;
  at = std::from_chars(at, end, column.size).ptr;
  while (at < end && (*at == ' ' || *at == ',')) ++at;
  std::from_chars(at, end, column.decimals);
}

// A column as the ODBC layer would describe it: from its declared type, or, for an expression,
// from the storage class of its first value.
Column DescribeColumn(sqlite3_stmt* statement, int index, bool hasRow) {
  Column column;
  column.name = Utf8ToCp1252(sqlite3_column_name(statement, index));
  column.sqlType = SQL_VARCHAR;
  if (const char* declared = sqlite3_column_decltype(statement, index)) {
    const std::string upper = UpperCase(declared);
    for (const DeclaredType& type : kDeclaredTypes) {
      if (upper.find(type.word) == std::string::npos) continue;
      column.sqlType = type.sqlType;
      ReadSize(upper, column);
      break;
    }
  } else if (hasRow) {
    switch (sqlite3_column_type(statement, index)) {
      case SQLITE_INTEGER:
        column.sqlType = SQL_INTEGER;
        break;
      case SQLITE_FLOAT:
        column.sqlType = SQL_DOUBLE;
        break;
      case SQLITE_BLOB:
        column.sqlType = SQL_VARBINARY;
        break;
      default:
        break;
    }
  }
  column.kind = platform::odbc::KindOfSqlType(column.sqlType, column.size, column.decimals, false);
  return column;
}

// Reads `width` digits of `text` at `at` into `value`.
bool Digits(std::string_view text, size_t& at, size_t width, int& value) {
  if (at + width > text.size()) return false;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + width, value);
  if (error != std::errc() || end != begin + width) return false;
  at += width;
  return true;
}

bool Separator(std::string_view text, size_t& at, std::string_view allowed) {
  if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// "YYYY-MM-DD", with " HH:MM[:SS[.fff]]" (or "T" before the time) or without, or a time of day
// alone: the forms SQLite's date functions and the ODBC driver write.
bool ParseDateTime(std::string_view text, TDateTime& result) {
  size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  const bool hasDate = text.size() >= 10 && text[4] == '-';
  if (hasDate) {
    if (!Digits(text, at, 4, year) || !Separator(text, at, "-") || !Digits(text, at, 2, month) ||
        !Separator(text, at, "-") || !Digits(text, at, 2, day))
      return false;
    if (at == text.size()) return platform::TryEncodeDate(year, month, day, result);
    if (!Separator(text, at, " T")) return false;
  }
  if (!Digits(text, at, 2, hour) || !Separator(text, at, ":") || !Digits(text, at, 2, minute))
    return false;
  if (Separator(text, at, ":") && !Digits(text, at, 2, second)) return false;
  if (Separator(text, at, ".")) {
    int scale = 100;
    if (at == text.size()) return false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
      ms += (text[at] - '0') * scale;
  }
  if (at != text.size()) return false;
  return hasDate ? platform::TryEncodeDateTime(year, month, day, hour, minute, second, ms, result)
                 : platform::TryEncodeTime(hour, minute, second, ms, result);
}

// A field as its column's kind wants it where the stored value allows; otherwise as stored.
Value ReadValue(sqlite3_stmt* statement, int index, FieldKind kind) {
  Currency amount;
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER: {
      const int64_t value = sqlite3_column_int64(statement, index);
      if (kind == FieldKind::Boolean) return Value::Boolean(value != 0);
      if (kind == FieldKind::Float) return Value::Float(static_cast<double>(value));
      if (kind == FieldKind::Currency &&
          Currency::TryFromDouble(static_cast<double>(value), amount))
        return Value::OfCurrency(amount);
      return Value::Integer(value);
    }
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(statement, index);
      if (kind == FieldKind::Currency && Currency::TryFromDouble(value, amount))
        return Value::OfCurrency(amount);
      return Value::Float(value);
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
      return Value::Bytes(std::string(bytes, bytes + sqlite3_column_bytes(statement, index)));
    }
    default: {
      const std::string_view text(
          reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
          static_cast<size_t>(sqlite3_column_bytes(statement, index)));
      TDateTime when = 0;
      const bool dated =
          kind == FieldKind::DateTime || kind == FieldKind::Date || kind == FieldKind::Time;
      if (dated && ParseDateTime(text, when)) return Value::DateTime(when);
      if (kind == FieldKind::Currency && Currency::TryParse(text, amount))
        return Value::OfCurrency(amount);
      return Value::Text(Utf8ToCp1252(text));
    }
  }
}

// The characters a field takes in the answer: a text's or a blob's length, at most that of a
// number written out for the others.
size_t AnswerCharacters(sqlite3_stmt* statement, int index) {
  constexpr size_t kNumberCharacters = 24;
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
      return 0;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return static_cast<size_t>(sqlite3_column_bytes(statement, index));
    default:
      return kNumberCharacters;
  }
}

std::string TimeLimitText(std::chrono::milliseconds limit) {
  return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                   : std::to_string(limit.count()) + " ms";
}

TAccessConsoleQueryAnswer Refused(std::string reason) {
  TAccessConsoleQueryAnswer answer;
  answer.ErrorText = std::move(reason);
  return answer;
}

// A connection that can only read: opened read-only, no extension loading, no attached
// databases, nothing but reading authorized, defensive against schema tricks, and no value
// longer than an answer may be.
Database OpenReading(const std::string& file, std::string& error, TRefusal& refusal) {
  sqlite3* opened = nullptr;
  const int rc = sqlite3_open_v2(Cp1252ToUtf8(file).c_str(), &opened,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(opened);
  if (rc != SQLITE_OK) {
    error = "Unable to open the database to read it: " +
            std::string(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_db_config(opened, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(opened, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(opened, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(opened, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(opened, SQLITE_LIMIT_LENGTH, static_cast<int>(kConsoleAnswerLimit));
  sqlite3_set_authorizer(opened, AuthorizeReading, &refusal);
  return db;
}

}  // namespace

TAccessConsoleQueryAnswer RunAccessConsoleQuery(const std::string& databaseFile,
                                                std::string_view text,
                                                std::chrono::milliseconds timeLimit,
                                                const TStopSignal* stop) {
  TRefusal refusal;
  std::string error;
  const Database db = OpenReading(databaseFile, error, refusal);
  if (!db) return Refused(error);
  TQueryLimits limits{Clock::now() + timeLimit, timeLimit, stop, {}};
  sqlite3_busy_handler(db.get(), WaitForLock, &limits);

  const std::string query = Cp1252ToUtf8(text);
  const char* rest = query.data();
  const char* end = query.data() + query.size();
  sqlite3_stmt* prepared = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), rest, static_cast<int>(end - rest), &prepared, &rest);
  const Prepared statement(prepared);
  if (!refusal.function.empty())
    return Refused("The function " + Utf8ToCp1252(refusal.function) + " may not be used");
  if (refusal.refused) return Refused(kOnlyReading);
  if (rc != SQLITE_OK) return Refused(Utf8ToCp1252(sqlite3_errmsg(db.get())));
  if (!statement) return Refused("No query given");
  // Only what compiles to nothing (blanks, ";", comments) may follow.
  while (rest < end) {
    const char* from = rest;
    sqlite3_stmt* next = nullptr;
    rc = sqlite3_prepare_v2(db.get(), rest, static_cast<int>(end - rest), &next, &rest);
    const Prepared following(next);
    if (rc != SQLITE_OK || following || rest == from) return Refused(kOnlyOneStatement);
  }
  if (!sqlite3_stmt_readonly(statement.get())) return Refused(kOnlyReading);

  sqlite3_progress_handler(db.get(), kProgressSteps, PastLimit, &limits);
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
  TConsoleAnswerSize size;
  const int count = sqlite3_column_count(statement.get());
  for (;;) {
    rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) break;
    if (columns.empty()) {
      for (int i = 0; i < count; ++i) columns.push_back(DescribeColumn(statement.get(), i, true));
    }
    if (rows.size() == static_cast<size_t>(kAccessConsoleQueryRowLimit)) {
      return Refused("The query answered more than " + std::to_string(kAccessConsoleQueryRowLimit) +
                     " rows and was stopped");
    }
    if (!size.AddRow()) return Refused(ConsoleAnswerTooLargeText());
    std::vector<Value>& row = rows.emplace_back();
    row.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // Counted before it is copied.
      if (!size.AddValue(AnswerCharacters(statement.get(), i)))
        return Refused(ConsoleAnswerTooLargeText());
      row.push_back(ReadValue(statement.get(), i, columns[static_cast<size_t>(i)].kind));
    }
  }
  // Whatever the stop made the statement answer.
  if (rc != SQLITE_DONE && limits.Stopped()) return Refused(std::string(kConsoleQueryCancelled));
  if (rc == SQLITE_TOOBIG) return Refused(ConsoleAnswerTooLargeText());
  if (rc == SQLITE_INTERRUPT) {
    return Refused("The query ran longer than " + TimeLimitText(timeLimit) + " and was stopped");
  }
  if (rc != SQLITE_DONE) return Refused(Utf8ToCp1252(sqlite3_errmsg(db.get())));
  if (columns.empty()) {
    for (int i = 0; i < count; ++i) columns.push_back(DescribeColumn(statement.get(), i, false));
  }
  TAccessConsoleQueryAnswer answer;
  answer.Success = true;
  answer.Rows = platform::odbc::DataSet(std::move(columns), std::move(rows));
  return answer;
}
