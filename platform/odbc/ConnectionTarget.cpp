/*
 * Builds ODBC connection strings from a ConnectionTarget and picks a driver's traits by name.
 * TraitsOfDriver scans kKnownDrivers for the first name fragment found in the driver name,
 * ignoring case. BuildConnectionString then writes each attribute through AppendAttribute, which
 * quotes or refuses values according to those traits. The factory methods fill the targets that
 * Connection later takes, and Describe gives the same fields without the password, for error and
 * trace text.
 */
#include "platform/odbc/ConnectionTarget.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/odbc/OdbcError.h"

namespace platform::odbc {
namespace {

// One row of the table: a fragment of a registered name or a library file name, matched in any
// case, and the traits returned for it.
struct KnownDriver {
  std::string_view nameFragment;
  DriverTraits traits;
};

// Drivers that differ from the usual Unicode driver reading braces. The SQLite driver takes an
// attribute's value up to the next ";" whatever stands around it.
constexpr std::array<KnownDriver, 3> kKnownDrivers = {{
    {"sqlite", {false, false, 15, true}},
    {"psqlodbca", {true, false, 0}},
    {"postgresql ansi", {true, false, 0}},
}};

// Substring test that ignores case. Each char is folded through tolower as unsigned char, so bytes
// above 127 are never passed as negative values. For example, "libsqlite3odbc.so" contains
// "sqlite".
bool ContainsNoCase(std::string_view text, std::string_view fragment) {
  return std::search(text.begin(), text.end(), fragment.begin(), fragment.end(),
                     [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                     }) != text.end();
}

// True for a value holding ";", "{" or "}", or starting or ending with a blank. An empty value
// needs no braces, so it is written bare, as in "LoadExt=;".
bool NeedsBraces(std::string_view value) {
  return value.find_first_of(";{}") != std::string_view::npos ||
         (!value.empty() && (value.front() == ' ' || value.back() == ' '));
}

void AppendAttribute(std::string& out, std::string_view key, std::string_view value,
                     const DriverTraits& traits) {
  out.append(key).push_back('=');
  if (!NeedsBraces(value)) {
    out.append(value);
  } else if (!traits.readsBraces) {
    // The error names only the key, never the value, so a password or a path does not reach the
    // error text.
    throw OdbcError("Connection string", "HY024", 0,
                    "the value of " + std::string(key) +
                        " holds \";\", a brace or an outer blank, which this driver cannot take");
  } else {
    // Brace-quoting doubles each "}" so the value cannot close its braces early: "p}w;{x" becomes
    // "{p}}w;{x}".
    out.push_back('{');
    for (const char c : value) {
      out.push_back(c);
      if (c == '}') out.push_back('}');
    }
    out.push_back('}');
  }
  out.push_back(';');
}

}  // namespace

ConnectionTarget ConnectionTarget::DataSource(std::string name, std::string userName,
                                              std::string password) {
  ConnectionTarget target;
  target.dataSource = std::move(name);
  target.userName = std::move(userName);
  target.password = std::move(password);
  return target;
}

ConnectionTarget ConnectionTarget::Driver(
    std::string name, std::vector<std::pair<std::string, std::string>> attributes) {
  ConnectionTarget target;
  target.driver = std::move(name);
  target.attributes = std::move(attributes);
  return target;
}

ConnectionTarget ConnectionTarget::SqliteFile(std::string path, bool create, int busyTimeoutMs) {
  // With create false, NoCreat is "1", so the driver refuses a missing file rather than making an
  // empty database.
  ConnectionTarget target = Driver("SQLite3", {{"Database", std::move(path)},
                                               {"JournalMode", "WAL"},
                                               {"SyncPragma", "NORMAL"},
                                               {"NoCreat", create ? "0" : "1"},
                                               {"LoadExt", ""}});
  target.WaitForSqliteLocks(busyTimeoutMs);
  target.checkStatement = "SELECT COUNT(*) FROM sqlite_master";
  return target;
}

// Cuts the driver's own wait to 1 ms and records ms as lockWaitMs. An existing Timeout attribute
// is overwritten rather than added again, so a second call still leaves one entry; otherwise the
// entry goes last in the list.
void ConnectionTarget::WaitForSqliteLocks(int ms) {
  lockWaitMs = ms;
  const auto timeout =
      std::find_if(attributes.begin(), attributes.end(),
                   [](const auto& attribute) { return attribute.first == "Timeout"; });
  if (timeout != attributes.end())
    timeout->second = "1";
  else
    attributes.emplace_back("Timeout", "1");
}

ConnectionTarget ConnectionTarget::Postgres(std::string host, int port, std::string database,
                                            std::string userName, std::string password) {
  ConnectionTarget target = Driver("PostgreSQL Unicode", {{"Servername", std::move(host)},
                                                          {"Port", std::to_string(port)},
                                                          {"Database", std::move(database)}});
  // Attribute order is server, port and database, then the behaviour pairs, then the logs-off
  // pairs; each string_view pair is copied into strings.
  for (const auto& [key, value] : kPostgresDriverBehaviour)
    target.attributes.emplace_back(key, value);
  for (const auto& [key, value] : kPostgresDriverLogsOff)
    target.attributes.emplace_back(key, value);
  target.userName = std::move(userName);
  target.password = std::move(password);
  return target;
}

std::string ConnectionTarget::Describe() const {
  // Values are written unquoted and the password is left out, so this text is for reading and is
  // not a usable connection string: a data source "Store;DSN" shows as "DSN=Store;DSN".
  std::string text = driver.empty() ? "DSN=" + dataSource : "DRIVER=" + driver;
  for (const auto& [key, value] : attributes) text += ";" + key + "=" + value;
  if (!userName.empty()) text += ";UID=" + userName;
  return text;
}

// Returns the traits of the first listed fragment that the name contains. A name matching none,
// such as "PostgreSQL Unicode" or "psqlodbcw.so", gets the defaults: reads braces, Unicode, all
// digits.
DriverTraits TraitsOfDriver(std::string_view name) {
  for (const KnownDriver& known : kKnownDrivers) {
    if (ContainsNoCase(name, known.nameFragment)) return known.traits;
  }
  return {};
}

std::string BuildConnectionString(const ConnectionTarget& target, const DriverTraits& traits) {
  std::string out;
  // The driver manager reads the driver or data source name itself, and it reads braces.
  if (target.driver.empty()) {
    // Default traits here, because the manager reads braces even when the driver refuses them, so
    // "Store;DSN" becomes "{Store;DSN}".
    AppendAttribute(out, "DSN", target.dataSource, DriverTraits{});
  } else {
    AppendAttribute(out, "DRIVER", target.driver, DriverTraits{});
  }
  for (const auto& [key, value] : target.attributes) AppendAttribute(out, key, value, traits);
  // An empty user name or password writes no UID or PWD at all.
  if (!target.userName.empty()) AppendAttribute(out, "UID", target.userName, traits);
  if (!target.password.empty()) AppendAttribute(out, "PWD", target.password, traits);
  return out;
}

}  // namespace platform::odbc
