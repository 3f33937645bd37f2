#include "store/server/VyrServer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/VyrTrace.h"
#include "platform/datetime/DateTime.h"
#include "platform/datetime/FormatSettings.h"
#include "store/messages/VyrMsgTraceText.h"
#include "store/server/VyrServerLog.h"
#include "store/server/net/AddressFilter.h"

namespace {

constexpr const char* kSender = "TVyrServer";
// Where store clients listen for the server's datagrams.
constexpr int kStoreClientUDPPort = 2013;
constexpr const char* kTraceFileName = "VyrSRVTrace.log";
constexpr const char* kShortDateFormat = "d/MM/yyyy";
constexpr const char* kLongDateFormat = "dddd, d MMMM yyyy";
constexpr std::string_view kVyrPortFailure = "Error connection on Vyr port: ";
constexpr std::string_view kGUIPortFailure = "Error connection on GUI port: ";
// Why the store port is closed, for the operator.
const std::string kNoConnect = "the database does not connect: ";

void Trace(std::string_view routine, int level, const TTraceText& text) {
  WriteTrace(kSender, routine, level, text);
}

// A driver's text may hold line breaks; a notice is one line.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

void TraceException(std::string_view routine, const std::exception& e, const TTraceText& text) {
  WriteTraceException(kSender, routine, kTraceLevelError, &e, text);
}

// A port that does not listen: its line as operators search for it, then, in a line of its own,
// why the socket refused. Returns both in one text, for the start's reason.
std::string TraceListenFailure(std::string_view routine, std::string_view text,
                               TQuilTCPServer& server) {
  TServerSck& listener = server.Listener();
  const std::string line = std::string(text) + std::to_string(listener.LocalPort);
  const std::string reason = listener.FailureReason();
  Trace(routine, kTraceLevelError, line);
  Trace(routine, kTraceLevelError, reason);
  return line + " (" + reason + ")";
}

// An enabled task due again at once after each run.
bool RunsAtEveryPass(const TScheduledTask& task) {
  return !task.Disabled && task.RunIntervalSecs == 0 && task.MaxRunCount == 0;
}

// The line every database result is traced with; message results carry no source.
TTraceText DBResponseLine(const std::string& id, std::string_view source,
                          const platform::odbc::DataSet* dataset, const TDBResult& result) {
  auto flag = [](bool value) { return value ? "t" : "f"; };
  return "DB Response. ID:[" + TraceWhole(id) + "];RequestSource:[" + source + "];IsDatasetNIL:[" +
         flag(dataset == nullptr) + "];TableOrStoredProc:[" + result.TableOrStoredProc +
         "];Success:[" + flag(result.Success) + "];RetCode:[" + std::to_string(result.RetCode) +
         "];DoTxnTotalMSecs:[" + std::to_string(result.DoTxnTotalMSecs) + "];DoTxnDBMSecs:[" +
         std::to_string(result.DoTxnDBMSecs) + "];DBQLength:[" + std::to_string(result.DBQLength) +
         "];";
}

}  // namespace

TServerMode ServerModeFromSetting(int32_t serverMode) {
  switch (serverMode) {
    case 1:
      return {false, -1};
    case 2:
      return {true, -1};
    default:
      return {true, 50};
  }
}

std::string TVyrServer::TraceFilePath() { return GetProgramFolder() + kTraceFileName; }

TVyrServer::TVyrServer(platform::EventLoop& serviceLoop, platform::EventLoop& mainLoop,
                       TVyrServerRegistry& settings, TDBModuleFactory moduleFactory,
                       TServerMode mode, bool vyrClientPortEnabled, bool guiPortEnabled)
    : serviceLoop_(serviceLoop),
      mainLoop_(mainLoop),
      settings_(settings),
      moduleFactory_(std::move(moduleFactory)),
      mode_(mode),
      vyrClientPortEnabled_(vyrClientPortEnabled),
      guiPortEnabled_(guiPortEnabled),
      taskTimerHost_(serviceLoop),
      taskList_(false, &taskTimerHost_) {
  backupTask_.Disabled = true;
  taskList_.Add(&backupTask_);
}

void TVyrServer::Start() {
  platform::FormatSettings& formats = platform::ProcessFormatSettings();
  savedShortDateFormat_ = formats.shortDateFormat;
  savedLongDateFormat_ = formats.longDateFormat;
  formats.shortDateFormat = kShortDateFormat;
  formats.longDateFormat = kLongDateFormat;
  formatsSaved_ = true;

  StartTrace();

  TVyrServerFormData data;
  unreadSettings_ = ReadDataFromRegistry(settings_, data, backupTask_);
  SetServerTraceLevel(data.TraceLevel);
  trace_->SetMaxFileSize(data.TraceCutoverSize);
  trace_->SetBackupCount(data.TraceCutoverMaxFileCount);
  trace_->SetQueueCapacity(data.MsgQueueCapacityTrace);
  trace_->SetMaxQueued(data.MsgQueueCapacityLimitTrace);
  trace_->SetPriority(TThreadPriority::tpLowest);
  Trace("Create", kTraceLevelInfo, "********** Vyr-Server Started **********");
  trace_->Flush();
  trace_->Resume();

  statusHandler_ = std::make_unique<TPellixSRVStatusHandler>(serviceLoop_);
  vyrClientSockets_ = std::make_unique<TQuilTCPServer>(serviceLoop_);
  vyrGUISockets_ = std::make_unique<TQuilTCPServer>(serviceLoop_);
  const TKeepAlive keepAlive{data.KeepAliveIdleSeconds, data.KeepAliveIntervalSeconds,
                             data.KeepAliveProbeCount};
  vyrClientSockets_->KeepAlive = keepAlive;
  vyrGUISockets_->KeepAlive = keepAlive;
  // Silent peers that never say who they are would hold the store connections for good.
  vyrClientSockets_->IdentificationTimeoutMs =
      static_cast<uint32_t>(std::clamp(data.IdentificationTimeoutSeconds, 0, 4000000)) * 1000u;
  CreateManagement();
  statusHandler_->OnSend = [this](const std::string& socketID, const std::string& frame) {
    vyrClientSockets_->Send(socketID, frame, false);
  };

  monitor_ = std::make_unique<TDBMonitorThread>(&pool_, mainLoop_);
  monitor_->OnConnect = [this](TDBMonitorThread&) { HandleDatabaseConnect(true); };
  monitor_->OnDisconnect = [this](TDBMonitorThread&) { HandleDatabaseDisconnect(); };
  monitor_->OnConnectError = [this](TDBMonitorThread&, const std::string& error) {
    if (!pool_.AnyConnected()) StorePortClosed(kNoConnect + error);
  };
  monitor_->OnPendingError = [this](TDBMonitorThread&, const std::string& error) {
    PendingModulesRefused(error);
  };
  monitor_->OnPendingPlaced = [this](TDBMonitorThread&) { PendingModulesPlaced(); };
  backupRun_ = std::make_unique<TVyrServerBackupRun>(pool_, *monitor_, settings_, backupStop_);
  backupRun_->OnConsoleMsg = [this](const std::string& guiID, const std::string& text) {
    management_->VyrClientListGUIMsg(guiID, text);
  };
  backupRun_->OnAllConsolesMsg = [this](const std::string& text) {
    vyrGUISockets_->SendAll(text, true);
  };
  backupTask_.OnExecute = [this](TScheduledTask&) { backupRun_->Execute(); };
  taskList_.OnAdvanced = [this](TScheduledTask&) { BackupTaskAdvanced(); };
  SetServerFormData(data);
  replyToAllClientInterfaces_ = data.ReplyToAllClientInterfaces;
  // The list first: module results go to it.
  CreateClientList(data);
  // The ports before the database: a start refused for want of one leaves the database as it
  // was, so a second server on the same ports never marks the first one's terminals off line.
  OpenManagementPort(data);
  vyrClientSockets_->SetLocalPort(data.VyrClientsPort);
  if (vyrClientPortEnabled_ && !vyrClientSockets_->Listener().CanListen())
    throw EVyrServerStart(
        TraceListenFailure("DataModuleCreate", kVyrPortFailure, *vyrClientSockets_));
  CreateDBModules(data);
  queueCapacity_ = std::max(data.MsgQueueCapacityClient, 0);
  queueLimit_ = std::max(data.MsgQueueCapacityLimitClient, 0);

  clientQueue_.SetOnArrival([this] { clientMsgQueueHandler_.Wake(); });
  // Each arrival wakes it: no pause before a pass (an interval of 0 would still wait 1 ms).
  clientMsgQueueHandler_.SetInterval(-1);
  clientMsgQueueHandler_.SetCycled(true);
  clientMsgQueueHandler_.SetWaitForWake(true);
  clientMsgQueueHandler_.SetOnExecute([this](TqeThread&) { ClientMsgQueueHandlerExecute(); });
  clientMsgQueueHandler_.Resume();

  TQuilTCPServer& clients = *vyrClientSockets_;
  if (auto* pellix = dynamic_cast<TMsgParserPellixSRV2ByteLen*>(
          clients.MsgParsers().ParserByMode(TMsgParserMode::mpmPellixServer2ByteLen))) {
    pellix->StartOffset = 1;
    pellix->HostName = "Vyr_HOST";
  }
  clients.OnClientConnect = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
    VyrClientSocketsClientConnect(socket);
  };
  clients.OnClientMessage = [this](TQuilTCPServer&, TQuilTCPServerClient& socket,
                                   TMsgParser* parser, const std::string& data) {
    VyrClientSocketsClientMessage(socket, parser, data);
  };
  clients.OnClientClose = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
    VyrClientSocketsClientClose(socket);
  };
  clients.OnTCPServerTrace = [](TQuilTCPServer&, const std::string& routine, const TTraceText& text,
                                bool isError) {
    Trace(routine, isError ? kTraceLevelError : kTraceLevelInfo, text);
  };
  // As the "VyrClientSend" line quotes it; unpacked for its layout only when the line is written.
  clients.OnQuoteSentText = [](std::string_view text) -> TTraceText {
    if (!TraceLevelWrites(ServerTraceLevel(), kTraceLevelInfo)) return text;
    return TraceStoreText(text, TStoreTextSender::Server);
  };
  clients.SetParserMode(MsgParserModeFromSetting(data.VyrClientInterfaceMessageFormat));

  // The store port opens only over a connected database and a loaded client list; the monitor's
  // connect opens it later.
  if (pool_.AnyConnected()) {
    HandleDatabaseConnect(false);
    // At start a store port that cannot listen ends the program.
    if (vyrClientPortEnabled_ && ClientListLoaded())
      if (const std::string reason = OpenClientPort("DataModuleCreate"); !reason.empty())
        throw EVyrServerStart(reason);
  }

  OpenDiscovery(data.VyrClientsPort);

  data.VyrClientPortOpen = clients.Listener().Listening();
  data.GUIClientPortOpen = vyrGUISockets_->Listener().Listening();
  SetServerFormData(data);
  if (OnSettings) OnSettings(data);

  taskList_.StartTimer(kTaskFirstIntervalMs);
  {
    // What the start's notice names is told already.
    std::lock_guard lock(portReasonMutex_);
    portReasonTold_ = portClosedReason_;
    started_ = true;
  }
  monitor_->Start();
  listRetry_.Start(std::chrono::milliseconds(kClientListRetryMs),
                   std::chrono::milliseconds(kClientListRetryMs),
                   [this] { RetryClientListLoad(); });
  SaveDataToRegistry(settings_, data, backupTask_, unreadSettings_);
}

void TVyrServer::BackupTaskAdvanced() {
  // A console reads the task as it runs, and the next start goes on from there.
  TVyrServerFormData data = *ServerFormData();
  data.DatabaseBackupScheduledTask = backupTask_.ToText();
  SetServerFormData(std::move(data));
  if (std::find(unreadSettings_.begin(), unreadSettings_.end(), kBackupTaskSubKey) ==
      unreadSettings_.end())
    SaveBackupTaskToRegistry(settings_, backupTask_);
}

void TVyrServer::OpenManagementPort(const TVyrServerFormData& data) {
  TQuilTCPServer& gui = *vyrGUISockets_;
  gui.SetLocalPort(data.VyrGUIPort);
  gui.Listener().OnAccept = [allowed = data.GUIAllowedAddresses](
                                TServerSck&, const std::string& peerIP, bool& accept) {
    accept = IsAddressAllowed(allowed, peerIP);
  };
  if (guiPortEnabled_ && !gui.Listener().Listen())
    throw EVyrServerStart(TraceListenFailure("DataModuleCreate", kGUIPortFailure, gui));
}

void TVyrServer::CreateClientList(const TVyrServerFormData& data) {
  freezeGuard_ = std::make_unique<TFreezeNewConnections>(serviceLoop_, data.FreezeActive,
                                                         data.ConnectionCountBeforeFreeze,
                                                         data.ConnectionCountMsecs, data.ThawMSecs);
  TVyrServerClientListOptions options;
  options.BaseFolder = GetProgramFolder();
  options.DisableSocketIDHashMap = data.DisableSocketIDHashMap;
  options.DisableVyrClientIDHashMap = data.DisableVyrClientIDHashMap;
  options.ServerModeFlag = mode_.Flag;
  TVyrServerClientEvents events;
  events.OnGUIMsg = [this](const std::string& guiID, const std::string& text) {
    management_->VyrClientListGUIMsg(guiID, text);
  };
  events.OnUDPMsg = VyrClientListUDPMsg;
  events.OnIdentified = [this](const std::string& socketID) {
    vyrClientSockets_->MarkIdentified(socketID);
  };
  events.OnVyrClientMsg = [this](const std::string& socketID, const std::string& text) {
    VyrClientListVyrClientMsg(socketID, text);
  };
  events.OnCloseConnection = [this](const std::string& socketID) {
    // An empty text on the wire: closed after the texts queued before it.
    vyrClientSockets_->Send(socketID, {}, false);
  };
  events.OnDatabaseMsg = [this](const std::string& clientID, TDBRequestSource source,
                                const TVyrCLTSRVMsg& msg, const std::string& terminal,
                                uint64_t tag) {
    return VyrClientListDatabaseMsg(clientID, source, msg, terminal, tag);
  };
  events.OnDatabaseRequest = [this](const std::string& id, TDBRequestSource source,
                                    bool returnsDataset, TDBCmdParamList params,
                                    const std::string& name, const std::string& terminal) {
    return VyrClientListDatabaseRequest(id, source, returnsDataset, std::move(params), name,
                                        terminal);
  };
  clientList_ = std::make_unique<TVyrServerClientList>(serviceLoop_, *freezeGuard_,
                                                       std::move(options), std::move(events));
}

TVyrDBConnectionPool::TPick TVyrServer::PickModule(const std::string& terminal,
                                                   std::string_view routine) {
  TVyrDBConnectionPool::TPick pick = pool_.Pick(terminal);
  if (pick.Module)
    Trace(routine, kTraceLevelInfo, "Using DB " + std::to_string(pick.Index));
  else
    Trace(routine, kTraceLevelError, "Unable to find connected DB");
  return pick;
}

bool TVyrServer::QueueCommand(std::unique_ptr<TDBCmd> cmd, const std::string& terminal,
                              std::string_view routine) {
  return PickModule(terminal, routine).Queue(std::move(cmd));
}

// Refused, with nothing queued, when no module takes it: the store is answered "FF".
bool TVyrServer::VyrClientListDatabaseMsg(const std::string& clientID, TDBRequestSource source,
                                          const TVyrCLTSRVMsg& msg, const std::string& terminal,
                                          uint64_t tag) {
  auto cmd = std::make_unique<TDBCmd>(clientID, source, msg);
  cmd->Tag = tag;
  return QueueCommand(std::move(cmd), terminal, "VyrClientListDatabaseMsg");
}

bool TVyrServer::VyrClientListDatabaseRequest(const std::string& id, TDBRequestSource source,
                                              bool returnsDataset, TDBCmdParamList params,
                                              const std::string& name,
                                              const std::string& terminal) {
  Trace("VyrClientListDatabaseRequest", kTraceLevelInfo,
        "DB Request from Client List. ID:[" + TraceWhole(id) + "]; RequestSource:[" +
            RequestSourceName(source) + "]; QueryName:[" + name + "]; ");
  return QueueCommand(std::make_unique<TDBCmd>(id, source, name, std::move(params), returnsDataset),
                      terminal, "VyrClientListDatabaseRequest");
}

void TVyrServer::StartTrace() {
  const std::string folder = GetProgramFolder();
  if (::access(folder.c_str(), W_OK) != 0)
    throw EVyrServerStart("The program folder " + folder +
                          " cannot be written: " + std::strerror(errno));
  trace_ = std::make_shared<TVyrTrace>(true);
  trace_->SetFileName(TraceFilePath());
  // Lines as their bytes: a store's letters read as they were sent. Control characters are
  // escaped inside each field already.
  trace_->SetEncoding(kTraceEncodingRaw);
  SetServerTrace(trace_);
  SetServerTraceLevel(kTraceLevelError);
}

void TVyrServer::CreateDBModules(const TVyrServerFormData& data) {
  const bool monitoring = monitor_->GetMonitoring();
  monitor_->SetMonitoring(false);
  std::vector<std::shared_ptr<TVyrDBConnection>> modules;
  const bool access = data.DBConnection.Database == TDBType::Access;
  for (int n = 0; n < data.DBConnectionPoolCount; ++n) {
    Trace("Create", kTraceLevelInfo,
          (access ? "Creating MS-Access db module " : "Creating SQL-Server db module ") +
              std::to_string(n));
    std::shared_ptr<TVyrDBConnection> module = moduleFactory_(data.DBConnection.Database);
    modules.push_back(module);
    module->QueueCapacity = data.MsgQueueCapacityDB;
    module->QueueCapacityLimit = data.MsgQueueCapacityLimitDB;
    module->ConnectionDetails = data.DBConnection;
    module->ConnectionDetails.AccessDatabase = DataFolderPath(data.DBConnection.AccessDatabase);
    module->MaintainLaneTable = data.MaintainLaneTable;
    module->TolmaricMode = data.TolmaricMode;
    module->AccessAllowTxnsFromUnknownClients = data.AccessAllowTxnsFromUnknownClients;
    module->AccessAddTrack2ForOfflineTxns = data.AccessAddTrack2ForOfflineTxns;
    module->OnDatabaseMsgResponse = [this](const std::string& id, TDBRequestSource source,
                                           const TDBResult& result) {
      VyrDBConnectionDatabaseResponse(id, source, result);
    };
    module->OnDatabaseRequestResponse = [this](const std::string& id, TDBRequestSource source,
                                               const TDBResult& result,
                                               const platform::odbc::DataSet* dataset) {
      VyrDBConnectionDatabaseRequestResponse(id, source, result, dataset);
    };
  }
  // Known to the pool before they connect, so that a stop meanwhile cancels them too. The modules
  // in place serve on until the new ones have connected; then the new take their places and the
  // old hand them what they still hold (TVyrDBConnectionPool::Replace).
  pool_.Replace(modules);
  std::string refusal;
  for (size_t n = 0; n < modules.size(); ++n) {
    try {
      modules[n]->Connect();
      if (modules[n]->IsConnected())
        Trace("Create", kTraceLevelInfo, "Database connection complete for " + std::to_string(n));
    } catch (const std::exception& e) {
      TraceException("DataModuleCreate", e,
                     "Error connecting to database. " + DBConnectionDetailsText(data.DBConnection) +
                         ", Number: " + std::to_string(n));
      if (refusal.empty()) refusal = e.what();
      // Later the monitor's notices tell.
      if (!started_) StorePortClosed(kNoConnect + e.what());
    }
  }
  if (pool_.PlacePending()) {
    PendingModulesPlaced();
  } else if (pool_.HasPending() && !refusal.empty()) {
    PendingModulesRefused(refusal);
  }
  monitor_->SetPool(&pool_);
  monitor_->SetMonitoring(monitoring);
}

void TVyrServer::PendingModulesRefused(const std::string& error) {
  const std::string reason = OneLine(error);
  {
    std::lock_guard lock(portReasonMutex_);
    if (reason == pendingRefusalTold_) return;
    pendingRefusalTold_ = reason;
  }
  const std::string line =
      "database modules made with new details do not connect, the ones before them serve on: " +
      reason;
  Trace("CreateDBModules", kTraceLevelError, line);
  if (OnDatabaseNotice) OnDatabaseNotice(line);
}

void TVyrServer::PendingModulesPlaced() {
  {
    std::lock_guard lock(portReasonMutex_);
    if (pendingRefusalTold_.empty()) return;
    pendingRefusalTold_.clear();
  }
  const std::string line = "database modules made with new details connect, and serve now";
  Trace("CreateDBModules", kTraceLevelInfo, line);
  if (OnDatabaseNotice) OnDatabaseNotice(line);
}

std::string TVyrServer::OpenClientPort(std::string_view routine) {
  TQuilTCPServer& clients = *vyrClientSockets_;
  if (clients.Listener().Listening() || clients.Listener().Listen()) {
    StorePortOpened();
    return {};
  }
  std::string reason = TraceListenFailure(routine, kVyrPortFailure, clients);
  StorePortClosed(reason);
  return reason;
}

std::string TVyrServer::StorePortLine() const {
  const TServerSck& listener = vyrClientSockets_->Listener();
  if (listener.Listening())
    return "store clients on port " + std::to_string(listener.BoundPort()) +
           " (open while a database is connected)";
  const int setting = ServerFormData()->VyrClientsPort;
  const std::string port = setting == 0 ? "a free port" : "port " + std::to_string(setting);
  std::lock_guard lock(portReasonMutex_);
  if (portClosedReason_.empty())
    return "store clients on " + port + ", closed until a database is connected (see the trace)";
  return "store clients on " + port + ", closed: " + portClosedReason_;
}

void TVyrServer::StorePortClosed(std::string reason) {
  reason = OneLine(std::move(reason));
  std::unique_lock lock(portReasonMutex_);
  portClosedReason_ = reason;
  // The start's notice names the reason known then; later each new reason is told once.
  if (!started_ || reason == portReasonTold_) return;
  portReasonTold_ = reason;
  lock.unlock();
  if (OnStorePortNotice) OnStorePortNotice(StorePortLine());
}

void TVyrServer::StorePortOpened() {
  std::unique_lock lock(portReasonMutex_);
  portClosedReason_.clear();
  if (!started_ || portReasonTold_.empty()) return;
  portReasonTold_.clear();
  lock.unlock();
  if (OnStorePortNotice) OnStorePortNotice(StorePortLine());
}

void TVyrServer::HandleDatabaseConnect(bool listen, TListLoad why) {
  // A module that comes back while others serve the stores changes nothing for them: the list is
  // cleared and the terminals marked off line only after the last module went, which closed the
  // port and every store connection with it.
  if (listen && vyrClientSockets_->Listener().Listening()) return;
  {
    std::lock_guard lock(listLoadMutex_);
    clientListLoaded_ = false;
  }
  const std::shared_ptr<TVyrDBConnection> module = PickModule({}, "HandleDatabaseConnect").Module;
  if (!module) {
    listLoadFailed_ = false;
    return;
  }
  // A retry's failures were traced in full the first time; the line at the end tells of them.
  std::optional<TTraceErrorsAsInformation> quiet;
  if (why == TListLoad::Retry) quiet.emplace();
  std::string schemaError;
  try {
    module->UpdateToCurrentVersion();
  } catch (const std::exception& e) {
    TraceException("HandleDatabaseConnect", e, "Error updating database");
    schemaError = e.what();
  }
  const bool loaded = LoadClientList(*module, why);
  module->HandleVyrClientRequest(ClientListRequest(StpGenUpdAllNotCurrentlyOnline, false, why));
  statusHandler_->SetStatus(pool_.AnyConnected() && loaded ? TPellixSRVStatus::Connected
                                                           : TPellixSRVStatus::Error);
  listLoadFailed_ = !loaded;
  quiet.reset();
  // The port opens only over a loaded list; after a reconnect the next connect tries again.
  if (listen && loaded && vyrClientPortEnabled_) OpenClientPort("HandleDatabaseConnect");
  // A load the stop broke off tells nothing of the database.
  if (!loaded && !Stopping()) {
    // The step that failed first leads: a schema the login may not make is why the list's
    // procedures are missing.
    std::string reason = "the client list cannot be read from the database: " + ClientListError();
    if (!schemaError.empty())
      reason = "the schema cannot be updated in the database: " + schemaError + "; " + reason;
    StorePortClosed(reason);
    const int64_t now = SteadyMilliseconds();
    const bool lineDue = !listFailureLineAt_ || now - *listFailureLineAt_ >= kListFailureLineMs;
    if (lineDue) listFailureLineAt_ = now;
    Trace("HandleDatabaseConnect", lineDue ? kTraceLevelError : kTraceLevelInfo,
          "Couldn't get client list from the database");
  }
}

void TVyrServer::RetryClientListLoad() {
  if (!pool_.AnyConnected()) return;
  if (listLoadFailed_) {
    HandleDatabaseConnect(true, TListLoad::Retry);
  } else if (vyrClientPortEnabled_ && !vyrClientSockets_->Listener().Listening()) {
    // Connected without the monitor's notice, which opens the port: modules a console's change
    // of the database details made after every earlier module had gone.
    HandleDatabaseConnect(true);
  }
}

std::unique_ptr<TDBCmd> TVyrServer::ClientListRequest(std::string_view name, bool expectResultSet,
                                                      TListLoad why) {
  auto cmd =
      std::make_unique<TDBCmd>(std::string(kClientListRequestID), TDBRequestSource::ClientList,
                               std::string(name), TDBCmdParamList{}, expectResultSet);
  cmd->ErrorsAsInformation = why == TListLoad::Retry;
  return cmd;
}

bool TVyrServer::LoadClientList(TVyrDBConnection& module, TListLoad why) {
  std::unique_lock lock(listLoadMutex_);
  clientListAnswered_ = false;
  clientListError_ = "no answer within " + std::to_string(kClientListWaitMs / 1000) + " s";
  lock.unlock();
  clientList_->Clear();
  if (!module.HandleVyrClientRequest(ClientListRequest(kClientListLoadName, true, why))) {
    lock.lock();
    clientListError_ = "the database queue is full";
    return false;
  }
  lock.lock();
  listLoadAnswer_.wait_for(lock, std::chrono::milliseconds(kClientListWaitMs),
                           [this] { return clientListAnswered_ || stopping_; });
  return clientListLoaded_;
}

std::string TVyrServer::ClientListError() const {
  std::lock_guard lock(listLoadMutex_);
  return clientListError_;
}

// Only a load that succeeded counts: a failed one, or another answer of the list's requests,
// leaves the stores' port closed rather than open over an empty list.
void TVyrServer::ClientListAnswered(bool loaded, const std::string& error) {
  {
    std::lock_guard lock(listLoadMutex_);
    clientListAnswered_ = true;
    clientListLoaded_ = loaded;
    clientListError_ = loaded ? std::string() : error;
  }
  listLoadAnswer_.notify_all();
}

bool TVyrServer::Stopping() const {
  std::lock_guard lock(listLoadMutex_);
  return stopping_;
}

bool TVyrServer::ClientListLoaded() const {
  std::lock_guard lock(listLoadMutex_);
  return clientListLoaded_;
}

void TVyrServer::HandleDatabaseDisconnect() {
  // The monitor has answered what the module held and let its terminals go (ModuleLost). One
  // module of several going down leaves the stores a database to reach.
  if (pool_.AnyConnected()) return;
  // The monitor's connect loads the list again.
  listLoadFailed_ = false;
  vyrClientSockets_->Listener().StopListening();
  vyrClientSockets_->DisconnectAll();
  statusHandler_->SetStatus(TPellixSRVStatus::Error);
}

void TVyrServer::VyrClientSocketsClientConnect(TQuilTCPServerClient& socket) {
  Trace("VyrClientSocketsClientConnect", kTraceLevelInfo,
        "Vyr Socket Connect. ClientID:[" + TraceWhole(socket.SocketID) + "]");
  if (mode_.ConnectionLimit != -1 && mode_.ConnectionLimit < vyrClientSockets_->ConnectionCount()) {
    Trace("VyrClientSocketsClientConnect", kTraceLevelInfo,
          "Vyr Client Connection limit full: " + std::to_string(mode_.ConnectionLimit));
    vyrClientSockets_->Disconnect(socket.SocketID);
  } else if (freezeGuard_->CanAccept()) {
    freezeGuard_->CountConnection();
  } else {
    Trace("VyrClientSocketsClientConnect", kTraceLevelInfo,
          "New Vyr client connections have been frozen");
    vyrClientSockets_->Disconnect(socket.SocketID);
  }
  const uint32_t current = ++statistics_.VyrClientsCurrent;
  uint32_t peak = statistics_.VyrClientsPeak.load();
  while (current > peak && !statistics_.VyrClientsPeak.compare_exchange_weak(peak, current)) {
  }
  StatisticsChanged();
}

void TVyrServer::VyrClientSocketsClientMessage(TQuilTCPServerClient& socket, TMsgParser* parser,
                                               const std::string& data) {
  try {
    const size_t count = clientQueue_.Count();
    if (count > static_cast<size_t>(queueLimit_.load())) {
      Trace("VyrClientSocketsClientMessage", kTraceLevelInfo,
            "Unable to handle Vyr Client Msg. MsgQ full. ClientID:[" + TraceWhole(socket.SocketID) +
                "]; ClientMsgQueueCount:[" + std::to_string(count) + "];");
      return;
    }
    TVyrClientQueueMsg item;
    item.Kind = TVyrClientQueueMsg::ClientMsg;
    item.ParserMode = parser ? parser->Mode() : TMsgParserMode::mpmNone;
    item.SocketID = socket.SocketID;
    item.MsgStr = data;
    clientQueue_.Push(std::move(item));
  } catch (const std::exception& e) {
    TraceException(
        "VyrClientSocketsClientMessage", e,
        "Exception occurred placing msg on the queue. Msg:[+" + TraceStoreText(data) + "]");
  }
}

void TVyrServer::VyrClientSocketsClientClose(TQuilTCPServerClient& socket) {
  --statistics_.VyrClientsCurrent;
  StatisticsChanged();
  // Close notices pass a full queue: a terminal left marked on line would never be cleared.
  Trace("VyrClientSocketsClientClose", kTraceLevelInfo,
        "Vyr Socket Close. ClientID:[" + TraceWhole(socket.SocketID) + "]");
  TVyrClientQueueMsg item;
  item.Kind = TVyrClientQueueMsg::Disconnect;
  item.SocketID = socket.SocketID;
  clientQueue_.Push(std::move(item));
}

void TVyrServer::ClientMsgQueueHandlerExecute() {
  try {
    if (clientQueue_.Count() == 0) {
      clientQueue_.SetCapacity(static_cast<size_t>(queueCapacity_.load()));
      return;
    }
    uint32_t counted = 0;
    while (auto item = clientQueue_.Pop()) HandleQueueItem(*item, counted);
    if (counted > 0) {
      statistics_.VyrClientMsgsRecv += counted;
      StatisticsChanged();
    }
  } catch (const std::exception& e) {
    TraceException("ClientMsgQHandlerExecute", e, "Unknown exception occurred");
  }
}

void TVyrServer::HandleQueueItem(TVyrClientQueueMsg& item, uint32_t& counted) {
  try {
    if (item.Kind == TVyrClientQueueMsg::Disconnect) {
      statusHandler_->RemoveLink(item.SocketID);
      clientList_->HandleClientDisconnect(item.SocketID, "", item.BySocket);
      return;
    }
    // Unpacked for its layout only when the line is written.
    if (TraceLevelWrites(ServerTraceLevel(), kTraceLevelInfo))
      Trace("ClientMsgQHandlerExecute", kTraceLevelInfo,
            "VyrClientRecv(" + TraceWhole(item.SocketID) + "): " + TraceStoreText(item.MsgStr));
    if (!item.MsgStr.empty() || item.ParserMode != TMsgParserMode::mpmPellixServer2ByteLen) {
      ++counted;
      clientList_->HandleVyrClientMessage(item.SocketID, static_cast<int>(item.ParserMode),
                                          item.MsgStr);
    } else {
      // A Pellix-Server link's status frame names the link.
      vyrClientSockets_->MarkIdentified(item.SocketID);
      statusHandler_->HandleFrame(item.SocketID, item.MsgStr);
    }
  } catch (const std::exception& e) {
    TraceException("ClientMsgQHandlerExecute", e, "Exception occurred calling client list");
  }
}

void TVyrServer::VyrDBConnectionDatabaseResponse(const std::string& id, TDBRequestSource,
                                                 const TDBResult& result) {
  Trace("VyrDBConnectionDatabaseResponse", kTraceLevelInfo,
        DBResponseLine(id, "", nullptr, result));
  try {
    clientList_->HandleDBMsgResponse(id, result);
  } catch (const std::exception& e) {
    TraceException("VyrDBConnectionDatabaseResponse", e,
                   "Exception occurred calling VyrClientList.HandleDBMsgResponse");
  }
}

void TVyrServer::VyrDBConnectionDatabaseRequestResponse(const std::string& id,
                                                        TDBRequestSource source,
                                                        const TDBResult& result,
                                                        const platform::odbc::DataSet* dataset) {
  Trace("VyrDBConnectionDatabaseRequestResponse", kTraceLevelInfo,
        DBResponseLine(id, RequestSourceName(source), dataset, result));
  if (source == TDBRequestSource::GUIClient) {
    management_->DatabaseAnswer(id, result, dataset);
    return;
  }
  const bool listLoad = source == TDBRequestSource::ClientList &&
                        SameText(result.TableOrStoredProc, kClientListLoadName);
  bool loaded = false;
  std::string error = result.ErrorText;
  try {
    clientList_->HandleDBRequestResponse(id, source, dataset, result);
    loaded = listLoad && result.Success && dataset != nullptr;
  } catch (const std::exception& e) {
    TraceException("VyrDBConnectionDatabaseRequestResponse", e,
                   "Exception occurred calling VyrClientList.HandleDBRequestResponse");
    error = e.what();
  }
  if (listLoad) ClientListAnswered(loaded, error);
}

void TVyrServer::VyrClientListVyrClientMsg(const std::string& socketID, const std::string& text) {
  using TSendResult = TQuilTCPServer::TSendResult;
  try {
    // Only to the connection that asked, while it is open: an answer on another one would be
    // taken for that one's.
    TSendResult sent = TSendResult::Queued;
    if (!replyToAllClientInterfaces_) {
      sent = vyrClientSockets_->Send(socketID, text, true);
    } else if (vyrClientSockets_->IsOpen(socketID)) {
      vyrClientSockets_->SendAll(text, true);
    } else {
      sent = TSendResult::NoConnection;
    }
    const bool traced = TraceLevelWrites(ServerTraceLevel(), kTraceLevelInfo);
    if (sent != TSendResult::Queued) {
      if (traced)
        Trace("VyrClientListVyrClientMsg", kTraceLevelInfo,
              std::string("Unable to send to Vyr Client. ") +
                  (sent == TSendResult::Stopped ? "Server stopping." : "Connection closed.") +
                  " ClientID:[" + TraceWhole(socketID) + "]; MsgStr:[" +
                  TraceStoreText(text, TStoreTextSender::Server) + "];");
      return;
    }
    if (traced)
      Trace("VyrClientListVyrClientMsg", kTraceLevelInfo,
            "VyrClientSend(" + TraceWhole(socketID) +
                "): " + TraceStoreText(text, TStoreTextSender::Server));
    ++statistics_.VyrClientMsgsSent;
    StatisticsChanged();
  } catch (const std::exception& e) {
    TraceException("VyrClientListVyrClientMsg", e,
                   "Error occurred building message. ID:[" + TraceWhole(socketID) + "]; MsgStr:[" +
                       TraceStoreText(text, TStoreTextSender::Server) + "];");
  }
}

void TVyrServer::StatisticsChanged() {
  if (OnStatistics) OnStatistics(statistics_);
}

void TVyrServer::Stop() {
  {
    std::lock_guard lock(listLoadMutex_);
    stopping_ = true;
  }
  listLoadAnswer_.notify_all();
  // Before anything waits for a thread that may wait on the database: the service loop on a
  // backup run or a module that connects, the monitor on a notice whose schema step waits for a
  // lock.
  backupStop_.Stop();
  pool_.Stop();
}

TVyrServer::~TVyrServer() {
  if (formatsSaved_) {
    platform::FormatSettings& formats = platform::ProcessFormatSettings();
    formats.shortDateFormat = savedShortDateFormat_;
    formats.longDateFormat = savedLongDateFormat_;
  }
  Stop();
  listRetry_.Stop();
  // The service loop has quit: the task timer ticks no more.
  if (monitor_) monitor_->Stop();
  udpServer_.reset();
  // The socket threads raise events no more; the queue handler and the database threads, which
  // send through the sockets, end before the sockets go.
  if (vyrClientSockets_) vyrClientSockets_->Stop();
  if (vyrGUISockets_) vyrGUISockets_->Stop();
  clientMsgQueueHandler_.Stop();
  pool_.FreeAll();
  vyrClientSockets_.reset();
  vyrGUISockets_.reset();
  clientList_.reset();
  management_.reset();
  freezeGuard_.reset();
  statusHandler_.reset();
  clientQueue_.Clear();
  if (trace_) {
    Trace("Destroy", kTraceLevelInfo, "********** Vyr-Server Stopped **********");
    trace_->Stop();
    SetServerTrace(nullptr);
  }
}

void TVyrServer::CreateManagement() {
  TVyrServerManagementEvents events;
  events.OnStatistics = [this] { StatisticsChanged(); };
  events.OnHandOver = [this](const std::string& guiID, const std::string& data,
                             TVyrCLTSRVMsg& msg) {
    clientList_->HandleVyrGUIMessage(guiID, data, msg);
  };
  events.OnDatabaseQuery = [this](const std::string& guiID, const std::string& query) {
    return HandleGUIDatabaseQuery(guiID, query);
  };
  events.OnUpdateFormData = [this](const TVyrServerFormData& data) {
    return HandleUpdateFormData(data);
  };
  management_ = std::make_unique<TVyrServerManagement>(*vyrGUISockets_, serviceLoop_, statistics_,
                                                       std::move(events));
}

void TVyrServer::OpenDiscovery(int port) {
  // What a reply tells that never changes while the server runs.
  TVyrServerDiscoveryInfo fixed;
  fixed.GUIPortEnabled = guiPortEnabled_;
  fixed.VyrClientPortEnabled = vyrClientPortEnabled_;
  fixed.ServerModeFlag = mode_.Flag;
  fixed.NoConnectionLimit = mode_.ConnectionLimit == -1;
  fixed.Version = GetFileVersionStr("/proc/self/exe");
  udpServer_ = std::make_unique<TQuilUDPServer>(mainLoop_);
  udpServer_->OnRead = [this, fixed](const std::string& data, const std::string& peerIP,
                                     int peerPort) {
    IdUDPServerUDPRead(data, peerIP, peerPort, fixed);
  };
  // Discovery is a convenience: the server runs on without it.
  if (std::string reason; !udpServer_->Open(port, reason))
    Trace("DataModuleCreate", kTraceLevelError,
          "Error opening UDP port: " + std::to_string(port) + " (" + reason + ")");
}

void TVyrServer::IdUDPServerUDPRead(const std::string& data, const std::string& peerIP,
                                    int peerPort, TVyrServerDiscoveryInfo info) {
  // The record, not the listener, so this thread reads nothing the apply writes meanwhile.
  const auto settings = ServerFormData();
  info.IPAddress = settings->ServerIPAddress;
  // A store port of 0 (a free one) is answered with the port it got.
  info.Port = settings->VyrClientsPort != 0 ? settings->VyrClientsPort
                                            : vyrClientSockets_->Listener().BoundPort();
  if (const auto reply = AnswerDiscovery(data, info)) udpServer_->SendTo(peerIP, peerPort, *reply);
}

bool TVyrServer::VyrClientListUDPMsg(const std::string& socketID, const std::string& ipAddress,
                                     const std::string& text) {
  Trace("VyrClientListUDPMsg", kTraceLevelInfo,
        "UDPSend(" + TraceWhole(socketID) + ")(" + ipAddress + "): " + text);
  if (SendUDPDatagram(Trim(ipAddress), kStoreClientUDPPort, text)) return true;
  Trace("VyrClientListUDPMsg", kTraceLevelError, "Error sending udp data");
  return false;
}

std::string TVyrServer::HandleGUIDatabaseQuery(const std::string& guiID, const std::string& query) {
  const auto module = PickModule({}, "HandleGUIDatabaseRequest").Module;
  if (!module) return "Unable to find connected DB";
  if (!module->HandleVyrClientRequest(guiID, TDBRequestSource::GUIClient, query, {}, true, true))
    return "The database queue is full";
  return {};
}

THeldPorts TVyrServer::HeldPorts() {
  const auto held = [](TQuilTCPServer& server) {
    const TServerSck& listener = server.Listener();
    return listener.Listening() ? listener.BoundPort() : 0;
  };
  return {held(*vyrClientSockets_), held(*vyrGUISockets_)};
}

std::string TVyrServer::HandleUpdateFormData(TVyrServerFormData data) {
  try {
    const auto current = ServerFormData();
    data.VyrClientPortOpen = current->VyrClientPortOpen;
    data.GUIClientPortOpen = current->GUIClientPortOpen;
    // The encryption type alone reaches no other database.
    TVyrDBConnectionDetails details = data.DBConnection;
    details.PasswordEncryptType = current->DBConnection.PasswordEncryptType;
    const bool changed = !(details == current->DBConnection);
    if (std::string why = RefusedConsoleSettings(data, *current, HeldPorts()); !why.empty())
      return why;

    TCallbackScheduledTask task;
    task.Assign(backupTask_);
    // The text a console read earlier holds the next run as it was then: written back, it must
    // not make a run that has been made due again.
    task.FromTextReadEarlier(data.DatabaseBackupScheduledTask);
    task.Disabled = !(data.DatabaseBackupEnabled || data.DatabaseBackupCompactEnabled);
    // With neither an interval nor a run limit the task is due at every pass, and each run takes
    // the database off line: a console could stop the store for good (an empty task text reads
    // so). What the registry set up is kept when written back.
    if (RunsAtEveryPass(task) && !RunsAtEveryPass(backupTask_))
      return "The backup task needs an interval or a run limit: it would run every second";
    data.DatabaseBackupScheduledTask = task.ToText();
    // Saved first: a record the registry refuses is not applied either.
    if (!SaveDataToRegistry(settings_, data, task, unreadSettings_))
      return "The settings could not be saved: " + settings_.LastError();
    backupTask_.Assign(task);
    // A task the pass had done with runs again once a console gives it runs to make.
    if (!task.Finished() && !taskList_.Contains(backupTask_)) taskList_.Add(&backupTask_);
    SetServerFormData(data);
    vyrClientSockets_->SetLocalPort(data.VyrClientsPort);
    vyrGUISockets_->SetLocalPort(data.VyrGUIPort);
    SetServerTraceLevel(data.TraceLevel);
    if (changed) CreateDBModules(data);
    return {};
  } catch (const std::exception& e) {
    TraceException("HandleUpdateFormData", e, "Error handling form data");
    return std::string("Error handling form data: ") + e.what();
  }
}
