#include "tools/logviewer/model/DocumentText.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/CardDataMask.h"
#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "platform/datetime/DateTime.h"
#include "tools/logviewer/model/DebugFileList.h"

namespace {

constexpr int kFunctionWidth = 30;
// Items a block: small enough for the meter to move often, large enough to keep the threads busy
// between hand-overs.
constexpr size_t kBlockItems = 16384;
// Blocks made ahead of the one handed over, two for each thread: one in hand, one waiting.
constexpr size_t kBlocksAheadAThread = 2;
constexpr size_t kMinItemsAThread = 4 * kBlockItems;

// What a line adds to the item's own text: the stamp written longer, the function name fitted
// to its width, the tabs and the line break.
constexpr size_t kLineSizeAdded = 48;

size_t LineSizeHint(const TDebugFileListItemBase& item) {
  return item.Text().size() + kLineSizeAdded;
}

struct TBlock {
  std::string Text;
  size_t Lines = 0;
};

// Blocks made by several threads and handed to one consumer in block order, never more than
// `ahead` made before the consumer has taken them, so that only a few are held at a time.
// Shared by the making threads and the consumer; mutex_ guards every member but the counts.
class TBlockQueue {
 public:
  TBlockQueue(size_t blocks, size_t ahead) : blocks_(blocks), ahead_(ahead), slots_(ahead) {}

  // Making threads: the next block to make, once it is near enough to the consumer; false when
  // every block has been handed out or the queue is closed.
  bool Take(size_t& block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || next_ >= blocks_ || next_ < taken_ + ahead_; });
    if (closed_ || next_ >= blocks_) return false;
    block = next_++;
    return true;
  }
  // Making threads: the block is made.
  void Put(size_t block, TBlock made) {
    {
      std::lock_guard lock(mutex_);
      TSlot& slot = slots_[block % ahead_];
      slot.Block = std::move(made);
      slot.Ready = true;
    }
    changed_.notify_all();
  }
  // Consumer: the next block in order, once made; false after the last or once closed.
  bool Next(TBlock& block) {
    std::unique_lock lock(mutex_);
    if (taken_ >= blocks_) return false;
    TSlot& slot = slots_[taken_ % ahead_];
    changed_.wait(lock, [&] { return closed_ || slot.Ready; });
    if (closed_) return false;
    block = std::move(slot.Block);
    slot = {};
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  // Ends the hand-over: every wait returns false.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  struct TSlot {
    TBlock Block;
    bool Ready = false;
  };

  const size_t blocks_;
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TSlot> slots_;  // block b in slot b % ahead_
  size_t next_ = 0;           // the next block to hand out to a making thread
  size_t taken_ = 0;          // blocks the consumer has taken
  bool closed_ = false;
};

// Closes the queue when the consumer leaves, also by an exception, so no thread waits for it.
struct TCloseOnExit {
  TBlockQueue& queue;
  ~TCloseOnExit() { queue.Close(); }
};

}  // namespace

void AppendDocumentLine(const TDebugFileListItemBase& item, TLineFields& fields, std::string& out) {
  item.ReadFields(fields);
  std::string line = platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", item.DateTime);
  line.append("\t")
      .append(GetModuleName(item))
      .append("\t")
      .append(PadRightStr(fields.FunctionName, kFunctionWidth))
      .append("\t")
      .append(fields.Data);
  out.append(MaskCardData(line));
}

unsigned DocumentThreadCount(size_t items) { return WorkThreadCount(items, kMinItemsAThread); }

size_t DocumentSizeHint(TDebugFileList& fileList) {
  size_t size = 0;
  for (const TDebugFileListItemBase& item : fileList.Items()) size += LineSizeHint(item);
  return size;
}

TDocumentText BuildDocumentText(TDebugFileList& fileList, const TDocumentFilter& passes,
                                const TWorkRun& run,
                                const std::function<void(std::string_view piece)>& append) {
  const std::span<TDebugFileListItemBase> items = fileList.Items();
  const size_t blocks = (items.size() + kBlockItems - 1) / kBlockItems;
  const size_t threads = std::clamp<size_t>(run.Threads, 1, std::max<size_t>(blocks, 1));
  TBlockQueue queue(blocks, threads * kBlocksAheadAThread);
  const auto make = [&](size_t) {
    TLineFields fields;
    size_t index = 0;
    while (queue.Take(index)) {
      TBlock block;
      const size_t first = index * kBlockItems;
      const size_t end = std::min(items.size(), first + kBlockItems);
      size_t hint = 0;
      for (size_t at = first; at < end; ++at) hint += LineSizeHint(items[at]);
      block.Text.reserve(hint);
      for (size_t at = first; at < end; ++at) {
        if (passes && !passes(items[at])) continue;
        AppendDocumentLine(items[at], fields, block.Text);
        block.Text.append(kCrLf);
        ++block.Lines;
      }
      queue.Put(index, std::move(block));
    }
  };
  TDocumentText text;
  RunOnThreadsWatched(threads, make, [&] {
    const TCloseOnExit closer{queue};
    TBlock block;
    int told = -1;
    for (size_t handed = 0; queue.Next(block); ++handed) {
      if (!block.Text.empty()) append(block.Text);
      text.Lines += block.Lines;
      const int percent = static_cast<int>((handed + 1) * 100 / blocks);
      if (run.OnProgress && percent != told) run.OnProgress(told = percent);
      if (run.Stop.stop_requested()) {
        text.Whole = handed + 1 == blocks;
        return;
      }
    }
  });
  return text;
}
