#include "StiloraKeyboard/Toolbar/Bars/StiloraButtonViewController.h"

#include "platform/ui/Storyboard.h"

namespace stilora {

// Only the state for now: the button's face and its animations come with
// the button's own scene.
void StiloraButtonViewController::setMainContentState(MainContentState state) {
  mainContentState_ = state;
}

void registerStiloraButtonStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      StiloraButtonViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<StiloraButtonViewController>();
      });
}

}  // namespace stilora
