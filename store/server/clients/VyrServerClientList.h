#pragma once

// The terminals the server knows and the routing of everything that concerns them: messages of
// store clients (identification of the terminal, file transfers), management requests addressed
// to a terminal, closed connections, and database results.
//
// The storage side is in VyrServerClientList.cpp, the routing in VyrServerClientRouting.cpp.
//
// Thread: HandleVyrClientMessage and HandleClientDisconnect on the client-message consumer
// thread only; HandleVyrGUIMessage on a management connection's thread; the database results on
// the database workers; the lookups from any of them. Items_ carries its own lock; counterMutex_
// guards RecordCounter. Items are called after the list's lock is released, except by the
// management routing, which offers a request to the items under the shared lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/eventloop/EventLoop.h"
#include "platform/odbc/DataSet.h"
#include "store/server/clients/FreezeNewConnections.h"
#include "store/server/clients/VyrServerClientEvents.h"
#include "store/server/clients/VyrServerClientItemList.h"
#include "store/server/db/VyrDBCommon.h"
#include "store/server/net/VyrServerSoftwareDownloadClientList.h"
#include "store/server/net/VyrServerSoftwareDownloadServer.h"

// The request ID of the list's own database requests.
inline constexpr std::string_view kClientListRequestID = "VyrCLTLIST";
// The data request whose result loads the list.
inline constexpr std::string_view kClientListLoadName = "StpRCTSelANTerminalPinpad";
// The parserMode of a text framed by a Pellix-Server link
// (TMsgParserMode::mpmPellixServer2ByteLen).
inline constexpr int kPellixSRVParserMode = 2;

// How the list is set up; the server core fills it from the settings.
struct TVyrServerClientListOptions {
  std::string BaseFolder;  // the software and upload folders lie below it
  bool DisableSocketIDHashMap = false;
  bool DisableVyrClientIDHashMap = false;
  bool ServerModeFlag = true;
};

class TVyrServerClientList {
 public:
  // REQUIRES: `loop` and `freezeGuard` outlive the list.
  TVyrServerClientList(platform::EventLoop& loop, TFreezeNewConnections& freezeGuard,
                       TVyrServerClientListOptions options, TVyrServerClientEvents events);
  ~TVyrServerClientList();
  TVyrServerClientList(const TVyrServerClientList&) = delete;
  TVyrServerClientList& operator=(const TVyrServerClientList&) = delete;

  // Lookups; nullptr when nothing matches.
  TVyrServerClientItemPtr FindClientBySocketID(const std::string& socketID);
  TVyrServerClientItemPtr FindClientByVyrClientID(const std::string& vyrClientID,
                                                  bool connectedOnly, bool undefinedOnly);
  TVyrServerClientItemPtr FindClientByClientID(const std::string& clientID);
  TVyrServerClientItemPtr FindClientByTIDMIDAcquirer(const std::string& caID,
                                                     const std::string& catID,
                                                     const std::string& acquirer);
  TVyrServerClientItemPtr FindClientWithIP(const std::string& ipAddress, bool undefinedOnly,
                                           bool proxyOnly);
  TVyrServerClientItemPtr IsProxyRunningOnSocket(const std::string& socketID);

  bool RemoveClient(const std::string& clientID);
  // The next number of an undefined terminal / a fake or proxy client, 8 digits, from the one
  // counter "UndefinedCatID" under the settings key; "99999999" when the registry fails.
  std::string GetNextUndefinedCatID();
  std::string GetNextFakeTerminalCatID();
  // "ddmmhhnnss" of the local time and a 6-digit counter that wraps after 999999.
  std::string NewRecordID();
  std::string NewRecordID(TDateTime now);
  void SetRecordCounter(int32_t counter);
  // The list's database requests that concern a terminal go in its order (TerminalOrderKey):
  // the off-line marking in the item's, the change of identity in the new identity's, and the
  // removal of undefined terminals in that of the terminal whose connect asked for it
  // (`terminal`).
  void SetClientOffline(TVyrServerClientListItem& item);
  void UpdateTerminalIDs(const std::string& oldCaID, const std::string& oldCatID,
                         const std::string& newAcquirer, const std::string& newCatID,
                         const std::string& newCaID);
  void RemoveUndefinedClients(const std::string& caID, const std::string& ipAddress, int parserMode,
                              const std::string& vyrClientID, const std::string& terminal);
  // Empties the list (before a load).
  void Clear() { Items.Clear(); }
  // Fills the list from the terminal list of the database; the number of items added.
  int LoadClientList(const platform::odbc::DataSet& dataset);

  // A store client's text on connection `socketID`, framed in `parserMode` (2: Pellix-Server).
  void HandleVyrClientMessage(const std::string& socketID, int parserMode,
                              const std::string& msgStr);
  // A management request: the item it names takes it, or it is answered "FB".
  void HandleVyrGUIMessage(const std::string& guiID, const std::string& msgStr, TVyrCLTSRVMsg& msg);
  // A closed connection (bySocket) or a disconnect request of the item `clientID`.
  void HandleClientDisconnect(const std::string& socketID, const std::string& clientID,
                              bool bySocket);
  void HandleDBMsgResponse(const std::string& id, const TDBResult& result);
  void HandleDBRequestResponse(const std::string& id, TDBRequestSource source,
                               const platform::odbc::DataSet* dataset, const TDBResult& result);

  // The sequence's settings for a new item, from the server's settings now.
  TConnectSequenceSettings SequenceSettings() const;

  // Told after each load of the list, with the number of terminals loaded. Set before use.
  std::function<void(int count)> OnClientListLoaded;

  TThreadVyrServerClientItemList Items;
  std::unique_ptr<TVyrServerSoftwareDownloadServer> DownloadServer;
  std::unique_ptr<TVyrServerSoftwareDownloadClientList> UploadList;

 private:
  TVyrServerClientItemPtr NewItem(const std::string& socketID);
  std::string NextCatID(const char* routine, bool wrapAtMax);
  void TraceCounts(const char* routine);
  void DropProxy(const TVyrServerClientItemPtr& proxy);
  void RemoveFake(const TVyrServerClientItemPtr& item);
  bool DBRequest(std::string name, TDBCmdParamList params, const std::string& terminal);
  void HandleFileTransfer(const std::string& socketID, const TVyrCLTSRVMsg& msg);
  TVyrServerClientItemPtr FindSender(const std::string& socketID, int parserMode,
                                     const TVyrCLTSRVMsg& msg, bool& stop);

  TFreezeNewConnections& FreezeGuard;
  const TVyrServerClientListOptions options_;
  const TVyrServerClientEvents events_;
  std::mutex counterMutex_;
  int32_t RecordCounter = 0;
};
