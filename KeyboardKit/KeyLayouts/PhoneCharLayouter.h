#pragma once

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"

namespace keyboardkit {

// The character layout placed on a phone screen: the letter rows (and the
// number row) at a common key width, shift and backspace beside the third
// row, and the bottom row's groups, with the gaps and insets of the device
// and every frame aligned to device pixels.
//
// Made through the loaders of `CharKeyLayout`:
// `CharKeyLayout::load<PhoneCharLayouter>(...)`.
class PhoneCharLayouter : public CharKeyLayout {
 public:
  using CharKeyLayout::CharKeyLayout;

  // Empty for a size of 0 by 0 or one that is not finite. Rows the layout
  // lacks, or leaves empty, get no frames; every frame returned is finite.
  // The window is not consulted: the main screen gives the metrics.
  KeyRects keyRects(platform::ui::Size size, const platform::ui::Window* window) const override;
};

}  // namespace keyboardkit
