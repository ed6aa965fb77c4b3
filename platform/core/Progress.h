#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// The platform's progress object: unit counts that long operations advance,
// a fraction that folds in children weighted by their pending counts, and a
// cancellation flag that the operations poll at their chunk boundaries.
// Every member may be called from any thread.
class Progress {
 public:
  explicit Progress(std::int64_t totalUnitCount = 0) : total_(totalUnitCount) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  std::int64_t totalUnitCount() const { return total_.load(); }
  void setTotalUnitCount(std::int64_t total) { total_.store(total); }
  std::int64_t completedUnitCount() const { return completed_.load(); }
  void setCompletedUnitCount(std::int64_t completed) { completed_.store(completed); }
  void addCompletedUnitCount(std::int64_t units) { completed_.fetch_add(units); }

  // Own units plus each child's fraction times its pending count, over the
  // total; 0 while the total is not positive. A finished child counts its
  // whole pending count.
  double fractionCompleted() const;

  // Cancels this progress and every child, now and added later.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  void addChild(std::shared_ptr<Progress> child, std::int64_t pendingUnitCount);

 private:
  std::atomic<std::int64_t> total_;
  std::atomic<std::int64_t> completed_{0};
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<Progress>, std::int64_t>> children_;
};

}  // namespace platform
