#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/systemlog/SystemLog.h"

namespace platform::systemlog::testing {

// Collects what reaches the system log for its lifetime, instead of syslog.
class CapturedSystemLog {
 public:
  struct Entry {
    int priority;
    std::string message;
    bool operator==(const Entry&) const = default;
  };

  CapturedSystemLog();
  ~CapturedSystemLog();
  CapturedSystemLog(const CapturedSystemLog&) = delete;
  CapturedSystemLog& operator=(const CapturedSystemLog&) = delete;

  std::vector<Entry> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace platform::systemlog::testing
