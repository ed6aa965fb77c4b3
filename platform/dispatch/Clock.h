#pragma once

#include <chrono>

namespace platform::dispatch {

// Where time comes from. Scheduling uses the monotonic reading in seconds;
// dates shown to users or stored (install dates, log stamps) use wall time.
// Tests install a virtual clock so that time moves only when they say so.
class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual double now() const = 0;
  virtual WallTime wallNow() const = 0;

  // The clock in force: the virtual one while a test installed it, otherwise
  // the real one.
  static const Clock& current();
};

class RealClock final : public Clock {
 public:
  double now() const override;
  WallTime wallNow() const override;
  static const RealClock& instance();
};

}  // namespace platform::dispatch
