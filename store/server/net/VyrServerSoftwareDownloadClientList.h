#pragma once

// The upload list: one puller per store-client connection and store-client identifier, each
// fetching one file from its store client into the upload folder.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eventloop/EventLoop.h"
#include "store/messages/VyrMsg.h"
#include "store/server/net/VyrServerSoftwareDownloadClient.h"

// Thread: begins, packets and dropped connections come from the client-message consumer thread;
// the pullers' timers fire on the loop's thread and never touch the list. mutex_ guards the
// pullers and the events; it is taken before a puller's own lock, never after.
class TVyrServerSoftwareDownloadClientList {
 public:
  using TRequestEvent = TVyrServerSoftwareDownloadClient::TRequestEvent;
  // Opens a finished file with `folder` as working folder; returns 0 or the errno of a failure.
  using TOpenEvent = std::function<int(const std::string& fileName, const std::string& folder)>;

  // Receives into baseFolder + "Upload/". REQUIRES: `loop` outlives the list.
  TVyrServerSoftwareDownloadClientList(platform::EventLoop& loop, std::string_view baseFolder);
  ~TVyrServerSoftwareDownloadClientList();
  TVyrServerSoftwareDownloadClientList(const TVyrServerSoftwareDownloadClientList&) = delete;
  TVyrServerSoftwareDownloadClientList& operator=(const TVyrServerSoftwareDownloadClientList&) =
      delete;

  // Sends a request text to a connection. Set it before the first begin.
  void SetOnRequest(TRequestEvent onRequest);
  // Opens a finished upload when its store client asks for it and the server's setting allows
  // it; the default starts "xdg-open" with the file as its one argument.
  void SetOnOpenFile(TOpenEvent onOpenFile);

  // Starts (or restarts from packet 0) the pull of `fileName` from this connection and store
  // client; the caller has checked that the connection identified itself. A name that is not a
  // plain file name is refused with a trace line and no request; it also ends a pull of the same
  // connection and store client. The file is written under its own name when nothing is there
  // or what is there is this store client's own upload of this run (replaced); another pull's
  // file, another client's upload and a file from before this run (whose sender is unknown) are
  // never deleted or written: the name + "_" + the local time as "ddmmyyyyhhnnss" is used. A
  // file that grows past the "MaxUploadSize" setting ends its pull and goes. Never raises.
  void HandleDownloadBegin(const std::string& socketID, const std::string& vyrClientID,
                           const std::string& fileName, int packetSize, int framePacketCount,
                           bool openWhenDone, bool deleteAtRestart);
  // The same from a store client's heartbeat request: downloadfilename, downloadpacketsize
  // (1,024 when not a number), downloadframepacketcount (1 when not a number), and the open and
  // delete flags, each set when it is "1".
  void HandleDownloadBegin(const std::string& socketID, const TVyrMsg& heartbeat);

  // Hands a packet to the puller of this connection and store client. A pull that ends (the file
  // complete, refused by the store client, or not writable) leaves the list; a complete file is
  // opened or marked for deletion at restart as its begin asked. Never raises.
  void HandleDownloadPacket(const std::string& socketID, const std::string& vyrClientID,
                            int packetNumber, const std::string& status, std::string_view data);
  // The same from an "M" packet message: downloadpacketnumber (-1 when not a number), subcode
  // and downloadpacketdata.
  void HandleDownloadPacket(const std::string& socketID, const TVyrMsg& packet);

  // Ends the pulls of a closed connection; their partial files are removed.
  void DropConnection(const std::string& socketID);

  const std::string& UploadFolder() const { return uploadFolder_; }
  size_t Count() const;

 private:
  using Puller = std::shared_ptr<TVyrServerSoftwareDownloadClient>;

  // REQUIRES: mutex_ held, for these four.
  std::vector<Puller>::iterator Find(const std::string& socketID, const std::string& vyrClientID);
  std::string ChooseTargetName(const std::string& fileName, const Puller& self) const;
  bool TargetInUse(const std::string& name, const Puller& self) const;
  void FinishUpload(const TVyrServerSoftwareDownloadClient& puller);

  platform::EventLoop& loop_;
  const std::string uploadFolder_;

  mutable std::mutex mutex_;
  std::vector<Puller> pullers_;
  // The store client whose upload each name of the folder holds, for the uploads of this run.
  std::map<std::string, std::string> owners_;
  TRequestEvent OnRequest;
  TOpenEvent OnOpenFile;
};
