#include "tools/logviewer/model/DebugFileList.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>

#include "common/StrUtils.h"
#include "common/UtilsFileSystem.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Folders.h"
#include "tools/logviewer/model/ServerLineFormats.h"
#include "tools/logviewer/model/WorkThreads.h"

namespace {

// L / lines x 100 rounded to the nearest integer, a half to the even neighbour.
int ProgressPercent(size_t line, size_t lines) {
  const uint64_t scaled = static_cast<uint64_t>(line) * 100;
  uint64_t percent = scaled / lines;
  const uint64_t twiceRest = (scaled % lines) * 2;
  if (twiceRest > lines || (twiceRest == lines && percent % 2 == 1)) ++percent;
  return static_cast<int>(percent);
}

// The Pellix-Client writes its lines into "leftpos.log" behind a marker of its own.
std::string StripLeftPosMarkers(std::string_view text) {
  constexpr std::string_view kMarker = "PellixClnt:";
  std::string result;
  result.reserve(text.size());
  TLineCutter lines(text, false);
  std::string_view line;
  while (lines.Next(line)) {
    const size_t marker = line.find(kMarker);
    if (marker != std::string_view::npos)
      line.remove_prefix(std::min(line.size(), marker + kMarker.size() + 1));
    result.append(line).append("\r\n");
  }
  return result;
}

bool IsWholeTraceEntry(std::string_view line) {
  TTraceEntryScan scan;
  scan.Feed(line);
  return scan.HasAllFields() && !scan.QuoteOpen();
}

// A FIFO, a device or a folder is no log: reading one could block for ever or never end.
bool IsSpecialFile(const std::string& fileName) {
  struct stat info {};
  return stat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::string NotARegularFile(const std::string& fileName) {
  return "Unable to load " + fileName + ": not a regular file";
}

std::string FileNamePart(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Cuts a text into parts for the threads at line ends; for the store server's trace only before
// a whole entry, so that no entry spanning lines is cut. Brenmark logs stay whole.
std::vector<std::string_view> SplitForThreads(std::string_view text, TLogKind kind) {
  const unsigned threads = WorkThreadCount(text.size());
  std::vector<std::string_view> parts;
  if (kind == TLogKind::PellixClientBrenmark || threads == 1) {
    parts.push_back(text);
    return parts;
  }
  size_t start = 0;
  for (unsigned part = 1; part < threads; ++part) {
    // A part ends after a line feed at or after its share; without a fitting line before the
    // next share the two parts stay one.
    const size_t limit = text.size() / threads * (part + 1);
    size_t cut = text.find('\n', std::max(start, text.size() / threads * part));
    while (cut < limit) {
      ++cut;
      if (kind != TLogKind::VyrClient) break;
      const size_t lineFeed = text.find('\n', cut);
      const std::string_view next = text.substr(cut, lineFeed - cut);
      if (IsWholeTraceEntry(TrimView(next.substr(0, next.find('\r'))))) break;
      cut = lineFeed;
    }
    if (cut >= limit) continue;
    parts.push_back(text.substr(start, cut - start));
    start = cut;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A file is read in blocks of this many bytes, a stop looked for between them.
constexpr size_t kReadBlockBytes = 8 << 20;

// Reads the lines of `text` with the reader of `kind`, numbering them from `firstLine`, and
// hands each item to `emit`. After each text line `step` is told how many text lines it took;
// when it answers false the reading stops there. True when the text was read to its end.
template <typename Emit, typename Step>
bool ReadLines(std::string_view text, TLogKind kind, int firstLine, const TErrorSink& onError,
               Emit emit, Step step) {
  TLineFields fields;
  TLineCutter cutter(text, kind == TLogKind::PellixClientBrenmark);
  std::string_view raw;
  int lineNumber = firstLine;
  while (cutter.Next(raw)) {
    std::string_view line = TrimView(raw);
    int joined = 0;
    if (kind == TLogKind::VyrClient && !line.empty()) {
      // A trace entry whose message holds line breaks goes on in the following lines, up to
      // the next whole entry.
      TTraceEntryScan scan;
      scan.Feed(line);
      const char* end = line.data() + line.size();
      TLineCutter ahead = cutter;
      std::string_view next;
      while (scan.QuoteOpen() && ahead.Next(next)) {
        next = TrimView(next);
        if (!next.empty()) {
          if (IsWholeTraceEntry(next)) break;
          scan.Feed(std::string_view(end, next.data() + next.size() - end));
          end = next.data() + next.size();
        }
        cutter = ahead;
        ++joined;
      }
      line = std::string_view(line.data(), end - line.data());
    }
    if (!line.empty()) {
      const TDateTime now = kind == TLogKind::None ? platform::Now() : 0;
      const TDebugFileListItemBase item(LineFormatOfKind(kind), lineNumber, line, now, fields,
                                        onError);
      emit(item);
      if (kind == TLogKind::PellixClientBrenmark &&
          (fields.Data.starts_with("B2") ||
           (fields.Data.starts_with("b1") && fields.Data.size() > 10))) {
        // A PIN pad message to or from the bank also shows as a bank line of its own.
        ++lineNumber;
        emit(TDebugFileListItemBase(TLineFormat::PinPadBankLine, lineNumber, line, item.DateTime,
                                    fields, onError));
      }
    }
    lineNumber += 1 + joined;
    if (!step(static_cast<size_t>(1 + joined))) return false;
  }
  return true;
}

}  // namespace

TLineCutter::TLineCutter(std::string_view text, bool crLfOnly)
    : text_(text), crLfOnly_(crLfOnly), nextCr_(Find('\r', 0)), nextLf_(Find('\n', 0)) {}

size_t TLineCutter::Find(char c, size_t from) const {
  const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
  return found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
}

bool TLineCutter::Next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const char* data = text_.data();
  const size_t size = text_.size();
  size_t end;
  size_t next;
  if (crLfOnly_) {
    end = pos_;
    while ((end = Find('\r', end)) < size && (end + 1 >= size || data[end + 1] != '\n')) ++end;
    next = end < size ? end + 2 : size;
  } else {
    if (nextCr_ < pos_) nextCr_ = Find('\r', pos_);
    if (nextLf_ < pos_) nextLf_ = Find('\n', pos_);
    end = std::min(nextCr_, nextLf_);
    next = end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? end + 2
                                                                                      : end + 1;
  }
  line = text_.substr(pos_, end - pos_);
  pos_ = next;
  return true;
}

size_t TLineCutter::Count(std::string_view text, bool crLfOnly, const std::stop_token& stop) {
  TLineCutter cutter(text, crLfOnly);
  std::string_view line;
  size_t count = 0;
  while (cutter.Next(line))
    if (++count % kStopCheckLines == 0 && stop.stop_requested()) break;
  return count;
}

std::unique_ptr<TLogText> TLogText::ReadFile(const std::string& fileName,
                                             const std::stop_token& stop) {
  // Not blocking, so that a FIFO put in the file's place is refused at once.
  const platform::UniqueFd fd = platform::OpenFile(fileName, O_RDONLY | O_NONBLOCK);
  if (!fd.valid()) return nullptr;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (info.st_size == 0) {
    // Files that state no size (/proc) are read to their end.
    std::string text;
    return platform::ReadToEnd(fd.get(), text) ? std::make_unique<TLogText>(std::move(text))
                                               : nullptr;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  std::unique_ptr<TLogText> text(new TLogText());
  text->bytes_.reset(new char[size]);
  const unsigned parts = WorkThreadCount(size);
  std::vector<char> whole(parts, 0);
  RunOnThreads(parts, [&](size_t part) {
    size_t pos = size / parts * part;
    const size_t end = part + 1 == parts ? size : size / parts * (part + 1);
    while (pos < end && !stop.stop_requested()) {
      const ssize_t got = pread(fd.get(), text->bytes_.get() + pos,
                                std::min(end - pos, kReadBlockBytes), static_cast<off_t>(pos));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      pos += static_cast<size_t>(got);
    }
    whole[part] = pos == end;
  });
  if (std::count(whole.begin(), whole.end(), 0) > 0) return nullptr;
  text->view_ = std::string_view(text->bytes_.get(), size);
  return text;
}

TDebugFileList::TDebugFileList(TErrorSink onError)
    : ReadFile(
          [this](const std::string& fileName) { return TLogText::ReadFile(fileName, StopToken); }),
      onError_(std::move(onError)) {}

TDebugFileListItemBase* TDebugFileList::ItemOrNil(int index) {
  return index < 0 || index >= Count() ? nullptr : &items_[index];
}

TDebugFileListItemBase* TDebugFileList::FindByLineNumber(int lineNumber) {
  if (TDebugFileListItemBase* item = ItemOrNil(lineNumber); item && item->LineNumber == lineNumber)
    return item;
  // Empty lines came before: the items stand in file order, their line numbers rising.
  const auto found =
      std::ranges::lower_bound(items_, lineNumber, {}, &TDebugFileListItemBase::LineNumber);
  return found != items_.end() && found->LineNumber == lineNumber ? &*found : nullptr;
}

void TDebugFileList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  texts_.clear();
  TxnList.Clear();
  StartStats.Clear();
}

void TDebugFileList::Report(const std::string& message) const {
  if (onError_) onError_(message);
}

bool TDebugFileList::LoadFromFile(const std::string& fileName, THeaderType headerType) {
  HeaderType = headerType;
  if (IsSpecialFile(fileName)) {
    Report(NotARegularFile(fileName));
    return false;
  }
  std::unique_ptr<TLogText> text;
  try {
    text = ReadFile(fileName);
  } catch (const std::exception&) {
    // Counts as a failed read: the file is read again through a copy.
  }
  if (!text) return StopToken.stop_requested() || LoadThroughTempCopy(fileName);
  if (FileNamePart(fileName) == "leftpos.log")
    text = std::make_unique<TLogText>(StripLeftPosMarkers(text->View()));
  LoadGuarded(std::move(text), headerType);
  return true;
}

void TDebugFileList::LoadFromFolder(const std::string& folder, THeaderType headerType) {
  std::vector<std::string> files;
  if (ListFilesAnyAttr(folder, "*.LOG", 0, files) == kListPathNotFound)
    Report("Unable to load " + folder + ": " + std::strerror(errno));
  std::string joined;
  for (const std::string& file : files) {
    if (IsSpecialFile(file)) {
      Report(NotARegularFile(file));
      continue;
    }
    // A file that cannot be read whole adds what was read.
    std::string text;
    if (!LoadFileToStr(file, text)) Report("Unable to load " + file + ": " + std::strerror(errno));
    joined.append(text).append("\r\n");
  }
  LoadTextGuarded(std::move(joined), headerType);
}

// A file another program holds open may still be copied; the copy gets a name of its own in
// the user's temporary folder and goes when it has been read.
bool TDebugFileList::LoadThroughTempCopy(const std::string& fileName) {
  std::string tempName = platform::TempFolder() + "tracelens-XXXXXX.tmpdblog";
  const int fd = mkstemps(tempName.data(), 9);
  if (fd >= 0) close(fd);
  std::error_code error;
  if (fd < 0 || !std::filesystem::copy_file(
                    fileName, tempName, std::filesystem::copy_options::overwrite_existing, error)) {
    if (fd >= 0) std::filesystem::remove(tempName, error);
    Report("Unable to rename original file to temp file. OriginalFile=" + fileName +
           ". TempFile=" + tempName);
    return false;
  }
  std::unique_ptr<TLogText> text;
  try {
    text = ReadFile(tempName);
  } catch (const std::exception& failure) {
    std::filesystem::remove(tempName, error);
    Report(std::string("Error reading file: ") + failure.what());
    return false;
  }
  std::filesystem::remove(tempName, error);
  if (!text) {
    if (StopToken.stop_requested()) return true;
    Report("Error loading file");
    return false;
  }
  LoadGuarded(std::move(text), HeaderType);
  return true;
}

void TDebugFileList::LoadTextGuarded(std::string text, THeaderType headerType) {
  LoadGuarded(std::make_unique<TLogText>(std::move(text)), headerType);
}

void TDebugFileList::LoadGuarded(std::unique_ptr<const TLogText> text, THeaderType headerType) {
  HeaderType = headerType;
  try {
    LoadText(std::move(text));
  } catch (const std::exception& error) {
    Report(std::string("Error reading file: ") + error.what());
  }
}

void TDebugFileList::LoadFromText(std::string text) {
  LoadText(std::make_unique<TLogText>(std::move(text)));
}

// A part of a text that one thread reads: whole lines, and for the store server's trace whole
// entries.
struct TDebugFileList::TChunk {
  std::string_view text;
  size_t firstLine = 0;  // the index of its first line in the whole text
  size_t lines = 0;
  size_t items = 0;    // items made, stored from the slot of its first line on
  bool whole = false;  // read to its end, not stopped
  std::vector<std::string> errors;
  std::exception_ptr failure;
};

void TDebugFileList::LoadText(std::unique_ptr<const TLogText> text) {
  const std::string_view all = texts_.emplace_back(std::move(text))->View();
  const TLogKind kind = HeaderType.Kind;
  const bool crLfOnly = kind == TLogKind::PellixClientBrenmark;
  std::vector<TChunk> chunks;
  for (std::string_view part : SplitForThreads(all, kind)) chunks.emplace_back().text = part;
  if (!ReadChunks(chunks, crLfOnly)) return;
  for (TChunk& chunk : chunks) {
    for (const std::string& error : chunk.errors) Report(error);
    if (chunk.failure) std::rethrow_exception(chunk.failure);
  }
  BuildTxnList();
  if (StopToken.stop_requested()) return;
  BuildClientStartStats();
}

// Counts the lines of each chunk, then reads them into slots of the item list, all chunks at
// once, each on a thread of its own, while this thread reports their progress; then closes the
// gaps that empty lines leave. A Brenmark log (whose PIN pad lines may add a line) is one chunk
// and appends its items as they come. After a failure or a stop the items read before it stay
// and later chunks are dropped. False when the load was stopped.
bool TDebugFileList::ReadChunks(std::vector<TChunk>& chunks, bool crLfOnly) {
  const TLogKind kind = HeaderType.Kind;
  RunOnThreads(chunks.size(), [&](size_t index) {
    chunks[index].lines = TLineCutter::Count(chunks[index].text, crLfOnly, StopToken);
  });
  if (StopToken.stop_requested()) return false;
  size_t lines = 0;
  for (TChunk& chunk : chunks) {
    chunk.firstLine = lines;
    lines += chunk.lines;
  }
  const size_t base = items_.size();
  if (crLfOnly) {
    items_.reserve(base + lines);
  } else {
    items_.resize(base + lines);
  }
  TWorkProgress progress(chunks.size());
  const auto read = [&](size_t index) {
    TChunk& chunk = chunks[index];
    const TErrorSink collect = [&chunk](const std::string& error) {
      chunk.errors.push_back(error);
    };
    size_t untold = 0;
    const auto step = [&](size_t taken) {
      untold += taken;
      if (untold < kStopCheckLines) return true;
      progress.Add(untold);
      untold = 0;
      return !StopToken.stop_requested();
    };
    try {
      chunk.whole = ReadLines(
          chunk.text, kind, static_cast<int>(chunk.firstLine), collect,
          [&](const TDebugFileListItemBase& item) {
            if (crLfOnly)
              items_.push_back(item);
            else
              items_[base + chunk.firstLine + chunk.items] = item;
            ++chunk.items;
          },
          step);
    } catch (...) {
      chunk.failure = std::current_exception();
    }
    progress.Add(untold);
    progress.Ended();
  };
  size_t told = 0;
  RunOnThreadsWatched(chunks.size(), read, [&] {
    progress.Follow([&](size_t linesRead) {
      for (; told < linesRead; ++told)
        if (OnProgress) OnProgress(*this, ProgressPercent(told, lines));
    });
  });
  const bool stopped = std::any_of(chunks.begin(), chunks.end(), [](const TChunk& chunk) {
    return !chunk.whole && !chunk.failure;
  });
  if (crLfOnly) return !stopped;
  size_t end = base;
  for (TChunk& chunk : chunks) {
    const auto first = items_.begin() + static_cast<ptrdiff_t>(base + chunk.firstLine);
    std::move(first, first + static_cast<ptrdiff_t>(chunk.items),
              items_.begin() + static_cast<ptrdiff_t>(end));
    end += chunk.items;
    if (!chunk.whole) break;
  }
  items_.resize(end);
  return !stopped;
}

void TDebugFileList::BuildTxnList() { ::BuildTxnList(items_, TxnList, StopToken); }

void TDebugFileList::BuildClientStartStats() { ::BuildClientStartStats(items_, StartStats); }
