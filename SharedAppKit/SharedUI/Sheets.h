/*
 * Declares the pieces of a custom sheet presentation. SheetPresentation is the entry point: it
 * keeps the options and creates a new presentation controller for each request, which then owns
 * its dimming view, while the animators hold no state of their own. Half sheets that should close
 * on a tap have to come from make, since the constructor alone attaches no recogniser.
 */
#pragma once

#include <memory>

#include "platform/ui/Presentation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace sharedappkit {

// A sheet that rises from the bottom edge across the screen's width, with
// rounded top corners and a dimmed background that may dismiss it on a tap.
class HalfSheetPresentationController : public platform::ui::PresentationController {
 public:
  // Smallest gap in points between the top of the screen and the sheet; taller content is cut to
  // the screen height less this value.
  static constexpr double requiredInset = 64;

  HalfSheetPresentationController(const std::shared_ptr<platform::ui::ViewController>& presented,
                                  const std::shared_ptr<platform::ui::ViewController>& presenting,
                                  bool dimmingViewTouchEnabled, double cornerRadius);
  // Ties the tap recogniser to this controller; call once it is shared.
  static std::shared_ptr<HalfSheetPresentationController> make(
      const std::shared_ptr<platform::ui::ViewController>& presented,
      const std::shared_ptr<platform::ui::ViewController>& presenting, bool dimmingViewTouchEnabled,
      double cornerRadius);

  double cornerRadius() const { return cornerRadius_; }
  const std::shared_ptr<platform::ui::View>& dimmingView() const { return dimmingView_; }

  platform::ui::ModalPresentationStyle presentationStyle() const override {
    return platform::ui::ModalPresentationStyle::custom;
  }
  platform::ui::Rect frameOfPresentedViewInContainerView() const override;
  void containerViewDidLayoutSubviews() override;
  void presentationTransitionWillBegin() override;
  void dismissalTransitionWillBegin() override;
  void dismissalTransitionDidEnd(bool completed) override;
  // Starts an animated dismissal through the presented controller, and does nothing once that is
  // gone.
  void dismissPresentedVC();

 private:
  double cornerRadius_;
  bool dimmingViewTouchEnabled_;
  // Created by the constructor and never replaced; it joins the container when a presentation
  // begins and leaves it when a dismissal ends.
  std::shared_ptr<platform::ui::View> dimmingView_;
};

// A centred card for wide screens.
class ModalSheetPresentationController : public platform::ui::PresentationController {
 public:
  // Taken off each dimension as a whole, so a card cut to the limit keeps 22 points on either
  // side.
  static constexpr double requiredInset = 44;
  // Shared by the layer's corners and the shadow path, which have to agree for the shadow to
  // follow the card's outline.
  static constexpr double cornerRadius = 15;

  ModalSheetPresentationController(const std::shared_ptr<platform::ui::ViewController>& presented,
                                   const std::shared_ptr<platform::ui::ViewController>& presenting);
  const std::shared_ptr<platform::ui::View>& dimmingView() const { return dimmingView_; }

  platform::ui::ModalPresentationStyle presentationStyle() const override {
    return platform::ui::ModalPresentationStyle::custom;
  }
  platform::ui::Rect frameOfPresentedViewInContainerView() const override;
  void containerViewDidLayoutSubviews() override;
  void presentationTransitionWillBegin() override;
  void dismissalTransitionWillBegin() override;
  void dismissalTransitionDidEnd(bool completed) override;

 private:
  std::shared_ptr<platform::ui::View> dimmingView_;
};

// Brings the card up from 50 points below its place while it fades in.
class ModalSheetPresentationAnimator : public platform::ui::AnimatedTransitioning {
 public:
  // Has to equal the longer of the two animations that animateTransition starts, the 0.8 second
  // movement.
  double transitionDuration(const platform::ui::TransitionContext&) const override { return 0.8; }
  void animateTransition(platform::ui::TransitionContext& context) override;
};

// Moves the card 50 points down while fading it out, then takes its view out of the hierarchy.
class ModalSheetsDismissAnimator : public platform::ui::AnimatedTransitioning {
 public:
  // The same length as the single animation in animateTransition; change both together.
  double transitionDuration(const platform::ui::TransitionContext&) const override { return 0.3; }
  void animateTransition(platform::ui::TransitionContext& context) override;
};

// The transitioning delegate of a custom presentation: the centred modal
// sheet for a regular-width source when asked for, the half sheet otherwise.
class SheetPresentation : public platform::ui::ViewControllerTransitioningDelegate {
 public:
  SheetPresentation(bool displayModallyOnLargeScreen, double cornerRadius,
                    bool dimmingViewTouchEnabled)
      : displayModallyOnLargeScreen_(displayModallyOnLargeScreen),
        cornerRadius_(cornerRadius),
        dimmingViewTouchEnabled_(dimmingViewTouchEnabled) {}

  std::shared_ptr<platform::ui::PresentationController> presentationController(
      const std::shared_ptr<platform::ui::ViewController>& presented,
      const std::shared_ptr<platform::ui::ViewController>& presenting,
      const std::shared_ptr<platform::ui::ViewController>& source) override;
  std::shared_ptr<platform::ui::AnimatedTransitioning> animationControllerForPresented(
      const std::shared_ptr<platform::ui::ViewController>& presented,
      const std::shared_ptr<platform::ui::ViewController>& presenting,
      const std::shared_ptr<platform::ui::ViewController>& source) override;
  std::shared_ptr<platform::ui::AnimatedTransitioning> animationControllerForDismissed(
      const std::shared_ptr<platform::ui::ViewController>& dismissed) override;

 private:
  // Decides the kind of sheet for all three delegate methods, so that controller and animators
  // follow one rule; null gives false.
  bool usesModalSheet(const platform::ui::ViewController* controller) const;

  // Fixed for the delegate's lifetime, so between presentation and dismissal only a change of size
  // class can alter the choice.
  const bool displayModallyOnLargeScreen_;
  const double cornerRadius_;
  const bool dimmingViewTouchEnabled_;
};

}  // namespace sharedappkit
