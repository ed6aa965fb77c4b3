#pragma once

#include "FoundationKit/AppContext/TranslationApp.h"
#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Window;
}

namespace keyboardkit {

// Whether the window reserves room at its bottom edge (a home indicator).
bool hasNotch(const platform::ui::Window& window);

// The keyboard's measurements, in points, tuned per class of device. The
// class and the orientation are read from the main screen and the current
// device at every call, so that values follow a rotation at once.
//
// A window, where taken, only tells the largest pads apart (with or without
// a notch); no window counts as no notch.
class KeyboardDimensions {
 public:
  KeyboardDimensions() = delete;

  // Extra length around keys for touch detection.
  static constexpr double additionalSizeForDetection = 2;
  static constexpr double emojiKeyboardHeight = 320;
  static constexpr double emojiSearchBarHeight = 82;

  static double toolbarHeight(foundationkit::TranslationApp app);
  // The toolbar and the key area without the number row.
  static double totalKeyboardHeight(const platform::ui::Window* window,
                                    foundationkit::TranslationApp app);
  // The height of the key area.
  static double charKeyboardHeight(bool hasNumberRow, const platform::ui::Window* window);
  // Width: the gap between keys in a row; height: the gap between rows.
  static platform::ui::Size charKeyboardSpacing(const platform::ui::Window* window);
  // The margins of the key area; left and right are always equal.
  static platform::ui::EdgeInsets charKeyboardInsets(const platform::ui::Window* window);

  // The font of character keys: lower-case letters larger and lighter than
  // capitals, digits of the number row and the numbers and symbols keys.
  static platform::ui::Font defaultKeyFont(ShiftCondition shiftCondition, bool forNumberRow);
  // The font of titled special keys ("space", "return", "123", ".com").
  static platform::ui::Font specialKeyFont();

  // `landscapeLeft` when the main screen is wider than high, `portrait`
  // otherwise; never another value.
  static platform::ui::DeviceOrientation getDeviceOrientation();
};

}  // namespace keyboardkit
