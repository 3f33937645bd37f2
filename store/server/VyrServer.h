#pragma once

// The heart of storehub: the store-client and management ports, the client-message queue and its
// consumer thread, the database pool with its monitor and modules, the Pellix-Server status
// handler, the scheduled tasks and the statistics. Start() brings them up in order; the
// destructor stops every thread before it frees what the thread uses.
//
// Thread: created, started and destroyed on the service thread, which runs the service loop
// (task timer, status polls, listen retries). The database monitor hands its notices to the
// application main loop, so a reconnect never stalls the service loop's timers. Port events run
// on the TCP servers' threads, queue items on the consumer thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/StopSignal.h"
#include "common/ThreadQueue.h"
#include "common/qeThread.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrScheduler.h"
#include "store/server/VyrServerBackupRun.h"
#include "store/server/VyrServerDiscovery.h"
#include "store/server/VyrServerManagement.h"
#include "store/server/VyrServerRegistry.h"
#include "store/server/VyrServerSettings.h"
#include "store/server/VyrServerSettingsCheck.h"
#include "store/server/clients/FreezeNewConnections.h"
#include "store/server/clients/VyrServerClientList.h"
#include "store/server/db/DBMonitorThread.h"
#include "store/server/db/VyrDBConnectionPool.h"
#include "store/server/net/PellixSRVStatus.h"
#include "store/server/net/QuilTCPServer.h"
#include "store/server/net/QuilUDPServer.h"

class TVyrTrace;

// Why the server could not start; the text is the reason an administrator reads.
class EVyrServerStart : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The counters consoles are told; changed from several threads.
struct TVyrServerStatistics {
  std::atomic<uint32_t> VyrClientsCurrent{0};
  std::atomic<uint32_t> VyrClientsPeak{0};
  std::atomic<uint32_t> GUIClientsCurrent{0};
  std::atomic<uint32_t> GUIClientsPeak{0};
  std::atomic<uint32_t> VyrClientMsgsSent{0};
  std::atomic<uint32_t> VyrClientMsgsRecv{0};
  std::atomic<uint32_t> GUIClientMsgsSent{0};
  std::atomic<uint32_t> GUIClientMsgsRecv{0};
  std::atomic<bool> TolmaricReportPrintRequired{false};
};

// One item of the client-message queue: a message a store-client connection framed, or the
// notice that the connection closed.
struct TVyrClientQueueMsg {
  enum TKind : uint8_t { Disconnect = 0, ClientMsg = 1 };
  TKind Kind = ClientMsg;
  TMsgParserMode ParserMode = TMsgParserMode::mpmNone;  // the framing of the message
  std::string SocketID;
  std::string MsgStr;
  bool BySocket = true;  // a close notice raised by the socket
};

// ServerMode: 1 no connection limit and the mode flag off, 2 no limit and the flag on, any other
// value a limit of 50 store-client connections and the flag on.
struct TServerMode {
  bool Flag = true;
  int ConnectionLimit = 50;  // -1: no limit
};
TServerMode ServerModeFromSetting(int32_t serverMode);

class TVyrServer {
 public:
  using TDBModuleFactory = std::function<std::shared_ptr<TVyrDBConnection>(TDBType kind)>;
  using TStatisticsHook = std::function<void(const TVyrServerStatistics&)>;
  using TSettingsHook = std::function<void(const TVyrServerFormData&)>;

  static constexpr int kTaskFirstIntervalMs = 5000;
  static constexpr int kClientListWaitMs = 120000;
  // While a connected database's client list cannot be loaded, the schema step and the load are
  // tried again this often; their failure is traced at level 1 at most once a minute.
  static constexpr int kClientListRetryMs = 5000;
  static constexpr int64_t kListFailureLineMs = 60000;

  // REQUIRES: the loops and the settings object outlive the server; the main loop runs on
  // another thread than the service thread while the server lives.
  TVyrServer(platform::EventLoop& serviceLoop, platform::EventLoop& mainLoop,
             TVyrServerRegistry& settings, TDBModuleFactory moduleFactory, TServerMode mode,
             bool vyrClientPortEnabled = true, bool guiPortEnabled = true);
  // The shutdown: timers and monitor, both ports, the consumer, the modules, then the trace.
  ~TVyrServer();
  TVyrServer(const TVyrServer&) = delete;
  TVyrServer& operator=(const TVyrServer&) = delete;

  // The trace file, in the program folder.
  static std::string TraceFilePath();

  // The start, on the service thread. Raises EVyrServerStart (also traced when the trace
  // exists) when the program folder cannot be written or a port that should listen cannot.
  void Start();
  // The beginning of the stop, from any thread (the signal's, while the service thread may wait on
  // the database): a backup run under way broken off, every database module cancelled and
  // disconnected, so that no wait on the database holds the stop and nothing is stored after it
  // (TVyrDBConnectionPool::Stop), and the wait for a client list ended. Idempotent; the destructor
  // does the rest.
  void Stop();

  TSettingsHook OnSettings;
  TStatisticsHook OnStatistics;

  const TVyrServerStatistics& Statistics() const { return statistics_; }
  bool ServerModeFlag() const { return mode_.Flag; }
  TQuilTCPServer& VyrClientSockets() { return *vyrClientSockets_; }
  TQuilTCPServer& VyrGUISockets() { return *vyrGUISockets_; }
  TVyrDBConnectionPool& Pool() { return pool_; }
  size_t ClientQueueCount() const { return clientQueue_.Count(); }
  // Whether the last load of the client list from the database succeeded.
  bool ClientListLoaded() const;
  // The store port for the operator: where it listens, or why it is closed ("store clients on
  // port 2010, closed: the client list cannot be read from the database: ...").
  std::string StorePortLine() const;
  // After the start, on the main loop: StorePortLine() each time the store port opens, or stays
  // closed for another reason than the one told last, whatever the trace level.
  std::function<void(const std::string& line)> OnStorePortNotice;
  // Why the modules a console's database details made do not connect, once a reason, and a line
  // when they take their places after such a line; on the thread that tried them.
  std::function<void(const std::string& line)> OnDatabaseNotice;
  // Discovery, on the store-client port number.
  TQuilUDPServer& IdUDPServer() { return *udpServer_; }
  TVyrServerBackupRun& BackupRun() { return *backupRun_; }

 private:
  void StartTrace();
  void CreateDBModules(const TVyrServerFormData& data);
  // Why the store port cannot listen, traced under `routine`; empty when it listens.
  std::string OpenClientPort(std::string_view routine);
  // Why the schema step and the list load run: a database connected, or a load that failed is
  // tried again (its failure lines then written as information).
  enum class TListLoad : uint8_t { AfterConnect, Retry };
  void HandleDatabaseConnect(bool listen, TListLoad why = TListLoad::AfterConnect);
  // On the main loop: the load again while it has failed over a connected database.
  void RetryClientListLoad();
  // A data request of the client list's own ("VyrCLTLIST").
  static std::unique_ptr<TDBCmd> ClientListRequest(std::string_view name, bool expectResultSet,
                                                   TListLoad why);
  // Asks `module` for the terminal list and waits, up to kClientListWaitMs, for its answer; true
  // when the list was loaded from it.
  bool LoadClientList(TVyrDBConnection& module, TListLoad why);
  // Why the last load failed.
  std::string ClientListError() const;
  // Stop() has begun.
  bool Stopping() const;
  // `error`: why the list did not load, when it did not.
  void ClientListAnswered(bool loaded, const std::string& error);
  // The store port stays closed for `reason`, told once (OnStorePortNotice) after the start.
  void StorePortClosed(std::string reason);
  void StorePortOpened();
  // The modules made with a console's database details do not connect (`error`, the database's
  // text), or took their places at last: told once a reason, in the trace and OnDatabaseNotice.
  void PendingModulesRefused(const std::string& error);
  void PendingModulesPlaced();
  void HandleDatabaseDisconnect();

  void VyrClientSocketsClientConnect(TQuilTCPServerClient& socket);
  void VyrClientSocketsClientMessage(TQuilTCPServerClient& socket, TMsgParser* parser,
                                     const std::string& data);
  void VyrClientSocketsClientClose(TQuilTCPServerClient& socket);
  void ClientMsgQueueHandlerExecute();
  void HandleQueueItem(TVyrClientQueueMsg& item, uint32_t& counted);
  void VyrDBConnectionDatabaseResponse(const std::string& id, TDBRequestSource source,
                                       const TDBResult& result);
  void VyrDBConnectionDatabaseRequestResponse(const std::string& id, TDBRequestSource source,
                                              const TDBResult& result,
                                              const platform::odbc::DataSet* dataset);
  void VyrClientListVyrClientMsg(const std::string& socketID, const std::string& text);
  void StatisticsChanged();
  void CreateClientList(const TVyrServerFormData& data);
  // Listens on the management port; raises EVyrServerStart when it cannot.
  void OpenManagementPort(const TVyrServerFormData& data);
  // The module the pool picks for a command of the terminal `terminal` (empty: one of no
  // terminal, the connected module with the least work queued), "Using DB " and its number traced
  // for `routine`; none ("Unable to find connected DB") when no module takes it now.
  TVyrDBConnectionPool::TPick PickModule(const std::string& terminal, std::string_view routine);
  // Queues `cmd` with PickModule's claim on the module it picks; false when none took it.
  bool QueueCommand(std::unique_ptr<TDBCmd> cmd, const std::string& terminal,
                    std::string_view routine);
  // The client list's store and data request: false when no module is connected or its queue
  // refused the command.
  bool VyrClientListDatabaseMsg(const std::string& clientID, TDBRequestSource source,
                                const TVyrCLTSRVMsg& msg, const std::string& terminal,
                                uint64_t tag);
  bool VyrClientListDatabaseRequest(const std::string& id, TDBRequestSource source,
                                    bool returnsDataset, TDBCmdParamList params,
                                    const std::string& name, const std::string& terminal);

  // The management port, discovery and the backup run (VyrServerManagement, VyrServerDiscovery,
  // VyrServerBackupRun); defined at the end of VyrServer.cpp.
  void CreateManagement();
  void OpenDiscovery(int port);
  // A console's new settings, on the service loop; empty when applied, else why nothing changed.
  std::string HandleUpdateFormData(TVyrServerFormData data);
  // The ports the two listeners hold now.
  THeldPorts HeldPorts();
  // On the service loop, once a pass moved the backup task on: the record's text form of it and
  // its registry key follow.
  void BackupTaskAdvanced();
  // Queues a console's query; empty when queued, else why not.
  std::string HandleGUIDatabaseQuery(const std::string& guiID, const std::string& query);
  // A datagram to a store client's POS address (an empty one broadcasts); true when it went out.
  static bool VyrClientListUDPMsg(const std::string& socketID, const std::string& ipAddress,
                                  const std::string& text);
  // A datagram on the main loop; `info` holds the reply's fixed part.
  void IdUDPServerUDPRead(const std::string& data, const std::string& peerIP, int peerPort,
                          TVyrServerDiscoveryInfo info);

  platform::EventLoop& serviceLoop_;
  platform::EventLoop& mainLoop_;
  TVyrServerRegistry& settings_;
  TDBModuleFactory moduleFactory_;
  const TServerMode mode_;
  const bool vyrClientPortEnabled_;
  const bool guiPortEnabled_;

  TVyrServerStatistics statistics_;
  std::atomic<int32_t> queueCapacity_{0};  // MsgQueueCapacityClient
  std::atomic<int32_t> queueLimit_{0};     // MsgQueueCapacityLimitClient
  std::string savedShortDateFormat_;
  std::string savedLongDateFormat_;
  bool formatsSaved_ = false;
  std::shared_ptr<TVyrTrace> trace_;
  std::vector<std::string> unreadSettings_;  // left as stored by the save
  bool replyToAllClientInterfaces_ = false;

  // The client list's load: answered by a database worker, awaited by the thread that handles
  // the connect.
  mutable std::mutex listLoadMutex_;
  std::condition_variable listLoadAnswer_;
  bool clientListAnswered_ = false;
  bool clientListLoaded_ = false;
  std::string clientListError_;  // why the last load failed
  bool stopping_ = false;        // ends a wait for the list
  // A database is connected but its client list could not be loaded: the store port stays closed
  // and listRetry_ tries again (as it does when a module is connected and the port closed).
  std::atomic<bool> listLoadFailed_{false};
  // When the failure was last traced at level 1. HandleDatabaseConnect's, which never runs on
  // two threads at once (the start's run ends before the monitor and listRetry_ start).
  std::optional<int64_t> listFailureLineAt_;
  // Why the store port is closed, and the last reasons told; portReasonMutex_ guards them.
  mutable std::mutex portReasonMutex_;
  std::string portClosedReason_;
  std::string portReasonTold_;
  std::string pendingRefusalTold_;    // why pending modules do not connect, told last
  std::atomic<bool> started_{false};  // set under portReasonMutex_

  TEventLoopTaskTimerHost taskTimerHost_;
  // In taskList_ until a pass has done with it; kept, so a console may give it runs again.
  TCallbackScheduledTask backupTask_;
  TScheduledTaskList taskList_;
  TVyrDBConnectionPool pool_;
  // Given by Stop, which may come before the start made the backup run.
  TStopSignal backupStop_;
  std::unique_ptr<TPellixSRVStatusHandler> statusHandler_;
  TThreadQueue<TVyrClientQueueMsg> clientQueue_;
  std::unique_ptr<TQuilTCPServer> vyrClientSockets_;
  std::unique_ptr<TQuilTCPServer> vyrGUISockets_;
  std::unique_ptr<TDBMonitorThread> monitor_;
  std::unique_ptr<TFreezeNewConnections> freezeGuard_;
  std::unique_ptr<TVyrServerClientList> clientList_;
  std::unique_ptr<TVyrServerManagement> management_;
  std::unique_ptr<TQuilUDPServer> udpServer_;
  std::unique_ptr<TVyrServerBackupRun> backupRun_;
  TqeThread clientMsgQueueHandler_{"ClientMsgQueueHandler"};
  platform::Timer listRetry_{mainLoop_};
};
