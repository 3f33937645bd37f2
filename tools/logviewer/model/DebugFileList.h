#pragma once

// The model of one loaded log: its text, one line item a non-empty line, and the transactions
// and client start statistics derived from the items.

#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tools/logviewer/model/ClientStartStats.h"
#include "tools/logviewer/model/DebugFileListItem.h"
#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/TxnList.h"

// The bytes of a loaded text. Items point into it, so it stays where it is until it is freed;
// read-only once made, so any thread may read it.
class TLogText {
 public:
  explicit TLogText(std::string text) : text_(std::move(text)), view_(text_) {}
  TLogText(const TLogText&) = delete;
  TLogText& operator=(const TLogText&) = delete;

  // The whole file, a large one read in several parts at once; nullptr when it cannot be opened,
  // not all of it could be read, or a stop was requested through `stop` (looked for between
  // blocks of a few megabytes).
  static std::unique_ptr<TLogText> ReadFile(const std::string& fileName,
                                            const std::stop_token& stop = {});
  std::string_view View() const { return view_; }

 private:
  TLogText() = default;

  std::string text_;
  std::unique_ptr<char[]> bytes_;
  std::string_view view_;
};

// Owned by the viewer's main window, used by one thread at a time: the window runs a load on a
// worker thread of its own and touches the list again once that has ended. Items point into the
// texts the list keeps, so they live until Clear.
class TDebugFileList {
 public:
  using TProgressEvent = std::function<void(TDebugFileList& sender, int percent)>;
  using TFileReader = std::function<std::unique_ptr<TLogText>(const std::string& fileName)>;

  // Errors of the loads go to `onError` (the viewer's notification panel).
  explicit TDebugFileList(TErrorSink onError = {});
  TDebugFileList(const TDebugFileList&) = delete;
  TDebugFileList& operator=(const TDebugFileList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  TDebugFileListItemBase& GetItem(int index) { return items_[index]; }
  // nullptr when `index` is outside 0 .. Count() - 1.
  TDebugFileListItemBase* ItemOrNil(int index);
  // The item at index `lineNumber` when its line number matches (no empty line came before),
  // else the first item with that line number, found by halving the items, which stand in file
  // order with their line numbers rising (one load a Clear); nullptr when none.
  TDebugFileListItemBase* FindByLineNumber(int lineNumber);
  std::span<TDebugFileListItemBase> Items() { return items_; }
  // Frees the items, their texts, the transactions and the statistics.
  void Clear();

  // Reads the file whole and loads it; a file that cannot be read is read through a temporary
  // copy. Only regular files are read: a FIFO, device or folder is refused at once. Reports
  // failures to the error sink and returns false.
  bool LoadFromFile(const std::string& fileName, THeaderType headerType);
  // Loads the "*.LOG" files of the folder (by name, letters of any case), joined in name order,
  // each followed by a line break; any that is no regular file is reported and left out, any
  // that cannot be read whole reported and what was read of it kept. A folder without them, or
  // one that cannot be read (reported), loads an empty log.
  void LoadFromFolder(const std::string& folder, THeaderType headerType);
  // Sets the header type and loads the text; any exception is reported as
  // "Error reading file: " and its message.
  void LoadTextGuarded(std::string text, THeaderType headerType);
  // Appends the items of the text's lines by the log kind of HeaderType, reporting progress,
  // then rebuilds the transactions and statistics. An exception ends the load at that line with
  // the items read so far and the derived lists as they were. The text is read by threads of
  // its own, a large one by several, each a part of it, while the calling thread reports their
  // progress; they have ended when this returns, and errors and progress are reported on the
  // calling thread.
  void LoadFromText(std::string text);
  void BuildTxnList();
  void BuildClientStartStats();

  TTxnList TxnList;
  TClientStartStatsList StartStats;
  THeaderType HeaderType;
  // Called on the loading thread once a line, in line order, with the percentage of the text's
  // lines read so far, while the lines are being read.
  TProgressEvent OnProgress;
  // A load stops early once a stop is requested through this token, from any thread, at any of
  // its steps: the items read up to where it stopped stay, the transactions and statistics are
  // left as they were (none when the stop came while the transactions were being built), and
  // nothing is reported. A stop is no failure.
  std::stop_token StopToken;
  // How LoadFromFile reads a file whole (TLogText::ReadFile with StopToken unless replaced, as
  // tests do).
  TFileReader ReadFile;

 private:
  struct TChunk;

  bool LoadThroughTempCopy(const std::string& fileName);
  void LoadGuarded(std::unique_ptr<const TLogText> text, THeaderType headerType);
  void LoadText(std::unique_ptr<const TLogText> text);
  void Report(const std::string& message) const;
  bool ReadChunks(std::vector<TChunk>& chunks, bool crLfOnly);

  // Leaves the items a load adds unwritten until the threads reading the text fill them.
  template <typename T>
  struct TFillLaterAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = TFillLaterAllocator<U>;
    };
    template <typename U>
    void construct(U*) noexcept {
      static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <typename U, typename... Args>
    void construct(U* item, Args&&... args) {
      ::new (static_cast<void*>(item)) U(std::forward<Args>(args)...);
    }
  };

  TErrorSink onError_;
  std::vector<std::unique_ptr<const TLogText>> texts_;
  std::vector<TDebugFileListItemBase, TFillLaterAllocator<TDebugFileListItemBase>> items_;
};

// Cuts a text into lines as the viewer's line list does: at CR LF, CR or LF (at CR LF only for
// Brenmark logs, whose PIN pad data holds single CR and LF characters); a break at the very end
// adds no empty line.
class TLineCutter {
 public:
  TLineCutter(std::string_view text, bool crLfOnly);

  // The next line without its break; false after the last.
  bool Next(std::string_view& line);
  // The lines of the text; those counted so far once a stop is requested through `stop`.
  static size_t Count(std::string_view text, bool crLfOnly, const std::stop_token& stop = {});

 private:
  // The first `c` at or after `from`; the size when none.
  size_t Find(char c, size_t from) const;

  std::string_view text_;
  bool crLfOnly_;
  size_t pos_ = 0;
  // The next CR and LF at or after pos_ (the size when none), found once and kept, so that the
  // text is scanned once however its lines end.
  size_t nextCr_;
  size_t nextLf_;
};
