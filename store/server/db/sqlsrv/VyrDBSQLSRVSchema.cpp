#include "store/server/db/sqlsrv/VyrDBSQLSRVSchema.h"

#include <set>
#include <stdexcept>

#include "common/StrUtils.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVProcedures.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVRequests.h"

namespace {

// Any fixed number shared by every installer: two modules connecting at once install in turn.
constexpr std::string_view kInstallLock = "SELECT pg_advisory_xact_lock(1478921001)";

// Whether the line opens or closes a "$$" body: an odd number of "$$" in it.
bool TogglesBody(std::string_view line) {
  int marks = 0;
  for (size_t at = line.find("$$"); at != std::string_view::npos; at = line.find("$$", at + 2)) {
    ++marks;
  }
  return marks % 2 == 1;
}

constexpr std::string_view kCreateTable = "CREATE TABLE IF NOT EXISTS ";

// "table.column" of every column the database has, in lower case as the catalog keeps them.
std::set<std::string> ExistingColumns(platform::odbc::Connection& connection) {
  platform::odbc::Statement columns(
      connection,
      "SELECT lower(table_name || '.' || column_name) FROM information_schema.columns "
      "WHERE table_schema = current_schema()");
  columns.Execute();
  std::set<std::string> existing;
  while (columns.Fetch()) existing.insert(columns.Field(0).AsString());
  return existing;
}

// What drops an object a "CREATE OR REPLACE" statement makes. A view goes with the views built on
// it; the file makes those again after it.
struct Replaceable {
  std::string_view create;
  std::string_view drop;
  std::string_view dropAfter;
};

constexpr Replaceable kReplaceables[] = {
    {"CREATE OR REPLACE FUNCTION ", "DROP FUNCTION ", ""},
    {"CREATE OR REPLACE PROCEDURE ", "DROP PROCEDURE ", ""},
    {"CREATE OR REPLACE VIEW ", "DROP VIEW ", " CASCADE"},
};

// Runs a "CREATE OR REPLACE" statement; where an older version made the object with another
// shape (a routine whose result or parameters changed, a view whose columns changed, which the
// server refuses to replace in place), drops that one and makes it anew. The server tries and
// falls back within one block, so the refusal never reaches the installing transaction, whatever
// the driver does with a failed statement.
void CreateOrReplace(platform::odbc::Connection& connection, const std::string& statement,
                     const Replaceable& kind) {
  static constexpr std::string_view kBlockTag = "$vyr_install$", kTextTag = "$vyr_object$";
  if (statement.find(kBlockTag) != std::string::npos ||
      statement.find(kTextTag) != std::string::npos)
    throw std::logic_error("Schema statement holds a quoting tag of the installer");
  const std::string_view rest = std::string_view(statement).substr(kind.create.size());
  const std::string_view name = rest.substr(0, rest.find_first_of("( \n"));
  auto text = [](std::string_view sql) {
    return std::string(kTextTag) + std::string(sql) + std::string(kTextTag);
  };
  const std::string drop = std::string(kind.drop) + std::string(name) + std::string(kind.dropAfter);
  connection.ExecuteDirect(
      "DO " + std::string(kBlockTag) + " BEGIN EXECUTE " + text(statement) +
      "; EXCEPTION WHEN invalid_function_definition OR invalid_table_definition THEN EXECUTE " +
      text(drop) + "; EXECUTE " + text(statement) + "; END " + std::string(kBlockTag));
}

}  // namespace

std::vector<std::string> SQLSRVColumnsToAdd(std::string_view statement,
                                            const std::set<std::string>& existing) {
  std::vector<std::string> added;
  if (!statement.starts_with(kCreateTable)) return added;
  const size_t open = statement.find(" (", kCreateTable.size());
  if (open == std::string_view::npos) return added;
  const std::string table(statement.substr(kCreateTable.size(), open - kCreateTable.size()));
  const std::string lowerTable = LowerCase(table);
  // A table created by this run has every column; only an older one can lack some.
  if (existing.lower_bound(lowerTable + ".") == existing.lower_bound(lowerTable + "/")) {
    return added;
  }
  size_t pos = statement.find('\n', open);
  while (pos != std::string_view::npos) {
    const size_t end = statement.find('\n', pos + 1);
    std::string_view line = TrimView(statement.substr(pos + 1, end - pos - 1));
    pos = end;
    if (line.ends_with(',')) line.remove_suffix(1);
    // A missing key cannot be added to rows that exist; a table lacking it is no older version
    // of ours.
    if (line.empty() || line.starts_with(")") || line.find("PRIMARY KEY") != line.npos) continue;
    const std::string_view column = line.substr(0, line.find(' '));
    if (existing.contains(lowerTable + "." + LowerCase(column))) continue;
    added.push_back("ALTER TABLE " + table + " ADD COLUMN " + std::string(line));
  }
  return added;
}

std::vector<std::string> SplitSQLSRVSchema(std::string_view sql) {
  std::vector<std::string> statements;
  std::string current;
  bool inBody = false;
  size_t pos = 0;
  while (pos < sql.size()) {
    size_t end = sql.find('\n', pos);
    if (end == std::string_view::npos) end = sql.size();
    const std::string_view line = sql.substr(pos, end - pos);
    pos = end + 1;
    const std::string_view trimmed = TrimView(line);
    if (!inBody && (trimmed.empty() || trimmed.starts_with("--"))) continue;
    if (TogglesBody(line)) inBody = !inBody;
    if (!current.empty()) current += '\n';
    if (!inBody && trimmed.ends_with(';')) {
      current += line.substr(0, line.rfind(';'));
      statements.push_back(std::move(current));
      current.clear();
    } else {
      current += line;
    }
  }
  if (inBody || !TrimView(current).empty()) {
    throw std::logic_error("Schema ends inside a statement");
  }
  return statements;
}

void InstallSQLSRVSchema(platform::odbc::Connection& connection) {
  static const std::vector<std::string> statements = [] {
    // The requests' procedures use the message procedures' helpers.
    std::vector<std::string> all;
    for (std::string_view file : {SQLSRVSchemaSql(), SQLSRVProceduresSql(), SQLSRVRequestsSql()}) {
      for (std::string& statement : SplitSQLSRVSchema(file)) all.push_back(std::move(statement));
    }
    return all;
  }();
  platform::odbc::Transaction transaction(connection);
  connection.ExecuteDirect(kInstallLock);
  const std::set<std::string> existing = ExistingColumns(connection);
  for (const std::string& statement : statements) {
    const Replaceable* replaceable = nullptr;
    for (const Replaceable& kind : kReplaceables) {
      if (statement.starts_with(kind.create)) replaceable = &kind;
    }
    if (replaceable != nullptr) {
      CreateOrReplace(connection, statement, *replaceable);
    } else {
      connection.ExecuteDirect(statement);
    }
    // Before the indexes and views that may use the columns an older table lacks.
    for (const std::string& alter : SQLSRVColumnsToAdd(statement, existing))
      connection.ExecuteDirect(alter);
  }
  transaction.Commit();
}
