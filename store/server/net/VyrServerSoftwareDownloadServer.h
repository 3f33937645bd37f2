#pragma once

// The download server: answers a store client's request for a frame of packets of a file in the
// software folder. Files in use are held in memory, so every packet of a frame is cut from
// memory, and replies are paced through a send queue that a 10 ms timer drains.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/ThreadQueue.h"
#include "platform/eventloop/Clock.h"
#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrMsg.h"
#include "store/messages/VyrMsgLayout.h"
#include "store/server/net/MsgParser.h"
#include "store/server/net/SoftwareTransfer.h"

// The most data bytes one packet carries: a whole "M" packet message (frame, packet number and
// data length in 6 digits each, data) fits one hash frame of the store-client port.
inline constexpr int kMaxDownloadPacketSize =
    static_cast<int>(TMsgParserQuilHashAnd4ByteLen::kMaxTextLength - kFrameLength - 2 * 6);

// The most packets one connection may have waiting in the send queue. A request that would pass
// it is refused; one that arrives while it is reached is dropped, refusal and all, so that a
// client cannot fill the queue or starve the others whatever it sends.
inline constexpr int kMaxQueuedDownloadPackets = 128;

// One cached file. `Data` is shared with the requests cutting packets from it, so an entry can
// be replaced or dropped while a frame is being queued.
struct TVyrServerSoftwareDownloadFile {
  std::string Folder;
  std::string Name;
  std::shared_ptr<const std::string> Data;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;  // the file's modification time when it was read
  int64_t LastUsed = 0;    // clock milliseconds of the last request that used it
};

// One queued reply.
struct TVyrServerSoftwareDownloadClientMsg {
  std::string SocketID;
  std::string Text;  // the complete "M" message
  TDownloadPacketStatus Status = TDownloadPacketStatus::kMore;
};

// Thread: requests come from the client-message consumer thread; both timers run on the loop's
// thread. SendQueue is the only hand-over between them (it has its own lock); cacheMutex_
// guards FileCache, eventMutex_ guards OnSend, sendMutex_ the send timer's id.
class TVyrServerSoftwareDownloadServer {
 public:
  using TSendEvent = std::function<void(const std::string& socketID, const std::string& text)>;

  // Serves the files of baseFolder + "Software/". The cache timer (10 s) starts at once on
  // `loop`; the send timer (10 ms) runs while packets are queued, so an idle server is not woken
  // 100 times a second. Cache ages are measured on `clock`, the loop's clock.
  // REQUIRES: `loop` and `clock` outlive the server.
  TVyrServerSoftwareDownloadServer(platform::EventLoop& loop, std::string_view baseFolder,
                                   platform::Clock& clock = platform::SteadyClock::Instance());
  // Stops both timers; packets still queued are not sent.
  ~TVyrServerSoftwareDownloadServer();
  TVyrServerSoftwareDownloadServer(const TVyrServerSoftwareDownloadServer&) = delete;
  TVyrServerSoftwareDownloadServer& operator=(const TVyrServerSoftwareDownloadServer&) = delete;

  // Sends one text to a connection; called on the loop thread. Any thread may set it.
  void SetOnSend(TSendEvent onSend);
  // Packets sent per send tick; 0 sends all that are queued. Any thread may set it.
  void SetPacketsPerTick(int packetsPerTick) { PacketsPerTick = packetsPerTick; }

  // Queues the packets of one frame: from `packetNumber`, at most `framePacketCount` packets of
  // `packetSize` bytes, the last packet of the file with status "1"; a frame that starts beyond
  // the end queues nothing. A file that cannot be served (or whose real path leaves the software
  // folder), a name with a path, numbers out of range (-1 stands for a field that is not a
  // number), or a frame that would pass the connection's kMaxQueuedDownloadPackets queue one
  // status "2" packet instead. Never raises.
  void DoHandleVyrSRVSoftwareDownloadRequest(const std::string& socketID,
                                             const std::string& vyrClientID,
                                             const std::string& fileName, int packetSize,
                                             int framePacketCount, int packetNumber);
  // The same from a store client's "M" request: downloadfilename and the three numbers
  // downloadpacketsize, downloadframepacketcount and downloadpacketnumber.
  void DoHandleVyrSRVSoftwareDownloadRequest(const std::string& socketID, const TVyrMsg& request);

  // The send tick, on the loop thread: hands PacketsPerTick queued packets to OnSend, oldest
  // first, and stops the send timer once the queue is empty.
  void SendQueueTimerTimer();
  // The cache tick: drops the files not used for more than 60 s.
  void CacheTimerTimer();

  const std::string& SoftwareFolder() const { return softwareFolder_; }
  size_t QueuedCount() const { return SendQueue.Count(); }
  // The packets waiting for one connection.
  int QueuedFor(const std::string& socketID) const;
  size_t CachedCount() const;

 private:
  // The file's bytes from the cache, read (again) when it is new or its size or modification
  // time changed; null when it cannot be served.
  std::shared_ptr<const std::string> FindFile(const std::string& name);
  void QueuePacket(const std::string& socketID, const std::string& vyrClientID,
                   TDownloadPacketStatus status, std::string_view number, std::string_view length,
                   std::string_view data);
  // Starts the send timer unless it runs; the queue calls it after every push.
  void WakeSender();
  void QueueRefusal(const std::string& socketID, const std::string& vyrClientID,
                    std::string_view reason, const std::string& fileName, int level);
  int64_t NowMs() const;

  platform::EventLoop& loop_;
  platform::Clock& clock_;
  const std::string softwareFolder_;
  std::atomic<int> PacketsPerTick{1};

  TThreadQueue<TVyrServerSoftwareDownloadClientMsg> SendQueue;

  mutable std::mutex cacheMutex_;
  std::map<std::string, TVyrServerSoftwareDownloadFile> FileCache;

  // The packets waiting in SendQueue, by connection; an entry goes when its count is 0.
  mutable std::mutex queuedMutex_;
  std::map<std::string, int> queuedBySocket_;

  std::mutex eventMutex_;
  TSendEvent OnSend;

  std::mutex sendMutex_;
  platform::EventLoop::TimerId sendTimer_ = 0;  // 0 while the queue is empty
  bool stopping_ = false;

  // Last: stopped before the members its ticks use go.
  platform::Timer cacheTimer_;
};
