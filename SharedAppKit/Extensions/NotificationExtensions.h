#pragma once

#include <cstdint>
#include <optional>

#include "platform/dispatch/NotificationCenter.h"
#include "platform/ui/Geometry.h"

namespace sharedappkit {

struct KeyboardInformation {
  double duration = 0.25;
  uint64_t curve = 0x10000;  // animation options: the curve shifted into bits 16–19
  platform::ui::Rect frame;
  platform::ui::EdgeInsets insets;
  friend bool operator==(const KeyboardInformation&, const KeyboardInformation&) = default;
};

// What a keyboard notification tells; absent without user info.
std::optional<KeyboardInformation> keyboardInformation(const platform::dispatch::Notification& n);

}  // namespace sharedappkit
