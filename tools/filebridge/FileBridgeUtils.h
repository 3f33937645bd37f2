#pragma once

// Every file the file interface gives the POS goes through WriteEventFile, which can write under
// a temporary name and rename, so the POS never sees half a file. Receipt files may be joined
// with the receipt still waiting, and the writer waits for the POS to take them away.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/RegularFile.h"
#include "tools/filebridge/MainLoop.h"
#include "tools/filebridge/Settings.h"

enum class TWriteMethod {
  WriteAndRename,       // the temporary name, then a rename that never replaces
  WriteWithoutRename,   // straight to the file, replacing it unless told to keep it
  WriteRenameAndRetry,  // as WriteAndRename, up to 5 attempts until a rename succeeds
};
// The method a WriteMethod selection stands for: 1 and 2 theirs, anything else the first.
TWriteMethod WriteMethodOf(int32_t selection);

// How PutEventFile writes, beyond its method.
struct TPutOptions {
  // What a write without rename does with a file already under the name (a rename never
  // replaces one).
  platform::ExistingFile existing = platform::ExistingFile::Replace;
  // Each step traced at info level (the data with card numbers masked).
  bool traceSteps = true;
};

// Writes the lines, each ended by CR LF, as the file. Never raises. A file the write could not
// finish is not left behind under its temporary name (or, written without rename, under its
// own). Returns why the file is not in place under its name (the system's text of the error);
// empty when it is.
std::string PutEventFile(const std::string& fileName, TWriteMethod method,
                         const std::vector<std::string>& lines, const TPutOptions& options = {});
// PutEventFile, with a file that is not put in place traced at error level with the reason;
// true when it is in place.
bool WriteEventFile(const std::string& fileName, TWriteMethod method,
                    const std::vector<std::string>& lines);
// The error line of a file that is not in place, and why.
std::string NotInPlaceText(std::string_view fileName, std::string_view reason);

// The error lines of one file kept until the folder takes it (a full or read-only folder, one
// gone for a while): one for each reason it is not put in place, again only when the reason
// changes, not at every scan; one once it is written; one when the program ends without it.
// Thread: its writer's.
class TKeptFileTrace {
 public:
  enum class Kind { Answer, Receipt };
  explicit TKeptFileTrace(Kind kind) : kind_(kind) {}

  // No write of it has failed yet: the first traces its steps, the later ones would flood.
  bool FirstWrite() const { return reason_.empty(); }
  void NotInPlace(std::string_view fileName, const std::string& reason);
  // A line only when a write of it had failed.
  void Written(std::string_view fileName) const;
  void NeverWritten(std::string_view fileName) const;

 private:
  Kind kind_;
  std::string reason_;  // why it was last not put in place
};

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
  // operation. An earlier receipt still under the name (not joined) is never replaced: with
  // WaitForReceiptRemoval the loop runs until the POS takes it, its time-out deletes it or the
  // program ends; a receipt that still finds it there goes to a name of its own beside it
  // (ReceiptNameOfItsOwn), without a time-out. A receipt the folder does not take (full,
  // read-only, gone) is kept: written again at each scan interval, the loop running meanwhile,
  // until it is in place or the program ends. A receipt that comes while another waits so (its
  // event run by that wait) is queued and returns at once: the one waiting places it after
  // itself, so receipts reach the POS in the order they came. REQUIRES: the message pump
  // (SetApplicationMessagePump) runs the loop's timers.
  void WriteReceiptFile(const std::string& fileName, std::string_view text);
  // Whether a receipt waits for the one before it to be taken or for the folder to take it, or
  // is queued behind one that does (the lane is busy meanwhile).
  bool IsReceiptHeld() const { return awaitingEarlier_ || keeping_ || !queued_.empty(); }
  // Whether a receipt waits for the folder to take it.
  bool IsReceiptKept() const { return keeping_; }
  // The receipt file a receipt that is held waits on (the earlier one, or its own while it is
  // kept); else the receipt file's name.
  std::string WaitedReceipt() const;

 private:
  // A receipt as it came: its name and type then (events run while it waits for its place).
  struct TReceipt {
    std::string fileName;
    std::string receiptType;
    std::string text;
  };
  // Joins, waits for the earlier receipt and writes: step by step as WriteReceiptFile says.
  // Returns the name written to.
  std::string PlaceReceipt(const TReceipt& receipt);
  // Runs the loop while the earlier receipt under `fileName` is there, as long as the removal
  // wait is on, until its time-out.
  void AwaitEarlierReceipt(const std::string& fileName);
  // Writes the receipt file, again at each scan interval while the folder does not take it, the
  // loop running meanwhile; false when the program ends first.
  bool PutReceipt(const std::string& fileName, const std::vector<std::string>& lines);
  // Lets the loop run events (a step at a time) while `waiting` holds, until the program ends
  // or, when `timed`, the time-out of the receipt under `fileName` has passed.
  void RunLoopWhile(const std::string& fileName, bool timed, const std::function<bool()>& waiting);
  // (Re)starts the time-out of the receipt just written as `fileName`.
  void StartRemovalTimeout(const std::string& fileName);
  // Whether the time-out of the receipt under `fileName` is still to come.
  bool TimeoutRunning(const std::string& fileName) const;
  void DeleteAtTimeout(const std::string& fileName);

  const TFileBridgeSettings& settings_;
  const std::string& prePrintReceiptType_;
  const bool& operationDone_;
  TMainLoop& loop_;
  // By file name: the time-out of the receipt last written under it.
  std::map<std::string, std::unique_ptr<TLoopTimer>> removalTimeouts_;
  // Receipts that came while one was being placed, in order; placed by that one's writer.
  std::deque<TReceipt> queued_;
  bool placing_ = false;          // a writer places receipts (the queue's first included)
  bool awaitingEarlier_ = false;  // its receipt waits in AwaitEarlierReceipt
  bool keeping_ = false;          // its receipt waits in PutReceipt
  std::string heldOn_;            // the file the receipt waiting so waits on
};

// The first of "<name>-1.evt", "<name>-2.evt"... (for "<name>.evt") under which nothing lies:
// where a receipt goes that must not replace the one still waiting under its name.
std::string ReceiptNameOfItsOwn(const std::string& fileName);
