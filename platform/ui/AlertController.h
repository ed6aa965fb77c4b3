#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Share.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class AlertAction {
 public:
  enum class Style { defaultStyle = 0, cancel = 1, destructive = 2 };
  using Handler = std::function<void(AlertAction&)>;
  AlertAction(std::string title, Style style, Handler handler)
      : title(std::move(title)), style(style), handler(std::move(handler)) {}
  std::string title;
  Style style;
  Handler handler;
  bool isEnabled = true;
};

class AlertController : public ViewController {
 public:
  enum class Style { actionSheet = 0, alert = 1 };
  AlertController(std::optional<std::string> title, std::optional<std::string> message,
                  Style preferredStyle);
  std::string className() const override { return "AlertController"; }

  std::optional<std::string> alertTitle;
  std::optional<std::string> message;
  Style preferredStyle() const { return style_; }
  void addAction(std::shared_ptr<AlertAction> action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  std::shared_ptr<AlertAction> preferredAction;
  // Where an action sheet points when it shows as a popover.
  std::optional<PopoverAnchor> popoverAnchor;
  void addTextField(const std::function<void(TextField&)>& configure = nullptr);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }

  // What a tap on the action does: the alert is dismissed and the action's
  // handler runs when the dismissal has finished. False for an unknown or
  // disabled action.
  bool tapAction(const std::string& title);
  bool tapAction(size_t index);

 private:
  Style style_;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace platform::ui
