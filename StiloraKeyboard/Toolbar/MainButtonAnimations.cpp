/*
 * Moves the toolbar button through its icon slides, loading pulse, press highlight and badge pop,
 * and builds the separator view. Most functions only set end values, so the caller decides whether
 * they happen inside an animation. The loading pulse is two self-restarting chains, one
 * alternating press and release and one turning the oval, which end when `isLoading` is cleared or
 * the views are gone. Their animators gather in one shared list that stopRunningAnimators prunes
 * and halts.
 */
#include "StiloraKeyboard/Toolbar/MainButtonAnimations.h"

#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::View;
using platform::ui::ViewPropertyAnimator;
namespace options = platform::ui::AnimationOptions;

namespace {

constexpr const char* kButton = "StiloraButtonViewController";
constexpr uint64_t kEaseOut = options::allowUserInteraction | options::curveEaseOut;
constexpr uint64_t kLinear = options::allowUserInteraction | options::curveLinear;

void layoutRoot(const MainButton& button) {
  // Forces the changed constraint into frames at once; inside an animation block this is what
  // makes the icon travel instead of jumping at the next layout pass.
  if (auto root = button->rootView.lock()) root->layoutIfNeeded();
}

// The direct subviews get the same transform on top of their parent's, so the scales multiply:
// 0.98 shows the children at about 0.96 of their size.
void scaleWithSubviews(const std::shared_ptr<View>& view, const AffineTransform& transform) {
  view->setTransform(transform);
  for (const auto& sub : view->subviews()) sub->setTransform(transform);
}

}  // namespace

std::vector<std::shared_ptr<ViewPropertyAnimator>>& runningAnimators() {
  // Allocated once and never freed, so the list stays usable by late animation callbacks even
  // during program exit.
  static auto* list = new std::vector<std::shared_ptr<ViewPropertyAnimator>>();
  return *list;
}

// Shifts the main icon by the negative offset, and slideExpandIcon shifts the other by the
// positive one, so the two move in opposite directions. resetIconOffset brings either back to 0.
void slideMainIcon(const MainButton& button) {
  requiredOutlet(button->mainIconImageViewCenterConstraint, kButton,
                 "mainIconImageViewCenterConstraint")
      ->setConstant(-kIconSlideOffset);
  layoutRoot(button);
}

void slideExpandIcon(const MainButton& button) {
  requiredOutlet(button->expandIconImageViewCenterConstraint, kButton,
                 "expandIconImageViewCenterConstraint")
      ->setConstant(kIconSlideOffset);
  layoutRoot(button);
}

void resetIconOffset(const MainButton& button, IconConstraint which) {
  auto constraint = which == IconConstraint::main
                        ? requiredOutlet(button->mainIconImageViewCenterConstraint, kButton,
                                         "mainIconImageViewCenterConstraint")
                        : requiredOutlet(button->expandIconImageViewCenterConstraint, kButton,
                                         "expandIconImageViewCenterConstraint");
  constraint->setConstant(0);
  layoutRoot(button);
}

// The loading pulse runs on its own timers and can outlive the button's
// views (the keyboard was closed or rebuilt while it was loading): once they
// are gone the pulse just stops.
namespace {
bool buttonViewsAreGone(const MainButton& button) {
  // One missing view is enough to count as gone, since the press and release steps need both
  // outlets.
  return button->mainInnerContainerView.expired() || button->mainPulseOvalView.expired();
}
}  // namespace

void pressDownTransforms(const MainButton& button) {
  if (buttonViewsAreGone(button)) return;
  requiredOutlet(button->mainInnerContainerView, kButton, "mainInnerContainerView")
      ->setTransform(AffineTransform::makeScale(0.9, 0.9));
  requiredOutlet(button->mainPulseOvalView, kButton, "mainPulseOvalView")
      ->setTransform(AffineTransform::makeScale(1.1, 1.0));
}

// Assigning identity also drops any rotation the oval had gathered from rotatePulseOval.
void resetPressTransforms(const MainButton& button) {
  if (buttonViewsAreGone(button)) return;
  requiredOutlet(button->mainInnerContainerView, kButton, "mainInnerContainerView")
      ->setTransform(AffineTransform::identity());
  requiredOutlet(button->mainPulseOvalView, kButton, "mainPulseOvalView")
      ->setTransform(AffineTransform::identity());
}

void startPressAnimator(const MainButton& button) {
  // The loading flag is checked at the start of each press, so the loop ends here, with the views
  // already back at normal size.
  if (!button->isLoading || buttonViewsAreGone(button)) return;
  runningAnimators().push_back(ViewPropertyAnimator::runningPropertyAnimator(
      kPulsePhaseDuration, 0, kEaseOut, [button] { pressDownTransforms(button); },
      [button](platform::ui::AnimatingPosition) { startPulseAnimator(button); }));
}

void startPulseAnimator(const MainButton& button) {
  // The loading flag is deliberately not tested: if it is cleared during a press, this phase must
  // still run to undo the scaling.
  if (buttonViewsAreGone(button)) return;
  runningAnimators().push_back(ViewPropertyAnimator::runningPropertyAnimator(
      kPulsePhaseDuration, 0, kEaseOut, [button] { resetPressTransforms(button); },
      [button](platform::ui::AnimatingPosition) { startPressAnimator(button); }));
}

void rotatePulseOval(const MainButton& button) {
  if (buttonViewsAreGone(button)) return;
  auto oval = requiredOutlet(button->mainPulseOvalView, kButton, "mainPulseOvalView");
  // Adds half a turn to the current transform rather than setting an angle, so two successive
  // phases make a full circle.
  oval->setTransform(oval->transform().rotated(std::numbers::pi));
}

// Repeats by calling itself on completion, independently of the press and release chain; linear
// timing avoids a slowdown at each half turn.
void startLoadingAnimator(const MainButton& button) {
  if (!button->isLoading || buttonViewsAreGone(button)) return;
  runningAnimators().push_back(ViewPropertyAnimator::runningPropertyAnimator(
      kPulsePhaseDuration, 0, kLinear, [button] { rotatePulseOval(button); },
      [button](platform::ui::AnimatingPosition) { startLoadingAnimator(button); }));
}

void stopRunningAnimators() {
  auto& list = runningAnimators();
  std::vector<std::shared_ptr<ViewPropertyAnimator>> running;
  for (const auto& animator : list)
    if (animator && animator->isRunning()) running.push_back(animator);
  // The shared list is replaced first and the loop walks the local copy, because a completion
  // handler may append a new animator while one is being finished. Clear `isLoading` before
  // calling this, or such handlers can start the loading chains again.
  list = running;
  for (const auto& animator : running) {
    animator->stopAnimation(false);
    animator->finishAnimation(platform::ui::AnimatingPosition::current);
  }
}

void applyHighlightTransforms(platform::ui::GestureRecognizerState state,
                              const MainButton& button) {
  using platform::ui::GestureRecognizerState;
  const bool pressed =
      state == GestureRecognizerState::began || state == GestureRecognizerState::changed;
  const bool released =
      state == GestureRecognizerState::ended || state == GestureRecognizerState::cancelled;
  // Other gesture states leave the look as it is, so the highlight changes only on a press or a
  // release.
  if (!pressed && !released) return;
  auto inner = requiredOutlet(button->mainInnerContainerView, kButton, "mainInnerContainerView");
  auto outer = requiredOutlet(button->mainOuterContainerView, kButton, "mainOuterContainerView");
  inner->layer()->setShadowRadius(pressed ? 2 : 5);
  inner->layer()->setShadowOpacity(pressed ? 0.2 : 0.4);
  scaleWithSubviews(outer,
                    pressed ? AffineTransform::makeScale(0.98, 0.98) : AffineTransform::identity());
}

// Sets the enlarged, half-transparent starting look that settleBadge then animates away, so it has
// to be applied first.
void popBadge(const std::shared_ptr<View>& view) {
  scaleWithSubviews(view, AffineTransform::makeScale(1.2, 1.2));
  view->setAlpha(0.5);
}

void settleBadge(const std::shared_ptr<View>& view, const MainButton& button, bool autoHide,
                 std::function<void()> completion) {
  // Remembers which badge this call belongs to. If the counter goes from 4 to 5 before the delayed
  // hide fires, the values differ and the newer badge is left alone, without calling `completion`.
  const uint64_t generation = button->topBadgeGeneration;
  View::animate(
      0.1, 0, kEaseOut,
      [view] {
        scaleWithSubviews(view, AffineTransform::identity());
        view->setAlpha(1);
      },
      [view, button, autoHide, generation, completion](bool) {
        // Without auto-hide the badge stays and `completion` is never called; it reports the end
        // of the fade-out, not of the settling.
        if (!autoHide) return;
        // The wait starts once the 0.1 second settling is over, so the fade begins about 2.1
        // seconds after the call.
        platform::dispatch::RunLoop::main().asyncAfter(2.0, [view, button, generation, completion] {
          // A badge written since this one settled stays.
          if (button->topBadgeGeneration != generation) return;
          if (button->clearTopBadge) button->clearTopBadge();
          View::animate(
              0.2, 0, kEaseOut, [view] { view->setAlpha(0); },
              [completion](bool) {
                if (completion) completion();
              });
        });
      });
}

void ToolbarSeparatorView::awakeFromNib() {
  View::awakeFromNib();
  // Needs `lineView` to be connected by now; the nib factory below assigns it before returning the
  // separator.
  requiredOutlet(lineView, "ToolbarSeparatorView", "lineView")
      ->setBackgroundColor(ColorAsset::named("ToolbarSeparatorColor").color());
  setBackgroundColor(platform::ui::Color::clear());
  translatesAutoresizingMaskIntoConstraints = true;
  // With both side margins flexible and the width fixed, the separator keeps its relative
  // horizontal place while its height follows the parent.
  autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                     platform::ui::AutoresizingMask::flexibleRightMargin |
                     platform::ui::AutoresizingMask::flexibleHeight;
}

void registerToolbarSeparatorNib() {
  platform::ui::Nib::registerNib("ToolbarSeparatorView", [](platform::ui::NibLoadContext& nib) {
    auto separator = nib.make<ToolbarSeparatorView>();
    separator->setFrame(platform::ui::Rect(0, 0, 1, 30));
    auto line = nib.make<View>();
    // Leaves 4 points above and below in the 30 point separator. Only the height flexes, so those
    // margins hold: at height 40 the line becomes 32.
    line->setFrame(platform::ui::Rect(0, 4, 1, 22));
    line->autoresizingMask = platform::ui::AutoresizingMask::flexibleHeight;
    separator->addSubview(line);
    separator->lineView = line;
    return std::vector<std::shared_ptr<platform::ui::Responder>>{separator};
  });
}

}  // namespace stilora
