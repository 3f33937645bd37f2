/*
 * Plays the point of sale's side of a filebridge exchange folder. Sale writes a request file,
 * waits for "<ref>.evt", pauses answersAfter_, then reads and deletes the answer. A thread started
 * in the constructor polls for the receipt file every 2 ms; once it appears, the thread waits
 * receiptsAfter_, then reads, deletes and summarises it into receipts_ under mutex_. The
 * destructor sets stop_ and notifies stopped_, which cuts the thread's waits short so that it can
 * be joined.
 */
#include "testing/FileBridgeLane.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "testing/WaitUntil.h"

namespace testing_support {

namespace {

constexpr std::string_view kReceiptFile = "receipt.evt";
// How often the POS looks for its files.
constexpr std::chrono::milliseconds kLookEvery{2};

// The line of `text` that starts with `start`, without its line break; empty when none does.
std::string LineStartingWith(std::string_view text, std::string_view start) {
  // A last line without CR LF runs to the end of the text. For "A\r\nB", end is 1, then at is 3.
  // The next find gives npos, clamped to 4, so the line is "B" and at becomes 6, ending the loop.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find("\r\n", at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(start)) return std::string(line);
    at = end + 2;
  }
  return {};
}

// The copy ("MERCHANT COPY") and reference of a receipt file's receipt.
std::string ReceiptSummary(const std::string& receipt) {
  // A receipt that holds both copies counts as the merchant copy. Otherwise the whole customer
  // line is taken, or nothing.
  const std::string copy = LineStartingWith(receipt, "MERCHANT COPY").empty()
                               ? LineStartingWith(receipt, "CUSTOMER COPY")
                               : std::string("MERCHANT COPY");
  const std::string ref = LineStartingWith(receipt, "REF   ");
  // Without a copy line or a reference line, the summary is the whole receipt text.
  if (copy.empty() || ref.empty()) return receipt;
  // Drops the six-character "REF   " prefix, so "REF   S1" becomes "MERCHANT COPY S1".
  return copy + " " + ref.substr(6);
}

}  // namespace

FileBridgeLane::FileBridgeLane(std::string exchange, std::chrono::milliseconds receiptsAfter,
                               std::chrono::milliseconds answersAfter)
    : exchange_(std::move(exchange)),
      receiptsAfter_(receiptsAfter),
      answersAfter_(answersAfter),
      taker_([this] { TakeReceipts(); }) {}

FileBridgeLane::~FileBridgeLane() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  taker_.join();
}

std::string FileBridgeLane::Sale(std::string_view ref, std::string_view cents) {
  SendRequest(exchange_, ref,
              "Method=1\r\nTxnType=P\r\nTxnRef=" + std::string(ref) +
                  "\r\nAmtPurchase=" + std::string(cents) + "\r\n");
  const std::string answer = exchange_ + "/" + std::string(ref) + ".evt";
  if (!WaitUntil([&] { return std::filesystem::exists(answer); })) return "<never came>";
  // The answer is already there; the pause only stands for a POS that comes to it late.
  std::this_thread::sleep_for(answersAfter_);
  std::string text = TempFolder::Read(answer);
  std::filesystem::remove(answer);
  return text;
}

void FileBridgeLane::TakeReceipts() {
  const std::string receipt = exchange_ + "/" + std::string(kReceiptFile);
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!std::filesystem::exists(receipt)) {
      stopped_.wait_for(lock, kLookEvery);
      continue;
    }
    // Seen now; taken once the POS comes to it, unless the lane ends first.
    if (stopped_.wait_for(lock, receiptsAfter_, [this] { return stop_; })) break;
    std::string text = TempFolder::Read(receipt);
    std::filesystem::remove(receipt);
    receipts_.push_back(ReceiptSummary(text));
  }
}

bool FileBridgeLane::AwaitReceipts(size_t count) const {
  size_t taken = 0;
  for (;;) {
    // Any new receipt ends the wait, so the hang guard restarts from the last one taken. A false
    // result means the guard ran out with nothing new.
    const bool more = WaitUntil([&] {
      std::lock_guard lock(mutex_);
      return receipts_.size() > taken || receipts_.size() >= count;
    });
    std::lock_guard lock(mutex_);
    if (receipts_.size() >= count) return true;
    if (!more) return false;
    taken = receipts_.size();
  }
}

std::vector<std::string> FileBridgeLane::Receipts() const {
  std::lock_guard lock(mutex_);
  return receipts_;
}

std::vector<std::string> FileBridgeLane::SignatureSaleReceipts(std::string_view ref) {
  return {"MERCHANT COPY " + std::string(ref), "CUSTOMER COPY " + std::string(ref)};
}

std::vector<std::string> FileBridgeLane::Leftovers() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(exchange_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace testing_support
