/*
 * Serves the management port: the constructor binds the TCP server's connect, close and message
 * callbacks to this object, and messages are parsed and dispatched by msgtype to the management,
 * database or hand-over handlers. Replies go through Reply or Refuse into VyrClientListGUIMsg,
 * which sends, traces and counts them. Work kept off the TCP thread (the greeting, applying
 * settings) goes to the service loop guarded by a weak_ptr to alive_, so a call that runs after
 * destruction does nothing. A console's query keeps its request's XML version in pendingQueries_,
 * under pendingMutex_, until DatabaseAnswer or that console's close removes it.
 */
#include "store/server/VyrServerManagement.h"

#include <exception>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "store/messages/VyrGUIMsg.h"
#include "store/server/VyrServer.h"
#include "store/server/VyrServerLog.h"
#include "store/server/VyrServerManagementItems.h"
#include "store/server/clients/VyrServerConsoleText.h"
#include "store/server/db/ConsoleAnswerSize.h"

namespace {

constexpr const char* kManagementSender = "TVyrServer";

// Every management line carries the same sender name.
void ManagementTrace(std::string_view routine, int level, const TTraceText& text) {
  WriteTrace(kManagementSender, routine, level, text);
}

// compare_exchange_weak reloads `seen` when it fails, so the loop ends once the peak is at least
// `current` or the store succeeds; concurrent connects never lower the peak. Example: peak 3 and
// current 5 store 5, but if another thread stored 6 first, `seen` becomes 6 and the loop stops.
void RaisePeak(std::atomic<uint32_t>& peak, uint32_t current) {
  uint32_t seen = peak.load();
  while (current > seen && !peak.compare_exchange_weak(seen, current)) {
  }
}

// Only a version-1 request is answered in version 1; any other value, 0 or 3 included, gets
// version 2.
int ReplyVersion(const TVyrCLTSRVMsg& request) { return request.XMLVersion == 1 ? 1 : 2; }

}  // namespace

TVyrServerManagement::TVyrServerManagement(TQuilTCPServer& gui, platform::EventLoop& serviceLoop,
                                           TVyrServerStatistics& statistics,
                                           TVyrServerManagementEvents events)
    : gui_(gui), serviceLoop_(serviceLoop), statistics_(statistics), events_(std::move(events)) {
  // The callbacks capture `this`, which is why the destructor requires that the port raise no more
  // events.
  gui.OnClientConnect = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
    VyrGUISocketsClientConnect(socket);
  };
  gui.OnClientClose = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
    VyrGUISocketsClientClose(socket);
  };
  gui.OnClientMessage = [this](TQuilTCPServer&, TQuilTCPServerClient& socket, TMsgParser*,
                               const std::string& data) {
    VyrGUISocketsClientMessage(socket, data);
  };
}

TVyrServerManagement::~TVyrServerManagement() = default;

void TVyrServerManagement::VyrGUISocketsClientConnect(TQuilTCPServerClient& socket) {
  ManagementTrace("VyrGUISocketsClientConnect", kTraceLevelInfo, "GUI Socket Connect");
  // The pre-incremented value is the new count, so the peak is compared against the count
  // including this console.
  RaisePeak(statistics_.GUIClientsPeak, ++statistics_.GUIClientsCurrent);
  StatisticsChanged();
  // Consoles expect the greeting a moment after they connect; a timer, so the port's thread
  // serves the others meanwhile.
  serviceLoop_.StartTimer(kGreetingDelay, std::chrono::milliseconds(0),
                          [this, alive = std::weak_ptr<int>(alive_), guiID = socket.SocketID] {
                            // alive_ is the only owner, so the weak_ptr expires when this object
                            // goes and a later timer sends nothing; the lambda copies the socket's
                            // ID, not the socket.
                            if (!alive.expired()) SendGreeting(guiID);
                          });
}

void TVyrServerManagement::SendGreeting(const std::string& guiID) {
  TVyrGUIMsg greeting;
  greeting.RootName = "vyrxmlmsg2";
  greeting.MsgType = "vyrsrvguiconnectrequest";
  greeting.Version = "2";
  // The version is read from the running executable itself.
  greeting.Attributes.Add("vyrsrvversion", GetFileVersionStr("/proc/self/exe"));
  greeting.Attributes.Add("vyrsrvvyrclientcount",
                          std::to_string(statistics_.VyrClientsCurrent.load()));
  greeting.Attributes.Add("vyrsrvguiclientcount",
                          std::to_string(statistics_.GUIClientsCurrent.load()));
  gui_.Send(guiID, greeting.GetXMLText(), true);
}

void TVyrServerManagement::VyrGUISocketsClientClose(TQuilTCPServerClient& socket) {
  ManagementTrace("VyrGUISocketsClientClose", kTraceLevelInfo, "GUI Socket Close");
  // Closing also drops the console's pending query, so a late answer finds no entry and falls back
  // to version 2.
  --statistics_.GUIClientsCurrent;
  StatisticsChanged();
  std::lock_guard lock(pendingMutex_);
  pendingQueries_.erase(socket.SocketID);
}

void TVyrServerManagement::VyrGUISocketsClientMessage(TQuilTCPServerClient& socket,
                                                      const std::string& data) {
  const std::string& guiID = socket.SocketID;
  ManagementTrace("VyrGUISocketsClientMessage", kTraceLevelInfo,
                  "GUIClientRecv(" + TraceWhole(guiID) + "): " + ConsoleTraceText(data));
  ++statistics_.GUIClientMsgsRecv;
  StatisticsChanged();
  try {
    // Any exception from parsing or from the handlers below is caught and traced here, so none
    // reaches the port's thread.
    const std::unique_ptr<TVyrCLTSRVMsg> msg = TVyrCLTSRVMsg::CreateFromXML(data);
    if (msg->msgtype.empty()) {
      ManagementTrace("VyrGUISocketsClientMessage", kTraceLevelError, "MsgType is blank");
    } else if (msg->msgtype == "L") {
      HandleGUIVyrSRVManagementRequest(guiID, *msg);
    } else if (msg->msgtype == "Y") {
      HandleGUIDatabaseRequest(guiID, *msg);
    } else if (events_.OnHandOver) {
      events_.OnHandOver(guiID, data, *msg);
    }
  } catch (const std::exception& e) {
    WriteTraceException(kManagementSender, "VyrGUISocketsClientMessage", kTraceLevelError, &e,
                        "Exception parsing GUI msg");
  }
}

void TVyrServerManagement::HandleGUIVyrSRVManagementRequest(const std::string& guiID,
                                                            TVyrCLTSRVMsg& msg) {
  try {
    // A non-numeric type reads as -1 and matches none of the branches; such a request still gets a
    // "00" reply with no management type set.
    const int type = StrToIntDef(msg.vyrsrvmanagementtype, -1);
    if (type == static_cast<int>(TVyrSRVManagementType::WriteSettings)) {
      // Write-settings answers later from the service loop, so it returns before a reply is built
      // here.
      HandleWriteSettings(guiID, msg);
      return;
    }
    TVyrCLTSRVMsg reply;
    reply.msgtype = "L";
    reply.responsecode = "00";
    if (type == static_cast<int>(TVyrSRVManagementType::ReadSettings)) {
      reply.vyrsrvmanagementtype = "1";
      SettingsToMsg(*ServerFormData(), reply);
    } else if (type == static_cast<int>(TVyrSRVManagementType::Statistics)) {
      reply.vyrsrvmanagementtype = "0";
      StatisticsToMsg(statistics_, reply);
    }
    Reply(guiID, reply, ReplyVersion(msg));
  } catch (const std::exception& e) {
    WriteTraceException(kManagementSender, "HandleGUIVyrSRVManagementRequest", kTraceLevelError, &e,
                        "Error handling message");
  }
}

void TVyrServerManagement::HandleWriteSettings(const std::string& guiID, const TVyrCLTSRVMsg& msg) {
  // The request is applied to a copy of the current settings, so a refused request leaves the live
  // settings unchanged.
  TVyrServerFormData data = *ServerFormData();
  std::string reason;
  if (!SettingsFromMsg(msg, data, reason)) {
    ManagementTrace("HandleGUIVyrSRVManagementRequest", kTraceLevelError,
                    "Error handling message: " + reason);
    Refuse(guiID, msg, reason);
    return;
  }
  const int version = ReplyVersion(msg);
  // Applying runs on the service loop; the checked copy is moved into the call. Text returned by
  // OnUpdateFormData becomes an "FF" reply with that reason, and without a handler the write
  // counts as applied ("00").
  serviceLoop_.Post(
      [this, alive = std::weak_ptr<int>(alive_), guiID, version, data = std::move(data)] {
        if (alive.expired()) return;
        const std::string why = events_.OnUpdateFormData ? events_.OnUpdateFormData(data) : "";
        TVyrCLTSRVMsg reply;
        reply.msgtype = "L";
        reply.vyrsrvmanagementtype = "2";
        reply.responsecode = why.empty() ? "00" : "FF";
        reply.responsetext = why;
        Reply(guiID, reply, version);
      });
}

void TVyrServerManagement::HandleGUIDatabaseRequest(const std::string& guiID, TVyrCLTSRVMsg& msg) {
  // The query is checked before anything is recorded or queued.
  if (!IsSingleSelect(msg.sqlquery)) {
    const std::string reason = "Only a single SELECT statement is accepted";
    ManagementTrace("HandleGUIDatabaseRequest", kTraceLevelError,
                    "Database query refused: " + reason);
    Refuse(guiID, msg, reason);
    return;
  }
  {
    std::lock_guard lock(pendingMutex_);
    // The version is recorded before OnDatabaseQuery is called, because the answer may arrive on a
    // worker before that call returns and DatabaseAnswer must find it.
    pendingQueries_[guiID] = ReplyVersion(msg);
  }
  const std::string reason =
      events_.OnDatabaseQuery ? events_.OnDatabaseQuery(guiID, msg.sqlquery) : "No database";
  // An empty reason means the query was queued, and its answer comes later through DatabaseAnswer.
  if (reason.empty()) return;
  {
    std::lock_guard lock(pendingMutex_);
    // A query that was not queued gets no answer, so its entry is removed before it is refused.
    pendingQueries_.erase(guiID);
  }
  Refuse(guiID, msg, reason);
}

void TVyrServerManagement::DatabaseAnswer(const std::string& guiID, const TDBResult& result,
                                          const platform::odbc::DataSet* dataset) {
  // The original request is gone by now, so a "Y" request is rebuilt; version 2 stands unless a
  // pending entry gives another.
  TVyrCLTSRVMsg request;
  request.msgtype = "Y";
  request.XMLVersion = 2;
  {
    std::lock_guard lock(pendingMutex_);
    if (auto found = pendingQueries_.find(guiID); found != pendingQueries_.end()) {
      request.XMLVersion = found->second;
      pendingQueries_.erase(found);
    }
  }
  if (!result.Success) {
    Refuse(guiID, request,
           result.ErrorText.empty() ? "The query could not be run" : result.ErrorText);
    return;
  }
  // An empty text would close the console's connection.
  const std::string text = dataset ? DatasetAnswerText(*dataset) : "";
  // The size check comes after the empty check, so only non-empty answers reach the limit.
  if (text.empty()) {
    Refuse(guiID, request, "The query gave no result set");
    return;
  }
  if (text.size() > kConsoleAnswerLimit) {
    Refuse(guiID, request, ConsoleAnswerTooLargeText());
    return;
  }
  // The dataset answer goes out as it is, not wrapped in a reply message, and unlike
  // VyrClientListGUIMsg it is neither traced nor counted.
  gui_.Send(guiID, text, true);
}

void TVyrServerManagement::Reply(const std::string& guiID, const TVyrCLTSRVMsg& reply,
                                 int xmlVersion) {
  VyrClientListGUIMsg(guiID, ConsoleText(reply, xmlVersion));
}

void TVyrServerManagement::Refuse(const std::string& guiID, const TVyrCLTSRVMsg& request,
                                  const std::string& reason) {
  TVyrCLTSRVMsg reply;
  // The refusal carries the request's type fields, so the console can match it to what it asked.
  reply.msgtype = request.msgtype;
  reply.vyrsrvmanagementtype = request.vyrsrvmanagementtype;
  reply.responsecode = "FF";
  reply.responsetext = reason;
  Reply(guiID, reply, ReplyVersion(request));
}

void TVyrServerManagement::VyrClientListGUIMsg(const std::string& guiID, const std::string& text) {
  using TSendResult = TQuilTCPServer::TSendResult;
  // SameText compares without case; SendAll gives no result, so a send to every console is taken
  // as queued.
  const TSendResult sent = SameText(guiID, kAllGUIID)
                               ? (gui_.SendAll(text, true), TSendResult::Queued)
                               : gui_.Send(guiID, text, true);
  // A console that has gone, or a server that stops, takes nothing: the line says sent only for
  // what a connection took.
  if (sent != TSendResult::Queued) {
    ManagementTrace("VyrClientListGUIMsg", kTraceLevelInfo,
                    std::string("Unable to send to GUI Client. ") +
                        (sent == TSendResult::Stopped ? "Server stopping." : "Connection closed.") +
                        " GUIID:[" + TraceWhole(guiID) + "]; MsgStr:[" + RemoveChars(text, "\r\n") +
                        "];");
    return;
  }
  ManagementTrace("VyrClientListGUIMsg", kTraceLevelInfo,
                  "GUIClientSend(" + TraceWhole(guiID) + "): " + RemoveChars(text, "\r\n"));
  // Counted only when a connection took it; a send to every console counts once.
  ++statistics_.GUIClientMsgsSent;
  StatisticsChanged();
}

void TVyrServerManagement::StatisticsChanged() {
  // With no OnStatistics set, this does nothing.
  if (events_.OnStatistics) events_.OnStatistics();
}
