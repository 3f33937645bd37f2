#pragma once

// The server store database's schema on PostgreSQL: the SQL text of VyrDBSQLSRVSchema.sql
// (compiled in), its statements, and the installer that brings a database to it. The file is
// written so that running it again changes nothing, so installing is also upgrading; a table an
// older version made gets the columns it lacks, and a routine or view it made with another shape
// is made anew.
//
// Thread: the routines hold no state but the parsed schema, made once on first use.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/Connection.h"

// The text of VyrDBSQLSRVSchema.sql as it was built in.
std::string_view SQLSRVSchemaSql();

// The schema's statements in file order, without their closing ";". Raises std::logic_error for
// a file that ends inside a statement or a "$$" body.
std::vector<std::string> SplitSQLSRVSchema(std::string_view sql);

// For a "CREATE TABLE IF NOT EXISTS" statement of the schema whose table exists already: an
// "ALTER TABLE ... ADD COLUMN" for each column (not the key) missing from `existing`, which holds
// "table.column" in lower case for every column the database has. Empty for other statements.
std::vector<std::string> SQLSRVColumnsToAdd(std::string_view statement,
                                            const std::set<std::string>& existing);

// Brings the database to the current schema, the message procedures (VyrDBSQLSRVProcedures.sql)
// and the data requests' procedures (VyrDBSQLSRVRequests.sql), all of it or nothing; installers on
// other connections wait for each other. Raises OdbcError. REQUIRES: `connection` is connected and
// not in a transaction.
void InstallSQLSRVSchema(platform::odbc::Connection& connection);
