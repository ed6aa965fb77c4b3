/*
 * Keeps just the state behind the translate bar: the field's state and the input flag are stored,
 * while the other hooks have empty bodies for subclasses to fill. The registered factory returns a
 * bar whose text field controller is already attached.
 */
#include "StiloraKeyboard/Toolbar/Bars/TranslateViewController.h"

#include "platform/ui/Storyboard.h"

namespace stilora {

// The states only: the field, the buttons and the requests come with the
// translate bar's own scene.
void TranslateTextFieldViewController::setState(TranslateTextFieldState state) { state_ = state; }
void TranslateTextFieldViewController::moveCursor(int64_t) {}

void TranslateViewController::setTranslationInputEnabled(bool enabled) {
  translationInputEnabled_ = enabled;
  // Runs after the flag is stored and on every call, even with an unchanged value, so an override
  // reads the new setting.
  applyTranslationInputState();
}
void TranslateViewController::applyTranslationInputState() {}
void TranslateViewController::slideInButtons() {}
void TranslateViewController::resetButtons() {}
void TranslateViewController::resetTranslateView() {}

void registerTranslateStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      TranslateViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        auto bar = std::make_shared<TranslateViewController>();
        bar->translateTextFieldViewController =
            std::make_shared<TranslateTextFieldViewController>();
        return bar;
      });
}

}  // namespace stilora
