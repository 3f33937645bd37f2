#include "common/Trace.h"

namespace {

// Room kept for the text of one flush between flushes.
constexpr size_t kKeptRoom = 1 << 20;

}  // namespace

TTrace::TTrace(bool createSuspended) {
  thread_.SetRun([this] { Execute(); });
  if (!createSuspended) thread_.Resume();
}

TTrace::~TTrace() {
  Stop();
  Flush();
}

void TTrace::SetFileName(std::string fileName) {
  std::lock_guard lock(settingsMutex_);
  settings_.fileName = std::move(fileName);
}

std::string TTrace::FileName() const {
  std::lock_guard lock(settingsMutex_);
  return settings_.fileName;
}

void TTrace::SetMaxFileSize(int32_t bytes) {
  std::lock_guard lock(settingsMutex_);
  settings_.maxFileSize = bytes;
}

void TTrace::SetRollOver(bool rollOver) {
  std::lock_guard lock(settingsMutex_);
  settings_.rollOver = rollOver;
}

void TTrace::SetEncoding(int encoding) {
  if (!IsTraceEncoding(encoding)) return;
  std::lock_guard lock(settingsMutex_);
  settings_.encoding = encoding;
}

void TTrace::SetTimeStamp(bool timeStamp) {
  std::lock_guard lock(settingsMutex_);
  settings_.timeStamp = timeStamp;
}

void TTrace::SetBackupCount(int count) {
  std::lock_guard lock(settingsMutex_);
  settings_.backupCount = count;
}

void TTrace::SetOnRollOver(TRollOverEvent onRollOver) {
  std::lock_guard lock(settingsMutex_);
  settings_.onRollOver = std::move(onRollOver);
}

TTrace::Settings TTrace::CurrentSettings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

void TTrace::AddLine(std::string_view line) noexcept {
  try {
    Entry entry{TraceStampNow(), std::string(line)};
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(entry));
  } catch (...) {
    // A trace line never fails its caller.
  }
}

void TTrace::Flush() {
  std::lock_guard lock(flushMutex_);
  std::vector<Entry> taken;
  {
    std::lock_guard queueLock(queueMutex_);
    taken.swap(queue_);
  }
  const Settings settings = CurrentSettings();
  for (const Entry& entry : taken) {
    if (settings.timeStamp) {
      unwritten_ += entry.stamp.Date();
      unwritten_ += ' ';
      unwritten_ += entry.stamp.Time();
      AppendStampMs(unwritten_, entry.stamp);
      unwritten_ += ' ';
    }
    AppendEncodedLine(unwritten_, entry.line, settings.encoding);
    unwritten_ += "\r\n";
  }
  if (unwritten_.empty()) return;
  TTraceFileAppender file;
  if (!file.Open(settings.fileName) || !file.Append(unwritten_)) return;
  file.Close();
  unwritten_.clear();
  if (unwritten_.capacity() > kKeptRoom) unwritten_.shrink_to_fit();
  if (!settings.rollOver) return;
  if (!TraceFileTooLarge(settings.fileName, settings.maxFileSize)) return;
  if (settings.onRollOver) {
    settings.onRollOver(*this);
  } else {
    CutOverTraceFile(settings.fileName, settings.backupCount);
  }
}

void TTrace::Stop() {
  thread_.Terminate();
  thread_.WaitFor();
}

void TTrace::Execute() {
  const auto flushGuarded = [this] {
    try {
      Flush();
    } catch (...) {
    }
  };
  while (thread_.Sleep(1000)) flushGuarded();
  flushGuarded();
}
