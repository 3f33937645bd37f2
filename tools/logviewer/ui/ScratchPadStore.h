#pragma once

// The scratch pad's registry traffic on a thread of its own: the pads' texts converted to their
// stored form and written, and the hive read when another program has written it. A hive of
// five full pads is tens of megabytes, whose reading or writing takes a good part of a second;
// the window thread only hands the memos' characters over and takes the answers, so it never
// waits for the hive.
//
// Writes come in the order they were handed over, and never queue up: a save handed over while
// another is written waits, and later saves join it, a pad's later text replacing its earlier
// one. Requests are served in the order they came (a save and a look at the hive), the saves
// joined into one taking the place of the first.
//
// Thread: the owner's thread (the window thread) constructs it, calls Save and Refresh and
// destroys it; the worker thread owns the registry handle, the stamp of the hive and the pads'
// texts as last read or written, and runs the callbacks, never under mutex_. mutex_ guards what
// the two hand over (the pending save, the pending look, the order of the requests, stopping_),
// for one step at a time.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"

inline constexpr int kScratchPadCount = 5;
// The most of a pad's text that is saved, in bytes of the stored text (Windows-1252, CR LF).
inline constexpr size_t kScratchPadSaveLimit = 1 << 20;
// The most of a memo's characters that can make that: each stored byte comes from at most two
// characters (a surrogate pair is stored as one "?").
inline constexpr size_t kScratchPadSaveChars = 2 * (kScratchPadSaveLimit + 1);

// The registry value of the pad of that index (from 0), which is also its memo's name.
std::string ScratchPadName(int index);
// A memo's characters (its lines separated by U+2029, as its document holds them) as the pad is
// stored, with CR LF line breaks as Windows memos keep them, up to `limit` bytes, a line break
// not cut in two; `cut` tells whether there was more.
std::string StoredPadText(std::u16string memo, size_t limit, bool& cut);
// A stored pad as a memo's document holds it once set: each CR LF, CR or LF a line break.
std::u16string MemoPadText(std::string_view stored);

class TScratchPadStore {
 public:
  // A memo's characters handed over to be saved.
  struct TPad {
    int index = 0;
    std::u16string memo;
  };
  // A write has ended, or found nothing to write.
  struct TSaved {
    uint64_t last = 0;  // every save up to this number was in it
    std::string error;  // empty when written
    // For each pad in it, whether the memo holds more than the pad saves.
    std::array<std::optional<bool>, kScratchPadCount> cut;
  };
  // What a look at the hive found.
  struct TLook {
    // The hive had been written since it was last read or written here, and was read.
    bool read = false;
    // Then each pad whose stored text differs from what was last read or written here, as memo
    // characters (a missing pad is empty).
    std::array<std::optional<std::u16string>, kScratchPadCount> pads;
    // Why the hive could not be read; empty when it could.
    std::string error;
  };
  using TSavedCall = std::function<void(TSaved saved)>;
  using TLookedCall = std::function<void(TLook look)>;

  // The callbacks run on the worker thread. The user's hive of the registry folder the
  // environment names now.
  TScratchPadStore(TSavedCall saved, TLookedCall looked);
  // Finishes the saves handed over (the write under way and at most one more), then ends the
  // thread; the callbacks of the last write run before it returns.
  ~TScratchPadStore();
  TScratchPadStore(const TScratchPadStore&) = delete;
  TScratchPadStore& operator=(const TScratchPadStore&) = delete;

  // Hands pads over to be saved; the save's number, from 1 up. A pad whose stored text is what
  // the hive was last read or written with here is not written again.
  uint64_t Save(std::vector<TPad> pads);
  // Asks for a look at the hive: a read when its stamp has changed since it was last read or
  // written here. Asked again before the worker has come to it, it is still one look.
  void Refresh();

 private:
  void Run();
  void Write(std::array<std::optional<std::u16string>, kScratchPadCount> memos, uint64_t last);
  void Look();

  const TSavedCall saved_;
  const TLookedCall looked_;
  // The worker's.
  platform::Registry registry_;
  std::optional<platform::HiveStamp> seen_;  // the hive as last read or written here
  std::array<std::optional<std::string>, kScratchPadCount> known_;  // each pad, the same

  std::mutex mutex_;
  std::condition_variable wake_;
  std::array<std::optional<std::u16string>, kScratchPadCount> pending_;  // the save not begun
  uint64_t lastSave_ = 0;  // the number of the last save handed over
  // The order in which the pending save and look were first asked for; 0 when none is pending.
  uint64_t asked_ = 0;
  uint64_t saveAsked_ = 0;
  uint64_t lookAsked_ = 0;
  bool stopping_ = false;

  std::thread worker_;  // last: started once the rest is made
};
