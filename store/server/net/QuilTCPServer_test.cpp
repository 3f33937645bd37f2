#include "store/server/net/QuilTCPServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "store/server/net/AddressFilter.h"
#include "testing/ServerTraceCapture.h"
#include "testing/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

// A blocking loopback client with a time limit on every read.
class Peer {
 public:
  explicit Peer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Peer() { Close(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Connected() const { return connected_; }
  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(sent, 0);
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }
  // Exactly `count` bytes, or what came before the peer closed or the time ran out.
  std::string Read(size_t count) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count) {
      const ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
  }
  // True when the server closed the connection (after reading what it still sent).
  bool ClosedByServer() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got == 0) return true;
      if (got < 0) return false;
    }
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string Wrapped(std::string_view text) {
  std::string framed;
  TMsgParserQuilHashAnd4ByteLen().Wrap(text, framed);
  return framed;
}

// Waits until `done` holds; the events that make it hold come from other threads.
class Events {
 public:
  void Add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  template <typename Done>
  bool WaitUntil(Done done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing_support::kHangGuard, [&] { return done(events_); });
  }
  std::vector<std::string> Snapshot() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

bool Has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// A listening server on a free port whose handler answers every message with "re:" + text.
class QuilTCPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.OnClientMessage = [this](TQuilTCPServer& sender, TQuilTCPServerClient& socket,
                                     TMsgParser*, const std::string& data) {
      events_.Add("msg " + socket.SocketID + " " + data);
      sender.Send(socket.SocketID, "re:" + data, true);
    };
    server_.OnClientConnect = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
      events_.Add("connect " + socket.SocketID);
    };
    server_.OnClientClose = [this](TQuilTCPServer&, TQuilTCPServerClient& socket) {
      events_.Add("close " + socket.SocketID);
    };
  }
  void Listen() {
    ASSERT_TRUE(server_.Listener().Listen()) << server_.Listener().ErrorText();
    port_ = server_.Listener().BoundPort();
  }
  // Keeps every line the server traces in traced_, read under traceMutex_.
  void KeepTraceLines() {
    server_.OnTCPServerTrace = [this](TQuilTCPServer&, const std::string&, const TTraceText& line,
                                      bool) {
      std::lock_guard lock(traceMutex_);
      traced_.push_back(line);
    };
  }
  // The identifier of the n-th connection (0-based) from this machine.
  static std::string IDOf(uint32_t n) { return MakeSocketID("127.0.0.1", n); }

  platform::ManualClock clock_;
  platform::EventLoop loop_{clock_};
  Events events_;
  TQuilTCPServer server_{loop_};
  int port_ = 0;
  std::mutex traceMutex_;
  std::vector<TTraceText> traced_;
};

TEST(MakeSocketIDTest, AddressAndNumber) {
  struct Case {
    std::string peerIP;
    uint32_t number;
    std::string socketID;
  };
  const Case cases[] = {
      {"192.168.0.1", 0, "C0A8000100000000"},        {"10.0.0.255", 1, "0A0000FF00000001"},
      {"127.0.0.1", 0xFFFFFFFF, "7F000001FFFFFFFF"}, {"", 26, "000000000000001A"},
      {"not an address", 2, "0000000000000002"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSocketID(c.peerIP, c.number), c.socketID);
}

// A port a 16-bit field cannot hold is refused, not taken modulo 65536; 0 takes a free one.
TEST_F(QuilTCPServerTest, APortOutOfRangeIsAListenFailure) {
  for (const int port : {70000, 65536, -1, 2010 - 65536}) {
    TQuilTCPServer other(loop_);
    int listenErrors = 0;
    other.Listener().OnListenError = [&](TServerSck&) { ++listenErrors; };
    other.SetLocalPort(port);
    EXPECT_FALSE(other.Listener().CanListen()) << port;
    EXPECT_FALSE(other.Listener().Listen()) << port;
    EXPECT_FALSE(other.Listener().Listening()) << port;
    EXPECT_EQ(listenErrors, 1) << port;
    EXPECT_EQ(other.Listener().FailureReason(),
              "port out of range: ports are 1 to 65535, or 0 for a free one")
        << port;
  }
  TQuilTCPServer free(loop_);
  free.SetLocalPort(0);
  ASSERT_TRUE(free.Listener().Listen()) << free.Listener().FailureReason();
  EXPECT_GT(free.Listener().BoundPort(), 0);
}

TEST_F(QuilTCPServerTest, CanListenTellsWhetherThePortIsFreeWithoutTakingIt) {
  Listen();
  TQuilTCPServer other(loop_);
  other.SetLocalPort(port_);
  EXPECT_FALSE(other.Listener().CanListen());
  EXPECT_EQ(other.Listener().ErrorText(), "bind fail");
  EXPECT_EQ(other.Listener().LastError(), EADDRINUSE);
  EXPECT_EQ(other.Listener().FailureReason(), "bind fail: Address already in use");
  EXPECT_EQ(TServerSck::BindFailure(port_), "bind fail: Address already in use");
  EXPECT_EQ(TServerSck::BindFailure(70000),
            "port out of range: ports are 1 to 65535, or 0 for a free one");
  server_.Listener().StopListening();
  EXPECT_TRUE(other.Listener().CanListen());
  EXPECT_FALSE(other.Listener().Listening());
  EXPECT_EQ(TServerSck::BindFailure(port_), "");
  EXPECT_TRUE(other.Listener().Listen());
}

// A console's write sets the port on the event loop while the database monitor's thread opens it.
TEST_F(QuilTCPServerTest, ThePortCanBeSetWhileAnotherThreadListens) {
  std::thread opener([&] {
    for (int i = 0; i < 50; ++i) {
      server_.Listener().Listen();
      server_.Listener().StopListening();
    }
  });
  for (int i = 0; i < 50; ++i) server_.SetLocalPort(0);
  opener.join();
  EXPECT_EQ(server_.LocalPort(), 0);
}

TEST_F(QuilTCPServerTest, RepliesAreWrappedByTheFramingOfTheRequest) {
  Listen();
  Peer hash(port_);
  hash.Write("#0008Hey");
  EXPECT_EQ(hash.Read(11), "#0011re:Hey");
  Peer plain(port_);
  plain.Write("hello");
  EXPECT_EQ(plain.Read(8), "re:hello");
  // A raw Pellix-Server frame arrives with empty data and the Pellix-Server parser.
  TMsgParser* parser = nullptr;
  std::string data = "unset";
  server_.OnClientMessage = [&](TQuilTCPServer&, TQuilTCPServerClient&, TMsgParser* msgParser,
                                const std::string& text) {
    parser = msgParser;
    data = text;
    events_.Add("raw");
  };
  std::string frame;
  TMsgParserPellixSRV2ByteLen().BuildFrame("STATUS", "", 53, frame);
  Peer link(port_);
  link.Write(frame);
  ASSERT_TRUE(events_.WaitUntil([](const auto& e) { return Has(e, "raw"); }));
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(parser->Mode(), TMsgParserMode::mpmPellixServer2ByteLen);
  EXPECT_EQ(data, "");
}

TEST_F(QuilTCPServerTest, FiveHundredConnectionsGetEveryMessageOnceInOrder) {
  Listen();
  constexpr int kPeers = 500;
  constexpr int kMessages = 20;
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<Peer>(port_));
    ASSERT_TRUE(peers.back()->Connected());
  }
  std::mt19937 random(500);
  std::vector<std::string> expected(kPeers);
  std::vector<std::string> streams(kPeers);
  for (int i = 0; i < kPeers; ++i) {
    for (int m = 0; m < kMessages; ++m) {
      const std::string text = "peer " + std::to_string(i) + " message " + std::to_string(m);
      streams[i] += Wrapped(text);
      expected[i] += Wrapped("re:" + text);
    }
  }
  // Every peer sends its stream in chunks of random sizes, the peers taking turns.
  std::vector<size_t> sent(kPeers, 0);
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < kPeers; ++i) {
      if (sent[i] == streams[i].size()) continue;
      const size_t chunk = std::min<size_t>(1 + random() % 70, streams[i].size() - sent[i]);
      peers[i]->Write(std::string_view(streams[i]).substr(sent[i], chunk));
      sent[i] += chunk;
      more = true;
    }
  }
  for (int i = 0; i < kPeers; ++i) {
    ASSERT_EQ(peers[i]->Read(expected[i].size()), expected[i]) << "peer " << i;
  }
  EXPECT_EQ(server_.ConnectionCount(), kPeers);
}

TEST_F(QuilTCPServerTest, APeerThatStopsReadingDoesNotSlowTheOthers) {
  testing_support::ServerTraceCapture trace;
  const std::string big(256 * 1024, 'b');
  server_.OnClientMessage = [&](TQuilTCPServer& sender, TQuilTCPServerClient& socket, TMsgParser*,
                                const std::string& data) {
    sender.Send(socket.SocketID, data == "big" ? big : "re:" + data, false);
  };
  Listen();
  Peer slow(port_);
  slow.Write("#0008big");  // decides its framing
  for (int i = 0; i < 200; ++i) slow.Write("#0008big");
  // Meanwhile another peer is answered at once, message after message.
  Peer fast(port_);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    fast.Write("#0008Hey");
    ASSERT_EQ(fast.Read(6), "re:Hey") << i;
  }
  // Generous for loaded machines: a server that waited on the slow peer stalls far longer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // The slow peer's replies pass the bound: it is closed, and the trace tells what it never took.
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(0)); }));
  EXPECT_EQ(server_.ConnectionCount(), 1);
  const std::vector<std::string> closed = trace.Texts("HandleClose");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_TRUE(closed[0].starts_with("Connection closed with ")) << closed[0];
  EXPECT_TRUE(closed[0].ends_with(" bytes not sent. SocketID:[" + IDOf(0) + "];")) << closed[0];
}

TEST_F(QuilTCPServerTest, TheManagementPortRefusesPeersTheSettingDoesNotAllow) {
  // Changed here while the server thread reads it.
  std::atomic<const char*> allowList{"10.9.9.9"};
  server_.Listener().OnAccept = [&](TServerSck&, const std::string& peerIP, bool& accept) {
    accept = IsAddressAllowed(allowList.load(), peerIP);
  };
  Listen();
  Peer refused(port_);
  EXPECT_TRUE(refused.ClosedByServer());
  allowList = "127.0.0.1";  // read again for each connection
  Peer allowed(port_);
  allowed.Write("#0008Hey");
  EXPECT_EQ(allowed.Read(11), "#0011re:Hey");
  // The refused peer was never registered and used no number.
  EXPECT_EQ(events_.Snapshot().front(), "connect " + IDOf(0));
}

// A peer that knocks again and again costs the trace one line, not one a refusal.
TEST_F(QuilTCPServerTest, RefusedConnectionsAreTracedOnceAMinuteForEachAddress) {
  testing_support::ServerTraceCapture trace;
  server_.Listener().OnAccept = [](TServerSck&, const std::string&, bool& accept) {
    accept = false;
  };
  Listen();
  for (int n = 0; n < 200; ++n) {
    Peer refused(port_);
    ASSERT_TRUE(refused.ClosedByServer()) << n;
  }
  const std::vector<std::string> lines = trace.Texts("Accept");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Connection refused. PeerIP:[127.0.0.1];PeerPort:["))
      << lines[0];
}

TEST_F(QuilTCPServerTest, KeepaliveIsSetOnAcceptedConnectionsWhenItIsOn) {
  const auto option = [](int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, level, name, &value, &length) == 0 ? value : -1;
  };
  const auto serverSide = [&] {
    auto clients = server_.Clients();
    return clients.Items().back()->SocketHandle;
  };
  server_.KeepAlive = {60, 10, 3};
  Listen();
  Peer peer(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(0)); }));
  int fd = serverSide();
  EXPECT_EQ(option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 60);
  EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);

  server_.KeepAlive = {};
  Peer without(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(1)); }));
  fd = serverSide();
  EXPECT_EQ(option(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
}

TEST_F(QuilTCPServerTest, AConnectionNotIdentifiedInTimeIsClosedWithATraceLine) {
  testing_support::ServerTraceCapture trace;
  server_.IdentificationTimeoutMs = 300;
  Listen();
  Peer silent(port_);
  Peer talking(port_);  // talks, but never says who it is
  Peer identified(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(2)); }));
  server_.MarkIdentified(IDOf(2));
  talking.Write("#0008Hey");
  EXPECT_EQ(talking.Read(11), "#0011re:Hey");
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_TRUE(talking.ClosedByServer());
  // Its time was over with the others'.
  EXPECT_EQ(server_.ConnectionCount(), 1);
  identified.Write("#0008Hey");
  EXPECT_EQ(identified.Read(11), "#0011re:Hey");
  EXPECT_EQ(
      trace.Texts("CloseUnidentified"),
      (std::vector<std::string>{"Connection not identified within 300 ms; closed. SocketID:[" +
                                    IDOf(0) + "];PeerIP:[127.0.0.1];",
                                "Connection not identified within 300 ms; closed. SocketID:[" +
                                    IDOf(1) + "];PeerIP:[127.0.0.1];"}));
}

TEST_F(QuilTCPServerTest, SocketIDsAreNeverReused) {
  Listen();
  for (uint32_t n = 0; n < 5; ++n) {
    Peer peer(port_);
    peer.Write("#0008Hey");
    ASSERT_EQ(peer.Read(11), "#0011re:Hey");
    peer.Close();
    ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(n)); }));
  }
  const auto events = events_.Snapshot();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("connect ", 0) == 0; }),
            5);
}

TEST_F(QuilTCPServerTest, DataAndCloseTogetherDeliverTheDataFirst) {
  Listen();
  {
    Peer peer(port_);
    peer.Write("#0008Hey#0008You#00");  // and a message cut short by the close
  }
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(0)); }));
  EXPECT_EQ(events_.Snapshot(),
            (std::vector<std::string>{"connect " + IDOf(0), "msg " + IDOf(0) + " Hey",
                                      "msg " + IDOf(0) + " You", "close " + IDOf(0)}));
}

TEST_F(QuilTCPServerTest, AnEmptyTextClosesAfterWhatWasQueuedBefore) {
  server_.OnClientMessage = nullptr;
  Listen();
  Peer peer(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(0)); }));
  // No data was ever parsed: wrapping sends the text as it is.
  server_.Send(IDOf(0), "first", true);
  server_.Send(IDOf(0), "second", false);
  server_.Send(IDOf(0), "", false);
  server_.Send(IDOf(0), "never", false);
  server_.Send("0000000000000099", "nobody", false);
  EXPECT_EQ(peer.Read(100), "firstsecond");
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(0)); }));
}

// Send tells what became of a text: taken for an open connection, refused for one that is
// closed, unknown or asked to close, and for every one once the server is stopped; what it took
// before the stop still goes out.
TEST_F(QuilTCPServerTest, SendTellsWhetherAnOpenConnectionTookTheText) {
  using TSendResult = TQuilTCPServer::TSendResult;
  server_.OnClientMessage = nullptr;
  Listen();
  Peer closing(port_), open(port_), gone(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(2)); }));
  gone.Close();
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(2)); }));

  EXPECT_EQ(server_.Send(IDOf(0), "first", false), TSendResult::Queued);
  EXPECT_EQ(server_.Send(IDOf(0), "", false), TSendResult::Queued);
  EXPECT_FALSE(server_.IsOpen(IDOf(0)));
  EXPECT_EQ(server_.Send(IDOf(0), "never", false), TSendResult::NoConnection);
  EXPECT_EQ(server_.Send(IDOf(2), "gone", false), TSendResult::NoConnection);
  EXPECT_EQ(server_.Send("0000000000000099", "nobody", false), TSendResult::NoConnection);
  EXPECT_EQ(closing.Read(100), "first");
  EXPECT_TRUE(closing.ClosedByServer());

  EXPECT_TRUE(server_.IsOpen(IDOf(1)));
  EXPECT_EQ(server_.Send(IDOf(1), "before the stop", false), TSendResult::Queued);
  server_.Stop();
  EXPECT_EQ(server_.Send(IDOf(1), "after", false), TSendResult::Stopped);
  EXPECT_FALSE(server_.IsOpen(IDOf(1)));
  EXPECT_EQ(open.Read(15), "before the stop");
}

TEST_F(QuilTCPServerTest, SendAllAndDisconnect) {
  Listen();
  Peer a(port_), b(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(1)); }));
  std::vector<std::string> traced;
  server_.SendAll("to all", false);
  EXPECT_EQ(a.Read(6), "to all");
  EXPECT_EQ(b.Read(6), "to all");
  EXPECT_TRUE(server_.Disconnect(IDOf(0)));
  EXPECT_FALSE(server_.Disconnect(IDOf(0)));
  EXPECT_TRUE(a.ClosedByServer());
  server_.DisconnectAll();
  EXPECT_TRUE(b.ClosedByServer());
  EXPECT_EQ(server_.ConnectionCount(), 0);
  EXPECT_TRUE(server_.Clients().Items().empty());
}

// The stores' connections closed for want of a database still get the answers queued for them
// just before ("FF" for a transaction that could not be stored).
TEST_F(QuilTCPServerTest, DisconnectAllSendsWhatWasQueuedFirst) {
  server_.OnClientMessage = nullptr;
  Listen();
  for (uint32_t round = 0; round < 20; ++round) {
    Peer peer(port_);
    ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(round)); }));
    server_.Send(IDOf(round), "B0FF0000", false);
    server_.DisconnectAll();
    EXPECT_EQ(peer.Read(8), "B0FF0000") << round;
    EXPECT_TRUE(peer.ClosedByServer()) << round;
  }
}

TEST_F(QuilTCPServerTest, EverySentTextIsTraced) {
  std::vector<std::string> traced;
  std::mutex mutex;
  server_.OnTCPServerTrace = [&](TQuilTCPServer&, const std::string& functionStr,
                                 const TTraceText& dataStr, bool isError) {
    std::lock_guard lock(mutex);
    traced.push_back(functionStr + "|" + dataStr.Text() + "|" + (isError ? "error" : "info"));
  };
  Listen();
  Peer peer(port_);
  peer.Write("a\\b\r");
  EXPECT_EQ(peer.Read(7), "re:a\\b\r");
  std::lock_guard lock(mutex);
  EXPECT_EQ(traced, std::vector<std::string>{"HandleSendQueue|SckSend(" + IDOf(0) +
                                             "): re:a\\\\b\\0D|info"});
}

// A text its connection's framing wraps is quoted by the owner after the framing's own bytes, the
// line escaping each part; what a framing does not keep whole at its end, and a text sent
// unwrapped, is quoted as it goes on the wire.
TEST_F(QuilTCPServerTest, TheOwnerQuotesAWrappedTextAfterItsFraming) {
  KeepTraceLines();
  // The number reads whole where the owner says so.
  server_.OnQuoteSentText = [](std::string_view text) { return "<" + TraceWhole(text) + ">"; };
  Listen();
  Peer hashed(port_);
  hashed.Write("#00214564456445644564");
  EXPECT_EQ(hashed.Read(24), "#0024re:4564456445644564");
  server_.Send(IDOf(0), "raw 4564456445644564\r", false);
  EXPECT_EQ(hashed.Read(21), "raw 4564456445644564\r");
  Peer bare(port_);
  bare.Write("a\\b\r");
  EXPECT_EQ(bare.Read(7), "re:a\\b\r");
  std::lock_guard lock(traceMutex_);
  ASSERT_EQ(traced_.size(), 3u);
  const std::string hashedLine = "SckSend(" + IDOf(0) + "): ";
  EXPECT_EQ(traced_[0].Text(), hashedLine + "#0024<re:4564456445644564>");
  EXPECT_EQ(traced_[0].Masked(), traced_[0].Text());
  EXPECT_EQ(traced_[1].Text(), hashedLine + "raw 4564456445644564\\0D");
  EXPECT_EQ(traced_[1].Masked(), hashedLine + "raw 456445******4564\\0D");
  EXPECT_EQ(traced_[2].Text(), "SckSend(" + IDOf(1) + "): <re:a\\\\b\\0D>");
}

// A text is masked as it went before the line escapes it: a tab still joins a card number's
// groups, and the escape of a control character before a card number ("\02") never reads as its
// first digits.
TEST_F(QuilTCPServerTest, ASentTextIsMaskedBeforeItsLineEscapesIt) {
  KeepTraceLines();
  Listen();
  Peer peer(port_);
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "connect " + IDOf(0)); }));
  const std::string text =
      "\x02"
      "4564456445644564\t4532\t0151\t1283\t0366\\\r";
  server_.Send(IDOf(0), text, false);
  EXPECT_EQ(peer.Read(text.size()), text);
  std::lock_guard lock(traceMutex_);
  ASSERT_EQ(traced_.size(), 1u);
  EXPECT_EQ(traced_[0].Masked(), "SckSend(" + IDOf(0) +
                                     "): \\02456445******4564\\094532\\0901**\\09****\\090366"
                                     "\\\\\\0D");
}

TEST_F(QuilTCPServerTest, HeartbeatsCloseAPeerThatDoesNotAnswer) {
  server_.HeartbeatCommand = "HB";
  server_.SetHeartbeatDropTime(300);
  server_.SetHeartBeats(true);
  Listen();
  Peer answering(port_), silent(port_);
  EXPECT_EQ(answering.Read(2), "HB");  // the first goes out at once
  EXPECT_EQ(silent.Read(2), "HB");
  answering.Write("hb");  // any letter case
  EXPECT_TRUE(silent.ClosedByServer());
  EXPECT_EQ(answering.Read(5), "re:hb");
  EXPECT_EQ(answering.Read(2), "HB");  // the next period
  EXPECT_EQ(server_.ConnectionCount(), 1);
}

TEST_F(QuilTCPServerTest, TheServerSurvivesAHandlerThatThrows) {
  server_.OnClientMessage = [](TQuilTCPServer& sender, TQuilTCPServerClient& socket, TMsgParser*,
                               const std::string& data) {
    if (data == "throw") throw std::runtime_error("handler fault");
    sender.Send(socket.SocketID, "ok", true);
  };
  Listen();
  Peer peer(port_);
  peer.Write("#0010throw#0008Hey");
  EXPECT_EQ(peer.Read(7), "#0007ok");
}

TEST_F(QuilTCPServerTest, HandlersMayCloseTheConnectionTheyAreToldAbout) {
  server_.OnClientClosing = [](TQuilTCPServer& sender, TQuilTCPServerClient& socket) {
    EXPECT_TRUE(sender.Disconnect(socket.SocketID));  // closing already: nothing more
  };
  server_.OnTCPServerTrace = [](TQuilTCPServer& sender, const std::string&,
                                const TTraceText& dataStr, bool) {
    if (dataStr.Text().find("re:bye") != std::string::npos) {
      sender.Disconnect(dataStr.Text().substr(8, 16));  // "SckSend(" + SocketID
    }
  };
  Listen();
  Peer peer(port_);
  peer.Write("#0008bye");
  EXPECT_TRUE(peer.ClosedByServer());
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(0)); }));
  EXPECT_EQ(server_.ConnectionCount(), 0);
  const auto events = events_.Snapshot();
  EXPECT_EQ(std::count(events.begin(), events.end(), "close " + IDOf(0)), 1);
}

TEST_F(QuilTCPServerTest, BadPeers) {
  Listen();
  Peer silent(port_);  // connects and sends nothing
  {
    Peer cut(port_);
    cut.Write("#0100only part of it");
  }
  Peer flood(port_);
  flood.Write("#9999" + std::string(51195, 'x'));  // 51,200 bytes, no message end
  Peer after(port_);
  after.Write("#0008Hey");
  EXPECT_EQ(after.Read(11), "#0011re:Hey");
  ASSERT_TRUE(events_.WaitUntil([&](const auto& e) { return Has(e, "close " + IDOf(1)); }));
}

TEST_F(QuilTCPServerTest, AcceptFailingForWantOfDescriptorsIsTracedAndListeningGoesOn) {
  Listen();
  {
    // The server's thread has run before the descriptors go: the sanitizers' runtime needs one
    // for its first checks there. Its side of this connection is closed before they go, or it
    // would free one for the accept below.
    Peer first(port_);
    first.Write("#0008Hey");
    ASSERT_EQ(first.Read(11), "#0011re:Hey");
  }
  ASSERT_TRUE(
      events_.WaitUntil([](const auto& events) { return Has(events, "close " + IDOf(0)); }));
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit saved = limit;
  // Use up every descriptor below a low limit.
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> filler;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    close(filler.back());
    filler.pop_back();
  }
  const int client = fd >= 0 ? fd : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The server cannot take it: it is closed.
  pollfd closed{client, POLLIN, 0};
  ASSERT_EQ(poll(&closed, 1, 10000), 1);
  char byte;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);
  close(client);
  for (const int f : filler) close(f);
  setrlimit(RLIMIT_NOFILE, &saved);
  Peer served(port_);
  served.Write("#0008Hey");
  EXPECT_EQ(served.Read(11), "#0011re:Hey");
}

TEST_F(QuilTCPServerTest, AutoListenRetriesUntilThePortIsFree) {
  // A port held by another socket.
  const int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  socklen_t length = sizeof address;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  int listenErrors = 0;
  server_.Listener().OnListenError = [&](TServerSck&) { ++listenErrors; };
  server_.SetLocalPort(port);
  server_.SetAutoListen(true);
  EXPECT_EQ(listenErrors, 1);
  EXPECT_FALSE(server_.Listener().Listening());
  EXPECT_EQ(server_.Listener().ErrorText(), "bind fail");
  clock_.Advance(5s);
  loop_.RunDue();
  EXPECT_EQ(listenErrors, 2);
  close(blocker);
  clock_.Advance(5s);
  loop_.RunDue();
  ASSERT_TRUE(server_.Listener().Listening());
  EXPECT_EQ(listenErrors, 2);
  Peer peer(port);
  peer.Write("#0008Hey");
  EXPECT_EQ(peer.Read(11), "#0011re:Hey");
}

}  // namespace
