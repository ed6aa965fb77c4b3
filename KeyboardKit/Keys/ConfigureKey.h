#pragma once

#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "KeyboardKit/Keys/KeyboardKey.h"

namespace keyboardkit {

// Dresses a key view as the layout wants it now: background, then the title
// or the icon (the named template image of the keyboard resources; a missing
// image leaves neither), the font when one is given, and the colours.
void configure(const KeyLayout& layout, KeyboardKey& key);

}  // namespace keyboardkit
