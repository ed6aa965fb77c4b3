#pragma once

#include <optional>
#include <string>

#include "platform/ui/Font.h"

namespace keyboardkit {

// The colour scheme of a key; the key view picks its colours from it and
// from the key's touch state.
enum class KeyBackground { regular, special, touchHighlight, transparent, colored };

// How a layout wants one key to look. At most one of `title` and `icon` is
// set: a title replaces the icon and an icon the title. The key view shows
// the icon as the image of that name in the keyboard resources.
struct KeyAppearance {
  KeyBackground background = KeyBackground::regular;
  std::optional<std::string> title;
  std::optional<std::string> icon;
  // Absent: the key keeps the font it has.
  std::optional<platform::ui::Font> font;

  friend bool operator==(const KeyAppearance&, const KeyAppearance&) = default;
};

}  // namespace keyboardkit
