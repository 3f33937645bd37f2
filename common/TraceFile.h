#pragma once

// What both trace writers share: the time stamp of a line, the encodings of a written line, the
// file they append whole lines to, the backlog of lines that wait for room in it, and the
// cut-over into numbered backup files.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/Mutex.h"
#include "platform/files/FileSystem.h"

// The local date and time of a trace line. The texts use "/" and ":" whatever the locale.
struct TTraceStamp {
  char date[10];  // dd/mm/yyyy
  char time[8];   // hh:nn:ss
  int ms;
  std::string_view Date() const { return {date, sizeof date}; }
  std::string_view Time() const { return {time, sizeof time}; }
};
// The stamp of now. Cheap enough for every line: the calendar is worked out once a second.
TTraceStamp TraceStampNow();
// Appends ":zzz", the milliseconds of the stamp.
void AppendStampMs(std::string& out, const TTraceStamp& stamp);

// Encodings of a written line: unchanged; characters below 32 or above 126 as "\XX"; every
// character as "\xXX".
inline constexpr int kTraceEncodingRaw = 0;
inline constexpr int kTraceEncodingEscaped = 1;
inline constexpr int kTraceEncodingHex = 2;
inline bool IsTraceEncoding(int encoding) { return encoding >= 0 && encoding <= 2; }
void AppendEncodedLine(std::string& out, std::string_view line, int encoding);

// The file name with the index as four digits inserted before its last four characters (the
// dot and a three-letter extension): "VyrSRVTrace.log", 3 gives "VyrSRVTrace0003.log". An index
// above 9999 keeps its last four digits.
std::string GetBackupFileName(std::string_view fileName, int index);
// The backup a cut-over goes to: the first of the indexes 0 .. count - 1 with no file, else the
// one written longest ago (on equal times the higher index); index 0 for a count below 1.
int ChooseBackupIndex(const std::string& fileName, int backupCount);
// True when the file exists and is larger than `maxFileSize` bytes.
bool TraceFileTooLarge(const std::string& fileName, int64_t maxFileSize);
// Renames the trace file to the chosen backup, replacing it. The next write starts a new file.
bool CutOverTraceFile(const std::string& fileName, int backupCount);

// Bytes of lines a writer keeps while its file cannot take them: about one trace file.
inline constexpr size_t kDefaultTraceBacklogLimit = 4 << 20;

// The file settings both writers share.
// Thread: setters and Current() from any thread; mutex_ guards the values.
class TTraceFileSettings {
 public:
  struct Values {
    std::string fileName;
    int64_t maxFileSize = 0;
    bool rollOver = true;
    int backupCount = 1;
    int encoding = kTraceEncodingEscaped;
    size_t backlogLimit = kDefaultTraceBacklogLimit;
    std::function<void()> onRollOver;
  };

  void SetFileName(std::string fileName);
  std::string FileName() const;
  // Cut over when the file is larger than this.
  void SetMaxFileSize(int32_t bytes);
  // Check the size after each complete write; default true.
  void SetRollOver(bool rollOver);
  // Numbered backups kept.
  void SetBackupCount(int count);
  // 0, 1 (default) or 2; other values are refused.
  void SetEncoding(int encoding);
  // Bytes of unwritten lines kept while the file cannot take them (TTraceBacklog); default
  // kDefaultTraceBacklogLimit.
  void SetBacklogLimit(size_t bytes);
  // A copy of the values, for one write.
  Values Current() const;

 protected:
  TTraceFileSettings(int32_t maxFileSize, int backupCount);
  ~TTraceFileSettings() = default;
  // Called, with the writer as sender, instead of the backup renaming, on the writing thread.
  template <class Writer>
  void SetRollOverEvent(Writer& sender, std::function<void(Writer&)> event) {
    std::function<void()> call;
    if (event) call = [&sender, event = std::move(event)] { event(sender); };
    SetRollOverCall(std::move(call));
  }

 private:
  void SetRollOverCall(std::function<void()> onRollOver);

  mutable TMutex mutex_;
  Values values_ GUARDED_BY(mutex_);
};

// After a complete write: when the file has grown past its limit, calls the roll-over event if
// there is one, else cuts the file over.
void CheckTraceFileSize(const TTraceFileSettings::Values& settings);

// A trace file open for appending whole lines. A line that a failed write cuts off (a full
// disk) is taken off the file again, so the file never ends inside a line and the line can be
// written whole later.
// Thread: used by one thread at a time.
class TTraceFileAppender {
 public:
  // Appends line `index` to `out`, encoded, without its line break.
  using TLineSource = std::function<void(size_t index, std::string& out)>;

  TTraceFileAppender() = default;
  TTraceFileAppender(const TTraceFileAppender&) = delete;
  TTraceFileAppender& operator=(const TTraceFileAppender&) = delete;

  // Opens the file, creating it with `mode` when missing.
  bool Open(const std::string& fileName, mode_t mode = 0644);
  // Writes lines 0 .. count - 1 in order, each followed by CR LF, in pieces of about 64 KiB, as
  // far as the file takes them; returns how many were written whole.
  size_t AppendLines(size_t count, const TLineSource& line);
  void Close();

 private:
  platform::UniqueFd fd_;
  off_t size_ = 0;
  std::string piece_;         // the piece being written
  std::vector<size_t> ends_;  // where each line of piece_ ends
};

// The text of the line that stands for trace lines a writer had to drop.
std::string TraceLinesLostText(uint64_t lost);

// Encoded lines that wait for room in the trace file, oldest first. Bounded: past the limit the
// oldest are dropped, and one line, written where they would have been, tells how many.
// Thread: the writer's, under its flush lock.
class TTraceBacklog {
 public:
  // The encoded line that stands for `lost` dropped lines, the last of them dropped at `stamp`.
  using TLostLine = std::function<std::string(const TTraceStamp& stamp, uint64_t lost)>;

  bool Empty() const { return lines_.empty() && lost_ == 0; }
  // Queues an encoded line (without its line break), then drops the oldest lines while the kept
  // ones take more than `limit` bytes of memory; the newest line is always kept.
  void Add(std::string line, size_t limit);
  // Writes the lost line when lines were dropped, then the queued lines, in order and as far as
  // the file takes them; true when nothing is left.
  bool WriteTo(TTraceFileAppender& file, const TLostLine& lostLine);

 private:
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
  uint64_t lost_ = 0;
  TTraceStamp lostStamp_{};
};
