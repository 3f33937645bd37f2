#include "tools/filebridge/Monitor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/UtilsFileSystem.h"
#include "platform/files/FileSystem.h"
#include "tools/filebridge/Defs.h"

namespace {

// The extension of the entry's name, compared exactly (".REQ" is no request).
bool HasExtension(std::string_view path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == extension;
}

bool DeleteIfPresent(const std::string& fileName) {
  std::error_code error;
  std::filesystem::remove(fileName, error);
  return !error;
}

std::string FolderWithoutSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Entries of other kinds (a pipe, a link, a folder) are no requests: taking one would make the
// program wait on it or read what lies outside the folder.
bool IsRegularFile(const std::string& fileName) {
  struct stat status {};
  return lstat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Unopenable: the file cannot be opened for a reason of its own (another user's, without read
// permission), so no lease can tell whether it is still being written.
enum class TLease { Granted, Refused, Unsupported, Unopenable };

// Failures of an open that say nothing about the file: a writer's lease held, a file gone
// meanwhile, a process short of descriptors or memory. The next scan tries again.
bool IsPassingOpenError(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == ENOENT || error == EINTR ||
         error == EMFILE || error == ENFILE || error == ENOMEM;
}

// A read lease is refused while any process has the file open for writing.
TLease TryReadLease(const std::string& fileName) {
  const platform::UniqueFd fd = platform::OpenFile(fileName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!fd.valid()) return IsPassingOpenError(errno) ? TLease::Refused : TLease::Unopenable;
  if (fcntl(fd.get(), F_SETLEASE, F_RDLCK) != 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? TLease::Refused : TLease::Unsupported;
  }
  fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  return TLease::Granted;
}

}  // namespace

TMonitorThread::TMonitorThread(TMainLoop& loop) : loop_(loop) {
  thread_.SetRun([this] { Execute(); });
}

TMonitorThread::~TMonitorThread() {
  thread_.Terminate();
  thread_.WaitFor();
}

void TMonitorThread::SetInputFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  inputFolder_ = std::move(folder);
}

std::string TMonitorThread::InputFolder() const {
  std::lock_guard lock(mutex_);
  return inputFolder_;
}

void TMonitorThread::Execute() {
  // A lease held for an instant must not end the program if a writer breaks it meanwhile.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &ignore, nullptr);
  const int interval = interval_ == 0 ? kDefaultInterval : interval_;
  const std::string start = InputFolder();
  TraceFolderPresence(start);
  CleanupOnStartup(start);
  std::vector<std::string> list;
  while (!thread_.Terminated()) {
    list.clear();
    const std::string folder = InputFolder();
    TraceFolderPresence(folder);
    ListFilesAnyAttr(FolderWithoutSeparator(folder), "*", 0, list);
    ProcessRequestFiles(list);
    DeleteDoneFiles(list);
    if (!thread_.Sleep(interval)) break;
  }
}

void TMonitorThread::TraceFolderPresence(const std::string& folder) {
  std::error_code error;
  const bool present = std::filesystem::is_directory(folder, error);
  if (folder != watchedFolder_) {
    // Another folder from the settings: traced when it is missing, as at the start.
    watchedFolder_ = folder;
    folderPresent_ = true;
  }
  if (present == folderPresent_) return;
  folderPresent_ = present;
  DebugError(present ? "Input directory " + Quoted(folder) + " exists again."
                     : "Input directory " + Quoted(folder) + "does not exists.");
}

void TMonitorThread::CleanupOnStartup(const std::string& folder) {
  std::vector<std::string> list;
  ListFilesAnyAttr(FolderWithoutSeparator(folder), "*", 0, list);
  const auto remove = [](const std::string& fileName) {
    if (!DeleteIfPresent(fileName)) DebugError("ERROR : unable to delete file \"" + fileName);
  };
  for (const auto& entry : list) {
    if (!entry.ends_with(kRequestExt)) continue;
    DebugError("Input file detected on startup" + Quoted(entry) + ".");
    remove(entry);
  }
  for (std::string_view extension : {kProcessingExt, kTempExt}) {
    for (const auto& entry : list) {
      if (!entry.ends_with(extension)) continue;
      DebugError("Processing file detected on startup" + Quoted(entry) + ".");
      remove(entry);
    }
  }
  remove(folder + "receipt" + std::string(kEventExt));
}

void TMonitorThread::ProcessRequestFiles(const std::vector<std::string>& list) {
  std::map<std::string, TFileState> seen;
  std::set<std::string> refused;
  std::map<std::string, TClock::time_point> empty;
  for (const auto& entry : list) {
    if (thread_.Terminated()) break;
    if (!HasExtension(entry, kRequestExt)) continue;
    if (!IsRegularFile(entry)) {
      if (!refused_.contains(entry)) DebugError("Not a regular file, left alone: " + Quoted(entry));
      refused.insert(entry);
      continue;
    }
    if (!IsComplete(entry, seen) || AwaitsContent(entry, empty)) continue;
    const std::string target = ChangeFileExt(entry, kProcessingExt);
    std::error_code error;
    if (std::filesystem::exists(target, error) && !DeleteIfPresent(target)) {
      DebugError("ERROR : unable to delete file \"" + target);
      break;
    }
    if (!RenameFileNoReplace(entry, target)) {
      DebugError("ERROR : unable to rename input file " + Quoted(entry) + " -> " + Quoted(target));
      continue;
    }
    currentFile_ = target;
    DebugInfo("Input file detected " + Quoted(entry) + ".");
    if (onNewRequest_ && !loop_.Invoke([this] { onNewRequest_(currentFile_); })) {
      // The program is ending: the request goes back as it came, not taken.
      if (RenameFileNoReplace(target, entry)) {
        DebugInfo("Ending: request not taken " + Quoted(entry) + ".");
      }
      break;
    }
  }
  lastSeen_ = std::move(seen);
  refused_ = std::move(refused);
  emptySince_ = std::move(empty);
}

void TMonitorThread::DeleteDoneFiles(const std::vector<std::string>& list) {
  for (const auto& entry : list) {
    if (!HasExtension(entry, kDoneExt)) continue;
    DebugInfo("Dune file detected " + Quoted(entry) + ".");
    if (!DeleteIfPresent(entry)) DebugError("ERROR : unable to delete file \"" + entry);
  }
}

bool TMonitorThread::IsComplete(const std::string& fileName,
                                std::map<std::string, TFileState>& seen) {
  switch (TryReadLease(fileName)) {
    case TLease::Granted:
      return true;
    case TLease::Refused:
      return false;
    case TLease::Unsupported:
    case TLease::Unopenable:  // taken, to be answered as a file that cannot be read
      break;
  }
  // Without a lease: a file unchanged over one scan interval.
  struct stat status {};
  if (lstat(fileName.c_str(), &status) != 0) return false;
  const TFileState state{status.st_size,
                         status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
  seen[fileName] = state;
  const auto last = lastSeen_.find(fileName);
  return last != lastSeen_.end() && last->second == state;
}

bool TMonitorThread::AwaitsContent(const std::string& fileName,
                                   std::map<std::string, TClock::time_point>& empty) {
  struct stat status {};
  if (lstat(fileName.c_str(), &status) != 0 || status.st_size != 0) return false;
  const TClock::time_point now = TClock::now();
  const auto since = emptySince_.find(fileName);
  if (since == emptySince_.end()) {
    DebugInfo("Empty request file, waiting for its content " + Quoted(fileName) + ".");
  }
  const TClock::time_point first = since == emptySince_.end() ? now : since->second;
  // Still empty after the wait: taken, and answered as a request without a method.
  if (now - first >= kEmptyRequestWait) return false;
  empty[fileName] = first;
  return true;
}
