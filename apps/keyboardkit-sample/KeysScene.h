#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "platform/ui/Window.h"

namespace keyboardkitsample {

// Room above the keys, so that the popups of the top row show.
constexpr double kHeadroom = 54;

// What the keys picture shows over the keys.
enum class Overlay { preview, options };

struct KeysScene {
  std::shared_ptr<platform::ui::Window> window;
  // Both in the window's coordinates.
  keyboardkit::KeyRects keyFrames;
  platform::ui::Rect overlayFrame;
  // The options row: how many cells, each how wide.
  size_t optionCount = 0;
  double optionWidth = 0;
};

// The letter keys of `language` at the key area's size of the installed
// device, each dressed by its layout, at the bottom of a window `kHeadroom`
// points taller, with the preview bubble over "q" or the open options of
// "e". Absent when the language has no letter layout.
std::optional<KeysScene> makeKeysScene(const std::string& language, Overlay overlay);

}  // namespace keyboardkitsample
