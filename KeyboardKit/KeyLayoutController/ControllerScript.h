#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "platform/core/Result.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"

namespace keyboardkit {

// "regular", "shift", "caps", "numbers", "symbols".
std::string conditionName(ShiftCondition condition);
std::optional<ShiftCondition> conditionNamed(std::string_view name);

// Records the controller's reports one line each, with the virtual time
// since `origin`: "0.500 playKeyClick", "0.000 insertKeyText a",
// "0.200 shiftKeyTapped true caps" (the condition the report leaves).
// Used by the tests and the sample program; typed texts stay in memory.
class RecordingKeyLayoutControllerDelegate : public KeyLayoutViewControllerDelegate {
 public:
  double origin = 0;
  std::vector<std::string> lines;

  void shiftKeyTapped(KeyLayoutViewController& controller, bool doubleTap) override;
  void returnKeyTapped(KeyLayoutViewController& controller) override;
  void emojiKeyTapped(KeyLayoutViewController& controller) override;
  void symbolsKeyTapped(KeyLayoutViewController& controller) override;
  void switchKeyTapped(KeyLayoutViewController& controller) override;
  void spaceKeyTapped(KeyLayoutViewController& controller, bool doubleTap) override;
  void backspaceKeyTapped(KeyLayoutViewController& controller, bool accelerated) override;
  void spaceBarMovedCursor(KeyLayoutViewController& controller, int64_t offset) override;
  void insertKeyText(KeyLayoutViewController& controller, const std::string& text) override;
  void playKeyClick() override;

 private:
  void log(const std::string& line);
};

// A keyboard as the extension embeds it: a key-layout controller with the
// letters, numbers and symbols of one language, as the child of a root
// controller, its view at the bottom of a window `headroom` points taller
// than the key area of the installed device, shown and recorded.
struct KeyboardScene {
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<KeyLayoutViewController> controller;
  std::shared_ptr<RecordingKeyLayoutControllerDelegate> recorder;
  // Where the fingers still down are, from one run to the next.
  std::map<int, platform::ui::Point> fingers;

  // Runs a touch script (see TouchScript) whose commands set the
  // controller's fields: "set enableCapsLock false", "set shiftCondition
  // caps", "set returnKeyTypeEnabled none", "call updateLastSpaceTap" …
  platform::Result<void> run(std::string_view script, platform::ui::EventSimulator& events);
};

// Absent when the language has no letters layout.
std::optional<KeyboardScene> makeKeyboardScene(const std::string& language, double headroom = 0);
// The same with given layouts (the numbers and symbols may be null), and
// the controller given (a new one when null).
KeyboardScene makeKeyboardScene(std::shared_ptr<KeyLayout> letters,
                                std::shared_ptr<KeyLayout> numbers,
                                std::shared_ptr<KeyLayout> symbols, double headroom = 0,
                                std::shared_ptr<KeyLayoutViewController> controller = nullptr);
// The letters, numbers and symbols of a language; the letters are null when
// the language has none.
struct KeyboardLayouts {
  std::shared_ptr<KeyLayout> letters, numbers, symbols;
};
KeyboardLayouts loadKeyboardLayouts(const std::string& language);

// Applies one command of a script to the controller.
platform::Result<void> applyCommand(KeyLayoutViewController& controller,
                                    const std::vector<std::string>& words);

}  // namespace keyboardkit
