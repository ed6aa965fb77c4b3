#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/Emoji/EmojiKeyboardViewController.h"
#include "platform/ui/Window.h"

namespace keyboardkitsample {

// The emoji panel of a language in a window of its height (320 points),
// its emoji loaded, with the first three emoji of the animals recorded as
// picks (so that the recents start with them); or, with `searchText`, the
// search open in a window as high as the keys plus 82 points, the text
// typed through its own keys. Runs on virtual time; the picks go to the
// defaults of the current home.
struct EmojiScene {
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<keyboardkit::EmojiKeyboardViewController> controller;
  std::vector<std::string> picks;
};

std::optional<EmojiScene> makeEmojiScene(const std::string& language,
                                         const std::optional<std::string>& searchText);

}  // namespace keyboardkitsample
