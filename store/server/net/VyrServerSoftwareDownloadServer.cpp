/*
 * Serves the files of a "Software" folder as numbered packets. After its checks, a request queues
 * up to one frame of packet messages, or one refusal message, on SendQueue. A send timer on the
 * event loop pops them and passes their texts to OnSend. File contents are cached by name together
 * with size and modification time, reloaded when either changes, and dropped after a minute
 * without use. A per-connection count of queued packets limits each connection's share of the
 * queue. sendMutex_ guards the send timer, eventMutex_ the send event, queuedMutex_ the counts and
 * cacheMutex_ the cache.
 */
#include "store/server/net/VyrServerSoftwareDownloadServer.h"

#include <sys/stat.h>

#include <algorithm>  // std::min
#include <chrono>
#include <exception>
#include <utility>

#include "common/SafeFileName.h"
#include "common/StrUtils.h"
#include "common/UtilsFileSystem.h"
#include "common/UtilsTypeConversion.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/server/VyrServerLog.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kDownloadServerSender = "TVyrServerSoftwareDownloadServer";
constexpr const char* kRequestRoutine = "DoHandleVyrSRVSoftwareDownloadRequest";
constexpr const char* kRefusedText = "Error processing software download request. ";

// Period of the send timer, which runs only while packets are waiting.
constexpr auto kSendInterval = 10ms;
// The sweep runs every 10 s, so an unused entry is dropped between 60 and 70 s after its last use.
constexpr auto kCacheInterval = 10s;
constexpr int64_t kCacheKeepMs = 60'000;

// Packet numbers and lengths travel as 6 digits.
constexpr int64_t kMaxPacketNumber = 999'999;
// A refusal carries six zeros as its number, its length and its data.
constexpr std::string_view kRefusalNumbers = "000000";

// Equal states before and after a read show that the file did not change while it was read.
struct FileState {
  int64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};

// Only regular files are served: a folder or a pipe of that name is no package.
bool StatRegularFile(const std::string& path, FileState& state) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  state.size = info.st_size;
  // Modification time in nanoseconds: 3 s and 5 ns gives 3,000,000,005.
  state.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  return true;
}

}  // namespace

TVyrServerSoftwareDownloadServer::TVyrServerSoftwareDownloadServer(platform::EventLoop& loop,
                                                                   std::string_view baseFolder,
                                                                   platform::Clock& clock)
    : loop_(loop),
      clock_(clock),
      softwareFolder_(TransferFolder(baseFolder, "Software")),
      cacheTimer_(loop) {
  // Each arriving packet starts the send timer if it is not running.
  SendQueue.SetOnArrival([this] { WakeSender(); });
  cacheTimer_.Start(kCacheInterval, kCacheInterval, [this] { CacheTimerTimer(); });
}

TVyrServerSoftwareDownloadServer::~TVyrServerSoftwareDownloadServer() {
  platform::EventLoop::TimerId sendTimer;
  {
    std::lock_guard lock(sendMutex_);
    stopping_ = true;
    sendTimer = std::exchange(sendTimer_, 0);
  }
  // Waits for a tick in progress, which needs sendMutex_ (free now) to finish.
  if (sendTimer != 0) loop_.StopTimer(sendTimer);
  cacheTimer_.Stop();
}

void TVyrServerSoftwareDownloadServer::WakeSender() {
  std::lock_guard lock(sendMutex_);
  // At most one send timer runs at a time, and none starts once the destructor has begun.
  if (stopping_ || sendTimer_ != 0) return;
  sendTimer_ = loop_.StartTimer(kSendInterval, kSendInterval, [this] { SendQueueTimerTimer(); });
}

void TVyrServerSoftwareDownloadServer::SetOnSend(TSendEvent onSend) {
  std::lock_guard lock(eventMutex_);
  OnSend = std::move(onSend);
}

size_t TVyrServerSoftwareDownloadServer::CachedCount() const {
  std::lock_guard lock(cacheMutex_);
  return FileCache.size();
}

// Milliseconds since the clock's epoch; the tests pass a manual clock here.
int64_t TVyrServerSoftwareDownloadServer::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch())
      .count();
}

void TVyrServerSoftwareDownloadServer::DoHandleVyrSRVSoftwareDownloadRequest(
    const std::string& socketID, const std::string& vyrClientID, const std::string& fileName,
    int packetSize, int framePacketCount, int packetNumber) {
  // Built once for both the info line and a possible exception line.
  const TTraceText request = "ClientID:[" + TraceWhole(socketID) + "];VyrClientID:[" +
                             TraceWhole(vyrClientID) + "];Filename:[" + fileName +
                             "];PacketSize:[" + std::to_string(packetSize) +
                             "];FramePacketCount:[" + std::to_string(framePacketCount) +
                             "];PacketNumber:[" + std::to_string(packetNumber) + "];";
  try {
    WriteTrace(kDownloadServerSender, kRequestRoutine, kTraceLevelInfo,
               "Handling software download request. " + request);
    // A full queue drops the request without a refusal, because a refusal would be one more queued
    // packet.
    if (QueuedFor(socketID) >= kMaxQueuedDownloadPackets) {
      WriteTrace(kDownloadServerSender, kRequestRoutine, kTraceLevelError,
                 kRefusedText + std::string("Queue of the client full; request dropped.") +
                     " Filename:[" + fileName + "];");
      return;
    }
    // Trims the spaces of the 20-character name field.
    const std::string name = Trim(fileName);
    if (!IsPlainFileName(name)) {
      QueueRefusal(socketID, vyrClientID, "File name refused.", fileName, kTraceLevelError);
      return;
    }
    // Null when the name is not a regular file, lies outside the folder, or changed while it was
    // read.
    const std::shared_ptr<const std::string> data = FindFile(name);
    if (!data) {
      QueueRefusal(socketID, vyrClientID, "Unable to file file.", fileName, kTraceLevelInfo);
      return;
    }
    if (framePacketCount <= 0) {
      QueueRefusal(socketID, vyrClientID, "FramePacketCount<=0.", fileName, kTraceLevelInfo);
      return;
    }
    if (packetSize <= 0 || packetSize > kMaxDownloadPacketSize) {
      QueueRefusal(socketID, vyrClientID,
                   "PacketSize out of range [1.." + std::to_string(kMaxDownloadPacketSize) + "].",
                   fileName, kTraceLevelInfo);
      return;
    }
    if (packetNumber < 0) {
      QueueRefusal(socketID, vyrClientID, "PacketNumber<0.", fileName, kTraceLevelInfo);
      return;
    }
    const int64_t size = static_cast<int64_t>(data->size());
    // The packets of the file from packetNumber on, of which the frame takes its count.
    const int64_t left = std::max<int64_t>(
        0, (size - int64_t{packetNumber} * packetSize + packetSize - 1) / packetSize);
    // Example: 8192 bytes, packets of 4096 and packet number 1 give left = (8192 - 4096 + 4095) /
    // 4096 = 1; past the end, left is clamped to 0.
    const int64_t packets = std::min<int64_t>(framePacketCount, left);
    // The whole frame is counted before any packet is queued, so a frame is either queued complete
    // or refused.
    if (QueuedFor(socketID) + packets > kMaxQueuedDownloadPackets) {
      QueueRefusal(socketID, vyrClientID,
                   "More than " + std::to_string(kMaxQueuedDownloadPackets) +
                       " packets queued for the client.",
                   fileName, kTraceLevelError);
      return;
    }
    // A packet number past the end of the file queues nothing at all, not even a refusal.
    for (int64_t k = 0; k < framePacketCount; ++k) {
      const int64_t packet = packetNumber + k;
      const int64_t offset = packet * packetSize;
      // Numbers above 999,999 do not fit in six digits, so the frame stops there.
      if (offset >= size || packet > kMaxPacketNumber) break;
      const int64_t length = std::min<int64_t>(packetSize, size - offset);
      // The packet ending exactly at the file size is the last one; an empty file gives no packet.
      const auto status =
          offset + length == size ? TDownloadPacketStatus::kLast : TDownloadPacketStatus::kMore;
      // The view points into the cached bytes, which `data` keeps alive for the whole loop even if
      // the cache entry is dropped.
      QueuePacket(
          socketID, vyrClientID, status, IntToFixedStr(packet, kNumberWidth),
          IntToFixedStr(length, kNumberWidth),
          std::string_view(*data).substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
  } catch (const std::exception& e) {
    WriteTraceException(kDownloadServerSender, kRequestRoutine, kTraceLevelInfo, &e,
                        "An unknown error occurred. " + request);
  }
}

void TVyrServerSoftwareDownloadServer::DoHandleVyrSRVSoftwareDownloadRequest(
    const std::string& socketID, const TVyrMsg& request) {
  // A field that is not a number becomes -1, which the checks above refuse.
  DoHandleVyrSRVSoftwareDownloadRequest(socketID, request.vyrclientid, request.downloadfilename,
                                        StrToIntDef(request.downloadpacketsize, -1),
                                        StrToIntDef(request.downloadframepacketcount, -1),
                                        StrToIntDef(request.downloadpacketnumber, -1));
}

void TVyrServerSoftwareDownloadServer::QueueRefusal(const std::string& socketID,
                                                    const std::string& vyrClientID,
                                                    std::string_view reason,
                                                    const std::string& fileName, int level) {
  WriteTrace(kDownloadServerSender, kRequestRoutine, level,
             kRefusedText + std::string(reason) + " Filename:[" + fileName + "];");
  // A refusal is counted like any other queued packet.
  QueuePacket(socketID, vyrClientID, TDownloadPacketStatus::kRefused, kRefusalNumbers,
              kRefusalNumbers, kRefusalNumbers);
}

void TVyrServerSoftwareDownloadServer::QueuePacket(const std::string& socketID,
                                                   const std::string& vyrClientID,
                                                   TDownloadPacketStatus status,
                                                   std::string_view number, std::string_view length,
                                                   std::string_view data) {
  TVyrCLTSRVMsg msg;
  msg.vyrclientid = vyrClientID;
  msg.subcode = std::string(1, static_cast<char>(status));
  msg.downloadpacketnumber = number;
  msg.downloadpacketsize = length;
  msg.downloadpacketdata = data;
  {
    std::lock_guard lock(queuedMutex_);
    // The count is raised before the push, so the send timer, which lowers it after popping,
    // always finds the entry.
    ++queuedBySocket_[socketID];
  }
  // Pushing fires the arrival event, which starts the send timer.
  SendQueue.Push({socketID, msg.BuildVyrServerSoftwareDownloadPacket(), status});
}

int TVyrServerSoftwareDownloadServer::QueuedFor(const std::string& socketID) const {
  std::lock_guard lock(queuedMutex_);
  const auto found = queuedBySocket_.find(socketID);
  return found == queuedBySocket_.end() ? 0 : found->second;
}

std::shared_ptr<const std::string> TVyrServerSoftwareDownloadServer::FindFile(
    const std::string& name) {
  const std::string path = softwareFolder_ + name;
  FileState before;
  // A link may name another file of the folder, never one outside it.
  if (!StatRegularFile(path, before) || !LiesInFolder(path, softwareFolder_)) return nullptr;
  {
    std::lock_guard lock(cacheMutex_);
    const auto it = FileCache.find(name);
    // A hit requires both size and modification time to match, and it refreshes LastUsed so the
    // sweep keeps the entry.
    if (it != FileCache.end() && it->second.Size == before.size &&
        it->second.ModifiedNs == before.modifiedNs) {
      it->second.LastUsed = NowMs();
      return it->second.Data;
    }
  }
  // Read outside the lock, so the cache timer never waits for the disk. A file that changes
  // while it is read is not served: its bytes may be half old, half new.
  auto bytes = std::make_shared<std::string>();
  FileState after;
  // Served only if the read worked, the file still matches its first stat, and the byte count
  // equals that size.
  const bool read = LoadFileToStr(path, *bytes) && StatRegularFile(path, after) &&
                    after == before && static_cast<int64_t>(bytes->size()) == before.size;
  std::lock_guard lock(cacheMutex_);
  if (!read) {
    // Drops any earlier entry of that name as well.
    FileCache.erase(name);
    return nullptr;
  }
  // Another thread may have stored this name meanwhile; its entry is overwritten with this read.
  TVyrServerSoftwareDownloadFile& entry = FileCache[name];
  entry.Folder = softwareFolder_;
  entry.Name = name;
  entry.Data = std::move(bytes);
  entry.Size = before.size;
  entry.ModifiedNs = before.modifiedNs;
  entry.LastUsed = NowMs();
  return entry.Data;
}

void TVyrServerSoftwareDownloadServer::SendQueueTimerTimer() {
  // The event is copied and called without eventMutex_, so a send that leads straight to a new
  // request, as in the joined tests, can queue packets again.
  TSendEvent onSend;
  {
    std::lock_guard lock(eventMutex_);
    onSend = OnSend;
  }
  // Without a send event, packets stay queued and the timer keeps running.
  if (!onSend) return;
  try {
    const int perTick = PacketsPerTick;
    // A positive PacketsPerTick caps each tick; otherwise the tick sends as many as were queued at
    // its start, for example 40 of 40.
    const size_t count = perTick > 0 ? static_cast<size_t>(perTick) : SendQueue.Count();
    for (size_t i = 0; i < count; ++i) {
      std::optional<TVyrServerSoftwareDownloadClientMsg> msg = SendQueue.Pop();
      if (!msg) break;
      {
        std::lock_guard lock(queuedMutex_);
        // Lowered before sending and erased at zero, so the map holds only connections that still
        // have packets waiting.
        if (const auto found = queuedBySocket_.find(msg->SocketID);
            found != queuedBySocket_.end() && --found->second <= 0)
          queuedBySocket_.erase(found);
      }
      onSend(msg->SocketID, msg->Text);
    }
  } catch (const std::exception& e) {
    WriteTraceException(kDownloadServerSender, "SendQueueTimerTimer", kTraceLevelInfo, &e,
                        "An unknown error occurred");
  }
  // A packet queued from now on finds the timer stopped and starts it again.
  std::lock_guard lock(sendMutex_);
  // Stops only when the queue is empty, under the same lock that WakeSender checks, so a new
  // packet either finds the timer running or starts it again.
  if (sendTimer_ != 0 && SendQueue.Count() == 0) loop_.StopTimer(std::exchange(sendTimer_, 0));
}

void TVyrServerSoftwareDownloadServer::CacheTimerTimer() {
  const int64_t now = NowMs();
  std::lock_guard lock(cacheMutex_);
  // Removes every entry unused for more than 60,000 ms; a file still being served has just had its
  // LastUsed refreshed and stays.
  std::erase_if(FileCache,
                [now](const auto& entry) { return now - entry.second.LastUsed > kCacheKeepMs; });
}
