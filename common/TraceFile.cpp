#include "common/TraceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "common/HexLib.h"
#include "common/UtilsTypeConversion.h"
#include "platform/files/FileSystem.h"

namespace {

void PutTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

TTraceStamp TraceStampNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  thread_local time_t cachedSecond = -1;
  thread_local TTraceStamp cached{};
  if (now.tv_sec != cachedSecond) {
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const int year = local.tm_year + 1900;
    PutTwo(cached.date, local.tm_mday);
    cached.date[2] = '/';
    PutTwo(cached.date + 3, local.tm_mon + 1);
    cached.date[5] = '/';
    PutTwo(cached.date + 6, year / 100);
    PutTwo(cached.date + 8, year % 100);
    PutTwo(cached.time, local.tm_hour);
    cached.time[2] = ':';
    PutTwo(cached.time + 3, local.tm_min);
    cached.time[5] = ':';
    PutTwo(cached.time + 6, std::min(local.tm_sec, 59));
    cachedSecond = now.tv_sec;
  }
  TTraceStamp stamp = cached;
  stamp.ms = static_cast<int>(now.tv_nsec / 1'000'000);
  return stamp;
}

void AppendStampMs(std::string& out, const TTraceStamp& stamp) {
  const char ms[4] = {':', static_cast<char>('0' + stamp.ms / 100),
                      static_cast<char>('0' + stamp.ms / 10 % 10),
                      static_cast<char>('0' + stamp.ms % 10)};
  out.append(ms, sizeof ms);
}

void AppendEncodedLine(std::string& out, std::string_view line, int encoding) {
  switch (encoding) {
    case kTraceEncodingEscaped:
      out += EscapeStr(line);
      break;
    case kTraceEncodingHex:
      out += StrToEscapedHex(line);
      break;
    default:
      out += line;
      break;
  }
}

std::string GetBackupFileName(std::string_view fileName, int index) {
  const size_t cut = fileName.size() >= 4 ? fileName.size() - 4 : 0;
  std::string name(fileName.substr(0, cut));
  name += IntToFixedStr(index, 4);
  name += fileName.substr(cut);
  return name;
}

int ChooseBackupIndex(const std::string& fileName, int backupCount) {
  int oldest = 0;
  timespec oldestTime{};
  for (int index = 0; index < backupCount; ++index) {
    struct stat info {};
    if (stat(GetBackupFileName(fileName, index).c_str(), &info) != 0) return index;
    const timespec& written = info.st_mtim;
    const bool older =
        index == 0 || written.tv_sec < oldestTime.tv_sec ||
        (written.tv_sec == oldestTime.tv_sec && written.tv_nsec <= oldestTime.tv_nsec);
    if (older) {
      oldest = index;
      oldestTime = written;
    }
  }
  return oldest;
}

bool TraceFileTooLarge(const std::string& fileName, int64_t maxFileSize) {
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 && info.st_size > maxFileSize;
}

bool CutOverTraceFile(const std::string& fileName, int backupCount) {
  const std::string target = GetBackupFileName(fileName, ChooseBackupIndex(fileName, backupCount));
  return std::rename(fileName.c_str(), target.c_str()) == 0;
}

TTraceFileSettings::TTraceFileSettings(int32_t maxFileSize, int backupCount) {
  values_.maxFileSize = maxFileSize;
  values_.backupCount = backupCount;
}

void TTraceFileSettings::SetFileName(std::string fileName) {
  TMutexLock lock(mutex_);
  values_.fileName = std::move(fileName);
}

std::string TTraceFileSettings::FileName() const {
  TMutexLock lock(mutex_);
  return values_.fileName;
}

void TTraceFileSettings::SetMaxFileSize(int32_t bytes) {
  TMutexLock lock(mutex_);
  values_.maxFileSize = bytes;
}

void TTraceFileSettings::SetRollOver(bool rollOver) {
  TMutexLock lock(mutex_);
  values_.rollOver = rollOver;
}

void TTraceFileSettings::SetBackupCount(int count) {
  TMutexLock lock(mutex_);
  values_.backupCount = count;
}

void TTraceFileSettings::SetEncoding(int encoding) {
  if (!IsTraceEncoding(encoding)) return;
  TMutexLock lock(mutex_);
  values_.encoding = encoding;
}

void TTraceFileSettings::SetRollOverCall(std::function<void()> onRollOver) {
  TMutexLock lock(mutex_);
  values_.onRollOver = std::move(onRollOver);
}

TTraceFileSettings::Values TTraceFileSettings::Current() const {
  TMutexLock lock(mutex_);
  return values_;
}

void CheckTraceFileSize(const TTraceFileSettings::Values& settings) {
  if (!settings.rollOver || !TraceFileTooLarge(settings.fileName, settings.maxFileSize)) return;
  if (settings.onRollOver) {
    settings.onRollOver();
  } else {
    CutOverTraceFile(settings.fileName, settings.backupCount);
  }
}

bool TTraceFileAppender::Open(const std::string& fileName, mode_t mode) {
  fd_ = platform::OpenFile(fileName, O_WRONLY | O_APPEND | O_CREAT, mode);
  if (!fd_.valid()) return false;
  size_ = lseek(fd_.get(), 0, SEEK_END);
  if (size_ < 0) {
    Close();
    return false;
  }
  return true;
}

bool TTraceFileAppender::Append(std::string_view bytes) {
  if (!fd_.valid()) return false;
  if (!platform::WriteAll(fd_.get(), bytes)) {
    // Takes the piece off again: it stays queued and is written whole later.
    if (platform::FileSystem::Current().Ftruncate(fd_.get(), size_) != 0) Close();
    return false;
  }
  size_ += static_cast<off_t>(bytes.size());
  return true;
}

void TTraceFileAppender::Close() { fd_.Close(); }
