#include "StiloraKeyboard/Toolbar/Bars/SettingsButtonViewController.h"

#include "platform/ui/Storyboard.h"

namespace stilora {

namespace {

void scaleBy(platform::ui::View& view, double factor) {
  view.setTransform(view.transform().scaledBy(factor, factor));
}

}  // namespace

// The scale only: the icons come with the button's own scene.
void SettingsButtonViewController::showDiscardIcon() { scaleBy(*view(), kPopScale); }
void SettingsButtonViewController::showSettingsIcon() { scaleBy(*view(), kPopScale); }
void SettingsButtonViewController::restoreScale() { scaleBy(*view(), kSettleScale); }

void registerSettingsButtonStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      SettingsButtonViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<SettingsButtonViewController>();
      });
}

}  // namespace stilora
