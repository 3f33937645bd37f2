#pragma once

// One pull of a file from a store client: the puller asks for a frame of packets, appends the
// packets it receives to a file in the upload folder, and asks again after 20 s of silence or
// after the wait the store client asks for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/eventloop/EventLoop.h"

// Where a pull stands after a packet.
enum class TPullOutcome : uint8_t {
  kGoing,     // more packets to come
  kComplete,  // the file has arrived whole
  kEnded,     // the pull is over without a file: refused by the store client, not writable, or
              // too large
};

// Thread: packets and begins come from the client-message consumer thread, the retry timer
// fires on the loop's thread; mutex_ guards every member below it, for packet handling and the
// timer alike, so the two never run at once. Owned through a shared_ptr (the list's): a timer
// tick holds the puller only while it runs.
class TVyrServerSoftwareDownloadClient
    : public std::enable_shared_from_this<TVyrServerSoftwareDownloadClient> {
 public:
  using TRequestEvent = std::function<void(const std::string& socketID, const std::string& text)>;

  // REQUIRES: `loop` outlives the puller; `uploadFolder` ends with "/". `onRequest` is called
  // with the puller locked and must not call back into the upload list.
  TVyrServerSoftwareDownloadClient(platform::EventLoop& loop, std::string uploadFolder,
                                   std::string socketID, std::string vyrClientID,
                                   TRequestEvent onRequest);
  ~TVyrServerSoftwareDownloadClient();
  TVyrServerSoftwareDownloadClient(const TVyrServerSoftwareDownloadClient&) = delete;
  TVyrServerSoftwareDownloadClient& operator=(const TVyrServerSoftwareDownloadClient&) = delete;

  // (Re)starts the pull from packet 0 into UploadFolder + targetName and sends the first
  // request; the partial file of an earlier pull of this puller is removed first. A file that
  // grows past `maxBytes` ends the pull and goes.
  // REQUIRES: fileName checked by IsPlainFileName; targetName chosen by the list, unused.
  void BeginDownload(const std::string& fileName, const std::string& targetName, int packetSize,
                     int framePacketCount, bool openWhenDone, bool deleteAtRestart,
                     int64_t maxBytes);
  // Takes one packet; `packetNumber` -1 stands for a number field that is not a number.
  TPullOutcome HandlePacket(int packetNumber, std::string_view status, std::string_view data);
  // Ends the pull for good: no more requests, the partial file removed.
  void Abandon();

  const std::string& SocketID() const { return socketID_; }
  const std::string& VyrClientID() const { return vyrClientID_; }
  const std::string& UploadFolder() const { return uploadFolder_; }
  std::string GetTargetName() const;
  bool GetOpenWhenDone() const;
  bool GetDeleteAtRestart() const;
  int GetCurrentPacket() const;
  bool RetryTimerActive() const;

 private:
  using Milliseconds = std::chrono::milliseconds;

  TPullOutcome TakePacket(int packetNumber, char status, std::string_view data);
  void RequestFrame();
  void StartRetryTimer(Milliseconds wait);
  void StopRetryTimer();
  void RetryTimerFired(uint64_t generation);
  // Removes the file this pull has written to, if it wrote any.
  void RemovePartialFile();
  void Finish();
  std::string TargetPath() const { return uploadFolder_ + TargetName; }

  platform::EventLoop& loop_;
  const std::string uploadFolder_;
  const std::string socketID_;
  const std::string vyrClientID_;
  const TRequestEvent OnRequest;

  mutable std::mutex mutex_;
  std::string FileName;
  std::string TargetName;
  int PacketSize = 0;
  int FramePacketCount = 0;
  bool OpenWhenDone = false;
  bool DeleteAtRestart = false;
  int CurrentPacket = 0;
  int FrameStart = 0;
  std::string PendingData;
  int64_t receivedBytes_ = 0;  // written and pending
  int64_t maxBytes_ = 0;
  bool Retrying = false;
  bool wroteFile_ = false;
  bool ended_ = false;
  platform::EventLoop::TimerId retryTimer_ = 0;
  // Moves on every start and stop: a tick of a timer that was stopped or replaced meanwhile
  // sees another number and does nothing.
  uint64_t retryGeneration_ = 0;
};
