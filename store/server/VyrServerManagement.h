#pragma once

// The management port: the greeting of a new console, the server-management requests ("L":
// statistics, read settings, write settings), console database queries ("Y"), the hand-over of
// every other request to the client list, and every text sent to consoles.
//
// Thread: the port's events on the management TCP thread; a new console's greeting and a
// write-settings request run on the service loop (a timer and a posted call, so the TCP thread
// never waits for them), the request answered from there; query answers arrive on a database
// worker; VyrClientListGUIMsg from any thread. pendingMutex_ guards pendingQueries_. Created and
// destroyed on the service thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/eventloop/EventLoop.h"
#include "platform/odbc/DataSet.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/db/VyrDBCommon.h"
#include "store/server/net/QuilTCPServer.h"

struct TVyrServerStatistics;

// The console identifiers with a meaning of their own.
inline constexpr std::string_view kLocalGUIID = "LCLGUI";
inline constexpr std::string_view kAllGUIID = "ALLAVAILABLE";

// How the management port reaches the rest of the server; each is set before the port listens.
struct TVyrServerManagementEvents {
  // A counter of the statistics changed.
  std::function<void()> OnStatistics;
  // A request for a terminal: the client list takes it, or answers "FB" itself.
  std::function<void(const std::string& guiID, const std::string& data, TVyrCLTSRVMsg& msg)>
      OnHandOver;
  // Queues a console's query text for a connected module, whose answer comes to DatabaseAnswer.
  // Empty when queued, else why not.
  std::function<std::string(const std::string& guiID, const std::string& query)> OnDatabaseQuery;
  // Applies a new configuration record, on the service loop. Empty when applied, else why not
  // (nothing was changed).
  std::function<std::string(const TVyrServerFormData& data)> OnUpdateFormData;
};

class TVyrServerManagement {
 public:
  // How long a new console waits for its greeting after it has been counted.
  static constexpr std::chrono::milliseconds kGreetingDelay{100};

  // Binds the port's events. REQUIRES: `gui`, `serviceLoop` and `statistics` outlive this.
  TVyrServerManagement(TQuilTCPServer& gui, platform::EventLoop& serviceLoop,
                       TVyrServerStatistics& statistics, TVyrServerManagementEvents events);
  // Writes not yet applied are dropped. REQUIRES: the port's thread raises no more events, and
  // nothing calls the two senders below any more.
  ~TVyrServerManagement();
  TVyrServerManagement(const TVyrServerManagement&) = delete;
  TVyrServerManagement& operator=(const TVyrServerManagement&) = delete;

  // Sends `text` to the console `guiID`: "ALLAVAILABLE" (any case) to every console; "LCLGUI"
  // reaches nobody (no local console here). Wrapped by each connection's framing. Any thread.
  void VyrClientListGUIMsg(const std::string& guiID, const std::string& text);
  // The result of a console's query: the dataset answer, or "FF" with the reason. Any thread.
  void DatabaseAnswer(const std::string& guiID, const TDBResult& result,
                      const platform::odbc::DataSet* dataset);

 private:
  void VyrGUISocketsClientConnect(TQuilTCPServerClient& socket);
  // The version and the counts as they are when it is sent. On the service loop.
  void SendGreeting(const std::string& guiID);
  void VyrGUISocketsClientClose(TQuilTCPServerClient& socket);
  void VyrGUISocketsClientMessage(TQuilTCPServerClient& socket, const std::string& data);
  void HandleGUIVyrSRVManagementRequest(const std::string& guiID, TVyrCLTSRVMsg& msg);
  void HandleWriteSettings(const std::string& guiID, const TVyrCLTSRVMsg& msg);
  void HandleGUIDatabaseRequest(const std::string& guiID, TVyrCLTSRVMsg& msg);
  // A reply to the console in the XML version of its request.
  void Reply(const std::string& guiID, const TVyrCLTSRVMsg& reply, int xmlVersion);
  // "FF" and the reason, for a request of `msgtype`.
  void Refuse(const std::string& guiID, const TVyrCLTSRVMsg& request, const std::string& reason);
  void StatisticsChanged();

  TQuilTCPServer& gui_;
  platform::EventLoop& serviceLoop_;
  TVyrServerStatistics& statistics_;
  const TVyrServerManagementEvents events_;
  // Posted calls run only while this lives; both live on the service thread.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::mutex pendingMutex_;
  // The XML version of each console's query waiting for its answer.
  std::map<std::string, int> pendingQueries_;
};
