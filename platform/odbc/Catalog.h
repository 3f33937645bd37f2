#pragma once

// What the database says about its own tables, through the ODBC catalog (on SQLite, its own lists
// of a table's columns and indexes, each read in one statement): names compare without case,
// since SQLite keeps the case a table was made with and PostgreSQL folds it.
//
// Thread: the thread that owns the connection.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/Connection.h"

namespace platform::odbc {

struct IndexColumn {
  std::string indexName;
  bool unique = false;
  std::string column;
  friend bool operator==(const IndexColumn&, const IndexColumn&) = default;
};

// The stored name of the table or view named `name`, or none.
std::optional<std::string> FindTable(Connection& connection, std::string_view name);
bool TableExists(Connection& connection, std::string_view name);
// The table's column names, in order; empty when there is no such table.
std::vector<std::string> TableColumns(Connection& connection, std::string_view table);
bool HasColumn(Connection& connection, std::string_view table, std::string_view column);
// One entry per column of each index of the table.
std::vector<IndexColumn> TableIndexes(Connection& connection, std::string_view table);
// Whether the table has the index described as "Name;U;Column" or "Name;N;Column": name,
// uniqueness and column must all match (names without case).
bool HasIndex(Connection& connection, std::string_view table, std::string_view description);

}  // namespace platform::odbc
