#include "StiloraKeyboard/Toolbar/Bars/PredictionsStackViewController.h"

#include "platform/ui/Storyboard.h"

namespace stilora {

void registerPredictionsStackStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      PredictionsStackViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<PredictionsStackViewController>();
      });
}

}  // namespace stilora
