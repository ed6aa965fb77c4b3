#pragma once

#include <memory>
#include <string>

#include "StiloraKeyboard/Toolbar/SimultaneousGestures.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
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

// The settings button at the trailing edge of the corrections bar: a purple
// disc on a round backdrop that shrinks a little while pressed. It shows a
// discard icon while the translate bar is open; a two-finger tap opens the
// developer debug menu.
class SettingsButtonViewController : public platform::ui::ViewController,
                                     public SimultaneousGestures {
 public:
  static constexpr const char* storyboardName = "SettingsButtonViewController";
  // Not quite the inverse of 1.1: the button drifts a little with each pop.
  static constexpr double kPopScale = 1.1;
  static constexpr double kSettleScale = 0.909090901;

  std::string className() const override { return "SettingsButtonViewController"; }

  std::weak_ptr<platform::ui::View> outerView;
  std::weak_ptr<platform::ui::View> innerView;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tapGesture;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> highlightLongPress;
  std::shared_ptr<platform::ui::TapGestureRecognizer> debugTapGesture;
  std::weak_ptr<platform::ui::ImageView> settingsImageView;
  std::weak_ptr<SettingsButtonViewControllerDelegate> delegate;

  void loadView() override;
  void viewDidLoad() override;

  void didTapButton();
  // Press feedback by the press recognizer's state.
  void didPressButton(platform::ui::GestureRecognizerState state);
  // Opens the debug menu through the keyboard controller.
  void openDebugMenu();

  // Each scales the view by 1.1 on top of its transform and shows its icon.
  virtual void showDiscardIcon();
  virtual void showSettingsIcon();
  // Scales the view by 0.909090901 on top of its transform.
  virtual void restoreScale();

 private:
  void showIcon(const char* name);
};

// Registers the storyboard "SettingsButtonViewController".
void registerSettingsButtonStoryboard();

}  // namespace stilora
