#pragma once

// A first-in first-out queue that producer threads fill and a consumer empties. A consumer that
// waits is woken when an item arrives; nothing polls. The queue holds values: a queue of owning
// pointers frees what it still holds when cleared or destroyed, a queue of plain pointers
// leaves the objects to their owner.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Thread: any thread may call any member; mutex_ guards items_ and closed_, for the time of one
// operation. The arrival call runs on the pushing thread, outside the lock.
template <class T>
class TThreadQueue {
 public:
  TThreadQueue() = default;
  TThreadQueue(const TThreadQueue&) = delete;
  TThreadQueue& operator=(const TThreadQueue&) = delete;

  // Appends the item and wakes a waiting consumer.
  void Push(T item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    arrived_.notify_one();
    if (onArrival_) onArrival_();
  }

  // Puts `items` ahead of those queued, in their order, and wakes a waiting consumer: work that
  // came before the queue's own.
  void PushFront(std::vector<T> items) {
    if (items.empty()) return;
    {
      std::lock_guard lock(mutex_);
      items_.insert(items_.begin(), std::make_move_iterator(items.begin()),
                    std::make_move_iterator(items.end()));
    }
    arrived_.notify_all();
    if (onArrival_) onArrival_();
  }

  // Takes out every item, in arrival order.
  std::vector<T> TakeAll() {
    return TakeIf([](const T&) { return true; });
  }

  // The oldest item; none when the queue is empty.
  std::optional<T> Pop() {
    std::lock_guard lock(mutex_);
    return TakeFront();
  }

  // Waits for the oldest item; none once Close() has been called and the queue is empty.
  std::optional<T> WaitPop() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !items_.empty() || closed_; });
    return TakeFront();
  }

  // Releases consumers waiting in WaitPop() for good; items still queued can be taken.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    arrived_.notify_all();
  }

  size_t Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Gives the room of an emptied burst back when no more than `capacity` items are queued.
  void SetCapacity(size_t capacity) {
    std::lock_guard lock(mutex_);
    if (items_.size() <= capacity) items_.shrink_to_fit();
  }

  // Takes out every item `take` holds for, in arrival order; the others keep their order.
  template <typename Predicate>
  std::vector<T> TakeIf(Predicate take) {
    std::vector<T> taken;
    std::lock_guard lock(mutex_);
    std::deque<T> kept;
    for (T& item : items_) {
      if (take(std::as_const(item))) {
        taken.push_back(std::move(item));
      } else {
        kept.push_back(std::move(item));
      }
    }
    items_.swap(kept);
    return taken;
  }

  // Removes every item (an owning item frees its object).
  void Clear() {
    std::deque<T> doomed;  // freed after the lock is released
    std::lock_guard lock(mutex_);
    doomed.swap(items_);
  }

  // Called after every Push(): wakes a cyclic worker that drains the queue (see
  // TqeThread::Wake). REQUIRES: set before any producer runs.
  void SetOnArrival(std::function<void()> onArrival) { onArrival_ = std::move(onArrival); }

 private:
  std::optional<T> TakeFront() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<T> items_;
  bool closed_ = false;
  std::function<void()> onArrival_;
};
