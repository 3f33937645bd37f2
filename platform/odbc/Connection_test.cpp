/*
 * Runs Connection against real drivers: SQLite files in temporary folders, and a shared PostgreSQL
 * cluster with a fresh database for each test. The tests cover failed connects that leave no
 * connection and keep the password out of the error, and data source names read from an ini file
 * named in ODBCINI. They also cover transactions the database ended itself, cancels from a second
 * thread while the owner waits on a lock, and reconnection after the server stops. Statements made
 * before a Reconnect are used again after it.
 */
#include "platform/odbc/Connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/odbc/Statement.h"
#include "testing/PostgresCluster.h"
#include "testing/TempFolder.h"
#include "testing/WaitUntil.h"

namespace platform::odbc {
namespace {

// Returns the error text of a failed Connect, or an empty string when it connected, so that a test
// can search the text.
std::string ConnectError(const ConnectionTarget& target, Connection& db) {
  try {
    db.Connect(target);
  } catch (const OdbcError& error) {
    return error.what();
  }
  return {};
}

// Gives -1 when the count yields no row, so that case never equals a real count.
int64_t RowsOfT(Connection& db) {
  Statement rows(db, "SELECT COUNT(*) FROM T");
  rows.Execute();
  return rows.Fetch() ? rows.Field(0).AsInteger() : -1;
}

TEST(ConnectionTest, AMissingSqliteFileIsAClearErrorAndNoConnection) {
  testing_support::TempFolder folder;
  Connection db;
  // The target sets NoCreat=1, so the driver must refuse the file rather than make it; the last
  // check proves no file was made.
  const std::string error =
      ConnectError(ConnectionTarget::SqliteFile(folder.File("gone.db"), false), db);
  EXPECT_NE(error.find("gone.db"), std::string::npos) << error;
  EXPECT_FALSE(db.IsConnected());
  EXPECT_FALSE(std::filesystem::exists(folder.File("gone.db")));
}

TEST(ConnectionTest, AFileThatIsNotSqliteIsAClearErrorAndNoConnection) {
  testing_support::TempFolder folder;
  // Bytes SQLite does not read until first use. Only the checkStatement run at connect reveals
  // that the file is no database, and the file must come out unchanged.
  const std::string path = folder.Write("notes.db", std::string(4096, 'x'));
  Connection db;
  const std::string error = ConnectError(ConnectionTarget::SqliteFile(path, false), db);
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
  EXPECT_NE(error.find("notes.db"), std::string::npos) << error;
  EXPECT_FALSE(db.IsConnected());
  EXPECT_EQ(testing_support::TempFolder::Read(path), std::string(4096, 'x'));
}

TEST(ConnectionTest, ConnectsByDataSourceName) {
  testing_support::TempFolder folder;
  const std::string ini = folder.Write(
      "odbc.ini", "[QuillStore]\nDriver=SQLite3\nDatabase=" + folder.File("dsn.db") + "\n");
  // The driver manager reads the data source from this file during Connect; the variable is unset
  // right after, so other tests see none.
  setenv("ODBCINI", ini.c_str(), 1);
  Connection db;
  db.Connect(ConnectionTarget::DataSource("QuillStore"));
  unsetenv("ODBCINI");
  EXPECT_TRUE(db.IsConnected());
  EXPECT_NE(db.DriverName().find("sqlite"), std::string::npos) << db.DriverName();
  db.ExecuteDirect("CREATE TABLE T (A VARCHAR(10))");
  Statement insert(db, "INSERT INTO T VALUES (:A)");
  // Lower-case "a" finds the ":A" placeholder here and the column A below, so names match
  // regardless of case.
  insert.ParamByName("a").SetString("\xE9\x80");
  insert.Execute();
  Statement select(db, "SELECT A FROM T");
  select.Execute();
  ASSERT_TRUE(select.Fetch());
  EXPECT_EQ(select.FieldByName("a").AsString(), "\xE9\x80");
  db.Disconnect();
  EXPECT_FALSE(db.IsConnected());
}

TEST(ConnectionTest, AttributesGivenWithADataSourceOverrideItsSettings) {
  testing_support::TempFolder folder;
  const std::string ini = folder.Write(
      "odbc.ini", "[QuillStore]\nDriver=SQLite3\nDatabase=" + folder.File("dsn.db") + "\n");
  setenv("ODBCINI", ini.c_str(), 1);
  ConnectionTarget target = ConnectionTarget::DataSource("QuillStore");
  // The Database attribute follows the DSN in the string and the driver takes it over the ini's
  // value; the file that got the table shows which one won.
  target.attributes = {{"Database", folder.File("other.db")}};
  Connection db;
  EXPECT_NO_THROW(db.Connect(target));
  unsetenv("ODBCINI");
  ASSERT_TRUE(db.IsConnected());
  db.ExecuteDirect("CREATE TABLE T (A INTEGER)");
  db.Disconnect();
  EXPECT_TRUE(std::filesystem::exists(folder.File("other.db")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("dsn.db")));
}

TEST(ConnectionTest, AnUnknownDataSourceIsAnErrorWithoutThePassword) {
  Connection db;
  const std::string error =
      ConnectError(ConnectionTarget::DataSource("NoSuchSource", "quill", "pa55word"), db);
  EXPECT_NE(error.find("NoSuchSource"), std::string::npos) << error;
  // IM002 comes from the driver manager, which found no such data source.
  EXPECT_NE(error.find("SQLSTATE IM002"), std::string::npos) << error;
  EXPECT_EQ(error.find("pa55word"), std::string::npos) << error;
  EXPECT_FALSE(db.IsConnected());
}

// SQLite rolls a transaction back by itself when a write finds the database full (here: at the
// page limit the connection sets); the driver still counts it open. Ending it must leave the
// connection as it should be: the next transaction is one, and both its commit and its rollback
// work.
TEST(ConnectionTest, ATransactionTheDatabaseRolledBackItselfEndsAndTheNextIsATransactionAgain) {
  testing_support::TempFolder folder;
  Connection db;
  db.Connect(ConnectionTarget::SqliteFile(folder.File("full.db"), true));
  db.ExecuteDirect("CREATE TABLE T (A INTEGER, B BLOB)");
  Statement insert(db, "INSERT INTO T VALUES (1, zeroblob(:Size))");
  // Two passes: the first ends the failed transaction with Commit, which must raise, and the
  // second with Rollback, which must not.
  for (const bool commit : {true, false}) {
    // One page leaves no room for a 100000-byte blob. The insert fails and SQLite ends the
    // transaction itself, while the driver still counts it open.
    db.ExecuteDirect("PRAGMA max_page_count = 1");
    db.StartTransaction();
    insert.ParamByName("Size").SetInteger(100000);
    EXPECT_THROW(insert.Execute(), OdbcError);
    // The failed end of a transaction the database no longer has.
    if (commit) {
      EXPECT_THROW(db.Commit(), OdbcError);
    } else {
      EXPECT_NO_THROW(db.Rollback());
    }
    EXPECT_FALSE(db.InTransaction());
    // With room again, a rolled-back insert must leave 0 rows and a committed one must leave 1.
    // That proves StartTransaction began a real transaction and not automatic commit.
    db.ExecuteDirect("PRAGMA max_page_count = 1000000");
    insert.ParamByName("Size").SetInteger(10);
    db.StartTransaction();
    insert.Execute();
    db.Rollback();
    EXPECT_EQ(RowsOfT(db), 0) << "a rolled-back row was kept";
    db.StartTransaction();
    insert.Execute();
    db.Commit();
    EXPECT_EQ(RowsOfT(db), 1);
    // Empties T so the second pass starts again from 0 rows.
    db.ExecuteDirect("DELETE FROM T");
  }
}

// Another connection holds the file's write lock. A statement waiting for it, with a time-out far
// past the test's, ends as soon as the statements are cancelled from another thread, and fails
// as a wait that gave up, not as one refused before it began. Connected again, a statement waits
// for the lock and writes once it goes.
TEST(ConnectionTest, ACancelEndsAWaitForAnotherConnectionsLock) {
  testing_support::TempFolder folder;
  const std::string path = folder.File("locked.db");
  Connection holder;
  holder.Connect(ConnectionTarget::SqliteFile(path, true));
  holder.ExecuteDirect("CREATE TABLE T (A INTEGER)");
  Connection db;
  // A lock wait of 600000 ms is far past how long WaitUntil polls, so only the cancel can end the
  // wait in time.
  db.Connect(ConnectionTarget::SqliteFile(path, false, 600000));
  // BEGIN IMMEDIATE takes the write lock and holds it until ROLLBACK.
  holder.ExecuteDirect("BEGIN IMMEDIATE");
  std::atomic<bool> ended{false};
  std::string state;
  std::thread owner([&] {
    try {
      db.ExecuteDirect("INSERT INTO T VALUES (1)");
    } catch (const OdbcError& error) {
      state = error.SqlState();
    }
    ended = true;
  });
  // Cancels only once the owner is inside its statement, so the cancel hits a running wait rather
  // than refusing the next statement.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return db.Running(); }));
  db.CancelStatements();
  const bool endedAtCancel = testing_support::WaitUntil([&] { return ended.load(); });
  // Releases the lock before join so the thread ends even if the cancel did not end its wait; the
  // test then fails on the expectation instead of hanging.
  holder.ExecuteDirect("ROLLBACK");
  owner.join();
  EXPECT_TRUE(endedAtCancel) << "the wait went on after the cancel";
  EXPECT_NE(state, "");
  // HY008 would come from BeginRunning refusing a statement after the cancel, which would mean the
  // insert never began its wait.
  EXPECT_NE(state, "HY008");

  // Reconnect clears the cancel. This time the insert waits until ROLLBACK frees the lock, then
  // runs with automatic commit.
  db.Reconnect();
  holder.ExecuteDirect("BEGIN IMMEDIATE");
  std::thread writer([&] { db.ExecuteDirect("INSERT INTO T VALUES (2)"); });
  ASSERT_TRUE(testing_support::WaitUntil([&] { return db.Running(); }));
  holder.ExecuteDirect("ROLLBACK");
  writer.join();
  Statement rows(holder, "SELECT A FROM T");
  rows.Execute();
  ASSERT_TRUE(rows.Fetch());
  // The first row read is 2: the cancelled insert wrote nothing.
  EXPECT_EQ(rows.Field(0).AsInteger(), 2);
}

// A transaction open when the statements are cancelled is rolled back at its commit, which fails:
// whatever its statements did is never kept after the cancel. Once connected again it commits.
TEST(ConnectionTest, ATransactionOpenAtACancelIsNeverCommitted) {
  testing_support::TempFolder folder;
  Connection db;
  db.Connect(ConnectionTarget::SqliteFile(folder.File("cancel.db"), true));
  db.ExecuteDirect("CREATE TABLE T (A INTEGER)");
  db.StartTransaction();
  db.ExecuteDirect("INSERT INTO T VALUES (1)");
  // Cancels while a transaction is open and no statement is running.
  db.CancelStatements();
  try {
    // A commit after the cancel rolls back and raises HY008, and leaves no transaction counted.
    db.Commit();
    ADD_FAILURE() << "committed after the cancel";
  } catch (const OdbcError& error) {
    EXPECT_EQ(error.SqlState(), "HY008") << error.what();
  }
  EXPECT_FALSE(db.InTransaction());
  db.Reconnect();
  // The row inserted before the cancel is gone.
  EXPECT_EQ(RowsOfT(db), 0);
  db.StartTransaction();
  db.ExecuteDirect("INSERT INTO T VALUES (2)");
  db.Commit();
  EXPECT_EQ(RowsOfT(db), 1);
}

class PostgresConnectionTest : public ::testing::Test {
 protected:
  // The cluster is shared across tests; CreateDatabase gives each test its own database, so tables
  // named T never clash.
  testing_support::PostgresCluster& cluster_ = testing_support::PostgresCluster::Shared();
  const std::string database_ = cluster_.CreateDatabase();

  // The host is the folder of the server's socket; the empty password writes no PWD.
  ConnectionTarget OverSocket() const {
    return ConnectionTarget::Postgres(cluster_.Folder(), cluster_.Port(), database_,
                                      cluster_.UserName(), "");
  }
  // TCP to the loopback address, where the password is checked.
  ConnectionTarget OverTcp(const std::string& user, const std::string& password) const {
    return ConnectionTarget::Postgres("127.0.0.1", cluster_.Port(), database_, user, password);
  }
};

TEST_F(PostgresConnectionTest, AStoppedServerIsSeenOnTheNextCallAndAReconnectionFollowsItsStart) {
  Connection db;
  db.Connect(OverSocket());
  db.ExecuteDirect("CREATE TABLE T (A INTEGER)");
  Statement insert(db, "INSERT INTO T VALUES (:A)");
  insert.ParamByName("A").SetInteger(1);
  insert.Execute();
  // The stop reaches the client only at its next call.
  cluster_.Stop();
  EXPECT_TRUE(db.IsConnected());  // nothing has told it yet
  try {
    insert.Execute();
    ADD_FAILURE() << "ran against a stopped server";
  } catch (const OdbcError& error) {
    EXPECT_TRUE(error.IsLinkFailure()) << error.what();
  }
  EXPECT_FALSE(db.IsConnected());
  // Reconnecting to a stopped server fails and leaves the connection closed.
  EXPECT_THROW(db.Reconnect(), OdbcError);
  EXPECT_FALSE(db.IsConnected());
  cluster_.Start();
  db.Reconnect();
  EXPECT_TRUE(db.IsConnected());
  // The Statement made before the stop is prepared again on the new link; the count of 2 is the
  // first insert plus this one.
  insert.Execute();
  Statement count(db, "SELECT COUNT(*) AS N FROM T");
  count.Execute();
  ASSERT_TRUE(count.Fetch());
  EXPECT_EQ(count.FieldByName("N").AsInteger(), 2);
}

// A statement waiting for a lock another session holds is cancelled from another thread, and
// the statements started after it fail at once, until the connection is made again.
TEST_F(PostgresConnectionTest, CancelledStatementsFailUntilTheNextConnect) {
  Connection holder;
  holder.Connect(OverSocket());
  holder.ExecuteDirect("CREATE TABLE T (A INTEGER)");
  holder.StartTransaction();
  // Taken inside an open transaction, the lock holds until holder's Rollback.
  holder.ExecuteDirect("LOCK TABLE T IN ACCESS EXCLUSIVE MODE");
  Connection db;
  db.Connect(OverSocket());
  std::string waited;
  std::thread owner([&] {
    try {
      db.ExecuteDirect("INSERT INTO T VALUES (1)");
    } catch (const OdbcError& error) {
      waited = error.SqlState();
    }
  });
  // Polls the server for a lock not yet granted, the sign that db's insert has begun to wait,
  // before cancelling.
  const auto waiting = [&] {
    Statement count(holder, "SELECT count(*) AS N FROM pg_locks WHERE NOT granted");
    count.Execute();
    return count.Fetch() && count.FieldByName("N").AsInteger() > 0;
  };
  ASSERT_TRUE(testing_support::WaitUntil(waiting));
  db.CancelStatements();
  owner.join();
  EXPECT_EQ(waited, "57014");  // canceled by the user
  try {
    // After the cancel, each new statement fails with HY008 before it runs, though the link stays
    // open, as the next check shows.
    db.ExecuteDirect("SELECT 1");
    ADD_FAILURE() << "ran after the cancel";
  } catch (const OdbcError& error) {
    EXPECT_EQ(error.SqlState(), "HY008") << error.what();
  }
  EXPECT_TRUE(db.IsConnected());
  // Frees the lock first, so the insert after Reconnect neither waits nor is refused.
  holder.Rollback();
  db.Reconnect();
  db.ExecuteDirect("INSERT INTO T VALUES (2)");
}

TEST_F(PostgresConnectionTest, AWrongPasswordIsRefusedWithoutEchoingIt) {
  Connection db;
  // The wrong password holds ";" and "}", so it is brace-quoted. The error must carry a connection
  // SQLSTATE and name the password as the cause, without showing any of it.
  const std::string error = ConnectError(OverTcp(cluster_.UserName(), "Wr0ng;pass}word"), db);
  EXPECT_NE(error.find("SQLSTATE 08"), std::string::npos) << error;
  EXPECT_NE(error.find("password"), std::string::npos) << error;
  EXPECT_EQ(error.find("Wr0ng"), std::string::npos) << error;
  EXPECT_FALSE(db.IsConnected());
  // A failed Connect leaves the object ready for the next one.
  db.Connect(OverTcp(cluster_.UserName(), cluster_.Password()));
  EXPECT_TRUE(db.IsConnected());
}

TEST_F(PostgresConnectionTest, APasswordWithSemicolonsAndBracesReachesTheServerWhole) {
  const std::string password = "a;b}c{d=e; UID=quill";
  Connection admin;
  admin.Connect(OverSocket());
  // The role's password holds every character the quoting must carry, plus a trailing attribute
  // that would change the user if it leaked out of the braces.
  admin.ExecuteDirect("CREATE ROLE odd LOGIN PASSWORD 'a;b}c{d=e; UID=quill'");
  Connection db;
  db.Connect(OverTcp("odd", password));
  Statement who(db, "SELECT current_user AS U");
  who.Execute();
  ASSERT_TRUE(who.Fetch());
  // Connected as "odd", so the embedded UID was read as part of the password.
  EXPECT_EQ(who.FieldByName("u").AsString(), "odd");
  // Shows that the server checks this role's password, so the connect above needed the whole
  // password.
  EXPECT_THROW(Connection().Connect(OverTcp("odd", "a")), OdbcError);
}

}  // namespace
}  // namespace platform::odbc
