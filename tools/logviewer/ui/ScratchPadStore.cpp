/*
 * Converts scratch pad memos to and from their stored Windows-1252, CR LF form, and runs the
 * worker thread that writes pads and reads the hive. Save and Refresh only record a request under
 * mutex_, stamped with an order number from asked_, then wake the worker. Run takes the earlier
 * request, or the save when stopping, and runs Write or Look with the lock released. Write and
 * Look alone touch known_ and seen_: a pad matching its last read or written text is not written
 * again, and an unchanged hive stamp skips a read.
 */
#include "tools/logviewer/ui/ScratchPadStore.h"

#include <utility>

#include "common/StrUtils.h"
#include "platform/text/Cp1252.h"

namespace {

constexpr std::string_view kPadKey = "Software\\Kestrova\\DebugViewer";

}  // namespace

// Index 0 gives "ScratchPad1Memo".
std::string ScratchPadName(int index) { return "ScratchPad" + std::to_string(index + 1) + "Memo"; }

std::string StoredPadText(std::u16string memo, size_t limit, bool& cut) {
  // Both separators become LF here, so each ends up as one CR LF below.
  for (char16_t& c : memo)
    if (c == u'\u2029' || c == u'\u2028') c = u'\n';
  // Encoding and CR LF come before the length check, so `limit` counts stored bytes.
  std::string text = StringReplaceAll(platform::Utf16ToCp1252(memo), "\n", "\r\n");
  cut = text.size() > limit;
  if (cut) {
    // A line break is not cut in two.
    const bool inBreak = limit > 0 && text[limit - 1] == '\r' && text[limit] == '\n';
    text.resize(inBreak ? limit - 1 : limit);
  }
  return text;
}

std::u16string MemoPadText(std::string_view stored) {
  // CR LF is collapsed first so it makes one break; any lone CR or LF left then becomes one U+2029
  // each.
  std::u16string memo = platform::Cp1252ToUtf16(StringReplaceAll(stored, "\r\n", "\n"));
  for (char16_t& c : memo)
    if (c == u'\r' || c == u'\n') c = u'\u2029';
  return memo;
}

TScratchPadStore::TScratchPadStore(TSavedCall saved, TLookedCall looked)
    : saved_(std::move(saved)),
      looked_(std::move(looked)),
      registry_(platform::Hive::CurrentUser),
      worker_([this] { Run(); }) {}

TScratchPadStore::~TScratchPadStore() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so the worker's wait predicate sees it. Run still writes a pending save
    // before returning, so the join below waits for it.
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

uint64_t TScratchPadStore::Save(std::vector<TPad> pads) {
  uint64_t number = 0;
  {
    const std::lock_guard lock(mutex_);
    for (TPad& pad : pads) pending_[pad.index] = std::move(pad.memo);
    // A save joining one not yet begun keeps the first one's order number. With Save, Refresh,
    // Save, the save still goes before the look.
    if (saveAsked_ == 0) saveAsked_ = ++asked_;
    number = ++lastSave_;
  }
  wake_.notify_one();
  return number;
}

void TScratchPadStore::Refresh() {
  {
    const std::lock_guard lock(mutex_);
    if (lookAsked_ == 0) lookAsked_ = ++asked_;
  }
  wake_.notify_one();
}

void TScratchPadStore::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return saveAsked_ != 0 || lookAsked_ != 0 || stopping_; });
    // At the end only what was typed matters: a look would only delay it.
    if (saveAsked_ != 0 && (lookAsked_ == 0 || saveAsked_ < lookAsked_ || stopping_)) {
      // Emptying pending_ makes later saves start a new batch. lastSave_ is read under the same
      // lock, so `last` covers every save merged into it.
      auto memos = std::exchange(pending_, {});
      saveAsked_ = 0;
      const uint64_t last = lastSave_;
      lock.unlock();
      Write(std::move(memos), last);
      lock.lock();
    } else if (stopping_) {
      // Reached only once no save is pending.
      return;
    } else {
      lookAsked_ = 0;
      lock.unlock();
      Look();
      lock.lock();
    }
  }
}

void TScratchPadStore::Write(std::array<std::optional<std::u16string>, kScratchPadCount> memos,
                             uint64_t last) {
  // Pads not in this save keep cut unset.
  TSaved saved{last, {}, {}};
  std::vector<platform::RegNamedValue> values;
  std::vector<int> written;
  for (int index = 0; index < kScratchPadCount; ++index) {
    if (!memos[index]) continue;
    bool cut = false;
    std::string text = StoredPadText(std::move(*memos[index]), kScratchPadSaveLimit, cut);
    saved.cut[index] = cut;
    // An unchanged pad is skipped, but its cut is still reported.
    if (text == known_[index]) continue;
    values.push_back({ScratchPadName(index), platform::RegValue::Text(std::move(text))});
    written.push_back(index);
  }
  if (!values.empty()) {
    platform::HiveWriteStamps stamps;
    if (registry_.WriteValues(kPadKey, values, platform::KeyOpen::CreateIfMissing, &stamps)) {
      // values and written are filled in step, so `at` pairs them.
      for (size_t at = 0; at < written.size(); ++at)
        known_[written[at]] = std::move(values[at].value.data);
      // Unless another program wrote meanwhile, the hive holds what was last read or written
      // here.
      if (seen_ && *seen_ == stamps.replaced) seen_ = stamps.written;
    } else {
      // known_ stays as it was, so the next save tries these pads again.
      saved.error = registry_.LastError();
    }
  }
  // Runs even when nothing needed writing.
  saved_(std::move(saved));
}

void TScratchPadStore::Look() {
  TLook look;
  const std::optional<platform::HiveStamp> now = registry_.Stamp();
  // A stamp that cannot be read does not skip the read.
  if (now && seen_ && *now == *seen_) {
    looked_(std::move(look));
    return;
  }
  std::optional<platform::RegKeyValues> values;
  platform::HiveStamp read;
  if (!registry_.ReadKey(kPadKey, values, read)) {
    look.error = registry_.LastError();
    looked_(std::move(look));
    return;
  }
  seen_ = read;
  look.read = true;
  for (int index = 0; index < kScratchPadCount; ++index) {
    const platform::RegValue* value = values ? values->Find(ScratchPadName(index)) : nullptr;
    std::string text = (value ? platform::RegValueText(*value) : std::nullopt).value_or("");
    // known_ starts unset, so the first read reports every pad, even an empty one.
    if (text == known_[index]) continue;
    look.pads[index] = MemoPadText(text);
    known_[index] = std::move(text);
  }
  looked_(std::move(look));
}
