#pragma once

// The embedded store database's schema: the SQL text of VyrDBAccessSchema.sql (compiled in), read
// as statements that can be run one object at a time, and the rules its names and keys follow.
// Statements run on a connection to the SQLite database through the ODBC driver.
//
// Thread: the routines hold no state but the parsed schema, made once on first use.

#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/Connection.h"

enum class TSchemaStatementKind { Table, Index, View, Rows };

// One statement of the schema file.
struct TSchemaStatement {
  TSchemaStatementKind Kind = TSchemaStatementKind::Table;
  std::string Object;   // the table, index or view created; for Rows the table filled
  std::string Table;    // the table an index is on; the table itself for Table and Rows
  bool Unique = false;  // Index: unique
  std::string Column;   // Index: its (first) column
  std::string Text;     // without the closing ";"
};

// The text of VyrDBAccessSchema.sql as it was built in.
std::string_view AccessSchemaSql();

// The schema's statements in file order.
const std::vector<TSchemaStatement>& AccessSchemaStatements();
// What creates `object` (a table with the rows it starts with, an index, a view), in file order;
// names compare without case. Empty for a name the schema does not have.
std::vector<const TSchemaStatement*> SchemaStatementsOf(std::string_view object);
// The definition of `column` in the CREATE TABLE of `table`, as ADD COLUMN takes it
// ("VARCHAR(50) COLLATE NOCASE"); empty when the schema has no such column.
std::string SchemaColumnDefinition(std::string_view table, std::string_view column);
// The schema's spelling of a column name read without case ("terminalid" gives "TerminalID");
// a name no table has is given back as it is. PostgreSQL folds the names of a query to lower
// case, SQLite keeps them as the query writes them: through this both answer alike.
std::string SchemaColumnName(std::string_view name);

// Index names are unique in a database, while the indexes are known by names reused across
// tables ("IdxLaneID" on two tables): the stored name is the table's, "_" and the known name.
std::string AccessIndexName(std::string_view table, std::string_view name);
// Whether `table` has the index "Name;U;Column" or "Name;N;Column" (the known name): stored
// name, uniqueness and column must all match.
bool HasAccessIndex(platform::odbc::Connection& connection, std::string_view table,
                    std::string_view description);

// Whether the database holds no table, view or index at all (a new or emptied file).
bool IsEmptyDatabase(platform::odbc::Connection& connection);
// Gives an empty database the current schema, all of it or nothing. Raises OdbcError.
void CreateAccessSchema(platform::odbc::Connection& connection);

// Text keys (CaID, CatID, acquirer, client names) arrive blank-padded from store clients and
// trimmed from elsewhere; they are written and looked up without trailing blanks, and their
// columns compare without case, so both forms find the same row.
std::string NormalizedTextKey(std::string_view key);

// The key the connection's last INSERT gave its row: its own insert, never another connection's.
int64_t LastInsertKey(platform::odbc::Connection& connection);

// The file of the connection's main database (as the ODBC layer reads texts: CP1252); "" for a
// database in memory.
std::string MainDatabaseFile(platform::odbc::Connection& connection);
