#pragma once

namespace foundationkit {

// Time spans in seconds.
struct TimeInterval {
  static constexpr double Minute = 60;
  static constexpr double Hour = 3600;
  static constexpr double Day = 86400;
  static constexpr double Week = 604800;
};

}  // namespace foundationkit
