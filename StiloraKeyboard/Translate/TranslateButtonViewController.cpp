/*
 * Runs the round translate button: it builds the views, draws one of four states and turns taps
 * into delegate calls. State changes pass through setState, which stores the value and has
 * updateAppearance restyle the icon, spinner, colours and touch handling once the view is loaded.
 * A tap moves enabled to loading and applyTranslation to disabled; the other moves come from the
 * owner. The spinner is a chain of quarter turns that continues while the view model's animating
 * flag is set, so starting and stopping it both go through that flag.
 */
#include "StiloraKeyboard/Translate/TranslateButtonViewController.h"

#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr const char* kClass = "TranslateButtonViewController";

Color named(const char* name) { return ColorAsset::named(name).color(); }

}  // namespace

void TranslateButtonViewController::setState(TranslateButtonState state) {
  const TranslateButtonState previous = state_;
  state_ = state;
  // Without a view there is nothing to restyle; viewDidLoad draws the
  // stored state.
  if (isViewLoaded()) updateAppearance(previous, state);
}

// The scene in code: a 38-point ring holding a 30-point disc with the
// 20-point icon and spinner.
void TranslateButtonViewController::loadView() {
  // The insets centre each layer in the one around it: 38 - 2 * 4 = 30 for the disc and 30 - 2 * 5
  // = 20 for the icon and spinner, which share one frame and are shown in turn.
  auto root = std::make_shared<View>(Rect(0, 0, 38, 38));
  auto outer = std::make_shared<View>(Rect(0, 0, 38, 38));
  auto inner = std::make_shared<View>(Rect(4, 4, 30, 30));
  auto icon = std::make_shared<platform::ui::ImageView>(Rect(5, 5, 20, 20));
  auto spinner = std::make_shared<platform::ui::ImageView>(Rect(5, 5, 20, 20));
  icon->contentMode = platform::ui::ContentMode::scaleAspectFit;
  spinner->contentMode = platform::ui::ContentMode::scaleAspectFit;
  root->addSubview(outer);
  outer->addSubview(inner);
  inner->addSubview(icon);
  inner->addSubview(spinner);
  // The outlets are weak; the views live on because their superviews hold them and the controller
  // holds the root.
  outerView = outer;
  innerView = inner;
  buttonImageView = icon;
  loadingImageView = spinner;
  setView(root);
}

void TranslateButtonViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // setupView draws the disabled look without touching the stored state, which is then drawn over
  // it if it differs. The method ends by switching to disabled, so an owner that wants the button
  // usable has to set the state after loading.
  const TranslateButtonState stored = state_;
  setupView();
  if (stored != TranslateButtonState::disabled) updateAppearance(std::nullopt, stored);
  // The controller owns the recognizer and the recognizer owns this handler, so a strong capture
  // would keep the controller alive forever.
  std::weak_ptr<TranslateButtonViewController> weak =
      std::static_pointer_cast<TranslateButtonViewController>(sharedController());
  tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  tap_->addTarget(sharedController(), [weak](platform::ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->handleTap();
  });
  view()->addGestureRecognizer(tap_);
  setState(TranslateButtonState::disabled);
}

void TranslateButtonViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // A turn that was interrupted ends the chain but leaves the flag set; clearing it here lets the
  // next load start the spinner again. The button's state is not changed.
  viewModel_.setAnimating(false);
}

void TranslateButtonViewController::setupView() {
  view()->layer()->setCornerRadius(viewModel_.buttonCornerRadius());
  auto outer = requiredOutlet(outerView, kClass, "outerView");
  outer->setBackgroundColor(named("translateButtonBackground"));
  // Half the height makes a circle: 38 / 2 = 19 for the ring and, below, 30 / 2 = 15 for the disc.
  // The frames must already have their final size here.
  outer->layer()->setCornerRadius(outer->frame().height() / 2);
  outer->layer()->setBorderColor(named("translateButtonBorder"));
  outer->layer()->setBorderWidth(1);
  auto inner = requiredOutlet(innerView, kClass, "innerView");
  inner->layer()->setCornerRadius(inner->frame().height() / 2);
  // The shadow's shape is set once and stays invisible while its colour is clear; updateAppearance
  // colours it for the states other than disabled.
  inner->layer()->setShadowColor(Color::clear());
  inner->layer()->setShadowOffset({0, 5});
  inner->layer()->setShadowRadius(5);
  inner->layer()->setShadowOpacity(0.4);
  inner->layer()->setBorderColor(named("translateButtonBorder"));
  inner->layer()->setBorderWidth(1);
  auto spinner = requiredOutlet(loadingImageView, kClass, "loadingImageView");
  spinner->setImage(ImageAsset{"loadingTranslation"}.image(spinner->traitCollection()));
  // With no previous state the comparison in updateAppearance is skipped, so this first drawing
  // takes place.
  updateAppearance(std::nullopt, TranslateButtonState::disabled);
}

void TranslateButtonViewController::updateAppearance(std::optional<TranslateButtonState> from,
                                                     TranslateButtonState to) {
  // An equal state changes nothing, so setting loading again does not restart the spinner.
  if (from && *from == to) return;
  auto icon = requiredOutlet(buttonImageView, kClass, "buttonImageView");
  auto spinner = requiredOutlet(loadingImageView, kClass, "loadingImageView");
  auto inner = requiredOutlet(innerView, kClass, "innerView");
  // Starts from the arrangement the other states share; loading swaps the two below.
  icon->setHidden(false);
  spinner->setHidden(true);
  const auto showIcon = [&icon](const char* name) {
    icon->setImage(ImageAsset{name}.image(icon->traitCollection()));
  };
  if (to == TranslateButtonState::disabled) {
    inner->setBackgroundColor(named("translateButtonBackground"));
    inner->layer()->setShadowColor(Color::clear());
    showIcon("grayGlobeThin");
    icon->setTintColor(named("stiloraDarkGray"));
    // With touches off the tap recognizer gets nothing, so a disabled button neither bounces nor
    // calls the delegate.
    view()->setUserInteractionEnabled(false);
    return;
  }
  const Color blue = named("quorvexBlue");
  inner->setBackgroundColor(blue);
  inner->layer()->setShadowColor(blue.resolvedColor(inner->traitCollection()));
  switch (to) {
    case TranslateButtonState::enabled:
      showIcon("whiteGlobeThin");
      view()->setUserInteractionEnabled(true);
      break;
    case TranslateButtonState::loading:
      icon->setHidden(true);
      spinner->setHidden(false);
      startLoadingAnimation();
      view()->setUserInteractionEnabled(false);
      break;
    case TranslateButtonState::applyTranslation:
      showIcon("applyTranslation");
      view()->setUserInteractionEnabled(true);
      break;
    // Already handled by the return above; listing it keeps the switch complete, so a compiler can
    // warn when a new state is added.
    case TranslateButtonState::disabled:
      break;
  }
}

void TranslateButtonViewController::changeState(TranslateButtonState state) {
  // The comparison must come before setState, which overwrites the stored state.
  if (state != state_) animateBounce();
  setState(state);
}

void TranslateButtonViewController::handleTap() {
  animateBounce();
  // Ends the current chain of turns and lets startLoadingAnimation pass its guard if an earlier
  // load left the flag set.
  viewModel_.setAnimating(false);
  if (state_ == TranslateButtonState::applyTranslation) {
    if (auto d = delegate.lock()) d->applyTranslation();
    changeState(TranslateButtonState::disabled);
  } else if (state_ == TranslateButtonState::enabled) {
    // The delegate is called before the state moves on, so a state it sets inside translate() is
    // replaced by loading; a result has to be delivered after the call returns. Without a delegate
    // the button still goes to loading.
    if (auto d = delegate.lock()) d->translate();
    changeState(TranslateButtonState::loading);
  }
}

void animateTranslateBounce(const std::shared_ptr<View>& view) {
  using C = TranslateButtonViewController;
  // Held weakly so that a running bounce does not keep the view alive. Both steps multiply the
  // current transform, so one bounce leaves a scale of 1.1 * 0.909090901 = 0.9999999911.
  std::weak_ptr<View> weak = view;
  View::animate(
      0.1, 0, 0,
      [weak] {
        if (auto v = weak.lock())
          v->setTransform(v->transform().scaledBy(C::kBounceScale, C::kBounceScale));
      },
      [weak](bool) {
        if (auto v = weak.lock())
          v->setTransform(v->transform().scaledBy(C::kSettleScale, C::kSettleScale));
      });
}

void TranslateButtonViewController::animateBounce() { animateTranslateBounce(view()); }

void TranslateButtonViewController::startLoadingAnimation() {
  // A set flag means a chain of turns is already under way, and a second one would turn the same
  // spinner twice as far.
  if (viewModel_.animating()) return;
  viewModel_.setAnimating(true);
  // The first turn eases in from rest and the later ones run linear, so the joins between them do
  // not show. At 0.3 s a quarter, a full circle takes 1.2 s.
  turnSpinner(platform::ui::AnimationOptions::curveEaseIn);
}

// One quarter turn; each finished turn starts the next, linear, until the
// flag is cleared.
void TranslateButtonViewController::turnSpinner(uint64_t curve) {
  auto spinner = loadingImageView.lock();
  if (!spinner) return;
  std::weak_ptr<TranslateButtonViewController> weak =
      std::static_pointer_cast<TranslateButtonViewController>(sharedController());
  std::weak_ptr<platform::ui::ImageView> weakSpinner = spinner;
  View::animate(
      viewModel_.animationDuration(), 0, curve,
      [weak, weakSpinner] {
        auto self = weak.lock();
        auto s = weakSpinner.lock();
        if (self && s && self->viewModel_.animating())
          s->setTransform(s->transform().rotated(std::numbers::pi / 2));
      },
      [weak](bool finished) {
        // Checked again after each turn, because the flag may have been cleared or the controller
        // released meanwhile. Clearing the flag thus lets the current quarter finish and starts no
        // other.
        auto self = weak.lock();
        if (self && finished && self->viewModel_.animating())
          self->turnSpinner(platform::ui::AnimationOptions::curveLinear);
      });
}

void TranslateButtonViewController::traitCollectionDidChange(
    const std::optional<platform::ui::TraitCollection>& previous) {
  ViewController::traitCollectionDidChange(previous);
  if (!isViewLoaded()) return;
  // A missing previous collection counts as a change; other trait changes, such as size, leave the
  // style alone and need no redraw.
  if (previous && previous->userInterfaceStyle == view()->traitCollection().userInterfaceStyle)
    return;
  if (state_ != TranslateButtonState::disabled) return;
  // Set directly, because going from disabled to disabled through setState would be skipped as no
  // change.
  view()->setBackgroundColor(named("translateButtonBackground"));
  auto outer = requiredOutlet(outerView, kClass, "outerView");
  auto inner = requiredOutlet(innerView, kClass, "innerView");
  outer->layer()->setBorderColor(named("translateButtonBorder"));
  inner->layer()->setBorderColor(named("translateButtonBorder"));
  auto icon = requiredOutlet(buttonImageView, kClass, "buttonImageView");
  icon->setImage(ImageAsset{"grayGlobeThin"}.image(icon->traitCollection()));
  icon->setTintColor(named("stiloraDarkGray"));
}

void registerTranslateButtonStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      TranslateButtonViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        // Builds a new controller for each request and ignores the identifier, since the
        // storyboard has a single scene.
        return std::make_shared<TranslateButtonViewController>();
      });
}

}  // namespace stilora
