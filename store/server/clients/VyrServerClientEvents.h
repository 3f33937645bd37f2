#pragma once

// The ways the client list and its items reach sockets and the database, and tell the server a
// connection's terminal identified itself. The server core sets them; tests capture them. An
// unset event is skipped (a send that did not happen).

#include <cstdint>
#include <functional>
#include <string>

#include "store/server/db/VyrDBCommon.h"

class TVyrCLTSRVMsg;

struct TVyrServerClientEvents {
  // A framed text to one store-client connection; none goes out when it is closed.
  std::function<void(const std::string& socketID, const std::string& text)> OnVyrClientMsg;
  // Closes a store-client connection once the texts sent to it before have gone.
  std::function<void(const std::string& socketID)> OnCloseConnection;
  // A text to one management connection.
  std::function<void(const std::string& guiID, const std::string& text)> OnGUIMsg;
  // A datagram to a store client (an empty address broadcasts); true when it went out.
  std::function<bool(const std::string& socketID, const std::string& ipAddress,
                     const std::string& text)>
      OnUDPMsg;
  // Stores a copy of a store-client message of the terminal whose order key (TerminalOrderKey)
  // is `terminal`, its result to carry `tag` back (TDBResult::Tag); false when the pool or its
  // module refused it (no module connected, queue full): no result will follow.
  std::function<bool(const std::string& clientID, TDBRequestSource source, const TVyrCLTSRVMsg& msg,
                     const std::string& terminal, uint64_t tag)>
      OnDatabaseMsg;
  // Runs a data request, for the terminal `terminal` (empty: one that concerns no terminal);
  // false when it was refused, as above.
  std::function<bool(const std::string& id, TDBRequestSource source, bool returnsDataset,
                     TDBCmdParamList params, const std::string& name, const std::string& terminal)>
      OnDatabaseRequest;
  // A connect request named the terminal on this store-client connection.
  std::function<void(const std::string& socketID)> OnIdentified;
};
