/*
 * Places, dims and animates two kinds of sheet and chooses between them. SheetPresentation asks
 * usesModalSheet and hands out either a half sheet or a centred card, the card with its own
 * animators. Each presentation controller adds its dimming view when the presentation begins,
 * fades it with the transition, refits it and the sheet at each container layout, and removes it
 * when the dismissal ends. The blocks given to the coordinator and the tap recogniser hold the
 * controller weakly, while the animators' completion blocks own the transition context until they
 * have run.
 */
#include "SharedAppKit/SharedUI/Sheets.h"

#include <algorithm>

#include "platform/ui/Context.h"
#include "platform/ui/GestureRecognizer.h"

namespace sharedappkit {

using namespace platform::ui;

namespace {
constexpr uint64_t kEaseOut = AnimationOptions::curveEaseOut;
// Adds user interaction during the animation; used for the card's fade-in and its dismissal, while
// the slide-in uses the plain curve.
constexpr uint64_t kEaseOutInteractive =
    AnimationOptions::curveEaseOut | AnimationOptions::allowUserInteraction;

// Fades the dimming view alongside the running transition; the block holds
// the presentation controller weakly.
void fadeDimmingAlongside(PresentationController& controller, const std::shared_ptr<View>& dimming,
                          double alpha) {
  auto presented = controller.presentedViewController();
  auto coordinator = presented ? presented->transitionCoordinator() : nullptr;
  // Without a presented controller or a running transition there is nothing to fade alongside, and
  // the alpha stays as it is.
  if (!coordinator) return;
  std::weak_ptr<PresentationController> weak = controller.shared_from_this();
  std::weak_ptr<View> weakDimming = dimming;
  coordinator->animateAlongsideTransition(
      [weak, weakDimming, alpha](TransitionCoordinator&) {
        // Either object may be gone by the time the block runs, so both are locked first and a
        // missing one makes it do nothing.
        if (!weak.lock()) return;
        if (auto view = weakDimming.lock()) view->setAlpha(alpha);
      },
      nullptr);
}

void beginWithDimming(PresentationController& controller, const std::shared_ptr<View>& dimming) {
  if (auto container = controller.containerView()) container->addSubview(dimming);
  // Transparent before the fade is registered, so that the animation runs from 0 to 1.
  dimming->setAlpha(0);
  fadeDimmingAlongside(controller, dimming, 1);
}
}  // namespace

HalfSheetPresentationController::HalfSheetPresentationController(
    const std::shared_ptr<ViewController>& presented,
    const std::shared_ptr<ViewController>& presenting, bool dimmingViewTouchEnabled,
    double cornerRadius)
    : PresentationController(presented, presenting),
      cornerRadius_(cornerRadius),
      dimmingViewTouchEnabled_(dimmingViewTouchEnabled),
      dimmingView_(std::make_shared<View>()) {
  // Read once, when the controller is made, so a later change of style does not alter the shade.
  // White 0 is black: 40% opaque in light style and 60% otherwise, an unspecified style included.
  const bool light = traitCollection().userInterfaceStyle == UserInterfaceStyle::light;
  dimmingView_->setBackgroundColor(Color::white(0, light ? 0.4 : 0.6));
}

std::shared_ptr<HalfSheetPresentationController> HalfSheetPresentationController::make(
    const std::shared_ptr<ViewController>& presented,
    const std::shared_ptr<ViewController>& presenting, bool dimmingViewTouchEnabled,
    double cornerRadius) {
  auto controller = std::make_shared<HalfSheetPresentationController>(
      presented, presenting, dimmingViewTouchEnabled, cornerRadius);
  if (dimmingViewTouchEnabled) {
    // The block needs a weak pointer to the finished controller, which the constructor cannot
    // supply because no shared_ptr owns the object yet. A strong one would form a cycle from the
    // controller through its dimming view and recogniser back to itself.
    std::weak_ptr<HalfSheetPresentationController> weak = controller;
    controller->dimmingView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        std::weak_ptr<void>(controller), [weak](GestureRecognizer&) {
          if (auto self = weak.lock()) self->dismissPresentedVC();
        }));
  }
  return controller;
}

// Sits on the bottom edge of the main screen, not of the container, and keeps 64 points free
// above. On a screen 844 high a preferred height of 600 gives y = 244, while 900 is cut to 780 and
// gives y = 64. Without a presented controller the height is 0.
Rect HalfSheetPresentationController::frameOfPresentedViewInContainerView() const {
  const Rect screen = platform::ui::Screen::main().bounds();
  auto presented = presentedViewController();
  const double preferred = presented ? presented->preferredContentSize.height : 0;
  const double height = std::min(screen.height() - requiredInset, preferred);
  return {0, screen.maxY() - height, screen.width(), height};
}

void HalfSheetPresentationController::containerViewDidLayoutSubviews() {
  PresentationController::containerViewDidLayoutSubviews();
  auto container = containerView();
  // Covers the whole container, and gets an empty frame when there is none.
  dimmingView_->setFrame(container ? container->bounds() : Rect{});
  if (auto view = presentedView()) {
    view->setFrame(frameOfPresentedViewInContainerView());
    view->layer()->setCornerRadius(cornerRadius_);
    view->layer()->maskedCorners = RectCorner::topLeft | RectCorner::topRight;
    view->layer()->cornerCurve = CornerCurve::continuous;
  }
}

void HalfSheetPresentationController::presentationTransitionWillBegin() {
  PresentationController::presentationTransitionWillBegin();
  // The same corner settings as in the layout step, applied now so that they do not depend on a
  // layout having run.
  if (auto view = presentedView()) {
    view->layer()->maskedCorners = RectCorner::topLeft | RectCorner::topRight;
    view->layer()->setCornerRadius(cornerRadius_);
    view->layer()->cornerCurve = CornerCurve::continuous;
  }
  beginWithDimming(*this, dimmingView_);
}

void HalfSheetPresentationController::dismissalTransitionWillBegin() {
  PresentationController::dismissalTransitionWillBegin();
  // Only the fade starts here; the view stays in the container until dismissalTransitionDidEnd
  // takes it out.
  fadeDimmingAlongside(*this, dimmingView_, 0);
}

void HalfSheetPresentationController::dismissalTransitionDidEnd(bool completed) {
  PresentationController::dismissalTransitionDidEnd(completed);
  dimmingView_->removeFromSuperview();
}

void HalfSheetPresentationController::dismissPresentedVC() {
  if (auto presented = presentedViewController()) presented->dismiss(true);
}

ModalSheetPresentationController::ModalSheetPresentationController(
    const std::shared_ptr<ViewController>& presented,
    const std::shared_ptr<ViewController>& presenting)
    : PresentationController(presented, presenting), dimmingView_(std::make_shared<View>()) {
  dimmingView_->setBackgroundColor(Color::white(0, 0.4));
}

// Fits the preferred size into the container less 44 points in each direction, then halves what is
// left over to centre it. A container of 1024 by 768 at the origin and a preferred size of 540 by
// 900 give 540 by 724 at x = 242, y = 22.
Rect ModalSheetPresentationController::frameOfPresentedViewInContainerView() const {
  auto container = containerView();
  // Unlike the half sheet this measures the container, so without one the frame is empty.
  if (!container) return {};
  const Rect b = container->bounds();
  auto presented = presentedViewController();
  const Size preferred = presented ? presented->preferredContentSize : Size{};
  const double width = std::min(b.width() - requiredInset, preferred.width);
  const double height = std::min(b.height() - requiredInset, preferred.height);
  return {(b.maxX() - width) * 0.5, (b.maxY() - height) * 0.5, width, height};
}

void ModalSheetPresentationController::containerViewDidLayoutSubviews() {
  PresentationController::containerViewDidLayoutSubviews();
  auto container = containerView();
  dimmingView_->setFrame(container ? container->bounds() : Rect{});
  if (auto view = presentedView()) {
    view->setFrame(frameOfPresentedViewInContainerView());
    // Built from the bounds that the new frame has just produced, so it has to follow setFrame;
    // otherwise the shadow would keep the old size.
    view->layer()->shadowPath = Path::roundedRect(view->bounds(), cornerRadius);
  }
}

void ModalSheetPresentationController::presentationTransitionWillBegin() {
  PresentationController::presentationTransitionWillBegin();
  if (auto view = presentedView()) {
    view->layer()->setCornerRadius(cornerRadius);
    view->layer()->cornerCurve = CornerCurve::continuous;
  }
  beginWithDimming(*this, dimmingView_);
}

void ModalSheetPresentationController::dismissalTransitionWillBegin() {
  PresentationController::dismissalTransitionWillBegin();
  fadeDimmingAlongside(*this, dimmingView_, 0);
}

void ModalSheetPresentationController::dismissalTransitionDidEnd(bool completed) {
  PresentationController::dismissalTransitionDidEnd(completed);
  dimmingView_->removeFromSuperview();
}

void ModalSheetPresentationAnimator::animateTransition(TransitionContext& context) {
  auto to = context.viewController(TransitionContext::Key::to);
  auto container = context.containerView();
  if (!to || !container) return;
  auto view = to->view();
  container->addSubview(view);
  // Starting state for both animations below, 50 points low and transparent; it has to be set
  // before they begin.
  view->setTransform(AffineTransform::makeTranslation(0, 50));
  view->setAlpha(0);
  auto shared = context.shared_from_this();
  // Movement and fade run as separate animations of 0.8 and 0.3 seconds. Only the longer one
  // completes the transition, so the end of the fade does not cut the movement short.
  View::animate(
      0.8, 0, 0.4330127018922193, 0, kEaseOut,
      [view] { view->setTransform(AffineTransform::identity()); },
      [shared](bool finished) { shared->completeTransition(finished); });
  View::animate(0.3, 0, 1, 0, kEaseOutInteractive, [view] { view->setAlpha(1); });
}

void ModalSheetsDismissAnimator::animateTransition(TransitionContext& context) {
  auto from = context.viewController(TransitionContext::Key::from);
  if (!from) return;
  auto view = from->view();
  // Taken before the animation changes it, so the sheet moves 50 points down from its resting
  // place.
  const Rect frame = view->frame();
  auto shared = context.shared_from_this();
  View::animate(
      0.3, 0, 1, 0, kEaseOutInteractive,
      [view, frame] {
        view->setFrame(frame.offsetBy(0, 50));
        view->setAlpha(0);
      },
      [shared, view](bool finished) {
        // The block owns the view as well as the context, so the view is still valid after this
        // call even if completing the transition releases its controller.
        shared->completeTransition(finished);
        view->removeFromSuperview();
      });
}

bool SheetPresentation::usesModalSheet(const ViewController* controller) const {
  // A missing controller, another width class or the option switched off all lead to the half
  // sheet.
  return controller &&
         controller->traitCollection().horizontalSizeClass == UserInterfaceSizeClass::regular &&
         displayModallyOnLargeScreen_;
}

std::shared_ptr<PresentationController> SheetPresentation::presentationController(
    const std::shared_ptr<ViewController>& presented,
    const std::shared_ptr<ViewController>& presenting,
    const std::shared_ptr<ViewController>& source) {
  // The configured radius and tap option go to the half sheet alone; the card has a constant
  // radius and no tap recogniser.
  if (usesModalSheet(source.get()))
    return std::make_shared<ModalSheetPresentationController>(presented, presenting);
  return HalfSheetPresentationController::make(presented, presenting, dimmingViewTouchEnabled_,
                                               cornerRadius_);
}

std::shared_ptr<AnimatedTransitioning> SheetPresentation::animationControllerForPresented(
    const std::shared_ptr<ViewController>&, const std::shared_ptr<ViewController>&,
    const std::shared_ptr<ViewController>& source) {
  // Asks the same question of the same source as presentationController, so the card and its
  // animator come as a pair; the half sheet gets no animator from here.
  if (usesModalSheet(source.get())) return std::make_shared<ModalSheetPresentationAnimator>();
  return nullptr;
}

std::shared_ptr<AnimatedTransitioning> SheetPresentation::animationControllerForDismissed(
    const std::shared_ptr<ViewController>& dismissed) {
  // No source is passed on dismissal, so the dismissed controller's own size class decides.
  if (usesModalSheet(dismissed.get())) return std::make_shared<ModalSheetsDismissAnimator>();
  return nullptr;
}

}  // namespace sharedappkit
