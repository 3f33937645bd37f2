#include "tools/logviewer/model/DebugFileList.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/StrUtils.h"
#include "common/UtilsFileSystem.h"
#include "platform/files/Folders.h"
#include "tools/logviewer/model/ServerLineFormats.h"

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

std::string FileNamePart(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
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

size_t TLineCutter::Count(std::string_view text, bool crLfOnly) {
  TLineCutter cutter(text, crLfOnly);
  std::string_view line;
  size_t count = 0;
  while (cutter.Next(line)) ++count;
  return count;
}

TDebugFileList::TDebugFileList(TErrorSink onError)
    : ReadFile(LoadFileToStr), onError_(std::move(onError)) {}

TDebugFileListItemBase* TDebugFileList::ItemOrNil(int index) {
  return index < 0 || index >= Count() ? nullptr : &items_[index];
}

TDebugFileListItemBase* TDebugFileList::FindByLineNumber(int lineNumber) {
  if (TDebugFileListItemBase* item = ItemOrNil(lineNumber); item && item->LineNumber == lineNumber)
    return item;
  for (TDebugFileListItemBase& item : items_)
    if (item.LineNumber == lineNumber) return &item;
  return nullptr;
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
  std::string text;
  if (!ReadFile(fileName, text)) return LoadThroughTempCopy(fileName);
  if (FileNamePart(fileName) == "leftpos.log") text = StripLeftPosMarkers(text);
  LoadTextGuarded(std::move(text), headerType);
  return true;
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
  std::string text;
  const bool read = ReadFile(tempName, text);
  std::filesystem::remove(tempName, error);
  if (!read) {
    Report("Error loading file");
    return false;
  }
  LoadTextGuarded(std::move(text), HeaderType);
  return true;
}

void TDebugFileList::LoadTextGuarded(std::string text, THeaderType headerType) {
  HeaderType = headerType;
  try {
    LoadFromText(std::move(text));
  } catch (const std::exception& error) {
    Report(std::string("Error reading file: ") + error.what());
  }
}

void TDebugFileList::LoadFromText(std::string text) {
  const std::string_view all =
      *texts_.emplace_back(std::make_unique<const std::string>(std::move(text)));
  const uint8_t kind = HeaderType.Kind;
  const bool crLfOnly = kind == kKindPellixClientBrenmark;
  const size_t lines = TLineCutter::Count(all, crLfOnly);
  items_.reserve(items_.size() + lines);
  TLineFields fields;
  TLineCutter cutter(all, crLfOnly);
  std::string_view raw;
  size_t lineIndex = 0;
  int lineNumber = 0;
  auto lineDone = [&] {
    ++lineNumber;
    if (OnProgress) OnProgress(*this, ProgressPercent(lineIndex, lines));
    ++lineIndex;
  };
  while (cutter.Next(raw)) {
    std::string_view line = TrimView(raw);
    int joined = 0;
    if (kind == kKindVyrClient && !line.empty()) {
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
      const TDateTime now = kind == kKindNone ? platform::Now() : 0;
      const TDateTime stamp =
          items_.emplace_back(kind, lineNumber, line, now, fields, onError_).DateTime;
      if (kind == kKindPellixClientBrenmark &&
          (fields.Data.starts_with("B2") ||
           (fields.Data.starts_with("b1") && fields.Data.size() > 10))) {
        // A PIN pad message to or from the bank also shows as a bank line of its own.
        ++lineNumber;
        items_.emplace_back(kFormatPinPadBankLine, lineNumber, line, stamp, fields, onError_);
      }
    }
    for (int i = 0; i <= joined; ++i) lineDone();
  }
  BuildTxnList();
  BuildClientStartStats();
}

void TDebugFileList::BuildTxnList() { ::BuildTxnList(items_, TxnList); }

void TDebugFileList::BuildClientStartStats() { ::BuildClientStartStats(items_, StartStats); }
