/*
 * Reads the compiled-in schema SQL once into a list of classified statements and answers questions
 * about it: which statements create an object, how a column is defined, and how the schema spells
 * a column name. Parsing drops blank lines and whole-line "--" comments, joins the remaining lines
 * until a line ends with ";", and classifies each statement by its first words. Function-local
 * statics hold the parsed list and the spelling map, and SchemaStatementsOf hands out pointers
 * into that list for the life of the program. Small connection helpers sit alongside: index lookup
 * by stored name, an emptiness check, all-or-nothing creation, the last insert key and the main
 * file name.
 */
#include "store/server/db/access/VyrDBAccessSchema.h"

#include <stdexcept>
#include <unordered_map>

#include "common/StrUtils.h"
#include "platform/odbc/Catalog.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Transaction.h"

namespace {

// Tabs and other whitespace are not separators, so a tab stays inside a word.
bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '(' || c == ')' || c == ','; }

// The first `count` words of a statement; blanks, brackets and commas separate them.
std::vector<std::string> HeadWords(std::string_view text, size_t count) {
  std::vector<std::string> words;
  size_t pos = 0;
  // Stops after `count` words or at the end of the text. For "CREATE UNIQUE INDEX X ON T (C)" with
  // count 7 it gives CREATE, UNIQUE, INDEX, X, ON, T, C.
  while (words.size() < count && pos < text.size()) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
    // Separators at the end leave an empty span, which is not counted as a word.
    if (pos > start) words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

// Classifies by word position: INSERT INTO name gives Rows, a second word of TABLE or VIEW gives
// that kind named by the third word, and anything else is taken to be an index. For "CREATE INDEX
// T_Idx ON T (Col)", at is 2, so Object is T_Idx, Table is T and Column is Col; UNIQUE shifts each
// of these by one word.
TSchemaStatement Classify(std::string text) {
  TSchemaStatement statement;
  const std::vector<std::string> words = HeadWords(text, 7);
  auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
  if (SameText(word(0), "INSERT")) {
    statement.Kind = TSchemaStatementKind::Rows;
    statement.Object = statement.Table = word(2);
  } else if (SameText(word(1), "TABLE")) {
    statement.Kind = TSchemaStatementKind::Table;
    statement.Object = statement.Table = word(2);
  } else if (SameText(word(1), "VIEW")) {
    statement.Kind = TSchemaStatementKind::View;
    statement.Object = word(2);
  } else {
    // CREATE [UNIQUE] INDEX name ON table (column)
    statement.Kind = TSchemaStatementKind::Index;
    statement.Unique = SameText(word(1), "UNIQUE");
    const size_t at = statement.Unique ? 3 : 2;
    statement.Object = word(at);
    statement.Table = word(at + 2);
    statement.Column = word(at + 3);
  }
  // A statement too short to name its object throws, and that throw comes out of the first call to
  // AccessSchemaStatements.
  if (statement.Object.empty()) throw std::logic_error("Schema statement not understood: " + text);
  statement.Text = std::move(text);
  return statement;
}

std::vector<TSchemaStatement> ParseSchema(std::string_view sql) {
  std::vector<TSchemaStatement> statements;
  std::string current;
  size_t pos = 0;
  while (pos < sql.size()) {
    size_t end = sql.find('\n', pos);
    if (end == std::string_view::npos) end = sql.size();
    const std::string_view line = sql.substr(pos, end - pos);
    pos = end + 1;
    const std::string_view trimmed = TrimView(line);
    if (trimmed.empty() || trimmed.starts_with("--")) continue;
    // Keeps line breaks inside a statement, because ForEachColumn later reads one column
    // definition per line.
    if (!current.empty()) current += '\n';
    if (trimmed.ends_with(';')) {
      // A statement ends on a line whose trimmed text ends with ";". Only the text before the last
      // ";" is kept, so Text has no closing semicolon.
      current += line.substr(0, line.rfind(';'));
      statements.push_back(Classify(std::move(current)));
      current.clear();
    } else {
      current += line;
    }
  }
  // Any text left after the last ";" is an error rather than being dropped.
  if (!TrimView(current).empty()) throw std::logic_error("Schema ends inside a statement");
  return statements;
}

}  // namespace

const std::vector<TSchemaStatement>& AccessSchemaStatements() {
  // The language builds this once, on the first call; if the parse throws, the next call tries to
  // build it again.
  static const std::vector<TSchemaStatement> statements = ParseSchema(AccessSchemaSql());
  return statements;
}

// Compares names without case against Object. A table with starting rows yields its CREATE and
// each of its INSERTs, because Rows statements name the table as their Object.
std::vector<const TSchemaStatement*> SchemaStatementsOf(std::string_view object) {
  std::vector<const TSchemaStatement*> found;
  for (const TSchemaStatement& statement : AccessSchemaStatements()) {
    if (SameText(statement.Object, object)) found.push_back(&statement);
  }
  return found;
}

namespace {

// Each column of a CREATE TABLE statement, in order: its name and its definition.
template <typename Visit>
void ForEachColumn(const TSchemaStatement& table, Visit&& visit) {
  // Skips the first line (the CREATE line) and treats each later line as one column. The line is
  // trimmed, loses a trailing comma, and is split at its first blank. Lines without a blank, such
  // as a lone ")", are not visited.
  const std::string_view text = table.Text;
  size_t pos = text.find('\n');
  while (pos != std::string_view::npos) {
    const size_t end = text.find('\n', pos + 1);
    std::string_view line = TrimView(text.substr(pos + 1, end - pos - 1));
    pos = end;
    if (line.ends_with(',')) line.remove_suffix(1);
    const size_t blank = line.find(' ');
    if (blank != std::string_view::npos)
      visit(line.substr(0, blank), TrimView(line.substr(blank + 1)));
  }
}

}  // namespace

std::string SchemaColumnDefinition(std::string_view table, std::string_view column) {
  std::string definition;
  for (const TSchemaStatement* statement : SchemaStatementsOf(table)) {
    if (statement->Kind != TSchemaStatementKind::Table) continue;
    ForEachColumn(*statement, [&](std::string_view name, std::string_view rest) {
      // Only the first match is kept, searching the tables in file order, and the definition comes
      // back as the schema writes it.
      if (definition.empty() && SameText(name, column)) definition = rest;
    });
  }
  return definition;
}

std::string SchemaColumnName(std::string_view name) {
  // The first table of the file that has the name spells it.
  static const std::unordered_map<std::string, std::string> spellings = [] {
    std::unordered_map<std::string, std::string> found;
    for (const TSchemaStatement& statement : AccessSchemaStatements())
      if (statement.Kind == TSchemaStatementKind::Table)
        ForEachColumn(statement, [&](std::string_view column, std::string_view) {
          // Because emplace never replaces an existing key, the first table in file order that has
          // the name decides its spelling.
          found.emplace(LowerCase(column), std::string(column));
        });
    return found;
  }();
  const auto spelling = spellings.find(LowerCase(name));
  return spelling == spellings.end() ? std::string(name) : spelling->second;
}

std::string AccessIndexName(std::string_view table, std::string_view name) {
  // For example, ("TblTransaction", "IdxLaneID") gives "TblTransaction_IdxLaneID".
  return std::string(table) + "_" + std::string(name);
}

bool HasAccessIndex(platform::odbc::Connection& connection, std::string_view table,
                    std::string_view description) {
  const size_t semicolon = description.find(';');
  if (semicolon == std::string_view::npos) return false;
  // The part from the ";" on, including the ";", is appended unchanged. So "IdxLaneID;N;LaneID" on
  // TblTransaction is looked up as "TblTransaction_IdxLaneID;N;LaneID".
  return platform::odbc::HasIndex(connection, table,
                                  AccessIndexName(table, description.substr(0, semicolon)) +
                                      std::string(description.substr(semicolon)));
}

bool IsEmptyDatabase(platform::odbc::Connection& connection) {
  platform::odbc::Statement count(connection, "SELECT COUNT(*) FROM sqlite_master");
  count.Execute();
  // sqlite_master lists every table, view, index and trigger. If no row comes back, the database
  // counts as not empty.
  return count.Fetch() && count.Field(0).AsInteger() == 0;
}

void CreateAccessSchema(platform::odbc::Connection& connection) {
  platform::odbc::Transaction transaction(connection);
  for (const TSchemaStatement& statement : AccessSchemaStatements())
    connection.ExecuteDirect(statement.Text);
  // Commit is reached only after every statement ran. On a throw the transaction is left
  // uncommitted, and the schema test expects nothing to be added.
  transaction.Commit();
}

// Only trailing blanks go and case is kept, so lookups rely on the columns comparing without case.
std::string NormalizedTextKey(std::string_view key) { return TrimRight(key); }

int64_t LastInsertKey(platform::odbc::Connection& connection) {
  platform::odbc::Statement key(connection, "SELECT last_insert_rowid()");
  key.Execute();
  // Reads SQLite's last_insert_rowid for this connection; -1 when no row comes back.
  return key.Fetch() ? key.Field(0).AsInt64() : -1;
}

std::string MainDatabaseFile(platform::odbc::Connection& connection) {
  platform::odbc::Statement file(connection,
                                 "SELECT file FROM pragma_database_list WHERE name = 'main'");
  file.Execute();
  std::string name = file.Fetch() ? file.Field(0).AsString() : std::string();
  file.Close();
  return name;
}
