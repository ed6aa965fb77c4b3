#pragma once

namespace platform::ui {

// The physical orientation of the device, with the platform's raw values.
enum class DeviceOrientation : int {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 3,
  landscapeRight = 4,
  faceUp = 5,
  faceDown = 6,
};

}  // namespace platform::ui
