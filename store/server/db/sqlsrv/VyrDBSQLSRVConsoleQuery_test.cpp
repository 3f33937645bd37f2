/*
 * Tests ConsoleQueryRefusal on its own, then RunSQLSRVConsoleQuery against a fresh PostgreSQL
 * database that has the schema installed. The refusal tests compare the exact reason for each
 * text. The fixture tests run real queries and check several things: the column kinds and rows of
 * an answer, the one-line message of each stopped query, that no transaction stays open, and that
 * nothing a stopped query did is left in the database.
 */
#include "store/server/db/sqlsrv/VyrDBSQLSRVConsoleQuery.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/odbc/Statement.h"
#include "store/server/db/sqlsrv/VyrDBConnectionDataModuleSQLSRV.h"
#include "store/server/db/sqlsrv/VyrDBSQLSRVSchema.h"
#include "testing/PostgresCluster.h"

namespace {

using namespace std::chrono_literals;
using platform::odbc::DataSet;
using platform::odbc::FieldKind;

// These are the exact reasons ConsoleQueryRefusal gives, compared as whole strings, so any change
// of wording there must be made here too.
constexpr const char* kOneStatement = "Only one statement may be run";
constexpr const char* kOnlyQueries = "Only a query (SELECT, WITH, VALUES or TABLE) may be run";
constexpr const char* kUnterminated = "The query ends inside a comment or a quoted text";

TEST(ConsoleQueryRefusalTest, OneQueryPassesWhateverItQuotes) {
  // Each text hides a ";" or a second keyword where the check must skip it: a quoted text with a
  // doubled quote, an E'' escape, a quoted name, and dollar quotes with and without a tag. Also
  // included are nested block comments and a line comment, plus "a$b" and "$1", which must not
  // open a dollar quote or the text would end unterminated.
  const char* accepted[] = {
      "SELECT 1",
      "  select 1 ;  -- done",
      "(SELECT 1) UNION (SELECT 2);",
      "WITH t AS (SELECT 1) SELECT * FROM t",
      "VALUES (1), (2)",
      "TABLE TblTerminal",
      "SELECT ';' AS x",
      "SELECT 'a'';b'",
      "SELECT E'\\'; DELETE FROM t'",
      "SELECT \"a;b\" FROM t",
      "SELECT $$;$$, $tag$ ; $ $tag$",
      "SELECT a$b FROM t WHERE x = $1",
      "/* ; /* nested ; */ still ; */ SELECT 1",
      "-- ;\nSELECT 1",
  };
  for (const char* text : accepted) EXPECT_EQ(ConsoleQueryRefusal(text), "") << text;
}

TEST(ConsoleQueryRefusalTest, AnythingButOneQueryIsRefusedWithItsReason) {
  // ";;" counts as a second, empty statement. "selectx" fails because the keyword must stand
  // alone. A text that is empty or holds only a comment gives "No query given", not kOnlyQueries.
  // Each quoting form left open gives kUnterminated.
  const std::pair<const char*, const char*> refused[] = {
      {"SELECT 1; DELETE FROM TblTerminal", kOneStatement},
      {"SELECT 1;;", kOneStatement},
      {"SELECT $$x$$; DROP TABLE t", kOneStatement},
      {"DELETE FROM TblTerminal", kOnlyQueries},
      {"CREATE EXTENSION IF NOT EXISTS pgcrypto", kOnlyQueries},
      {"selectx 1", kOnlyQueries},
      {"COPY TblTerminal TO PROGRAM 'x'", kOnlyQueries},
      {"", "No query given"},
      {" -- nothing", "No query given"},
      {"SELECT 'open", kUnterminated},
      {"SELECT $a$ open", kUnterminated},
      {"SELECT 1 /* open", kUnterminated},
      {"SELECT \"open", kUnterminated},
  };
  for (const auto& [text, reason] : refused) EXPECT_EQ(ConsoleQueryRefusal(text), reason) << text;
}

// A fresh database with the current schema, one terminal, and a connection to it.
class PostgresConsoleQueryTest : public ::testing::Test {
 protected:
  // Each test takes its own database from the shared cluster, so its terminal row and TestWipe do
  // not reach other tests. The server field joins the cluster's folder and port with a comma.
  void SetUp() override {
    testing_support::PostgresCluster& cluster = testing_support::PostgresCluster::Shared();
    details_.SQLSRVServer = cluster.Folder() + "," + std::to_string(cluster.Port());
    details_.SQLSRVDatabase = cluster.CreateDatabase();
    details_.DatabaseUsername = cluster.UserName();
    db_.Connect(SQLSRVServerTarget(details_));
    InstallSQLSRVSchema(db_);
    // This is the single terminal row that the later counts expect to find, still one, after the
    // stopped queries.
    db_.ExecuteDirect(
        "INSERT INTO TblTerminal (CaID, CatID, CurrentlyOnline, InsertionDateTime) VALUES "
        "('CA1', '12345678', TRUE, '2026-03-14 10:11:12')");
    // TestWipe deletes inside a function body, where the text check cannot see it, so only the
    // read-only transaction can stop "SELECT TestWipe()".
    db_.ExecuteDirect(
        "CREATE FUNCTION TestWipe() RETURNS INTEGER LANGUAGE sql AS "
        "'DELETE FROM TblTerminal RETURNING 1'");
  }

  // Runs outside RunSQLSRVConsoleQuery and returns the first field of the first row, or "" when
  // there is no row. It is used to inspect the database after console queries.
  std::string Scalar(const std::string& query) {
    platform::odbc::Statement statement(db_, query);
    statement.Execute();
    return statement.Fetch() ? statement.Field(0).AsString() : std::string();
  }

  TVyrDBConnectionDetails details_;
  platform::odbc::Connection db_;
};

// Unquoted names come back lower-cased, as the server folds them, yet FieldByName still finds
// "CaID" and "Amount" in mixed case.
TEST_F(PostgresConsoleQueryTest, AQueryAnswersWithColumnKindsAndRows) {
  DataSet rows = RunSQLSRVConsoleQuery(
      db_,
      "SELECT TerminalID_PK, CaID, CurrentlyOnline, InsertionDateTime, 2.5::float8 AS Amount, "
      "CAST(7 AS SMALLINT) AS Small FROM TblTerminal",
      5s);
  const std::pair<const char*, FieldKind> columns[] = {
      {"terminalid_pk", FieldKind::Integer},
      {"caid", FieldKind::String},
      {"currentlyonline", FieldKind::Boolean},
      {"insertiondatetime", FieldKind::DateTime},
      {"amount", FieldKind::Float},
      {"small", FieldKind::Smallint},
  };
  ASSERT_EQ(rows.Columns().size(), std::size(columns));
  for (size_t i = 0; i < std::size(columns); ++i) {
    EXPECT_EQ(rows.Columns()[i].name, columns[i].first);
    EXPECT_EQ(rows.Columns()[i].kind, columns[i].second) << columns[i].first;
  }
  ASSERT_EQ(rows.RecordCount(), 1);
  rows.First();
  EXPECT_EQ(rows.FieldByName("CaID").AsString(), "CA1");
  EXPECT_TRUE(rows.FieldByName("CurrentlyOnline").AsBoolean());
  EXPECT_DOUBLE_EQ(rows.FieldByName("Amount").AsFloat(), 2.5);
  EXPECT_FALSE(db_.InTransaction());
}

// The first two cases are refused by the text check with its exact reason. SELECT INTO, the
// function write, the data-changing WITH and nextval (which advances a sequence) are stopped by
// the read-only transaction. pg_sleep runs into the 200 ms limit, and the last two hit the answer
// size limit, once with one large value and once with many rows.
TEST_F(PostgresConsoleQueryTest, WritesAndRunawaysAreStoppedAndChangeNothing) {
  const std::pair<const char*, const char*> stopped[] = {
      {"SELECT 1; DELETE FROM TblTerminal", kOneStatement},
      {"CREATE EXTENSION IF NOT EXISTS pgcrypto", kOnlyQueries},
      {"SELECT * INTO TblCopy FROM TblTerminal",
       "The query would change data and was stopped: ERROR: cannot execute SELECT INTO in a "
       "read-only transaction"},
      {"SELECT TestWipe()", "would change data"},
      {"WITH d AS (DELETE FROM TblTerminal RETURNING *) SELECT * FROM d", "would change data"},
      {"SELECT nextval('tblterminal_terminalid_pk_seq')", "would change data"},
      {"SELECT pg_sleep(30)", "The query ran longer than the 200 ms allowed and was stopped"},
      {"SELECT repeat('x', 600000)", "The answer would be larger than"},
      {"SELECT n, 'a row of the answer' FROM generate_series(1, 50000) n",
       "The answer would be larger than"},
  };
  // Reasons are matched as substrings, since the server's own error text follows the fixed prefix.
  for (const auto& [text, reason] : stopped) {
    try {
      RunSQLSRVConsoleQuery(db_, text, 200ms);
      ADD_FAILURE() << text << " ran";
    } catch (const TConsoleQueryError& error) {
      // One line a console can show.
      const std::string what = error.what();
      EXPECT_NE(what.find(reason), std::string::npos) << text << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    // This is checked after every case, failed ones included. An open transaction here would also
    // break the next call's requirement that the connection is not in a transaction.
    EXPECT_FALSE(db_.InTransaction()) << text;
  }
  // On PostgreSQL, booleans concatenated with || become "true", so "1 true true" means one
  // terminal, no TblCopy and no pgcrypto extension.
  EXPECT_EQ(Scalar("SELECT count(*) || ' ' || (to_regclass('tblcopy') IS NULL) || ' ' || "
                   "NOT EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pgcrypto') FROM "
                   "TblTerminal"),
            "1 true true");
  // The time limit and read-only ended with the query: the connection writes again.
  EXPECT_EQ(Scalar("SHOW statement_timeout"), "0");
  db_.ExecuteDirect("INSERT INTO TblTerminal (CaID) VALUES ('CA2')");
  EXPECT_EQ(Scalar("SELECT count(*) FROM TblTerminal"), "2");
}

// A query's own mistake surfaces as OdbcError, not TConsoleQueryError. A rollback does not release
// a session-level advisory lock, so the second connection obtaining lock 4242 shows that the run
// also lets go of such locks.
TEST_F(PostgresConsoleQueryTest, AQueryMistakeIsADatabaseErrorAndLocksDoNotOutliveIt) {
  EXPECT_THROW(RunSQLSRVConsoleQuery(db_, "SELECT * FROM NoSuchTable", 5s),
               platform::odbc::OdbcError);
  EXPECT_FALSE(db_.InTransaction());
  RunSQLSRVConsoleQuery(db_, "SELECT pg_advisory_lock(4242)", 5s);
  platform::odbc::Connection other;
  other.Connect(SQLSRVServerTarget(details_));
  platform::odbc::Statement free(other, "SELECT pg_try_advisory_lock(4242)");
  free.Execute();
  ASSERT_TRUE(free.Fetch());
  EXPECT_TRUE(free.Field(0).AsBoolean());
}

}  // namespace
