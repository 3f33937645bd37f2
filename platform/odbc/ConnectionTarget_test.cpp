/*
 * Checks the connection strings and descriptions built from targets. It covers quoting that keeps
 * a value from adding attributes, refusal where a driver cannot read braces, the fixed attributes
 * of an SQLite file target, and driver traits chosen by name.
 */
#include "platform/odbc/ConnectionTarget.h"

#include <gtest/gtest.h>

#include "platform/odbc/OdbcError.h"

namespace platform::odbc {
namespace {

TEST(ConnectionTargetTest, ValuesThatCouldAddAttributesAreBraceQuoted) {
  ConnectionTarget target = ConnectionTarget::Driver(
      "PostgreSQL Unicode", {{"Servername", "db1"}, {"Database", "a;UID=admin"}});
  target.userName = "quill";
  target.password = "p}w;{x";
  EXPECT_EQ(BuildConnectionString(target, TraitsOfDriver(target.driver)),
            "DRIVER=PostgreSQL Unicode;Servername=db1;Database={a;UID=admin};UID=quill;"
            "PWD={p}}w;{x};");
}

TEST(ConnectionTargetTest, ADriverThatCannotReadBracesRefusesSuchValues) {
  // Each path needs braces, for a ";", for braces and for a leading blank.
  for (const char* path : {"/tmp/a;NoCreat=0.db", "/tmp/{x}.db", " /tmp/x.db"}) {
    try {
      BuildConnectionString(ConnectionTarget::SqliteFile(path, false), TraitsOfDriver("SQLite3"));
      ADD_FAILURE() << path << " was taken";
    } catch (const OdbcError& error) {
      EXPECT_EQ(error.SqlState(), "HY024");
      // The refusal must not echo the value it refused.
      EXPECT_EQ(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
  // The wait for another writer is the connection's; the driver's own is cut short.
  const ConnectionTarget file = ConnectionTarget::SqliteFile("/data/store.db", false, 500);
  // Timeout comes last, appended by WaitForSqliteLocks after the five attributes SqliteFile sets.
  EXPECT_EQ(BuildConnectionString(file, TraitsOfDriver("SQLite3")),
            "DRIVER=SQLite3;Database=/data/store.db;JournalMode=WAL;SyncPragma=NORMAL;NoCreat=1;"
            "LoadExt=;Timeout=1;");
  EXPECT_EQ(file.lockWaitMs, 500);
}

TEST(ConnectionTargetTest, ADataSourceWithAttributesIsNamedBeforeThem) {
  ConnectionTarget dsn = ConnectionTarget::DataSource("Store;DSN", "quill", "p;w");
  dsn.attributes = {{"Protocol", "7.4-0"}};
  // The name is braced by the manager's rules and the password by the driver's.
  EXPECT_EQ(BuildConnectionString(dsn, TraitsOfDriver("psqlodbcw.so")),
            "DSN={Store;DSN};Protocol=7.4-0;UID=quill;PWD={p;w};");
  EXPECT_EQ(dsn.Describe(), "DSN=Store;DSN;Protocol=7.4-0;UID=quill");
  // Quoted as its own driver reads the values.
  EXPECT_THROW(BuildConnectionString(dsn, TraitsOfDriver("sqlite3odbc.so")), OdbcError);
}

TEST(ConnectionTargetTest, DescriptionsNeverHoldThePassword) {
  ConnectionTarget driver = ConnectionTarget::Postgres("/tmp/s", 5432, "store", "quill", "s3cret");
  const ConnectionTarget dsn = ConnectionTarget::DataSource("StoreDSN", "quill", "s3cret");
  for (const ConnectionTarget& target : {driver, dsn}) {
    EXPECT_EQ(target.Describe().find("s3cret"), std::string::npos) << target.Describe();
    EXPECT_NE(target.Describe().find("quill"), std::string::npos) << target.Describe();
  }
}

// Fragments match in any case and anywhere in the name.
TEST(ConnectionTargetTest, TraitsFollowTheDriverByNameOrLibrary) {
  EXPECT_FALSE(TraitsOfDriver("SQLite3").readsBraces);
  EXPECT_FALSE(TraitsOfDriver("sqlite3odbc.so").unicode);
  EXPECT_EQ(TraitsOfDriver("libsqlite3odbc.so").doubleDigits, 15);
  EXPECT_TRUE(TraitsOfDriver("PostgreSQL Unicode").unicode);
  EXPECT_TRUE(TraitsOfDriver("psqlodbcw.so").readsBraces);
  EXPECT_FALSE(TraitsOfDriver("psqlodbca.so").unicode);
}

}  // namespace
}  // namespace platform::odbc
