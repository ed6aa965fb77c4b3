#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"

namespace platform::net::testing {

// Collects what asynchronous completions deliver, with the queue and thread
// each ran on, and lets the test wait (bounded) for them.
template <typename T>
class Recorder {
 public:
  struct Entry {
    T value;
    dispatch::SerialQueue* queue = nullptr;
    bool onMain = false;
  };

  void record(T value) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(value), dispatch::SerialQueue::current(),
                             dispatch::RunLoop::isMainThread()});
    changed_.notify_all();
  }

  bool waitForCount(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return entries_.size() >= count; });
  }

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

}  // namespace platform::net::testing
