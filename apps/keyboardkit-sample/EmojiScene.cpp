/*
 * Builds the emoji panel, or its search with text already typed, as a live window that callers can
 * draw or measure. The emoji model and the categories are shared state outside the scene, so a
 * call resets and reloads them before it records picks and creates the controller. Layout, loading
 * and touches then follow in that order, and a failed check on the way returns no scene.
 */
#include "apps/keyboardkit-sample/EmojiScene.h"

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/Keys/TouchScript.h"
#include "SharedAppKit/SharedUI/NamedColors.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/EventSimulator.h"

namespace keyboardkitsample {

using namespace keyboardkit;
using namespace platform::ui;

std::optional<EmojiScene> makeEmojiScene(const std::string& language,
                                         const std::optional<std::string>& searchText) {
  EmojiModel::resetForTesting();
  EmojiCategory::resetForTesting();
  EmojiModel::loadEmojies(language);
  if (EmojiModel::allEmojis()->empty()) return std::nullopt;

  EmojiScene scene;
  // Three picks before the panel exists, so that its recents start with them.
  const auto& animals = EmojiCategory::allCategories()[2].emojis;
  // The second bound covers a category with fewer than three emoji, which gives fewer picks.
  for (size_t i = 0; i < 3 && i < animals.size(); ++i) {
    EmojiModel picked = animals[i];
    picked.recordUse();
    picked.recordUse();
    scene.picks.push_back(picked.emoji);
  }

  const double width = Context::current().profile().orientedScreenSize().width;
  const double height = searchText ? KeyboardDimensions::charKeyboardHeight(false, nullptr) + 82
                                   : KeyboardDimensions::emojiKeyboardHeight;
  scene.window = std::make_shared<Window>(Rect{0, 0, width, height});
  scene.window->setBackgroundColor(sharedappkit::colors::keyboardBackgroundColor());
  scene.controller = EmojiKeyboardViewController::create();
  if (!scene.controller) return std::nullopt;
  scene.window->setRootViewController(scene.controller);
  scene.window->makeKeyAndVisible();
  // "de" is laid out as qwertz, every other language as qwerty.
  scene.controller->updateLayoutIfNeeded(language, language == "de" ? "qwertz" : "qwerty");
  scene.controller->loadEmojisIfNeeded();
  scene.window->layoutIfNeeded();
  if (searchText) {
    scene.controller->searchButtonPressed(nullptr);
    scene.window->layoutIfNeeded();
    auto search = scene.controller->emojiSearchKeyboardViewController;
    std::string script;
    // "ka" becomes down k, up, wait 0.1, down a, up, wait 0.1. Each byte names a key, so the text
    // must consist of single-byte characters.
    for (char c : *searchText) script += std::string("down ") + c + "\nup\nwait 0.1\n";
    auto parsed = TouchScript::parse(script);
    EventSimulator events(scene.window);
    // A failed parse ends the test here, before resolve() is asked for a script.
    if (parsed.isFailure() ||
        parsed.resolve().run(events, *search->keyLayoutViewController->keyLayoutView()).isFailure())
      return std::nullopt;
    EventSimulator::wait(1);
    scene.window->layoutIfNeeded();
  }
  return scene;
}

}  // namespace keyboardkitsample
