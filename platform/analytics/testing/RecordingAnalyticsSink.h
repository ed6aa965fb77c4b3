#pragma once

#include <mutex>
#include <vector>

#include "platform/analytics/AnalyticsSink.h"

namespace platform::analytics::testing {

// Keeps every call that reached the service, in order.
class RecordingAnalyticsSink final : public AnalyticsSink {
 public:
  std::vector<AnalyticsCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The names of the logged events, in order.
  std::vector<std::string> eventNames() const;
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 protected:
  void record(const AnalyticsCall& call) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<AnalyticsCall> calls_;
};

}  // namespace platform::analytics::testing
