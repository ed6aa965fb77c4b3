/*
 * Builds the small round button that opens the settings, colours it, and turns its gestures into
 * delegate calls. loadView makes the view tree and the three recognizers, whose handlers lead to
 * didTapButton, didPressButton and openDebugMenu; viewDidLoad then styles the views through the
 * weak outlets set there. Icon changes go through showIcon, and each comes with a pop of the whole
 * view that restoreScale is meant to follow. The press feedback touches only the views inside the
 * backdrop, so it does not interfere with the scale on the root view.
 */
#include "StiloraKeyboard/Toolbar/Bars/SettingsButtonViewController.h"

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Panels/DebugSettingsViewController.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::GestureRecognizer;
using platform::ui::GestureRecognizerState;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr const char* kClass = "SettingsButtonViewController";
constexpr const char* kSettingsIcon = "settings1SimpleIconSettingsSimple1Thin";

// Multiplies the factor into the transform the view already has instead of setting an absolute
// scale, so repeated calls accumulate: two pops of 1.1 in a row give 1.21.
void scaleBy(View& view, double factor) {
  view.setTransform(view.transform().scaledBy(factor, factor));
}

}  // namespace

// The storyboard's scene in code: a 54 × 54 button whose 30-point backdrop
// (radius 15) holds the 24-point disc (radius 12) with the 16-point icon.
// The tap takes one finger, the debug tap two; the press feedback starts
// at touch-down.
void SettingsButtonViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 54, 54));
  auto outer = std::make_shared<View>(Rect(12, 12, 30, 30));
  outer->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                            platform::ui::AutoresizingMask::flexibleRightMargin |
                            platform::ui::AutoresizingMask::flexibleTopMargin |
                            platform::ui::AutoresizingMask::flexibleBottomMargin;
  auto inner = std::make_shared<View>(Rect(3, 3, 24, 24));
  auto icon = std::make_shared<platform::ui::ImageView>(Rect(4, 4, 16, 16));
  icon->contentMode = platform::ui::ContentMode::scaleAspectFit;
  root->addSubview(outer);
  outer->addSubview(inner);
  inner->addSubview(icon);

  // The handlers hold the controller weakly. The controller owns the recognizers as members, so a
  // strong capture would make a cycle and neither would be released.
  std::weak_ptr<SettingsButtonViewController> weak =
      std::static_pointer_cast<SettingsButtonViewController>(sharedController());
  // The first cast goes down to the concrete class, because only from there can the second one
  // convert to the delegate base.
  auto gestureDelegate = std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(
      std::static_pointer_cast<SettingsButtonViewController>(sharedController()));
  tapGesture = std::make_shared<platform::ui::TapGestureRecognizer>();
  tapGesture->addTarget(sharedController(), [weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->didTapButton();
  });
  highlightLongPress = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  highlightLongPress->minimumPressDuration = 0;
  highlightLongPress->addTarget(sharedController(), [weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->didPressButton(g.state());
  });
  debugTapGesture = std::make_shared<platform::ui::TapGestureRecognizer>();
  debugTapGesture->numberOfTouchesRequired = 2;
  debugTapGesture->addTarget(sharedController(), [weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->openDebugMenu();
  });
  for (const std::shared_ptr<GestureRecognizer>& g :
       std::vector<std::shared_ptr<GestureRecognizer>>{tapGesture, highlightLongPress,
                                                       debugTapGesture}) {
    g->delegate = gestureDelegate;
    root->addGestureRecognizer(g);
  }
  // The view outlets are weak pointers, so once the local variables go out of scope it is the view
  // tree under root that keeps these views alive. Removing one from the tree empties its outlet,
  // and requiredOutlet then has nothing to return.
  outerView = outer;
  innerView = inner;
  settingsImageView = icon;
  setView(root);
}

void SettingsButtonViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(almostClear());
  auto outer = requiredOutlet(outerView, kClass, "outerView");
  outer->setBackgroundColor(ColorAsset::named("ToolbarButtonBackgroundCircle").color());
  outer->layer()->setCornerRadius(15);
  auto inner = requiredOutlet(innerView, kClass, "innerView");
  const auto purple = ColorAsset::named("StiloraPurple").color();
  inner->setBackgroundColor(purple);
  inner->layer()->setCornerRadius(12);
  inner->layer()->setShadowColor(purple);
  inner->layer()->setShadowOffset({0, 5});
  inner->layer()->setShadowRadius(5);
  inner->layer()->setShadowOpacity(0.4);
  showIcon(kSettingsIcon);
}

// Resolves the asset against the image view's own traits at the time of the call; the image is
// picked again only when this runs again.
void SettingsButtonViewController::showIcon(const char* name) {
  auto icon = requiredOutlet(settingsImageView, kClass, "settingsImageView");
  icon->setImage(ImageAsset{name}.image(icon->traitCollection()));
}

void SettingsButtonViewController::didTapButton() {
  if (auto d = delegate.lock()) d->settingsButtonTapped();
}

// Maps began and changed to the pressed look and ended and cancelled to the released one. Other
// states return before any animation is created, so a failed press does not reset the look by
// itself.
void SettingsButtonViewController::didPressButton(GestureRecognizerState state) {
  auto outer = requiredOutlet(outerView, kClass, "outerView");
  auto inner = requiredOutlet(innerView, kClass, "innerView");
  bool pressed;
  switch (state) {
    case GestureRecognizerState::began:
    case GestureRecognizerState::changed:
      pressed = true;
      break;
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled:
      pressed = false;
      break;
    default:
      return;  // possible, failed: the look stays
  }
  // Starting from the current state lets a quick release reverse a press that is still animating,
  // without a jump, and touches stay enabled during the 0.1 seconds.
  View::animate(0.1, 0,
                platform::ui::AnimationOptions::allowUserInteraction |
                    platform::ui::AnimationOptions::beginFromCurrentState,
                [outer, inner, pressed] {
                  // The disc is the backdrop's subview in loadView, and the icon sits inside the
                  // disc, so one transform shrinks both: 24 points become 23.52. The backdrop
                  // itself keeps its size. The scale is absolute, so repeated changed states do
                  // not shrink it further.
                  for (const auto& sub : outer->subviews())
                    sub->setTransform(pressed ? AffineTransform::makeScale(0.98, 0.98)
                                              : AffineTransform::identity());
                  inner->layer()->setShadowRadius(pressed ? 2 : 5);
                  inner->layer()->setShadowOpacity(pressed ? 0.2 : 0.4);
                });
}

// Reaches the keyboard controller through the delegate and gives up quietly at the first piece
// that is absent. The controller must be a view controller to present the menu. The cast to the
// debug values may fail without stopping the presentation; the menu then gets an empty delegate.
void SettingsButtonViewController::openDebugMenu() {
  auto d = delegate.lock();
  if (!d) return;
  auto keyboard = d->settingsButtonKeyboardController();
  if (!keyboard) return;
  auto presenter = std::dynamic_pointer_cast<platform::ui::ViewController>(keyboard);
  auto values = std::dynamic_pointer_cast<DebugSettingsViewControllerDelegate>(keyboard);
  if (!presenter) return;
  auto menu = std::dynamic_pointer_cast<DebugSettingsViewController>(
      platform::ui::Storyboard::named(DebugSettingsViewController::storyboardName)
          .instantiateInitialViewController());
  if (!menu) return;
  menu->delegate = values;
  presenter->present(menu, true);
}

// Relies on restoreScale being called afterwards to bring the size back. One round multiplies the
// scale by 1.1 × 0.909090901 = 0.9999999911.
void SettingsButtonViewController::showDiscardIcon() {
  scaleBy(*view(), kPopScale);
  showIcon("discardButtonIcon");
}

void SettingsButtonViewController::showSettingsIcon() {
  scaleBy(*view(), kPopScale);
  showIcon(kSettingsIcon);
}

void SettingsButtonViewController::restoreScale() { scaleBy(*view(), kSettleScale); }

// Registers the debug settings storyboard as well, because openDebugMenu looks that one up by
// name.
void registerSettingsButtonStoryboard() {
  registerDebugSettingsStoryboard();
  platform::ui::Storyboard::registerStoryboard(
      SettingsButtonViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<SettingsButtonViewController>();
      });
}

}  // namespace stilora
