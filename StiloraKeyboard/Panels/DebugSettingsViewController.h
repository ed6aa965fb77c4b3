#pragma once

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The two live values of the keyboard controller that the panel tunes.
class DebugSettingsViewControllerDelegate {
 public:
  virtual ~DebugSettingsViewControllerDelegate() = default;
  virtual double touchAreaStrength() const = 0;
  virtual void setTouchAreaStrength(double value) = 0;
  virtual double correctionServerDelay() const = 0;
  virtual void setCorrectionServerDelay(double value) = 0;
};

// A developer panel: the touch-area strength and the correction server
// delay of the running keyboard, and the app's version and build.
class DebugSettingsViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "DebugSettingsView";
  static constexpr double kDefaultTouchAreaStrength = 2.0;
  static constexpr double kDefaultCorrectionServerDelay = 1.0;

  std::string className() const override { return "DebugSettingsViewController"; }

  std::weak_ptr<DebugSettingsViewControllerDelegate> delegate;
  std::weak_ptr<platform::ui::Label> versionLabel;
  std::weak_ptr<platform::ui::Stepper> touchAreaStepper;
  std::weak_ptr<platform::ui::Label> touchAreaLabel;
  std::weak_ptr<platform::ui::Stepper> correctionDelayStepper;
  std::weak_ptr<platform::ui::Label> correctionDelayLabel;

  void loadView() override;
  void viewDidLoad() override;

  void adjustmentStrengthChanged();
  void serverTimeIntervalChanged();
  void dismissPanel();
};

// Registers the storyboard "DebugSettingsView".
void registerDebugSettingsStoryboard();

}  // namespace stilora
