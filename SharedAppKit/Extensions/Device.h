#pragma once

// A coarse size class of the device, from the main screen's height.

namespace sharedappkit {

class Device {
 public:
  enum class Size { small, medium, large };

  // Below 600 points small, below 700 medium, else large. Computed once, on
  // first use, and not recomputed when the screen turns.
  static Size size();
  static bool isSmall() { return size() == Size::small; }
  static bool isMedium() { return size() == Size::medium; }
  static bool isLarge() { return size() == Size::large; }
  // The idiom, asked on every call.
  static bool isPad();

  // Forgets the computed size, for tests that change the screen.
  static void resetSizeForTesting();
};

}  // namespace sharedappkit
