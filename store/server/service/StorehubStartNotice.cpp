/*
 * Builds the multi-line text shown when the store hub starts, with each line prefixed by
 * "storehub: ". It reads the server form data and the server's listeners. The console line appears
 * only while its listener is listening. The discovery line reports either the bound UDP port or
 * that the port did not open. The database and trace lines come from the two helpers.
 */
#include "store/server/service/StorehubStartNotice.h"

#include "store/server/VyrServer.h"

namespace {

// ConnectionMethod 1 reports the named data source; any other value reports the database file, or
// the server and database names.
std::string DatabaseLine(const TVyrDBConnectionDetails& details) {
  if (details.Database == TDBType::Access)
    return details.ConnectionMethod == 1 ? "SQLite, data source \"" + details.ODBCDatasource + "\""
                                         : "SQLite file " + DataFolderPath(details.AccessDatabase);
  return details.ConnectionMethod == 1
             ? "PostgreSQL, data source \"" + details.ODBCDatasource + "\""
             : "PostgreSQL, server \"" + details.SQLSRVServer + "\", database \"" +
                   details.SQLSRVDatabase + "\"";
}

std::string TraceLine(int level) {
  const std::string file = TVyrServer::TraceFilePath();
  if (level == 0)
    return "trace off (\"TraceLevel\" 0); with 1 (errors) or 2 (all) it is written to " + file;
  return "trace " + file + " (\"TraceLevel\" " + std::to_string(level) + ")";
}

}  // namespace

std::string StorehubStartNotice(TVyrServer& server) {
  const auto data = ServerFormData();
  const TQuilUDPServer& discovery = server.IdUDPServer();
  std::string lines;
  // Every line, the last included, ends with a newline.
  const auto add = [&lines](const std::string& line) { lines += "storehub: " + line + "\n"; };
  const TServerSck& consoles = server.VyrGUISockets().Listener();
  if (consoles.Listening())
    add("consoles on port " + std::to_string(consoles.BoundPort()) + " (from " +
        data->GUIAllowedAddresses + ")");
  add(server.StorePortLine());
  add(discovery.Active() ? "discovery on UDP port " + std::to_string(discovery.BoundPort())
                         : "no discovery: its UDP port did not open (see the trace)");
  add("database: " + DatabaseLine(data->DBConnection));
  add(TraceLine(data->TraceLevel));
  add("running; Ctrl+C (or SIGTERM) stops it");
  return lines;
}
