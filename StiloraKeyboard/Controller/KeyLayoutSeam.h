#pragma once
// What the keyboard controller needs of the key-layout controller, and the
// key events it receives from it. The keyboard controller talks to the keys
// only through these two interfaces, so that the keys can be replaced by a
// scripted stand-in in its tests.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The key events, in the key-layout controller's order. Main thread.
class KeyLayoutEvents {
 public:
  virtual ~KeyLayoutEvents() = default;
  // The shift key changed the condition; `doubleTap` when it came within
  // 0.3 s of the previous one with caps lock enabled.
  virtual void shiftKeyTapped(bool doubleTap) = 0;
  virtual void returnKeyTapped() = 0;
  virtual void emojiKeyTapped() = 0;
  // The letters, numbers or symbols layout was switched.
  virtual void symbolsKeyTapped() = 0;
  // The input-mode key.
  virtual void switchKeyTapped() = 0;
  // `doubleTap`: the previous space came within 0.5 s and the full-stop
  // shortcut is on.
  virtual void spaceKeyTapped(bool doubleTap) = 0;
  // `accelerated`: a held backspace past its tenth repeat.
  virtual void backspaceKeyTapped(bool accelerated) = 0;
  // The space bar moved the cursor by `offset` characters.
  virtual void spaceBarMovedCursor(int64_t offset) = 0;
  virtual void insertKeyText(const std::string& text) = 0;
  // Any key touched down.
  virtual void playKeyClick() = 0;
};

class KeyLayoutControlling {
 public:
  using Layout = std::shared_ptr<keyboardkit::KeyLayout>;
  virtual ~KeyLayoutControlling() = default;

  // The controller whose view shows the keys.
  virtual std::shared_ptr<platform::ui::ViewController> viewController() = 0;

  virtual Layout keyLayout() const = 0;
  virtual void setKeyLayout(Layout layout) = 0;
  virtual Layout numbersLayout() const = 0;
  virtual void setNumbersLayout(Layout layout) = 0;
  virtual Layout symbolsLayout() const = 0;
  virtual void setSymbolsLayout(Layout layout) = 0;

  // Setting it redraws the keys, even for the same value.
  virtual keyboardkit::ShiftCondition shiftCondition() const = 0;
  virtual void setShiftCondition(keyboardkit::ShiftCondition condition) = 0;

  virtual void setEnableCapsLock(bool on) = 0;
  virtual void setFullStopShortcut(bool on) = 0;
  virtual void setCharacterPreview(bool on) = 0;
  virtual void setHapticFeedback(bool on) = 0;
  virtual void setDisplayTouches(bool on) = 0;
  virtual void setVisualizeKeyAdjustments(bool on) = 0;
  // Absent counts as enabled.
  virtual void setReturnKeyTypeEnabled(std::optional<bool> enabled) = 0;
  virtual void setTapAreaAdjustments(std::map<std::string, double> adjustments) = 0;
  virtual void relayoutView(bool configureKeys) = 0;
  // Notes a space tap for the double-space shortcut.
  virtual void updateLastSpaceTap() = 0;
  // The transparent button over the input-mode key.
  virtual platform::ui::Control& fakeSwitchButton() = 0;
};

// Makes the key-layout controller that reports to `events` (by default the
// keyboard's own keys; a factory may give none). Process-wide, replaceable
// (tests install a scripted one).
using KeyLayoutControllerFactory =
    std::function<std::shared_ptr<KeyLayoutControlling>(std::weak_ptr<KeyLayoutEvents> events)>;
KeyLayoutControllerFactory& keyLayoutControllerFactory();

}  // namespace stilora
