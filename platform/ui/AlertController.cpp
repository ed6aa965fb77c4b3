#include "platform/ui/AlertController.h"

namespace platform::ui {

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> msg,
                                 Style preferredStyle)
    : alertTitle(std::move(title)), message(std::move(msg)), style_(preferredStyle) {
  modalPresentationStyle = ModalPresentationStyle::custom;
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  auto field = std::make_shared<TextField>(Rect{0, 0, 238, 24});
  if (configure) configure(*field);
  fields_.push_back(field);
}

bool AlertController::tapAction(size_t index) {
  if (index >= actions_.size() || !actions_[index]->isEnabled) return false;
  auto action = actions_[index];
  auto self = sharedController();
  auto finish = [self, action] {
    if (action->handler) action->handler(*action);
  };
  if (presentingViewController())
    dismiss(true, finish);
  else
    dispatch::RunLoop::main().async(finish);
  return true;
}

bool AlertController::tapAction(const std::string& title) {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i]->title == title) return tapAction(i);
  return false;
}

}  // namespace platform::ui
