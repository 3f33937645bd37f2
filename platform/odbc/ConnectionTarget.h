#pragma once

// Where a connection goes: a data source name from the ODBC set-up, or a driver with its
// attributes. The target holds the password, so it is never written out whole; `Describe` gives
// what a trace line may show.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::odbc {

// The PostgreSQL driver's debug and communication logs, which its registration may turn on
// (Debian's template does): they would write every statement, card data included, to a file in
// the temporary folder. Every target made for PostgreSQL carries these.
inline constexpr std::pair<std::string_view, std::string_view> kPostgresDriverLogsOff[] = {
    {"CommLog", "0"}, {"Debug", "0"}};

// How the PostgreSQL driver is to hand values over, which a data source may set otherwise (the
// driver's own default gives booleans as "1"/"0" texts): booleans as booleans, statements
// prepared on the server. Every target made for PostgreSQL carries these, so a column reads the
// same whichever way the database is reached.
inline constexpr std::pair<std::string_view, std::string_view> kPostgresDriverBehaviour[] = {
    {"BoolsAsChar", "0"}, {"UseServerSidePrepare", "1"}};

// How long a connection attempt waits for the database to answer its login. A server answers
// one in well under a second, on a LAN or across a WAN, also when loaded; a host that does not
// answer (down, or cut off by a firewall) is given up this soon, so that no thread that must end,
// for the program's stop say, waits long on a connect, which nothing else ends. The PostgreSQL
// driver counts it anew for each address of a host name, and takes no less than 2.
inline constexpr int kLoginTimeoutSeconds = 2;

struct ConnectionTarget {
  // A data source name: used when `driver` is empty. Attributes given with it override the
  // data source's own settings.
  std::string dataSource;
  // A registered driver name ("SQLite3", "PostgreSQL Unicode") and its attributes, in order.
  std::string driver;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string userName;
  std::string password;
  // Run right after connecting; its failure fails the connection. Drivers that open a file only
  // on first use (SQLite) need it to tell a file that is no database.
  std::string checkStatement;
  // Seconds a connection attempt may take before the driver gives up; 0 = the driver's own.
  int loginTimeoutSeconds = kLoginTimeoutSeconds;
  // Milliseconds a statement waits for another connection's lock on an SQLite database, in a wait
  // that Connection::CancelStatements ends (SqliteLockWait.h); 0 = the driver's own wait.
  int lockWaitMs = 0;

  static ConnectionTarget DataSource(std::string name, std::string userName = {},
                                     std::string password = {});
  static ConnectionTarget Driver(std::string name,
                                 std::vector<std::pair<std::string, std::string>> attributes);

  // An SQLite database file through the "SQLite3" driver: write-ahead log, synchronous=NORMAL,
  // waiting up to `busyTimeoutMs` for another writer (WaitForSqliteLocks), no extension loading.
  // Without `create` a missing file is an error rather than a new empty database.
  static ConnectionTarget SqliteFile(std::string path, bool create, int busyTimeoutMs = 10000);
  // A PostgreSQL database through the "PostgreSQL Unicode" driver, its logs off; `host` is a
  // name, an address or the folder of the server's Unix socket.
  static ConnectionTarget Postgres(std::string host, int port, std::string database,
                                   std::string userName, std::string password);

  // Statements on an SQLite database wait up to `ms` for another connection's lock (lockWaitMs),
  // and the driver's own wait, which no cancel ends, is cut to 1 ms ("Timeout").
  void WaitForSqliteLocks(int ms);

  // The target without its password, for trace lines and error texts.
  std::string Describe() const;
};

// What the layer must know of a driver to talk to it: whether it reads brace-quoted attribute
// values, whether it takes UTF-16 (a Unicode driver) or 8-bit text (then UTF-8), and how many
// significant digits of a double it keeps (0: all; the SQLite driver passes them as text), and
// whether its catalog of columns and indexes can be trusted while others change the schema.
struct DriverTraits {
  bool readsBraces = true;
  bool unicode = true;
  int doubleDigits = 0;
  // The SQLite driver counts a catalog's rows in one read of the schema and fills them in a
  // second: a column or index another connection added in between was written past its rows.
  bool catalogReadsTwice = false;
};
// By registered name or library file name ("SQLite3", "sqlite3odbc.so", "psqlodbcw.so").
DriverTraits TraitsOfDriver(std::string_view name);

// The connection string for a driver target, or for a data source with attributes of its own
// ("DSN=name;..."), whose driver `traits` describe. Values holding ";", braces or blanks at an end
// are brace-quoted with "}" doubled, so a value cannot add attributes; for a driver that does not
// read braces such a value is refused (OdbcError, SQLSTATE HY024) rather than passed on.
// REQUIRES: target.driver or target.dataSource is not empty.
std::string BuildConnectionString(const ConnectionTarget& target, const DriverTraits& traits);

}  // namespace platform::odbc
