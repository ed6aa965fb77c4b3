#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/dispatch/Timer.h"

namespace platform::dispatch {

// Watches the kernel's memory pressure (Linux PSI, "some avg10" of
// /proc/pressure/memory) every two seconds on the main loop, and posts the
// memory warning once when it rises past the threshold, and again only after
// it has fallen below half the threshold in between. A file that is missing
// or cannot be read leaves the monitor inert, with one line to the system
// log. Made with std::make_shared; `start` arms the timer.
class MemoryPressureMonitor : public std::enable_shared_from_this<MemoryPressureMonitor> {
 public:
  static constexpr double kDefaultThreshold = 10.0;
  static constexpr double kInterval = 2.0;
  static constexpr const char* kDefaultFile = "/proc/pressure/memory";

  explicit MemoryPressureMonitor(std::filesystem::path file = kDefaultFile,
                                 double threshold = kDefaultThreshold);

  void start();
  void stop();
  bool isInert() const { return inert_; }

  // The "some avg10" figure of a PSI text; absent when it has none.
  static std::optional<double> someAverage10(const std::string& text);

 private:
  void poll();

  std::filesystem::path file_;
  double threshold_;
  bool high_ = false;
  bool inert_ = false;
  Timer timer_;
};

}  // namespace platform::dispatch
