#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/KeyAppearance.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Window;
}

namespace keyboardkit {

// Key frames in points by key identifier, in the key area's coordinates.
using KeyRects = std::map<std::string, platform::ui::Rect>;

// What the key-layout controller asks of any keyboard of keys.
class KeyLayout {
 public:
  virtual ~KeyLayout() = default;

  // Title, icon, font and background of the key with this identifier, for
  // the layout's current state; the key view's `configure(key:)` applies it.
  virtual KeyAppearance keyAppearance(const std::string& identifier) const = 0;
  // Whether pressing the key shows the enlarged key preview.
  virtual bool showKeyHighlight(const std::string& identifier) const = 0;
  // Every identifier the layout shows.
  virtual std::vector<std::string> requiredKeyIdentifiers() const = 0;
  // Each key's frame inside a key area of `size`.
  virtual KeyRects keyRects(platform::ui::Size size, const platform::ui::Window* window) const = 0;
  // The long-press alternatives; absent when there are none.
  virtual std::optional<std::vector<std::string>> options(const std::string& identifier) const = 0;
};

}  // namespace keyboardkit
