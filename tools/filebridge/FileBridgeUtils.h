#pragma once

// Every file the file interface gives the POS goes through WriteEventFile, which can write under
// a temporary name and rename, so the POS never sees half a file. Receipt files may be joined
// with the receipt still waiting, and the writer waits for the POS to take them away.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/filebridge/MainLoop.h"
#include "tools/filebridge/Settings.h"

enum class TWriteMethod {
  WriteAndRename,       // the temporary name, then a rename that never replaces
  WriteWithoutRename,   // straight to the file, replacing it
  WriteRenameAndRetry,  // as WriteAndRename, up to 5 attempts until a rename succeeds
};
// The method a WriteMethod selection stands for: 1 and 2 theirs, anything else the first.
TWriteMethod WriteMethodOf(int32_t selection);

// Writes the lines, each ended by CR LF, as the file. Reports nothing and never raises; every
// step and failure is traced (the data with card numbers masked).
void WriteEventFile(const std::string& fileName, TWriteMethod method,
                    const std::vector<std::string>& lines);

// The receipt file of the exchange folder. Main thread only; it refers to the dispatcher's
// state and the loop, which must outlive it.
class TReceiptFiles {
 public:
  // `prePrintReceiptType`: the letter of the last pre-print receipt event; `operationDone`: set
  // when the running operation completes (by events handled while a receipt waits).
  TReceiptFiles(const TFileBridgeSettings& settings, const std::string& prePrintReceiptType,
                const bool& operationDone, TMainLoop& loop)
      : settings_(settings),
        prePrintReceiptType_(prePrintReceiptType),
        operationDone_(operationDone),
        loop_(loop) {}

  // The input folder, "receipt", with VerboseReceiptFilenames the last pre-print letter (or "_"
  // when there is none), and ".evt".
  std::string GetReceiptFileName() const;
  bool IsReceiptFilePresent() const;

  // Writes the receipt file (joined with the one still waiting under ConcatReceipts) and, with
  // WaitForReceiptRemoval, lets the program's loop run until the POS removes it, the operation
  // completes, the time-out deletes it or the program ends. With the time-out on, a receipt
  // still there at its time-out is deleted then, also when the wait has ended with its
  // operation. REQUIRES: the message pump (SetApplicationMessagePump) runs the loop's timers.
  void WriteReceiptFile(const std::string& fileName, std::string_view text);

 private:
  // (Re)starts the time-out of the receipt just written as `fileName`.
  void StartRemovalTimeout(const std::string& fileName);
  // REQUIRES: its time-out was started.
  bool TimeoutPassed(const std::string& fileName) const;
  void DeleteAtTimeout(const std::string& fileName);

  const TFileBridgeSettings& settings_;
  const std::string& prePrintReceiptType_;
  const bool& operationDone_;
  TMainLoop& loop_;
  // By file name: the time-out of the receipt last written under it.
  std::map<std::string, std::unique_ptr<TLoopTimer>> removalTimeouts_;
};
