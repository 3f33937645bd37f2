#include "tools/filebridge/FileBridgeUtils.h"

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
#include "tools/filebridge/Request.h"

namespace {

constexpr int kRetryAttempts = 5;
constexpr uint32_t kReceiptWaitMs = 100;
constexpr uint32_t kReceiptWaitStepMs = 10;

bool FileExists(const std::string& fileName) {
  std::error_code ignored;
  return std::filesystem::exists(fileName, ignored);
}

bool RemoveFile(const std::string& fileName) {
  std::error_code ignored;
  return std::filesystem::remove(fileName, ignored);
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Throws with the reason when the file cannot be written.
void SaveLines(const std::string& fileName, const std::string& text) {
  if (!platform::WriteRegularFile(fileName, text)) {
    const int error = errno;
    throw std::runtime_error("Cannot create file \"" + fileName + "\". " + std::strerror(error));
  }
}

std::string TempName(const std::string& fileName) {
  const size_t keep = fileName.size() >= 4 ? fileName.size() - 4 : fileName.size();
  return fileName.substr(0, keep) + std::string(kTempExt);
}

void WriteWithoutRename(const std::string& fileName, const std::string& text) {
  DebugInfo("Filename: " + fileName);
  DebugInfo("Attempting to write data: " + TraceRequestText(text));
  DebugInfo("Assigning file: " + fileName);
  DebugInfo("Writing data to: " + fileName);
  SaveLines(fileName, text);
  DebugInfo("Closing File: " + fileName);
  DebugInfo("Save file returned successfully. Checking for file: " + fileName);
  DebugInfo(FileExists(fileName) ? "The file (" + fileName + ") was written successfully"
                                 : "The file (" + fileName + ") could no tbe found");
}

// One write of the temporary file and its rename; true when the rename succeeded.
bool WriteAndRenameOnce(const std::string& fileName, const std::string& temp,
                        const std::string& text, bool retrying, int attempt) {
  DebugInfo("Assigning file: " + temp);
  if (retrying) DebugInfo("Write #" + IntToStr(attempt));
  DebugInfo("Writing data...");
  SaveLines(temp, text);
  DebugInfo("Writing data complete");
  DebugInfo("Closing File: " + temp);
  DebugInfo("Save file returned successfully");
  DebugInfo("Checking for the existance of the file: " + temp);
  if (!FileExists(temp)) {
    DebugInfo(retrying ? "The tmp file (" + temp + ") could no tbe found"
                       : "The file (" + temp + ") could no tbe found");
    return false;
  }
  DebugInfo("The file (" + temp + ") exists");
  if (FileExists(fileName)) {
    const std::string rule(86, '=');
    DebugInfo(rule);
    DebugInfo("The file (" + fileName +
              ") exists. This will probably cause an error trying with renaming");
    DebugInfo(rule);
  }
  DebugInfo("Attempting to rename tmp filename: " + temp + ", to filename: " + fileName);
  if (!RenameFileNoReplace(temp, fileName)) {
    DebugInfo(retrying ? "File " + temp + " could not be renamed to " + fileName
                       : "The file " + temp + " could not be renamed to " + fileName);
    return false;
  }
  DebugInfo("RenameFile returned successfully");
  DebugInfo("Checking for the existance of the renamed file: " + fileName);
  if (FileExists(fileName)) {
    DebugInfo("The file (" + fileName + ") exists");
  } else if (retrying) {
    DebugInfo("The file (" + fileName + ") could not be found.");
    DebugInfo(
        "It is possible this file has been renamed or removed, so therefor not attempting "
        "rewrite");
  } else {
    DebugInfo("The file (" + fileName + ") could not be found. It has been renamed or removed.");
  }
  return true;
}

void WriteExceptionTrace(const std::exception& error) {
  DebugInfo(std::string("The following exception occurred whilst writting the file: ") +
            error.what());
}

}  // namespace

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

void WriteEventFile(const std::string& fileName, TWriteMethod method,
                    const std::vector<std::string>& lines) {
  const std::string text = JoinedLines(lines);
  try {
    if (method == TWriteMethod::WriteWithoutRename) {
      WriteWithoutRename(fileName, text);
      return;
    }
    const std::string temp = TempName(fileName);
    DebugInfo("Filename: " + fileName + ".    Temp filename: " + temp);
    DebugInfo("Attempting to write data: " + TraceRequestText(text));
    if (method == TWriteMethod::WriteAndRename) {
      WriteAndRenameOnce(fileName, temp, text, false, 0);
      return;
    }
    for (int attempt = 0; attempt < kRetryAttempts; ++attempt) {
      try {
        if (WriteAndRenameOnce(fileName, temp, text, true, attempt)) return;
      } catch (const std::exception& error) {
        WriteExceptionTrace(error);
      }
      DebugInfo("Attempting rewrite");
    }
  } catch (const std::exception& error) {
    WriteExceptionTrace(error);
  }
}

std::string TReceiptFiles::GetReceiptFileName() const {
  std::string name = AddTrailingDelimiter(settings_.InputFolder) + "receipt";
  if (settings_.VerboseReceiptFilenames) {
    name += prePrintReceiptType_.empty() ? '_' : prePrintReceiptType_.back();
  }
  return name + std::string(kEventExt);
}

bool TReceiptFiles::IsReceiptFilePresent() const { return FileExists(GetReceiptFileName()); }

void TReceiptFiles::WriteReceiptFile(const std::string& fileName, std::string_view text) {
  std::string receipt(text);
  try {
    if (settings_.ConcatReceipts && FileExists(fileName)) {
      std::string earlier;
      const platform::ReadStatus read =
          platform::ReadRegularFile(fileName, size_t(settings_.MaxRequestSize), earlier);
      if (read != platform::ReadStatus::Read) {
        DebugLog(TLogLevel::Error, "Receipt file " + Quoted(fileName) +
                                       " is not a regular file of at most " +
                                       IntToStr(settings_.MaxRequestSize) + " bytes: not joined");
        earlier.clear();
      }
      const size_t start = earlier.find("Receipt=");
      if (start != std::string::npos) {
        earlier.erase(0, start + 8);
        if (earlier.ends_with("\r\n")) earlier.resize(earlier.size() - 2);
        receipt = earlier + "\r\n" + receipt;
      }
      std::error_code error;
      std::filesystem::rename(fileName, fileName + std::string(kDoneExt), error);
      if (error) {
        DebugLog(TLogLevel::Error,
                 "Unable to rename receipt file " + fileName + ": " + error.message());
      }
    }
    WriteEventFile(fileName, WriteMethodOf(settings_.WriteMethod),
                   {"Event=9", "ReceiptType=" + prePrintReceiptType_, "Receipt=" + receipt});
  } catch (const std::exception& error) {
    DebugLog(TLogLevel::Error,
             std::string("An exception occurred whilst writting the file: ") + error.what());
  }
  DebugInfo(std::string("Waiting for POS to remove/rename receipt file. WaitForReceiptRemoval=") +
            (settings_.WaitForReceiptRemoval ? "TRUE" : "FALSE"));
  if (settings_.WaitForReceiptRemoval) {
    // A timer rather than the wait alone: the wait ends with the operation, and a receipt left
    // after it would keep every later request waiting.
    const bool timed = settings_.ReceiptRemovalTimeoutEnabled;
    if (timed) StartRemovalTimeout(fileName);
    while (IsReceiptFilePresent() && !operationDone_ && !ApplicationTerminating() &&
           !(timed && TimeoutPassed(fileName))) {
      WaitProcessingMessages(kReceiptWaitMs, kReceiptWaitStepMs, true);
    }
  }
  if (IsReceiptFilePresent() && operationDone_) {
    DebugLog(TLogLevel::Error, "Print timeout error. Receipt not removed/renamed but continuing");
  } else {
    DebugInfo("Receipt file has been removed/renamed");
  }
}

void TReceiptFiles::StartRemovalTimeout(const std::string& fileName) {
  std::unique_ptr<TLoopTimer>& timer = removalTimeouts_[fileName];
  if (!timer) timer = loop_.CreateTimer([this, fileName] { DeleteAtTimeout(fileName); });
  timer->Start(std::chrono::seconds(std::max(settings_.ReceiptRemovalTimeout, 0)));
}

bool TReceiptFiles::TimeoutPassed(const std::string& fileName) const {
  return !removalTimeouts_.at(fileName)->Active();
}

void TReceiptFiles::DeleteAtTimeout(const std::string& fileName) {
  removalTimeouts_.at(fileName)->Stop();
  // Turned off meanwhile: the receipt is the POS's to remove.
  if (!settings_.WaitForReceiptRemoval || !settings_.ReceiptRemovalTimeoutEnabled) return;
  if (RemoveFile(fileName)) {
    DebugLog(TLogLevel::Error, "Receipt file not removed/renamed by the POS within " +
                                   IntToStr(settings_.ReceiptRemovalTimeout) + " seconds: deleted");
  }
}
