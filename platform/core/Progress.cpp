/*
 * Computes a fraction over a tree of children and passes cancellation down it, with one mutex
 * ordering cancel against addChild so that a child added meanwhile is cancelled by one of the two.
 */
#include "platform/core/Progress.h"

#include <algorithm>

namespace platform {

double Progress::fractionCompleted() const {
  const std::int64_t total = totalUnitCount();
  if (total <= 0) return 0.0;
  double units = static_cast<double>(completedUnitCount());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [child, pending] : children_) {
      units += std::clamp(child->fractionCompleted(), 0.0, 1.0) * static_cast<double>(pending);
    }
  }
  return units / static_cast<double>(total);
}

void Progress::cancel() {
  std::vector<std::shared_ptr<Progress>> children;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.store(true);
    for (const auto& entry : children_) children.push_back(entry.first);
  }
  // Runs on the copy after the lock is released, so no child's lock is taken while this one is
  // held.
  for (const auto& child : children) child->cancel();
}

void Progress::addChild(std::shared_ptr<Progress> child, std::int64_t pendingUnitCount) {
  bool cancelled = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled = cancelled_.load();
    children_.emplace_back(child, pendingUnitCount);
  }
  if (cancelled) child->cancel();
}

}  // namespace platform
