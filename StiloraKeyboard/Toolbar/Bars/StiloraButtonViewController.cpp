/*
 * Runs the round toolbar button with its sliding logo and chevron, two badges, loading pulse and
 * four gestures. Setters store state at once, while the drawing is posted through onNextTurn and
 * reads whatever state holds when it runs. Animation closures share the object in parts_, which
 * viewDidLoad fills, so the drawing methods call loadViewIfNeeded first. The top badge also
 * carries a generation number that lets a finished animation tell whether a newer badge has
 * replaced the one it was hiding. Gestures end in delegate calls, and two timestamps keep a long
 * press from also counting as a tap.
 */
#include "StiloraKeyboard/Toolbar/Bars/StiloraButtonViewController.h"

#include <string>

#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "haptics/HapticFeedback.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PropertyAnimator.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::GestureRecognizer;
using platform::ui::GestureRecognizerState;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;
namespace options = platform::ui::AnimationOptions;

namespace {

constexpr const char* kClass = "StiloraButtonViewController";
constexpr uint64_t kEaseOut = options::allowUserInteraction | options::curveEaseOut;
constexpr const char* kLogo = "StiloraLogo";
constexpr const char* kChevron = "chevrons2Medium2RightIconChevronRightMedium1Thin";
constexpr const char* kCheckMark = "checkmarks2MediumIconCheckmarkMedium2Regular";
constexpr const char* kLock = "lockLockedIconLock2Regular";
constexpr const char* kSignal = "signalFullSignalIconFullSignal1Thin";

Color named(const char* name) { return ColorAsset::named(name).color(); }

// Reads the current dispatch clock; the tap guard compares two of these readings, so both sides
// must come from the same source.
double now() { return platform::dispatch::Clock::current().now(); }

void playLight() { HapticFeedbackManager::shared()->lightFeedback()->provide(); }

// Builds a constraint with no second item, so the constant alone is the size. It has no effect
// until it is activated.
std::shared_ptr<LayoutConstraint> fixed(const std::shared_ptr<View>& view,
                                        LayoutAttribute attribute, double constant) {
  return LayoutConstraint::make(view, attribute, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, constant);
}

std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& view, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& other,
                                      LayoutAttribute otherAttribute, double constant = 0) {
  return LayoutConstraint::make(view, attribute, LayoutRelation::equal, other, otherAttribute, 1,
                                constant);
}

}  // namespace

// Keeps an elliptical mask in step with the view's size. The mask is created on the first layout
// and reused later; the path is rebuilt only when the bounds differ from the mask's frame. At 36 ×
// 36 points the ellipse is a circle of radius 18, matching the disc above it.
void OvalView::layoutSubviews() {
  View::layoutSubviews();
  auto mask = std::dynamic_pointer_cast<platform::ui::ShapeLayer>(layer()->mask());
  if (!mask) {
    mask = std::make_shared<platform::ui::ShapeLayer>();
    // A mask works by opacity, so the fill has to be opaque; its colour is not seen.
    mask->fillColor = Color::black();
    layer()->setMask(mask);
  }
  if (mask->frame() != bounds()) {
    mask->setFrame(bounds());
    mask->setPath(platform::ui::Path::ellipse(bounds()));
  }
}

StiloraButtonViewController::StiloraButtonViewController() = default;

// The storyboard's scene in code. In a 54-point square: the 42-point round
// background (radius 21) holds the light-blue oval and, above it, the
// 36-point purple disc (radius 18) with its 24-point clipped icon area,
// where the 20-point logo and chevron slide by their centre offsets. The
// top badge (16 points, 13 as a dot, 15 for all clear) and the 16-point
// bottom badge sit on the round background's upper and lower right, 4
// points in from its corner box. The taps take one finger; the press
// feedback starts at touch-down; the language long press takes 0.5 s, the
// debug long press two fingers for 0.5 s.
void StiloraButtonViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 54, 54));
  auto outer = std::make_shared<View>(Rect(6, 6, 42, 42));
  outer->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                            platform::ui::AutoresizingMask::flexibleRightMargin |
                            platform::ui::AutoresizingMask::flexibleTopMargin |
                            platform::ui::AutoresizingMask::flexibleBottomMargin;
  auto oval = std::make_shared<OvalView>(Rect(3, 3, 36, 36));
  auto inner = std::make_shared<View>(Rect(3, 3, 36, 36));
  auto icons = std::make_shared<View>(Rect(6, 6, 24, 24));
  // The logo, chevron and badges get no frame here because the constraints below place and size
  // them.
  auto logo = std::make_shared<platform::ui::ImageView>();
  auto chevron = std::make_shared<platform::ui::ImageView>();
  auto topBadge = std::make_shared<View>();
  auto topIcon = std::make_shared<platform::ui::ImageView>(Rect(3, 3, 10, 10));
  auto count = std::make_shared<platform::ui::Label>(Rect(0, 0, 16, 16));
  auto bottomBadge = std::make_shared<View>();
  auto bottomIcon = std::make_shared<platform::ui::ImageView>(Rect(3, 3, 10, 10));
  root->addSubview(outer);
  outer->addSubview(oval);
  outer->addSubview(inner);
  inner->addSubview(icons);
  icons->addSubview(logo);
  icons->addSubview(chevron);
  root->addSubview(topBadge);
  topBadge->addSubview(topIcon);
  topBadge->addSubview(count);
  root->addSubview(bottomBadge);
  bottomBadge->addSubview(bottomIcon);
  const unsigned fill = platform::ui::AutoresizingMask::flexibleWidth |
                        platform::ui::AutoresizingMask::flexibleHeight;
  count->autoresizingMask = fill;
  count->setTextAlignment(platform::ui::TextAlignment::center);
  count->setTextColor(Color::whiteColor());
  topIcon->autoresizingMask = fill;
  bottomIcon->autoresizingMask = fill;
  for (const auto& icon : {topIcon, bottomIcon, logo, chevron})
    icon->contentMode = platform::ui::ContentMode::scaleAspectFit;

  std::vector<std::shared_ptr<LayoutConstraint>> constraints;
  // Adds four constraints that make the icon 20 points square and centred in the icon area, and
  // returns the horizontal one. Its constant is the icon's offset from the centre, which the slide
  // animations change later.
  auto iconConstraints = [&](const std::shared_ptr<View>& icon) {
    icon->translatesAutoresizingMaskIntoConstraints = false;
    auto center = pin(icon, LayoutAttribute::centerX, icons, LayoutAttribute::centerX);
    constraints.insert(
        constraints.end(),
        {center, pin(icon, LayoutAttribute::centerY, icons, LayoutAttribute::centerY),
         fixed(icon, LayoutAttribute::width, 20), fixed(icon, LayoutAttribute::height, 20)});
    return center;
  };
  auto logoCenter = iconConstraints(logo);
  auto chevronCenter = iconConstraints(chevron);
  topBadge->translatesAutoresizingMaskIntoConstraints = false;
  bottomBadge->translatesAutoresizingMaskIntoConstraints = false;
  // Only the width has a constant; the height is tied to it below. Changing this one constraint
  // resizes the top badge and keeps it square.
  auto badgeSize = fixed(topBadge, LayoutAttribute::width, 16);
  // The background spans 6 to 48 on both axes in the 54-point root, so the top badge is centred at
  // (44, 10) and the bottom one at (44, 44). At 16 points the top badge covers 36 to 52 across and
  // 2 to 18 down. As the centres are pinned, the top badge shrinks around its own middle.
  constraints.insert(
      constraints.end(),
      {badgeSize, pin(topBadge, LayoutAttribute::height, topBadge, LayoutAttribute::width),
       pin(topBadge, LayoutAttribute::centerX, outer, LayoutAttribute::trailing, -4),
       pin(topBadge, LayoutAttribute::centerY, outer, LayoutAttribute::top, 4),
       fixed(bottomBadge, LayoutAttribute::width, 16),
       fixed(bottomBadge, LayoutAttribute::height, 16),
       pin(bottomBadge, LayoutAttribute::centerX, outer, LayoutAttribute::trailing, -4),
       pin(bottomBadge, LayoutAttribute::centerY, outer, LayoutAttribute::bottom, -4)});
  // The views must already share an ancestor when constraints between them are activated, so this
  // comes after all the addSubview calls.
  LayoutConstraint::activate(constraints);

  // Weak for the handlers below: the controller keeps the recognizers as members, and a strong
  // capture would keep the controller alive through them.
  std::weak_ptr<StiloraButtonViewController> weak =
      std::static_pointer_cast<StiloraButtonViewController>(sharedController());
  auto gestureDelegate = std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(
      std::static_pointer_cast<StiloraButtonViewController>(sharedController()));
  tapGesture = std::make_shared<platform::ui::TapGestureRecognizer>();
  tapGesture->addTarget(sharedController(), [weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->didTapButton();
  });
  highlightLongPress = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  highlightLongPress->minimumPressDuration = 0;
  highlightLongPress->addTarget(sharedController(), [weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->didPressButton(g.state());
  });
  languageSwitcherLongPress = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  languageSwitcherLongPress->minimumPressDuration = 0.5;
  languageSwitcherLongPress->addTarget(sharedController(), [weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->didTapAndHoldButton(g.state());
  });
  debugLongPress = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  debugLongPress->minimumPressDuration = 0.5;
  debugLongPress->numberOfTouchesRequired = 2;
  debugLongPress->addTarget(sharedController(), [weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->debugTapGesture(g.state());
  });
  // All four recognizers share the controller as delegate and sit on the root view, so touches on
  // the badges count as touches on the button.
  for (const std::shared_ptr<GestureRecognizer>& g :
       std::vector<std::shared_ptr<GestureRecognizer>>{tapGesture, highlightLongPress,
                                                       languageSwitcherLongPress, debugLongPress}) {
    g->delegate = gestureDelegate;
    root->addGestureRecognizer(g);
  }

  mainOuterContainerView = outer;
  mainInnerContainerView = inner;
  mainPulseOvalView = oval;
  iconsContainerView = icons;
  topBadgeContainerView = topBadge;
  topBadgeIconImageView = topIcon;
  topBadgeCountLabel = count;
  bottomBadgeContainerView = bottomBadge;
  bottomBadgeIconImageView = bottomIcon;
  mainIconImageView = logo;
  mainIconImageViewCenterConstraint = logoCenter;
  expandIconImageView = chevron;
  expandIconImageViewCenterConstraint = chevronCenter;
  // Kept so that refreshTopBadge can switch the badge between its sizes.
  topBadgeSizeConstraint = badgeSize;
  setView(root);
}

// Gives the views their resting look and then hands the pieces that animations need to parts_.
// Code that draws before this has run would find parts_ without its views.
void StiloraButtonViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(Color::clear());
  auto outer = requiredOutlet(mainOuterContainerView, kClass, "mainOuterContainerView");
  outer->setBackgroundColor(named("ToolbarButtonBackgroundCircle"));
  outer->layer()->setCornerRadius(21);
  auto icons = requiredOutlet(iconsContainerView, kClass, "iconsContainerView");
  icons->setBackgroundColor(Color::clear());
  icons->setClipsToBounds(true);
  auto logo = requiredOutlet(mainIconImageView, kClass, "mainIconImageView");
  logo->setImage(ImageAsset{kLogo}.image(logo->traitCollection()));
  auto chevron = requiredOutlet(expandIconImageView, kClass, "expandIconImageView");
  chevron->setImage(ImageAsset{kChevron}.image(chevron->traitCollection()));
  // The button starts with the logo centred and the chevron moved aside by the slide offset, which
  // fits the closed state. The icon area clips, so whatever part of an icon lies outside it is not
  // drawn.
  requiredOutlet(expandIconImageViewCenterConstraint, kClass, "expandIconImageViewCenterConstraint")
      ->setConstant(kIconSlideOffset);
  requiredOutlet(topBadgeCountLabel, kClass, "topBadgeCountLabel")
      ->setFont(roundedSystemFont(12, platform::ui::FontWeight::bold));
  // Radius 8 is half of the 16-point badge size, which makes the badges round. They stay hidden
  // until a refresh shows them.
  for (const auto* badge : {&topBadgeContainerView, &bottomBadgeContainerView}) {
    auto container = requiredOutlet(*badge, kClass, "badge container");
    container->layer()->setCornerRadius(8);
    container->setHidden(true);
  }
  auto inner = requiredOutlet(mainInnerContainerView, kClass, "mainInnerContainerView");
  const Color purple = named("StiloraPurple");
  inner->layer()->setCornerRadius(18);
  inner->setBackgroundColor(purple);
  inner->layer()->setShadowColor(purple);
  inner->layer()->setShadowOffset({0, 5});
  inner->layer()->setShadowRadius(5);
  inner->layer()->setShadowOpacity(0.4);
  requiredOutlet(mainPulseOvalView, kClass, "mainPulseOvalView")
      ->setBackgroundColor(named("StiloraLightBlue"));

  // The animation helpers receive parts_ instead of the controller, so a running animation can
  // hold on to the views without keeping the controller alive.
  parts_->rootView = root;
  parts_->mainOuterContainerView = outer;
  parts_->mainInnerContainerView = inner;
  parts_->mainPulseOvalView = mainPulseOvalView.lock();
  parts_->mainIconImageViewCenterConstraint = mainIconImageViewCenterConstraint;
  parts_->expandIconImageViewCenterConstraint = expandIconImageViewCenterConstraint;
  std::weak_ptr<StiloraButtonViewController> weak =
      std::static_pointer_cast<StiloraButtonViewController>(sharedController());
  // Clears the badge state and marks that write as the hide. The order matters: setTopBadgeState
  // raises the generation first, for example from 4 to 5, and hiddenGeneration_ then copies 5. Any
  // later badge write makes the two differ. The capture is weak because the controller itself
  // holds parts_.
  parts_->clearTopBadge = [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->setTopBadgeState(None{});
    self->hiddenGeneration_ = self->parts_->topBadgeGeneration;
    self->updateTopBadge();
  };
}

// Posts work to the main run loop and drops it if the controller is gone by then. The callback
// gets the live controller, so it sees state as it is when it runs, not as it was when posted;
// values from the time of posting have to be captured, as setMainContentState does with the old
// state.
void StiloraButtonViewController::onNextTurn(std::function<void(StiloraButtonViewController&)> fn) {
  std::weak_ptr<StiloraButtonViewController> weak =
      std::static_pointer_cast<StiloraButtonViewController>(sharedController());
  platform::dispatch::RunLoop::main().async([weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

// MARK: States

void StiloraButtonViewController::setMainContentState(MainContentState state) {
  // The old state is captured, but the new one is read later. If the state goes from closed to
  // opened and back within one turn, both callbacks see closed: the first has old closed and skips
  // the badge refresh, the second has old opened and does it.
  const MainContentState old = mainContentState_;
  mainContentState_ = state;
  onNextTurn([old](StiloraButtonViewController& self) { self.changeIcon(old); });
}

// Stores only; call updateTopBadge to have it drawn. The generation rises even when the new state
// equals the old one, so writing the same badge again still counts as a newer write.
void StiloraButtonViewController::setTopBadgeState(TopBadgeState state) {
  topBadgeState_ = std::move(state);
  ++parts_->topBadgeGeneration;
}

// Carries no state of its own. Several calls in one turn lead to several refreshes, each drawing
// the latest state.
void StiloraButtonViewController::updateTopBadge() {
  onNextTurn([](StiloraButtonViewController& self) { self.refreshTopBadge(); });
}

void StiloraButtonViewController::updateBottomBadge() {
  onNextTurn([](StiloraButtonViewController& self) { self.refreshBottomBadge(); });
}

// Starts two animations together: the outgoing icon slides away in 0.2 seconds while the other
// springs back to its centre. When opening, the logo leaves and the chevron arrives; otherwise the
// reverse. Setting the state it already has still runs both animations.
void StiloraButtonViewController::changeIcon(MainContentState old) {
  loadViewIfNeeded();
  auto button = parts_;
  const bool opening = mainContentState_ == MainContentState::opened;
  View::animate(0.2, 0, options::curveEaseOut, [button, opening] {
    if (opening)
      slideMainIcon(button);
    else
      slideExpandIcon(button);
  });
  View::animate(kIconSpringDuration, 0, kIconSpringDamping, 0, options::none, [button, opening] {
    resetIconOffset(button, opening ? IconConstraint::expand : IconConstraint::main);
  });
  // The count badges are drawn differently in the closed and opened states, so the badge has to be
  // redrawn when the state really changed.
  if (mainContentState_ != old) refreshTopBadge();
}

// MARK: Badges

void StiloraButtonViewController::refreshTopBadge() {
  loadViewIfNeeded();
  auto badge = requiredOutlet(topBadgeContainerView, kClass, "topBadgeContainerView");
  // Stops a pop or hide still running on the badge, so that it does not carry on over the state
  // drawn next.
  badge->layer()->removeAllAnimations();
  view()->setUserInteractionEnabled(true);
  // The cast passes std::visit the variant that TopBadgeState derives from. The last branch has no
  // type test: an alternative added to the variant without its own branch would end up there and
  // be shown as the green check mark.
  std::visit(
      [&](const auto& state) {
        using State = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<State, Mistakes>) {
          showTopBadge(named("CorrectionRed"), state.count, nullptr, false, state.animated);
        } else if constexpr (std::is_same_v<State, Warnings>) {
          showTopBadge(named("StiloraOrange"), state.count, nullptr, false, state.animated);
        } else if constexpr (std::is_same_v<State, None>) {
          badge->setHidden(true);
        } else if constexpr (std::is_same_v<State, LockedToolbar>) {
          showTopBadge(named("stiloraDarkGray"), std::nullopt, kLock, false, true);
        } else {
          showTopBadge(named("StiloraGreen"), std::nullopt, kCheckMark, true, true);
          requiredOutlet(topBadgeSizeConstraint, kClass, "topBadgeSizeConstraint")->setConstant(15);
        }
      },
      static_cast<const TopBadgeState::variant&>(topBadgeState_));
  // Must come after the visit, because showTopBadge makes the count label visible again. While
  // closed, a count shrinks to a plain dot of 13 points with radius 6.5; otherwise it is 16 points
  // with radius 8. Both radii are half the size, which keeps the badge round.
  if (std::holds_alternative<Mistakes>(topBadgeState_) ||
      std::holds_alternative<Warnings>(topBadgeState_)) {
    const bool closed = mainContentState_ == MainContentState::closed;
    requiredOutlet(topBadgeCountLabel, kClass, "topBadgeCountLabel")->setHidden(closed);
    requiredOutlet(topBadgeSizeConstraint, kClass, "topBadgeSizeConstraint")
        ->setConstant(closed ? 13 : 16);
    badge->layer()->setCornerRadius(closed ? 6.5 : 8);
  }
  // Applies the changed size constants now instead of at the next layout pass.
  view()->layoutIfNeeded();
}

// Shows either an icon or a count, and the icon wins if both are given. Without either, the label
// would read 0. The badge is made visible before the animated check, so both paths end with it
// unhidden.
void StiloraButtonViewController::showTopBadge(const Color& color, std::optional<int64_t> count,
                                               const char* icon, bool autoHide, bool animated) {
  auto badge = requiredOutlet(topBadgeContainerView, kClass, "topBadgeContainerView");
  badge->setBackgroundColor(color);
  badge->layer()->setShadowColor(color);
  badge->layer()->setShadowOffset({0, 2.5});
  badge->layer()->setShadowRadius(2.5);
  badge->layer()->setShadowOpacity(0.4);
  badge->setHidden(false);
  auto iconView = requiredOutlet(topBadgeIconImageView, kClass, "topBadgeIconImageView");
  auto label = requiredOutlet(topBadgeCountLabel, kClass, "topBadgeCountLabel");
  if (icon) {
    label->setHidden(true);
    iconView->setHidden(false);
    iconView->setImage(ImageAsset{icon}.image(iconView->traitCollection()));
  } else {
    iconView->setHidden(true);
    label->setHidden(false);
    label->setText(std::to_string(count.value_or(0)));
  }
  // An earlier animated badge may have left the alpha at 0, so the plain path sets it to 1
  // explicitly. It returns before the haptic, so an unanimated count appears silently.
  if (!animated) {
    badge->setAlpha(1);
    return;
  }
  badge->setAlpha(0);
  // Only animated counts give a haptic; the lock and the check mark have no count and animate
  // without one.
  if (count) playLight();
  popAndSettle(badge, autoHide);
}

// Runs a 0.1-second pop and, from its completion, the settle step with its own completion. The
// closures hold the badge and parts_ strongly but the controller weakly, so the views last through
// the chain while the controller may go. The pop's finished flag is ignored, so settling follows
// in either case.
void StiloraButtonViewController::popAndSettle(const std::shared_ptr<View>& badge, bool autoHide) {
  auto button = parts_;
  std::weak_ptr<StiloraButtonViewController> weak =
      std::static_pointer_cast<StiloraButtonViewController>(sharedController());
  View::animate(
      0.1, 0, kEaseOut, [badge] { popBadge(badge); },
      [badge, button, autoHide, weak](bool) {
        settleBadge(badge, button, autoHide, [weak, badge] {
          auto self = weak.lock();
          // A badge that is still visible was not hidden, so there is nothing to clear.
          if (!self || badge->alpha() != 0) return;
          // Only while no badge was written since the hide.
          if (self->parts_->topBadgeGeneration != self->hiddenGeneration_) return;
          // The reset is itself a write, so hiddenGeneration_ has to be copied again afterwards;
          // otherwise this hide would look like a newer badge.
          self->setTopBadgeState(None{});
          self->hiddenGeneration_ = self->parts_->topBadgeGeneration;
          self->updateTopBadge();
        });
      });
}

// Unlike the top badge, this has no generation check. The error state changes nothing, so the
// badge stays as the previous state left it.
void StiloraButtonViewController::refreshBottomBadge() {
  loadViewIfNeeded();
  switch (bottomBadgeState_) {
    case BottomBadgeState::none:
      requiredOutlet(bottomBadgeContainerView, kClass, "bottomBadgeContainerView")->setHidden(true);
      break;
    case BottomBadgeState::connectionIssue: {
      showBottomBadge(named("stiloraDarkGray"));
      auto icon = requiredOutlet(bottomBadgeIconImageView, kClass, "bottomBadgeIconImageView");
      icon->setImage(ImageAsset{kSignal}.image(icon->traitCollection()));
      break;
    }
    case BottomBadgeState::error:
      break;
  }
}

void StiloraButtonViewController::showBottomBadge(const Color& color) {
  auto badge = requiredOutlet(bottomBadgeContainerView, kClass, "bottomBadgeContainerView");
  // Although written first, this runs a turn later, after the colours, the zero alpha and the
  // start of the pop below. It unhides the badge again, since a refresh in between may have hidden
  // it, and lays out before the fade so that the transition works on the final frame.
  onNextTurn([badge](StiloraButtonViewController& self) {
    badge->setHidden(false);
    self.view()->layoutIfNeeded();
    sharedappkit::animateTransition(badge, platform::ui::TransitionType::fade, std::nullopt, 0.3,
                                    platform::ui::TimingFunctionName::linear);
  });
  badge->setBackgroundColor(color);
  badge->layer()->setShadowColor(color);
  badge->layer()->setShadowOffset({0, 2.5});
  badge->layer()->setShadowRadius(2.5);
  badge->layer()->setShadowOpacity(0.4);
  badge->setAlpha(0);
  badge->setHidden(false);
  playLight();
  // Passes false for autoHide, as the connection badge is taken down by a state change and not by
  // a timer.
  popAndSettle(badge, false);
}

// MARK: Loading pulse

void StiloraButtonViewController::startLoadingAnimation() {
  // Both badges are cleared first, so an old connection issue or count does not stay up while
  // loading. The bottom state is assigned directly because it has no generation to raise.
  setTopBadgeState(None{});
  bottomBadgeState_ = BottomBadgeState::none;
  updateTopBadge();
  updateBottomBadge();
  // Set at once, although the pulse starts a turn later. A stop called in the same turn sets it
  // back to false, and startPulse then finds nothing to start.
  parts_->isLoading = true;
  onNextTurn([](StiloraButtonViewController& self) { self.startPulse(); });
}

// Clears the flag immediately and leaves the animation work for the next turn, behind any start
// that was posted earlier. The result is passed along because it decides whether the connection
// badge appears.
void StiloraButtonViewController::stopLoadingAnimation(bool succeeded) {
  parts_->isLoading = false;
  onNextTurn([succeeded](StiloraButtonViewController& self) { self.stopPulse(succeeded); });
}

void StiloraButtonViewController::startPulse() {
  loadViewIfNeeded();
  // Runs before the loading check, so a start that was cancelled in the meantime still stops older
  // animators, and a second start does not stack a second pulse on the first.
  stopRunningAnimators();
  if (!parts_->isLoading) return;
  startPressAnimator(parts_);
  startLoadingAnimator(parts_);
}

// Replaces whatever is running with a 0.3-second return to the resting transforms. After a
// failure, the connection issue is set only in that animation's completion, so the badge pops once
// the button has settled.
void StiloraButtonViewController::stopPulse(bool succeeded) {
  loadViewIfNeeded();
  stopRunningAnimators();
  auto button = parts_;
  std::weak_ptr<StiloraButtonViewController> weak =
      std::static_pointer_cast<StiloraButtonViewController>(sharedController());
  // Recorded with the other running animators, so that a new start can stop this reset through
  // stopRunningAnimators.
  runningAnimators().push_back(platform::ui::ViewPropertyAnimator::runningPropertyAnimator(
      0.3, 0, options::allowUserInteraction | options::curveLinear,
      [button] { resetPressTransforms(button); },
      [weak, succeeded](platform::ui::AnimatingPosition) {
        auto self = weak.lock();
        if (!self || succeeded) return;
        self->bottomBadgeState_ = BottomBadgeState::connectionIssue;
        self->updateBottomBadge();
      }));
}

// MARK: Gestures

void StiloraButtonViewController::didTapButton() {
  // A tap is dropped if either long press fired less than kTapGuard ago, so lifting the finger
  // after a long press does not also toggle the toolbar. A timestamp that was never set does not
  // block. The time is read once, so both comparisons use the same moment.
  const double t = now();
  for (const auto& last : {lastDebugSettingsTriggered_, lastLanguageSwitcherTriggered_})
    if (last && t - *last < kTapGuard) return;
  if (auto d = delegate.lock()) d->toggleToolbar();
  playLight();
  haptics::HapticFeedback::impact(haptics::HapticFeedback::ImpactType::light)->provide();
}

// Passes on only the four states that belong to a press under way or finished; others start no
// animation and leave the look alone. Beginning from the current state lets a release reverse an
// unfinished press smoothly.
void StiloraButtonViewController::didPressButton(GestureRecognizerState state) {
  if (state != GestureRecognizerState::began && state != GestureRecognizerState::changed &&
      state != GestureRecognizerState::ended && state != GestureRecognizerState::cancelled)
    return;
  auto button = parts_;
  View::animate(0.1, 0, options::allowUserInteraction | options::beginFromCurrentState,
                [button, state] { applyHighlightTransforms(state, button); });
}

// Works only while the toolbar is closed. A long press also reports changed and ended, so acting
// on began alone opens the switcher once per press.
void StiloraButtonViewController::didTapAndHoldButton(GestureRecognizerState state) {
  if (mainContentState_ != MainContentState::closed || state != GestureRecognizerState::began)
    return;
  if (auto d = delegate.lock()) d->showKeyboardLanguageSwitcher();
  // Recorded even if there is no delegate, so the tap guard applies after every accepted long
  // press.
  lastLanguageSwitcherTriggered_ = now();
}

// Unlike the language long press, this works in both the closed and opened states. The began check
// keeps one press from toggling the mode twice.
void StiloraButtonViewController::debugTapGesture(GestureRecognizerState state) {
  if (state != GestureRecognizerState::began) return;
  if (auto d = delegate.lock()) d->toggleKeyboardDebugMode();
  lastDebugSettingsTriggered_ = now();
}

// Has to run before the button is looked up by its storyboard name. The factory makes a new
// controller on each call, so buttons do not share badge or loading state through it.
void registerStiloraButtonStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      StiloraButtonViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<StiloraButtonViewController>();
      });
}

}  // namespace stilora
