#include "store/server/db/sqlsrv/VyrDBSQLSRVConsoleQuery.h"

#include <array>
#include <vector>

#include "common/StrUtils.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/server/db/ConsoleAnswerSize.h"

namespace {

using platform::odbc::OdbcError;

constexpr std::array<std::string_view, 4> kQueryWords = {"SELECT", "WITH", "VALUES", "TABLE"};

constexpr std::string_view kUnterminated = "The query ends inside a comment or a quoted text";

// SQLSTATEs of the two ways the server stops a query that is not allowed.
constexpr std::string_view kReadOnlyViolation = "25006";
constexpr std::string_view kQueryCanceled = "57014";

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Walks a query text as the server's scanner does, skipping what cannot end a statement.
class QueryScanner {
 public:
  explicit QueryScanner(std::string_view text) : text_(text) {}

  // Skips blanks and comments; false when a comment runs to the end of the text.
  bool SkipSpace() {
    while (pos_ < text_.size()) {
      if (text_.substr(pos_).starts_with("--")) {
        pos_ = text_.find('\n', pos_);
        if (pos_ == std::string_view::npos) pos_ = text_.size();
      } else if (text_.substr(pos_).starts_with("/*")) {
        // Block comments nest.
        int depth = 0;
        do {
          if (text_.substr(pos_).starts_with("/*")) {
            ++depth;
            pos_ += 2;
          } else if (text_.substr(pos_).starts_with("*/")) {
            --depth;
            pos_ += 2;
          } else {
            ++pos_;
          }
        } while (depth > 0 && pos_ < text_.size());
        if (depth > 0) return false;
      } else if (static_cast<unsigned char>(text_[pos_]) <= ' ') {
        ++pos_;
      } else {
        return true;
      }
    }
    return true;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Current() const { return text_[pos_]; }

  // The word at the current position (letters, digits, "_"), consumed.
  std::string_view Word() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Consumes one token that is not a blank or a comment; false when a quoted text, quoted name or
  // dollar-quoted body runs to the end of the text.
  bool SkipToken() {
    const char c = text_[pos_];
    if (c == '\'') return SkipQuoted('\'', pos_ > 0 && IsEscapePrefix(pos_ - 1));
    if (c == '"') return SkipQuoted('"', false);
    if (c == '$' && (pos_ == 0 || !IsWordChar(text_[pos_ - 1]))) {
      size_t end = pos_ + 1;
      while (end < text_.size() && IsWordChar(text_[end]) &&
             !(end == pos_ + 1 && text_[end] >= '0' && text_[end] <= '9'))
        ++end;
      if (end < text_.size() && text_[end] == '$') {
        const std::string_view tag = text_.substr(pos_, end + 1 - pos_);
        const size_t close = text_.find(tag, end + 1);
        if (close == std::string_view::npos) return false;
        pos_ = close + tag.size();
        return true;
      }
    }
    if (IsWordChar(c)) {
      Word();
    } else {
      ++pos_;
    }
    return true;
  }

 private:
  // A lone "E" (or "e") before a quote opens a text in which backslashes escape.
  bool IsEscapePrefix(size_t at) const {
    return (text_[at] == 'E' || text_[at] == 'e') && (at == 0 || !IsWordChar(text_[at - 1]));
  }

  bool SkipQuoted(char quote, bool backslashEscapes) {
    size_t at = pos_ + 1;
    while (at < text_.size()) {
      if (backslashEscapes && text_[at] == '\\') {
        at += 2;
      } else if (text_[at] == quote) {
        // A doubled quote stands for itself.
        if (at + 1 < text_.size() && text_[at + 1] == quote) {
          at += 2;
        } else {
          pos_ = at + 1;
          return true;
        }
      } else {
        ++at;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

platform::odbc::DataSet ReadRolledBack(platform::odbc::Connection& connection,
                                       std::string_view text, std::chrono::milliseconds timeout) {
  // A driver left to its default (a data source may be) runs each statement of a transaction
  // under a savepoint of its own, and read-only set there ends with that savepoint: the
  // transaction must begin read-only instead.
  connection.ExecuteDirect("SET default_transaction_read_only = on");
  platform::odbc::Transaction transaction(connection);
  connection.ExecuteDirect("SELECT set_config('statement_timeout', '" +
                           std::to_string(timeout.count()) + "', true)");
  platform::odbc::Statement statement(connection, std::string(text));
  statement.Execute();
  // Row by row, so an answer too large to give is stopped before it is all held.
  std::vector<std::vector<platform::odbc::Value>> rows;
  TConsoleAnswerSize size;
  const size_t columns = statement.Columns().size();
  while (statement.Fetch()) {
    if (!size.AddRow()) throw TConsoleQueryError(ConsoleAnswerTooLargeText());
    std::vector<platform::odbc::Value>& row = rows.emplace_back();
    for (size_t i = 0; i < columns; ++i) {
      if (!size.AddValue(statement.Field(i).AsString().size()))
        throw TConsoleQueryError(ConsoleAnswerTooLargeText());
      row.push_back(statement.Field(i));
    }
  }
  transaction.Rollback();
  return platform::odbc::DataSet(statement.Columns(), std::move(rows));
}

// The server's own line of a driver's error text, without what the driver adds after it.
std::string ServerMessage(std::string_view driverText) {
  std::string_view line = TrimView(driverText.substr(0, driverText.find('\n')));
  if (line.ends_with(';')) line.remove_suffix(1);
  return std::string(line);
}

// Gives the connection back as it was: read-write, and without a lock the query took for the
// session, which would outlive the rollback and could hold up every other module. Never raises:
// on a dead link there is no session left to restore.
void RestoreSession(platform::odbc::Connection& connection) {
  try {
    connection.ExecuteDirect(
        "SELECT set_config('default_transaction_read_only', 'off', false), "
        "pg_advisory_unlock_all()");
  } catch (const OdbcError&) {
  }
}

}  // namespace

std::string ConsoleQueryRefusal(std::string_view text) {
  QueryScanner scanner(text);
  if (!scanner.SkipSpace()) return std::string(kUnterminated);
  while (!scanner.AtEnd() && scanner.Current() == '(') {
    scanner.SkipToken();
    if (!scanner.SkipSpace()) return std::string(kUnterminated);
  }
  if (scanner.AtEnd()) return "No query given";
  const std::string_view first = scanner.Word();
  bool isQuery = false;
  for (std::string_view word : kQueryWords) isQuery |= SameText(first, word);
  if (!isQuery) return "Only a query (SELECT, WITH, VALUES or TABLE) may be run";
  while (true) {
    if (!scanner.SkipSpace()) return std::string(kUnterminated);
    if (scanner.AtEnd()) return {};
    if (scanner.Current() == ';') break;
    if (!scanner.SkipToken()) return std::string(kUnterminated);
  }
  scanner.SkipToken();
  if (!scanner.SkipSpace()) return std::string(kUnterminated);
  return scanner.AtEnd() ? std::string() : "Only one statement may be run";
}

platform::odbc::DataSet RunSQLSRVConsoleQuery(platform::odbc::Connection& connection,
                                              std::string_view text,
                                              std::chrono::milliseconds timeout) {
  const std::string refusal = ConsoleQueryRefusal(text);
  if (!refusal.empty()) throw TConsoleQueryError(refusal);
  try {
    platform::odbc::DataSet rows = ReadRolledBack(connection, text, timeout);
    RestoreSession(connection);
    return rows;
  } catch (const TConsoleQueryError&) {
    RestoreSession(connection);
    throw;
  } catch (const OdbcError& error) {
    RestoreSession(connection);
    if (error.SqlState() == kQueryCanceled) {
      throw TConsoleQueryError("The query ran longer than the " + std::to_string(timeout.count()) +
                               " ms allowed and was stopped");
    }
    if (error.SqlState() == kReadOnlyViolation) {
      throw TConsoleQueryError("The query would change data and was stopped: " +
                               ServerMessage(error.DriverText()));
    }
    throw;
  }
}
