#pragma once

// The TCP server of one port: one thread serves every connection with epoll on non-blocking
// sockets, accepts new ones, cuts received bytes into messages with its parser list (one framing
// decided per connection), raises one event per message and sends what other threads queue.
// Connections are known to the rest of the server only by their socket identifier.
//
// Thread: the server thread accepts (and raises OnClientConnect), reads (OnClientMessage),
// sends, runs the heartbeats and raises the close events of the closes it decides. Send and
// SendAll only queue and may be called from any thread, the event handlers included; they wait
// at most for clientsMutex_.
// Disconnect and DisconnectAll close at once and raise the close events on the caller's
// thread; DisconnectAll first sends what was queued. clientsMutex_ (re-entrant) guards the client
// list, the identifier map and the connection count; it is held while a connection's events are
// handled, so handlers run with it held and must not wait for a thread that needs it. Settings and
// events are set before Listen(). Every thread is joined before the server's objects go.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/ThreadQueue.h"
#include "common/TraceText.h"
#include "platform/eventloop/EventLoop.h"
#include "store/server/net/MsgParser.h"
#include "store/server/net/RefusedConnections.h"
#include "store/server/net/VyrHashMap.h"

// 16 upper-case hex digits: the peer's IPv4 address (each dotted part 2 digits; an empty or
// unreadable address "00000000"), then the connection number. "192.168.0.1" and 0 give
// "C0A8000100000000".
std::string MakeSocketID(std::string_view peerIP, uint32_t number);

// One accepted connection.
class TQuilTCPServerClient {
 public:
  int SocketHandle = -1;
  int LastError = 0;  // errno of the last failed call
  bool Connected = false;
  std::string SocketID;
  std::string PeerIP, PeerPort;
  std::string LocalIP, LocalPort;
  TMsgParser* MsgParser = nullptr;  // the parser that framed the data; not owned
  int64_t LastHeartbeat = 0;        // steady milliseconds of the last heartbeat sent; 0: none
  bool HeartbeatAnswered = true;

 private:
  friend class TQuilTCPServer;
  uint64_t tag_ = 0;  // the connection's epoll tag, never reused
  TMsgParserConnection framing_;
  std::string output_;  // bytes queued and not yet taken by the socket
  size_t outputSent_ = 0;
  bool writeWanted_ = false;  // EPOLLOUT is on
  bool closeQueued_ = false;  // Send took the empty text that closes it
  bool closeWhenSent_ = false;
  bool closing_ = false;
  bool identified_ = false;  // the peer said who it is (MarkIdentified)
};

// TCP keepalive of accepted connections: a peer that stays silent IdleSeconds is probed every
// IntervalSeconds, and ProbeCount unanswered probes close the connection; an IdleSeconds of 0
// leaves keepalive off.
struct TKeepAlive {
  int IdleSeconds = 0;
  int IntervalSeconds = 0;
  int ProbeCount = 0;
};

// One entry of the send queue.
struct TClientMessage {
  std::string SocketID;
  std::string Text;
  bool UseParser = false;  // wrap the text with the connection's parser
};

class TQuilTCPServer;

// The listening socket of a server, on all local addresses.
// Thread: Listen, StopListening and SetAutoListen from any thread (listenMutex_), LocalPort from
// any thread (atomic); the server thread accepts under the same lock.
class TServerSck {
 public:
  // Asked for every accepted connection, with the peer's address, before it is registered;
  // `accept` starts true. A refused peer is closed at once.
  using TAcceptEvent =
      std::function<void(TServerSck& sender, const std::string& peerIP, bool& accept)>;
  using TNotifyEvent = std::function<void(TServerSck& sender)>;

  static constexpr int kDefaultListenInterval = 5000;

  ~TServerSck();
  TServerSck(const TServerSck&) = delete;
  TServerSck& operator=(const TServerSck&) = delete;

  // 0 takes a free port; BoundPort() tells which. Atomic: a console's write sets it on the event
  // loop while the database monitor's thread may be opening the port.
  std::atomic<int> LocalPort{0};
  int ListenInterval = kDefaultListenInterval;  // ms between the tries of AutoListen
  TAcceptEvent OnAccept;
  TNotifyEvent OnListenError;

  // This computer's host name, and the address the server reports as its own (the setting, or
  // the first address of an interface that is up), read at creation.
  const std::string& MachineName() const { return machineName_; }
  const std::string& MachineIP() const { return machineIP_; }

  // Binds and listens. False, with ErrorText ("socket fail ", "bind fail", "listen fail", or
  // "port out of range" for a LocalPort IsListenPort refuses, LastError 0) and LastError set and
  // OnListenError raised, when it cannot.
  bool Listen();
  // Whether Listen could bind LocalPort now (true while listening), without listening: false,
  // with ErrorText and LastError set as Listen sets them, when another socket listens there.
  bool CanListen();
  void StopListening();
  bool Listening() const;
  int BoundPort() const;
  int LastError() const;
  std::string ErrorText() const;
  // Why the last Listen or CanListen failed, for people: the failed step and the system's reason
  // ("bind fail: Address already in use"), or that the port is out of range.
  std::string FailureReason() const;
  // Why Listen could not bind `port` now, as FailureReason words it; empty when it could. The
  // socket it tried with is closed again. Any thread.
  static std::string BindFailure(int port);

  // On: listens now, or tries every ListenInterval on the server's event loop until it can.
  bool AutoListen() const { return autoListen_; }
  void SetAutoListen(bool autoListen);

 private:
  friend class TQuilTCPServer;
  TServerSck(TQuilTCPServer& server, platform::EventLoop& loop);
  // A socket bound to LocalPort on every address; -1, with the failed step noted, when it cannot
  // be had. REQUIRES: listenMutex_ held.
  int BindListenSocket();
  // The server thread: accepts every waiting connection. Returns the new sockets with their
  // peer addresses already checked by OnAccept.
  void AcceptPending(std::vector<int>& accepted);

  TQuilTCPServer& server_;
  mutable std::mutex listenMutex_;
  int listenFd_ = -1;
  int boundPort_ = 0;
  int lastError_ = 0;
  std::string errorText_;
  int spareFd_ = -1;  // given up to accept and drop a connection when descriptors run out
  bool autoListen_ = false;
  std::string machineName_;
  std::string machineIP_;
  platform::Timer retryTimer_;
};

class TQuilTCPServer {
 public:
  using TClientMessageEvent =
      std::function<void(TQuilTCPServer& sender, TQuilTCPServerClient& socket,
                         TMsgParser* msgParser, const std::string& data)>;
  using TClientEvent = std::function<void(TQuilTCPServer& sender, TQuilTCPServerClient& socket)>;
  // The connection's socket ID is a whole part of `dataStr` (common/TraceText.h).
  using TTCPServerTraceEvent =
      std::function<void(TQuilTCPServer& sender, const std::string& functionStr,
                         const TTraceText& dataStr, bool isError)>;

  static constexpr size_t kRecvBufferSize = 51200;
  // A peer whose unsent replies pass this is closed.
  static constexpr size_t kMaxOutputBytes = 1 << 20;

  // Starts the server thread; listening starts with Listener().Listen() or AutoListen. `loop`
  // runs the AutoListen retries.
  explicit TQuilTCPServer(platform::EventLoop& loop);
  // Stops and joins the thread, then closes every connection without raising events; what was
  // queued and not sent is dropped (Stop first sends it).
  ~TQuilTCPServer();
  // Stops and joins the thread, then gives what Send took before to the sockets: no event is
  // raised after it returns. Send then refuses (TSendResult::Stopped), so an owner stops the
  // server before the threads that send through it, and frees it after them. Called by the
  // owner's thread only.
  void Stop();
  TQuilTCPServer(const TQuilTCPServer&) = delete;
  TQuilTCPServer& operator=(const TQuilTCPServer&) = delete;

  // A message (a raw Pellix-Server frame with empty data), on the server thread.
  TClientMessageEvent OnClientMessage;
  TClientEvent OnClientClosing;
  TClientEvent OnClientClose;  // the connection object is freed right after
  TClientEvent OnClientConnect;
  // Every text given to an open connection's socket ("SckSend(<socket ID>): " and the text), and
  // the bytes a connection closed with before its socket took them.
  TTCPServerTraceEvent OnTCPServerTrace;
  // How a text wrapped by a connection's framing is quoted in its "SckSend" line, after what the
  // framing put before it, where the framing keeps the text whole at the end of what it sends:
  // the owner knows the texts' layout. Unset, and for every other framing, the line quotes what
  // goes on the wire. Either way the line escapes the quote after masking it.
  std::function<TTraceText(std::string_view text)> OnQuoteSentText;
  // Stored only; the framing never reads it.
  bool RecvHeaderInMsg = false;
  // The heartbeat text sent to each connection and expected back.
  std::string HeartbeatCommand;
  // Set on every accepted socket.
  TKeepAlive KeepAlive;
  // A connection not marked identified within this many ms of its accept is closed, with a trace
  // line; 0 never closes one.
  uint32_t IdentificationTimeoutMs = 0;

  int LocalPort() const { return listener_->LocalPort; }
  void SetLocalPort(int port) { listener_->LocalPort = port; }
  bool AutoListen() const { return listener_->AutoListen(); }
  void SetAutoListen(bool autoListen) { listener_->SetAutoListen(autoListen); }
  TMsgParserMode ParserMode() const { return parserMode_.load(); }
  void SetParserMode(TMsgParserMode mode) { parserMode_.store(mode); }
  bool HeartBeats() const { return heartBeats_.load(); }
  void SetHeartBeats(bool on) { heartBeats_.store(on); }
  // Heartbeat period and answer deadline, ms.
  uint32_t HeartbeatDropTime() const { return heartbeatDropTime_.load(); }
  void SetHeartbeatDropTime(uint32_t ms) { heartbeatDropTime_.store(ms); }

  // What became of a text handed to Send.
  enum class TSendResult : uint8_t {
    Queued,        // for a connection open then, the server running: it goes out in its turn
    NoConnection,  // no open connection has the identifier (closed, closing, or never there)
    Stopped,       // the server was stopped: nothing is sent any more
  };
  // Queues the text for one connection; with useParser it is wrapped by the parser that framed
  // the connection's data (unwrapped while there is none). A connection that closes before the
  // text's turn drops it. An empty text sent unwrapped closes the connection once what was queued
  // before it is sent; from then on the connection takes no text.
  TSendResult Send(std::string socketID, std::string text, bool useParser);
  // Queues the text for every connection open now.
  void SendAll(std::string_view text, bool useParser);
  // Whether a connection with the identifier is open now and the server runs.
  bool IsOpen(std::string_view socketID) const;
  // False when no connection has the identifier.
  bool Disconnect(std::string_view socketID);
  void DisconnectAll();
  // The connection's peer has said who it is: the identification time limit is over for it. Any
  // thread; an identifier no open connection has is passed over.
  void MarkIdentified(std::string_view socketID);

  TServerSck& Listener() { return *listener_; }

  // The client list, locked while this lives.
  class TLockedClients {
   public:
    const std::vector<std::unique_ptr<TQuilTCPServerClient>>& Items() const { return items_; }

   private:
    friend class TQuilTCPServer;
    TLockedClients(std::recursive_mutex& mutex,
                   const std::vector<std::unique_ptr<TQuilTCPServerClient>>& items)
        : lock_(mutex), items_(items) {}
    std::unique_lock<std::recursive_mutex> lock_;
    const std::vector<std::unique_ptr<TQuilTCPServerClient>>& items_;
  };
  TLockedClients Clients() { return TLockedClients(clientsMutex_, clients_); }
  int ConnectionCount() const;
  // Settings of the parsers (the Pellix-Server parser's start offset and host name) are set
  // before Listen().
  TMsgParserList& MsgParsers() { return parsers_; }

 private:
  friend class TServerSck;
  static constexpr uint64_t kWakeTag = 0;
  static constexpr uint64_t kListenTag = 1;

  void Execute();
  // Stops and joins the thread; false when it had ended already.
  bool EndThread();
  void Pass(int timeoutMs);
  int NextTimeoutMs();
  void Wake();
  void NewClient(int fd);
  void HandleEvents(uint64_t tag, uint32_t events);
  // Each returns false when the connection was closed (and freed).
  bool HandleRead(TQuilTCPServerClient& client);
  bool FlushOutput(TQuilTCPServerClient& client);
  bool QueueOutput(TQuilTCPServerClient& client, std::string_view bytes);
  void HandleSendQueue();
  void HeartbeatPass();
  // Closes the connections whose time to identify themselves is over.
  void CloseUnidentified();
  void HandleClose(TQuilTCPServerClient& client, bool raiseEvents = true);
  TQuilTCPServerClient* FindClient(std::string_view socketID) const;
  void SetWriteWanted(TQuilTCPServerClient& client, bool wanted);
  void Trace(const std::string& functionStr, const TTraceText& dataStr, bool isError);
  // Runs an event handler; an exception it lets out is traced and the server goes on.
  template <typename Call>
  void Raise(std::string_view routine, Call&& call);

  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<TMsgParserMode> parserMode_{TMsgParserMode::mpmParserListDecides};
  std::atomic<bool> heartBeats_{false};
  std::atomic<uint32_t> heartbeatDropTime_{0};

  mutable std::recursive_mutex clientsMutex_;
  std::vector<std::unique_ptr<TQuilTCPServerClient>> clients_;
  TVyrHashMap<TQuilTCPServerClient> socketIDMap_{1000};
  std::unordered_map<uint64_t, TQuilTCPServerClient*> byTag_;
  int connectionCount_ = 0;
  uint32_t nextNumber_ = 0;  // only increases: identifiers are never reused
  // When each connection's time to identify itself is over, in accept order (so in time order).
  std::deque<std::pair<int64_t, uint64_t>> identifyDeadlines_;
  TRefusedConnections refused_;  // the server thread's

  TThreadQueue<TClientMessage> sendQueue_;
  TMsgParserList parsers_;
  std::unique_ptr<TServerSck> listener_;
  std::vector<char> readBuffer_;
  std::atomic<std::thread::id> threadId_;
  std::thread thread_;  // last: started when everything else stands
};
