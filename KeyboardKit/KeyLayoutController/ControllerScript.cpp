/*
 * Drives a keyboard controller from text scripts and records what it reports. makeKeyboardScene
 * puts a controller into a window and attaches the recording delegate; KeyboardScene::run then
 * plays a touch script on the key view and passes its command words to applyCommand, which changes
 * the controller. The controller's reports reach the recorder as lines stamped with the time since
 * the scene was built. The clock and the device context are read during that building, so both
 * must be in place before it.
 */
#include "KeyboardKit/KeyLayoutController/ControllerScript.h"

#include <cstdio>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Keys/TouchScript.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/Context.h"

namespace keyboardkit {

using namespace platform::ui;

namespace {

// The position of a name is the raw value of its ShiftCondition: conditionName indexes with it and
// conditionNamed turns the position back. Reordering the names, or adding one without raising the
// loop limit of 5, breaks the pairing.
constexpr const char* kConditionNames[] = {"regular", "shift", "caps", "numbers", "symbols"};

const char* flag(bool value) { return value ? "true" : "false"; }

platform::Error commandError(const std::string& message) {
  return platform::Error("KeyboardScene", 1, message);
}

// Only the two exact words count; "True" or "1" gives nothing, and applyCommand then refuses the
// command.
std::optional<bool> boolNamed(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

}  // namespace

std::string conditionName(ShiftCondition condition) { return kConditionNames[rawValue(condition)]; }

std::optional<ShiftCondition> conditionNamed(std::string_view name) {
  for (int i = 0; i < 5; ++i)
    if (name == kConditionNames[i]) return shiftConditionFromRawValue(i);
  return std::nullopt;
}

void RecordingKeyLayoutControllerDelegate::log(const std::string& line) {
  char time[32];
  // The added nanosecond keeps rounding noise out of the text: a difference of -1e-12 would
  // otherwise print as "-0.000".
  std::snprintf(time, sizeof time, "%.3f ",
                platform::dispatch::Clock::current().now() - origin + 1e-9);
  lines.push_back(time + line);
}

void RecordingKeyLayoutControllerDelegate::shiftKeyTapped(KeyLayoutViewController& controller,
                                                          bool doubleTap) {
  // The condition is read at the time of the report. The controller changes it before reporting,
  // so a single tap from regular is logged as "shiftKeyTapped false shift".
  log(std::string("shiftKeyTapped ") + flag(doubleTap) + " " +
      conditionName(controller.shiftCondition()));
}

void RecordingKeyLayoutControllerDelegate::returnKeyTapped(KeyLayoutViewController&) {
  log("returnKeyTapped");
}

void RecordingKeyLayoutControllerDelegate::emojiKeyTapped(KeyLayoutViewController&) {
  log("emojiKeyTapped");
}

void RecordingKeyLayoutControllerDelegate::symbolsKeyTapped(KeyLayoutViewController& controller) {
  log("symbolsKeyTapped " + conditionName(controller.shiftCondition()));
}

void RecordingKeyLayoutControllerDelegate::switchKeyTapped(KeyLayoutViewController&) {
  log("switchKeyTapped");
}

void RecordingKeyLayoutControllerDelegate::spaceKeyTapped(KeyLayoutViewController&,
                                                          bool doubleTap) {
  log(std::string("spaceKeyTapped ") + flag(doubleTap));
}

void RecordingKeyLayoutControllerDelegate::backspaceKeyTapped(KeyLayoutViewController&,
                                                              bool accelerated) {
  log(std::string("backspaceKeyTapped ") + flag(accelerated));
}

void RecordingKeyLayoutControllerDelegate::spaceBarMovedCursor(KeyLayoutViewController&,
                                                               int64_t offset) {
  // The offset is signed: one step left and one step up in a single move arrive as -1 - 20 = -21.
  log("spaceBarMovedCursor " + std::to_string(offset));
}

void RecordingKeyLayoutControllerDelegate::insertKeyText(KeyLayoutViewController&,
                                                         const std::string& text) {
  log("insertKeyText " + text);
}

void RecordingKeyLayoutControllerDelegate::playKeyClick() { log("playKeyClick"); }

platform::Result<void> applyCommand(KeyLayoutViewController& controller,
                                    const std::vector<std::string>& words) {
  using R = platform::Result<void>;
  const auto refuse = [&] {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return R::failure(commandError("unknown command: " + line));
  };
  if (words.size() == 2 && words[0] == "call" && words[1] == "updateLastSpaceTap") {
    controller.updateLastSpaceTap();
    return R::success();
  }
  if (words.size() != 3 || words[0] != "set") return refuse();
  const std::string& name = words[1];
  const std::string& value = words[2];
  if (name == "shiftCondition") {
    auto condition = conditionNamed(value);
    if (!condition) return refuse();
    controller.setShiftCondition(*condition);
    return R::success();
  }
  // Handled ahead of the true/false check, which would refuse "none". The controller treats the
  // absent value as enabled.
  if (name == "returnKeyTypeEnabled" && value == "none") {
    controller.setReturnKeyTypeEnabled(std::nullopt);
    return R::success();
  }
  // Checked before the name is matched, and an unknown name is refused too, so a refused command
  // has changed nothing.
  auto on = boolNamed(value);
  if (!on) return refuse();
  // Plain fields are assigned directly; the return key and the disabled state go through setters,
  // which also update the keys on show.
  if (name == "enableCapsLock")
    controller.enableCapsLock = *on;
  else if (name == "fullStopShortcut")
    controller.fullStopShortcut = *on;
  else if (name == "characterPreview")
    controller.characterPreview = *on;
  else if (name == "hapticFeedback")
    controller.hapticFeedback = *on;
  else if (name == "displayTouches")
    controller.displayTouches = *on;
  else if (name == "returnKeyTypeEnabled")
    controller.setReturnKeyTypeEnabled(*on);
  else if (name == "keyboardDisabled")
    controller.setKeyboardDisabled(*on);
  else
    return refuse();
  return R::success();
}

platform::Result<void> KeyboardScene::run(std::string_view script, EventSimulator& events) {
  // The whole script is parsed first, so a parse error is returned before any touch is sent.
  auto parsed = TouchScript::parse(script);
  if (parsed.isFailure()) return platform::Result<void>::failure(parsed.failureError());
  // The callback owns a share of the controller, so it does not depend on the scene's field while
  // the script runs.
  auto target = controller;
  return parsed.successValue().run(
      events, *controller->keyLayoutView(),
      [target](const std::vector<std::string>& words) { return applyCommand(*target, words); },
      &fingers);
}

KeyboardScene makeKeyboardScene(std::shared_ptr<KeyLayout> letters,
                                std::shared_ptr<KeyLayout> numbers,
                                std::shared_ptr<KeyLayout> symbols, double headroom,
                                std::shared_ptr<KeyLayoutViewController> controller) {
  const double width = Context::current().profile().orientedScreenSize().width;
  const double keysHeight = KeyboardDimensions::charKeyboardHeight(false, nullptr);
  auto window = std::make_shared<Window>(Rect{0, 0, width, keysHeight + headroom});
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);

  KeyboardScene scene;
  scene.window = window;
  scene.controller =
      controller ? std::move(controller) : std::make_shared<KeyLayoutViewController>();
  scene.recorder = std::make_shared<RecordingKeyLayoutControllerDelegate>();
  scene.recorder->origin = platform::dispatch::Clock::current().now();
  auto& keys = *scene.controller;
  keys.delegate = scene.recorder;
  root->addChild(scene.controller);
  keys.view()->setFrame({0, headroom, width, keysHeight});
  // The view must be under the root's view before didMove runs, because didMove walks up the
  // superviews to switch off their gesture recognizers.
  root->view()->addSubview(keys.view());
  keys.didMove(root.get());
  // Null numbers or symbols are accepted: the controller then shows the letters in those
  // conditions.
  keys.setKeyLayout(std::move(letters));
  keys.setNumbersLayout(std::move(numbers));
  keys.setSymbolsLayout(std::move(symbols));
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  return scene;
}

KeyboardLayouts loadKeyboardLayouts(const std::string& language) {
  using Type = platform::host::KeyboardType;
  const auto load = [&](const char* layout) -> std::shared_ptr<KeyLayout> {
    return CharKeyLayout::load<PhoneCharLayouter>(language, layout, Type::defaultType, false, false,
                                                  true);
  };
  return {load("qwerty"), load("numbers"), load("symbols")};
}

std::optional<KeyboardScene> makeKeyboardScene(const std::string& language, double headroom) {
  KeyboardLayouts layouts = loadKeyboardLayouts(language);
  // Only the letters are required; missing numbers or symbols are passed on as null.
  if (!layouts.letters) return std::nullopt;
  return makeKeyboardScene(layouts.letters, layouts.numbers, layouts.symbols, headroom);
}

}  // namespace keyboardkit
