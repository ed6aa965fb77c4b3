/*
 * Installs a sink that appends to a locked list, for as long as the object lives.
 */
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace platform::systemlog::testing {

CapturedSystemLog::CapturedSystemLog() {
  setSink([this](int priority, const std::string& message) {
    std::lock_guard lock(mutex_);
    entries_.push_back({priority, message});
  });
}

// Puts syslog back rather than the previous sink, so captures don't nest.
CapturedSystemLog::~CapturedSystemLog() { setSink(nullptr); }

std::vector<CapturedSystemLog::Entry> CapturedSystemLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace platform::systemlog::testing
