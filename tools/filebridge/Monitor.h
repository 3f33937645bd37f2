#pragma once

// The thread that watches the input folder: each complete ".req" file is renamed ".pro" and
// handed to the main loop, which reads it while the thread waits; ".dun" files are deleted. Once
// the loop is ending a request is given its ".req" name back, not taken.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/qeThread.h"
#include "tools/filebridge/MainLoop.h"

// Thread: created and configured on the main thread, then runs on its own. The input folder
// may be changed from the main thread at any time (mutex_); OnNewRequest runs on the main loop.
class TMonitorThread {
 public:
  using TNewRequest = std::function<void(const std::string& fileName)>;
  static constexpr int kDefaultInterval = 300;
  // How long a request file may stay empty before it is taken as it is: a POS may make the file
  // first and write its request into it a moment later.
  static constexpr std::chrono::seconds kEmptyRequestWait{5};

  // The time between scans for the MonitorDirectoryTimeoutMSecs setting; files the folder did
  // not take are written again at that pace.
  static std::chrono::milliseconds ScanInterval(int32_t setting) {
    return std::chrono::milliseconds(setting > 0 ? setting : kDefaultInterval);
  }

  // Created suspended; `loop` must outlive the thread.
  explicit TMonitorThread(TMainLoop& loop);
  // Ends the thread after its current scan and waits for it.
  ~TMonitorThread();
  TMonitorThread(const TMonitorThread&) = delete;
  TMonitorThread& operator=(const TMonitorThread&) = delete;

  // With its final separator; taken from the next scan on.
  void SetInputFolder(std::string folder);
  std::string InputFolder() const;
  // Milliseconds between scans; 0 is kDefaultInterval. REQUIRES: before Resume().
  void SetInterval(int ms) { interval_ = ms; }
  // REQUIRES: before Resume().
  void SetOnNewRequest(TNewRequest onNewRequest) { onNewRequest_ = std::move(onNewRequest); }

  void Resume() { thread_.Resume(); }
  void Terminate() { thread_.Terminate(); }
  void WaitFor() { thread_.WaitFor(); }

 private:
  // What a file looked like at the last scan, for file systems without leases.
  struct TFileState {
    int64_t size = -1;
    int64_t modified = 0;
    friend bool operator==(const TFileState&, const TFileState&) = default;
  };

  using TClock = std::chrono::steady_clock;

  void Execute();
  // Traces the input folder going missing, and coming back, once each time.
  void TraceFolderPresence(const std::string& folder);
  void CleanupOnStartup(const std::string& folder);
  void ProcessRequestFiles(const std::vector<std::string>& list);
  void DeleteDoneFiles(const std::vector<std::string>& list);
  // True when no process has the file open for writing, so the POS has finished it; for a file
  // that cannot be opened (and so not leased), when it is unchanged over one scan.
  bool IsComplete(const std::string& fileName, std::map<std::string, TFileState>& seen);
  // True while the file is empty and has been so for less than kEmptyRequestWait.
  bool AwaitsContent(const std::string& fileName, std::map<std::string, TClock::time_point>& empty);

  TMainLoop& loop_;
  mutable std::mutex mutex_;
  std::string inputFolder_;  // guarded by mutex_
  int interval_ = 0;
  TNewRequest onNewRequest_;
  std::string currentFile_;
  std::map<std::string, TFileState> lastSeen_;  // thread's own
  std::set<std::string> refused_;               // thread's own: entries traced as no requests
  std::map<std::string, TClock::time_point> emptySince_;  // thread's own: empty request files
  std::string watchedFolder_;                             // thread's own
  bool folderPresent_ = true;                             // thread's own: of watchedFolder_
  TThreadEx thread_;  // last: joined before the members it uses go
};
