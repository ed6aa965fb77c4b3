#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace stilora {

class CorrectionsStackViewControllerDelegate;

class SettingsButtonViewControllerDelegate {
 public:
  virtual ~SettingsButtonViewControllerDelegate() = default;
  virtual void settingsButtonTapped() = 0;
  // The delegate's own delegate, the keyboard controller, which presents
  // the debug menu.
  virtual std::shared_ptr<CorrectionsStackViewControllerDelegate> settingsButtonKeyboardController()
      const = 0;
};

// The settings button at the trailing edge of the corrections bar; it shows
// a discard icon while the translate bar is open.
class SettingsButtonViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "SettingsButtonViewController";
  // Not quite the inverse of 1.1: the button drifts a little with each pop.
  static constexpr double kPopScale = 1.1;
  static constexpr double kSettleScale = 0.909090901;

  std::string className() const override { return "SettingsButtonViewController"; }

  std::weak_ptr<SettingsButtonViewControllerDelegate> delegate;

  // Each scales the view by 1.1 on top of its transform and shows its icon.
  virtual void showDiscardIcon();
  virtual void showSettingsIcon();
  // Scales the view by 0.909090901 on top of its transform.
  virtual void restoreScale();
};

// Registers the storyboard "SettingsButtonViewController".
void registerSettingsButtonStoryboard();

}  // namespace stilora
