#pragma once

// A point of sale at a busy filebridge lane: it sends sales one after another, each once it has
// taken the answer to the one before, and takes each answer and each receipt a set time after
// it has appeared in the exchange folder, as a POS that comes to its files at its own pace. A
// thread of its own takes the receipts. Test support only.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/TempFolder.h"

namespace testing_support {

// Puts a request into the exchange folder `exchange` (without a final "/") as a POS does: written
// as "<name>.tmp", then renamed to "<name>.req", so it is never seen half written.
inline void SendRequest(const std::string& exchange, std::string_view name,
                        std::string_view request) {
  const std::string path = exchange + "/" + std::string(name);
  TempFolder::WriteAt(path + ".tmp", request);
  std::filesystem::rename(path + ".tmp", path + ".req");
}

class FileBridgeLane {
 public:
  // `exchange`: the exchange folder, without a final "/". Receipts are taken `receiptsAfter`
  // they have appeared, answers `answersAfter`.
  FileBridgeLane(std::string exchange, std::chrono::milliseconds receiptsAfter,
                 std::chrono::milliseconds answersAfter);
  // Stops taking receipts.
  ~FileBridgeLane();
  FileBridgeLane(const FileBridgeLane&) = delete;
  FileBridgeLane& operator=(const FileBridgeLane&) = delete;

  // Sends the purchase of `cents` with the reference `ref` as "<ref>.req" and takes its answer;
  // "<never came>" when it did not come within the hang guard.
  std::string Sale(std::string_view ref, std::string_view cents);
  // Waits until `count` receipts have been taken; false when they did not come within the hang
  // guard (counted from the last one taken).
  bool AwaitReceipts(size_t count) const;
  // Each receipt taken, in order, as its copy and reference: "MERCHANT COPY S1"; a receipt
  // without them whole.
  std::vector<std::string> Receipts() const;
  // What the receipts of a signature sale read as in Receipts(): its merchant copy, then its
  // customer copy.
  static std::vector<std::string> SignatureSaleReceipts(std::string_view ref);
  // The entries of the exchange folder; none once every file given to the lane has been taken.
  std::vector<std::string> Leftovers() const;

 private:
  void TakeReceipts();

  const std::string exchange_;
  const std::chrono::milliseconds receiptsAfter_;
  const std::chrono::milliseconds answersAfter_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;    // wakes the receipt taker at its end
  bool stop_ = false;                  // guarded by mutex_
  std::vector<std::string> receipts_;  // guarded by mutex_
  std::thread taker_;                  // last: it uses the members above
};

}  // namespace testing_support
