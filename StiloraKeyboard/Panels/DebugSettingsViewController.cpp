/*
 * Shows a small panel with the app's version and two steppers, one for the touch area strength and
 * one for the correction delay. `loadView` builds and wires the controls, then `viewDidLoad` takes
 * the starting values from the delegate, or the defaults when there is none. After that each
 * change of a stepper rewrites its label and goes straight to the delegate. The delegate therefore
 * has to be set before the view loads, or the panel starts from the defaults.
 */
#include "StiloraKeyboard/Panels/DebugSettingsViewController.h"

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Toolbar/NumberText.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Rect;
using platform::ui::ControlEvents::touchUpInside;
using platform::ui::ControlEvents::valueChanged;

namespace {

constexpr const char* kClass = "DebugSettingsViewController";

}  // namespace

// The storyboard's scene in code: the version on top, then one row per
// value with its stepper and its label, and a close button. The steppers
// run from 0 to 10 in steps of 0.1, which holds both defaults.
void DebugSettingsViewController::loadView() {
  // The frames are fixed for 320 × 220, with no resizing masks: labels start at 16, steppers end
  // at 304, and the two rows are 48 points apart.
  auto root = std::make_shared<platform::ui::View>(Rect(0, 0, 320, 220));
  auto version = std::make_shared<platform::ui::Label>(Rect(16, 16, 288, 22));
  auto touchLabel = std::make_shared<platform::ui::Label>(Rect(16, 60, 170, 32));
  auto touchStepper = std::make_shared<platform::ui::Stepper>(Rect(210, 60, 94, 32));
  auto delayLabel = std::make_shared<platform::ui::Label>(Rect(16, 108, 170, 32));
  auto delayStepper = std::make_shared<platform::ui::Stepper>(Rect(210, 108, 94, 32));
  auto close = std::make_shared<platform::ui::Button>(platform::ui::Button::ButtonType::system,
                                                      Rect(16, 164, 288, 40));
  close->setTitle(std::string("Close"), platform::ui::ControlState::normal);
  for (const auto& stepper : {touchStepper, delayStepper}) {
    stepper->minimumValue = 0;
    stepper->maximumValue = 10;
    stepper->stepValue = 0.1;
  }
  // The explicit vector type converts the labels, steppers and button to View pointers, so one
  // loop can add them.
  for (const std::shared_ptr<platform::ui::View>& view :
       std::vector<std::shared_ptr<platform::ui::View>>{version, touchLabel, touchStepper,
                                                        delayLabel, delayStepper, close})
    root->addSubview(view);
  // The controls keep their handlers, and the controller's view keeps the controls. A strong
  // pointer here would close that circle and the panel would never be freed.
  std::weak_ptr<DebugSettingsViewController> weak =
      std::static_pointer_cast<DebugSettingsViewController>(sharedController());
  touchStepper->addTarget(
      sharedController(), "adjustmentStrengthChanged:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->adjustmentStrengthChanged();
      },
      valueChanged);
  delayStepper->addTarget(
      sharedController(), "serverTimeIntervalChanged:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->serverTimeIntervalChanged();
      },
      valueChanged);
  close->addTarget(
      sharedController(), "dismiss:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->dismissPanel();
      },
      touchUpInside);
  // `viewDidLoad` and the change handlers reach the controls through these fields, so they must be
  // filled before any of those run.
  versionLabel = version;
  touchAreaStepper = touchStepper;
  touchAreaLabel = touchLabel;
  correctionDelayStepper = delayStepper;
  correctionDelayLabel = delayLabel;
  setView(root);
}

void DebugSettingsViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Locked once for both values, so they come from the same source: both from the delegate or both
  // from the defaults.
  auto d = delegate.lock();
  auto delay = requiredOutlet(correctionDelayStepper, kClass, "correctionDelayStepper");
  auto touch = requiredOutlet(touchAreaStepper, kClass, "touchAreaStepper");
  delay->setValue(d ? d->correctionServerDelay() : kDefaultCorrectionServerDelay);
  touch->setValue(d ? d->touchAreaStrength() : kDefaultTouchAreaStrength);
  // The text is read back from the stepper and not taken from the delegate, so label and stepper
  // agree even if the stepper adjusts the value it was given.
  requiredOutlet(touchAreaLabel, kClass, "touchAreaLabel")
      ->setText(shortestNumberText(touch->value()));
  requiredOutlet(correctionDelayLabel, kClass, "correctionDelayLabel")
      ->setText(shortestNumberText(delay->value()));
  const auto& app = sharedappkit::Environment::current()->deviceInfo().app;
  // Version 2.1 with build 57 reads "2.1 (57)" after the name.
  requiredOutlet(versionLabel, kClass, "versionLabel")
      ->setText("Scribora " + app.version + " (" + app.build + ")");
}

// The label changes whether or not a delegate is alive; without one the new strength is shown but
// passed to nobody.
void DebugSettingsViewController::adjustmentStrengthChanged() {
  const double value = requiredOutlet(touchAreaStepper, kClass, "touchAreaStepper")->value();
  requiredOutlet(touchAreaLabel, kClass, "touchAreaLabel")->setText(shortestNumberText(value));
  if (auto d = delegate.lock()) d->setTouchAreaStrength(value);
}

// Takes the same path as the strength: the new delay reaches the delegate with each step, not when
// the panel closes.
void DebugSettingsViewController::serverTimeIntervalChanged() {
  const double value =
      requiredOutlet(correctionDelayStepper, kClass, "correctionDelayStepper")->value();
  requiredOutlet(correctionDelayLabel, kClass, "correctionDelayLabel")
      ->setText(shortestNumberText(value));
  if (auto d = delegate.lock()) d->setCorrectionServerDelay(value);
}

// Has nothing to save, since the handlers have already passed each change on.
void DebugSettingsViewController::dismissPanel() { dismiss(true); }

void registerDebugSettingsStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      DebugSettingsViewController::storyboardName,
      [](const std::string& identifier) -> std::shared_ptr<platform::ui::ViewController> {
        // Only the empty identifier gives a panel; a request for a named scene gets null.
        if (!identifier.empty()) return nullptr;
        return std::make_shared<DebugSettingsViewController>();
      });
}

}  // namespace stilora
