#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace stilora {

// What the main check button asks of the keyboard controller.
class StiloraButtonViewControllerDelegate {
 public:
  virtual ~StiloraButtonViewControllerDelegate() = default;
  // A tap: opens or closes the expanded toolbar.
  virtual void toggleToolbar() = 0;
  // The long press on the language area.
  virtual void showKeyboardLanguageSwitcher() = 0;
  // The debug long press.
  virtual void toggleKeyboardDebugMode() = 0;
};

// The round main check button of the toolbar. The toolbar hands it the
// keyboard controller as delegate and tells it whether the toolbar is open.
class StiloraButtonViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "StiloraButtonViewController";
  enum class MainContentState { closed, opened };

  std::string className() const override { return "StiloraButtonViewController"; }

  std::weak_ptr<StiloraButtonViewControllerDelegate> delegate;

  MainContentState mainContentState() const { return mainContentState_; }
  // The button shows the logo while closed and the chevron while opened,
  // animating from the state it had.
  virtual void setMainContentState(MainContentState state);

 private:
  MainContentState mainContentState_ = MainContentState::closed;
};

// Registers the storyboard "StiloraButtonViewController".
void registerStiloraButtonStoryboard();

}  // namespace stilora
