/*
 * Writes event files as CRLF-joined lines in one of three ways: straight under the final name, as
 * a temporary file renamed with RenameFileNoReplace, or as that rename tried up to kRetryAttempts
 * times. PutEventFile returns why the file is not in place, or an empty string when it is, and
 * WriteEventFile logs that reason. TKeptFileTrace logs the failures of a file that is rewritten
 * until it lands. TReceiptFiles queues receipts so they are placed one at a time, and can join a
 * new receipt onto one still present. It waits for the POS to remove an earlier receipt, keeps
 * rewriting a receipt that cannot be written, and deletes one left past its removal time-out
 * through a loop timer kept per name.
 */
#include "tools/filebridge/FileBridgeUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/StrUtils.h"
#include "common/Utils.h"
#include "common/UtilsFileSystem.h"
#include "platform/files/RegularFile.h"
#include "tools/filebridge/Defs.h"
#include "tools/filebridge/Monitor.h"
#include "tools/filebridge/Request.h"

namespace {

// Attempts made by WriteRenameAndRetry; when all fail, the reason from the last attempt is
// returned.
constexpr int kRetryAttempts = 5;
// Length of one pass of a removal wait, handed to WaitProcessingMessages together with the step
// below.
constexpr uint32_t kReceiptWaitMs = 100;
constexpr uint32_t kReceiptWaitStepMs = 10;

// The error_code overload reports an error as false instead of throwing, so an entry that cannot
// be checked counts as absent.
bool FileExists(const std::string& fileName) {
  std::error_code ignored;
  return std::filesystem::exists(fileName, ignored);
}

// True only when something was removed, so DeleteAtTimeout logs only a real deletion.
bool RemoveFile(const std::string& fileName) {
  std::error_code ignored;
  return std::filesystem::remove(fileName, ignored);
}

// Every line, the last one included, ends in CRLF, and an empty vector gives empty text:
// {"Event=9","Receipt=x"} becomes "Event=9\r\nReceipt=x\r\n".
std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Throws with the reason when the file cannot be written whole. What the write left under the
// name (an empty or short file on a full disk) is removed: the POS must never take it for an
// answer, and its space is wanted for the next attempt. A file kept under the name is not the
// write's to remove.
void SaveLines(const std::string& fileName, const std::string& text,
               platform::ExistingFile existing = platform::ExistingFile::Replace) {
  if (!platform::WriteRegularFile(fileName, text, existing)) {
    // Taken before lstat and unlink run, since either can overwrite errno.
    const int error = errno;
    struct stat left {};
    // EEXIST means a file already under the name was kept, so it is left alone. Only a regular
    // file is unlinked; a symlink or directory under the name is not touched.
    if (error != EEXIST && lstat(fileName.c_str(), &left) == 0 && S_ISREG(left.st_mode)) {
      unlink(fileName.c_str());
    }
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(error));
  }
}

std::string TempName(const std::string& fileName) {
  // Drops the last four characters as the extension, so "a.xyz" gives "a" plus kTempExt. A name
  // shorter than four characters keeps all of its characters.
  const size_t keep = fileName.size() >= 4 ? fileName.size() - 4 : fileName.size();
  return fileName.substr(0, keep) + std::string(kTempExt);
}

// The info lines of a write's steps; off for a write tried again and again (a kept answer at
// each scan), whose lines would flood the trace.
class TStepTrace {
 public:
  explicit TStepTrace(bool on) : on_(on) {}
  void operator()(const std::string& line) const {
    if (on_) DebugInfo(line);
  }

 private:
  bool on_;
};

// The step lines mirror the rename path. `existing` decides whether a file already under the name
// is replaced or kept.
void WriteWithoutRename(const std::string& fileName, const std::string& text,
                        platform::ExistingFile existing, const TStepTrace& step) {
  step("Filename: " + fileName);
  step("Attempting to write data: " + TraceRequestText(text));
  step("Assigning file: " + fileName);
  step("Writing data to: " + fileName);
  SaveLines(fileName, text, existing);
  step("Closing File: " + fileName);
  step("Save file returned successfully. Checking for file: " + fileName);
  // Only traced: SaveLines would already have thrown on a failed write, so absence here does not
  // change the result.
  step(FileExists(fileName) ? "The file (" + fileName + ") was written successfully"
                            : "The file (" + fileName + ") could no tbe found");
}

// One write of the temporary file and its rename; why the file is not in place (empty when the
// rename succeeded).
std::string WriteAndRenameOnce(const std::string& fileName, const std::string& temp,
                               const std::string& text, bool retrying, int attempt,
                               const TStepTrace& step) {
  step("Assigning file: " + temp);
  if (retrying) step("Write #" + IntToStr(attempt));
  step("Writing data...");
  // Throws on failure. The exception is caught by PutEventFile, either by its retry loop or by its
  // outer handler.
  SaveLines(temp, text);
  step("Writing data complete");
  step("Closing File: " + temp);
  step("Save file returned successfully");
  step("Checking for the existance of the file: " + temp);
  if (!FileExists(temp)) {
    step(retrying ? "The tmp file (" + temp + ") could no tbe found"
                  : "The file (" + temp + ") could no tbe found");
    return "the temporary file " + Quoted(temp) + " is gone";
  }
  step("The file (" + temp + ") exists");
  // Only a warning in the trace; the rename is still tried.
  if (FileExists(fileName)) {
    const std::string rule(86, '=');
    step(rule);
    step("The file (" + fileName +
         ") exists. This will probably cause an error trying with renaming");
    step(rule);
  }
  step("Attempting to rename tmp filename: " + temp + ", to filename: " + fileName);
  if (!RenameFileNoReplace(temp, fileName)) {
    // Captured before the step trace, whose logging could change errno.
    const int error = errno;
    step(retrying ? "File " + temp + " could not be renamed to " + fileName
                  : "The file " + temp + " could not be renamed to " + fileName);
    return std::string("cannot rename ") + Quoted(temp) + ". " + std::strerror(error);
  }
  step("RenameFile returned successfully");
  step("Checking for the existance of the renamed file: " + fileName);
  // The rename already succeeded, so a missing file (the POS may have taken it) is only traced and
  // the result stays empty.
  if (FileExists(fileName)) {
    step("The file (" + fileName + ") exists");
  } else if (retrying) {
    step("The file (" + fileName + ") could not be found.");
    step(
        "It is possible this file has been renamed or removed, so therefor not attempting "
        "rewrite");
  } else {
    step("The file (" + fileName + ") could not be found. It has been renamed or removed.");
  }
  return {};
}

std::string_view KindName(TKeptFileTrace::Kind kind) {
  return kind == TKeptFileTrace::Kind::Answer ? "answer" : "receipt";
}

// "receipt" becomes "Receipt"; an empty word stays empty.
std::string Capitalised(std::string_view word) {
  std::string text(word);
  if (!text.empty()) text.front() = AsciiUpper(text.front());
  return text;
}

void WriteExceptionTrace(const std::exception& error, const TStepTrace& step) {
  step(std::string("The following exception occurred whilst writting the file: ") + error.what());
}

}  // namespace

// 1 selects WriteWithoutRename and 2 selects WriteRenameAndRetry. Any other value, 0 and negatives
// included, selects WriteAndRename.
TWriteMethod WriteMethodOf(int32_t selection) {
  switch (selection) {
    case 1:
      return TWriteMethod::WriteWithoutRename;
    case 2:
      return TWriteMethod::WriteRenameAndRetry;
    default:
      return TWriteMethod::WriteAndRename;
  }
}

// Nothing is thrown to the caller: every exception becomes the returned reason. In the retry loop
// the inner catch keeps the remaining attempts going.
std::string PutEventFile(const std::string& fileName, TWriteMethod method,
                         const std::vector<std::string>& lines, const TPutOptions& options) {
  const std::string text = JoinedLines(lines);
  const TStepTrace step(options.traceSteps);
  try {
    if (method == TWriteMethod::WriteWithoutRename) {
      WriteWithoutRename(fileName, text, options.existing, step);
      return {};
    }
    // Computed once, so each retry rewrites the same temporary file; SaveLines' default Replace
    // overwrites one left by a failed rename.
    const std::string temp = TempName(fileName);
    step("Filename: " + fileName + ".    Temp filename: " + temp);
    step("Attempting to write data: " + TraceRequestText(text));
    if (method == TWriteMethod::WriteAndRename) {
      return WriteAndRenameOnce(fileName, temp, text, false, 0, step);
    }
    std::string reason;
    // With every attempt failing, this runs five times, traces "Attempting rewrite" after each
    // one, the last included, and returns the fifth reason.
    for (int attempt = 0; attempt < kRetryAttempts; ++attempt) {
      try {
        reason = WriteAndRenameOnce(fileName, temp, text, true, attempt, step);
        if (reason.empty()) return {};
      } catch (const std::exception& error) {
        WriteExceptionTrace(error, step);
        reason = error.what();
      }
      step("Attempting rewrite");
    }
    return reason;
  } catch (const std::exception& error) {
    WriteExceptionTrace(error, step);
    return error.what();
  }
}

bool WriteEventFile(const std::string& fileName, TWriteMethod method,
                    const std::vector<std::string>& lines) {
  // Uses the default TPutOptions; returns true only when the file is in place.
  const std::string reason = PutEventFile(fileName, method, lines);
  if (!reason.empty()) DebugError(NotInPlaceText(fileName, reason));
  return reason.empty();
}

std::string NotInPlaceText(std::string_view fileName, std::string_view reason) {
  return "Unable to write file " + Quoted(fileName) + ": " + std::string(reason);
}

void TKeptFileTrace::NotInPlace(std::string_view fileName, const std::string& reason) {
  // Logs a reason only when it differs from the last one logged, so a file failing the same way at
  // each scan logs once and a new reason logs again.
  if (reason == reason_) return;
  reason_ = reason;
  DebugError(NotInPlaceText(fileName, reason) + ". The " + std::string(KindName(kind_)) +
             " is kept and written again at each scan");
}

void TKeptFileTrace::Written(std::string_view fileName) const {
  // Logged only when FirstWrite() is false. PutReceipt calls this after its loop whenever the
  // receipt is finally written.
  if (!FirstWrite()) DebugError(Capitalised(KindName(kind_)) + " " + Quoted(fileName) + " written");
}

void TKeptFileTrace::NeverWritten(std::string_view fileName) const {
  DebugError(Capitalised(KindName(kind_)) + " " + Quoted(fileName) +
             " never written: the program is ending");
}

std::string TReceiptFiles::GetReceiptFileName() const {
  // Built from InputFolder with a trailing delimiter, "receipt", an optional character, then
  // kEventExt. With VerboseReceiptFilenames on, a type "AB" adds 'B' and an empty type adds '_'.
  std::string name = AddTrailingDelimiter(settings_.InputFolder) + "receipt";
  if (settings_.VerboseReceiptFilenames) {
    name += prePrintReceiptType_.empty() ? '_' : prePrintReceiptType_.back();
  }
  return name + std::string(kEventExt);
}

bool TReceiptFiles::IsReceiptFilePresent() const { return FileExists(GetReceiptFileName()); }

std::string TReceiptFiles::WaitedReceipt() const {
  // While an earlier receipt is awaited or an unwritten one is kept, the held name is reported in
  // place of the current one.
  return awaitingEarlier_ || keeping_ ? heldOn_ : GetReceiptFileName();
}

void TReceiptFiles::WriteReceiptFile(const std::string& fileName, std::string_view text) {
  // Queued first in every case, so a receipt that arrives during a wait is placed after those
  // already queued.
  queued_.push_back({fileName, prePrintReceiptType_, std::string(text)});
  // Placed in its own nested wait, it would see the name free before the receipts it came
  // after, and reach the POS before them.
  if (placing_) {
    DebugInfo("Receipt queued behind the receipt waiting for its place");
    return;
  }
  // Only the outermost call drains the queue, including receipts queued by nested calls while it
  // waited; `written` ends as the target of the last receipt placed.
  placing_ = true;
  std::string written;
  while (!queued_.empty()) {
    // Moved out before PlaceReceipt runs, since PlaceReceipt may queue more receipts through
    // nested calls.
    const TReceipt receipt = std::move(queued_.front());
    queued_.pop_front();
    written = PlaceReceipt(receipt);
  }
  placing_ = false;
  DebugInfo(std::string("Waiting for POS to remove/rename receipt file. WaitForReceiptRemoval=") +
            (settings_.WaitForReceiptRemoval ? "TRUE" : "FALSE"));
  if (settings_.WaitForReceiptRemoval) {
    RunLoopWhile(written, settings_.ReceiptRemovalTimeoutEnabled,
                 [this] { return IsReceiptFilePresent() && !operationDone_; });
  }
  // A receipt still present while operationDone_ is set means the wait ended with the operation,
  // not with a removal.
  if (IsReceiptFilePresent() && operationDone_) {
    DebugLog(TLogLevel::Error, "Print timeout error. Receipt not removed/renamed but continuing");
  } else {
    DebugInfo("Receipt file has been removed/renamed");
  }
}

// Returns the name the receipt went to, which is fileName or a name of its own. It is also
// returned when writing failed.
std::string TReceiptFiles::PlaceReceipt(const TReceipt& receipt) {
  const std::string& fileName = receipt.fileName;
  std::string text = receipt.text;
  std::string target = fileName;
  bool placed = false;
  try {
    // With ConcatReceipts on, the text after the first "Receipt=" in the present file goes before
    // the new text. For example "Receipt=A\r\n" joined with "B" gives "A\r\nB". The old file is
    // then renamed with kDoneExt so it no longer holds the name.
    if (settings_.ConcatReceipts && FileExists(fileName)) {
      std::string earlier;
      const platform::ReadStatus read =
          platform::ReadRegularFile(fileName, size_t(settings_.MaxRequestSize), earlier);
      if (read != platform::ReadStatus::Read) {
        DebugLog(TLogLevel::Error, "Receipt file " + Quoted(fileName) +
                                       " is not a regular file of at most " +
                                       IntToStr(settings_.MaxRequestSize) + " bytes: not joined");
        // Cleared so nothing is joined; the rename below still runs.
        earlier.clear();
      }
      const size_t start = earlier.find("Receipt=");
      if (start != std::string::npos) {
        // 8 is the length of "Receipt=".
        earlier.erase(0, start + 8);
        if (earlier.ends_with("\r\n")) earlier.resize(earlier.size() - 2);
        text = earlier + "\r\n" + text;
      }
      std::error_code error;
      std::filesystem::rename(fileName, fileName + std::string(kDoneExt), error);
      if (error) {
        DebugLog(TLogLevel::Error,
                 "Unable to rename receipt file " + fileName + ": " + error.message());
      }
    }
    AwaitEarlierReceipt(fileName);
    // Still present after the wait, because the time-out ran out, waiting was turned off, the
    // program is ending, or the rename above failed. The receipt then goes under a free numbered
    // name.
    if (FileExists(fileName)) {
      target = ReceiptNameOfItsOwn(fileName);
      DebugError("Receipt file " + Quoted(fileName) +
                 " not removed/renamed by the POS: this receipt is written to " + Quoted(target));
    }
    placed =
        PutReceipt(target, {"Event=9", "ReceiptType=" + receipt.receiptType, "Receipt=" + text});
  } catch (const std::exception& error) {
    // Reset so WaitedReceipt reports the current name again after a failure.
    awaitingEarlier_ = false;
    keeping_ = false;
    DebugLog(TLogLevel::Error,
             std::string("An exception occurred whilst writting the file: ") + error.what());
  }
  // A timer rather than the removal wait alone: the wait ends with the operation, and a receipt
  // left after it would keep every later request waiting. One under a name of its own keeps no
  // request waiting, and the earlier receipt keeps the time-out it has.
  if (placed && settings_.WaitForReceiptRemoval && settings_.ReceiptRemovalTimeoutEnabled &&
      target == fileName) {
    StartRemovalTimeout(fileName);
  }
  return target;
}

void TReceiptFiles::AwaitEarlierReceipt(const std::string& fileName) {
  // Returns at once when waiting is off or no receipt holds the name.
  if (!settings_.WaitForReceiptRemoval || !FileExists(fileName)) return;
  DebugInfo("Waiting for POS to remove/rename the earlier receipt file " + Quoted(fileName));
  awaitingEarlier_ = true;
  heldOn_ = fileName;
  const bool timed = settings_.ReceiptRemovalTimeoutEnabled;
  // One the POS left from before (no time-out of ours runs for it) is given one now.
  if (timed && !TimeoutRunning(fileName)) StartRemovalTimeout(fileName);
  // Ends when the file goes, waiting is turned off, the program ends, or (when timed) the name's
  // timer stops.
  RunLoopWhile(fileName, timed, [this, &fileName] {
    return FileExists(fileName) && settings_.WaitForReceiptRemoval;
  });
  awaitingEarlier_ = false;
}

bool TReceiptFiles::PutReceipt(const std::string& fileName, const std::vector<std::string>& lines) {
  TKeptFileTrace trace(TKeptFileTrace::Kind::Receipt);
  // Only the first write traces its steps; the rewrites at each scan stay silent.
  const auto write = [&] {
    return PutEventFile(fileName, WriteMethodOf(settings_.WriteMethod), lines,
                        {.traceSteps = trace.FirstWrite()});
  };
  // Lost, the sale's printout would be gone for good: kept like an answer, at the scan's pace.
  for (std::string reason = write(); !reason.empty(); reason = write()) {
    trace.NotInPlace(fileName, reason);
    // Checked after each failure, so at shutdown the receipt is given up and reported instead of
    // retried.
    if (ApplicationTerminating()) {
      keeping_ = false;
      trace.NeverWritten(fileName);
      return false;
    }
    keeping_ = true;
    heldOn_ = fileName;
    const auto interval = TMonitorThread::ScanInterval(settings_.MonitorDirectoryTimeoutMSecs);
    WaitProcessingMessages(static_cast<uint32_t>(interval.count()), kReceiptWaitStepMs, true);
  }
  keeping_ = false;
  trace.Written(fileName);
  return true;
}

void TReceiptFiles::RunLoopWhile(const std::string& fileName, bool timed,
                                 const std::function<bool()>& waiting) {
  // Waiting continues while the condition holds, the program is not ending, and either no time-out
  // applies or the name's timer is still running.
  while (waiting() && !ApplicationTerminating() && !(timed && !TimeoutRunning(fileName))) {
    WaitProcessingMessages(kReceiptWaitMs, kReceiptWaitStepMs, true);
  }
}

bool TReceiptFiles::TimeoutRunning(const std::string& fileName) const {
  const auto found = removalTimeouts_.find(fileName);
  // False when no timer was ever made for the name, or when it has stopped.
  return found != removalTimeouts_.end() && found->second->Active();
}

void TReceiptFiles::StartRemovalTimeout(const std::string& fileName) {
  // operator[] creates an empty slot, so the timer is made once per name and reused. Each start
  // restarts it, and a negative setting is clamped to 0 seconds.
  std::unique_ptr<TLoopTimer>& timer = removalTimeouts_[fileName];
  if (!timer) timer = loop_.CreateTimer([this, fileName] { DeleteAtTimeout(fileName); });
  timer->Start(std::chrono::seconds(std::max(settings_.ReceiptRemovalTimeout, 0)));
}

void TReceiptFiles::DeleteAtTimeout(const std::string& fileName) {
  // Stopping makes TimeoutRunning false, which ends any timed wait on this name even when nothing
  // is deleted. The timer exists because StartRemovalTimeout made it.
  removalTimeouts_.at(fileName)->Stop();
  // Turned off meanwhile: the receipt is the POS's to remove.
  if (!settings_.WaitForReceiptRemoval || !settings_.ReceiptRemovalTimeoutEnabled) return;
  if (RemoveFile(fileName)) {
    DebugLog(TLogLevel::Error, "Receipt file not removed/renamed by the POS within " +
                                   IntToStr(settings_.ReceiptRemovalTimeout) + " seconds: deleted");
  }
}

std::string ReceiptNameOfItsOwn(const std::string& fileName) {
  const std::string stem = std::filesystem::path(fileName).replace_extension().string();
  const std::string extension = std::filesystem::path(fileName).extension().string();
  // Tries "a-1.xyz", "a-2.xyz" and so on for "a.xyz", and returns the first name with no entry.
  // symlink_status makes a dangling symlink count as taken. The loop has no upper bound.
  for (int number = 1;; ++number) {
    const std::string name = stem + "-" + IntToStr(number) + extension;
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ignored))) return name;
  }
}
