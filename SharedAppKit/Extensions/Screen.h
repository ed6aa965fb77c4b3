#pragma once

#include <optional>

namespace sharedappkit {

// Screen classes of the known phones and tablets, keyed by the main
// screen's height in points. Named for the height, not for a device.
enum class Screen {
  height568,
  height667,
  height736,
  height812,
  height896,
  height780,
  height844,
  height926,
  height768,
  height834,
  height1024,
  height1080,
  height810,
  height1112,
  height1194,
  height1366,
  height1133,
  height744,
  height1180,
  height820,
  unknown,
};

// The class of exactly this height; 0 gives `unknown`, any other unlisted
// height none.
std::optional<Screen> screenFromRawValue(double height);
double rawValue(Screen screen);
// The class of the main screen's height, asked on every call; `unknown`
// when no class matches.
Screen mainScreenType();

// The current device's interface idiom.
bool deviceIsPhone();
bool deviceIsPad();

}  // namespace sharedappkit
