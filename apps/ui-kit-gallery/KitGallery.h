#pragma once

#include <memory>

#include "platform/ui/Window.h"

namespace kitgallery {

// Where the gallery puts each piece of the kit, in points, so that checks
// can probe them.
struct KitLayout {
  static constexpr platform::ui::Rect progress{16, 60, 60, 60};
  // Six action buttons, 56 points apart: the five styles, then a disabled one.
  static constexpr platform::ui::Rect firstAction{16, 136, 200, 48};
  static constexpr double actionStep = 56;
  static constexpr platform::ui::Rect vertical{232, 136, 142, 80};
  static constexpr platform::ui::Rect exponential{232, 232, 142, 120};
  static constexpr platform::ui::Rect tessalyLabel{232, 368, 142, 44};
  // Four separators (top, left, bottom, right), 24 points apart.
  static constexpr platform::ui::Rect firstSeparator{232, 428, 142, 20};
  static constexpr double separatorStep = 24;
  static constexpr platform::ui::Rect largeButton{16, 480, 120, 80};
  static constexpr platform::ui::Rect swatch{150, 480, 60, 60};
};

// A window showing the shared UI kit's views.
std::shared_ptr<platform::ui::Window> makeKitWindow();

}  // namespace kitgallery
