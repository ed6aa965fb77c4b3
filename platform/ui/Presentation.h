/*
 * Declares the pieces through which a modal presentation can be customised. A transitioning
 * delegate may supply a presentation controller, which gives the presented view's frame and has
 * hooks around the transition, and animators, which are handed a context and end the transition
 * through it. A coordinator carries animations that run alongside, with their completions.
 * Contexts and presentation controllers hold views and view controllers weakly, so they never keep
 * them alive.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// What an animator sees of a running transition. Shared, so that an
// animation's completion can keep it until it completes the transition.
class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
 public:
  enum class Key { from, to };
  // Locks a weak reference, so the result is null once the container is gone; the returned pointer
  // keeps it alive for as long as the caller holds it.
  std::shared_ptr<View> containerView() const { return container_.lock(); }
  std::shared_ptr<ViewController> viewController(Key key) const {
    return key == Key::from ? from_.lock() : to_.lock();
  }
  std::shared_ptr<View> view(Key key) const;
  bool isAnimated() const { return animated_; }
  // A constant: passing false to completeTransition() does not change this answer.
  bool transitionWasCancelled() const { return false; }
  // Ends the transition; the presentation completes on the next turn.
  void completeTransition(bool didComplete);

 private:
  // Lets ViewController fill in the fields below, which have no public setters.
  friend class ViewController;
  std::weak_ptr<View> container_;
  std::weak_ptr<ViewController> from_, to_;
  bool animated_ = false;
  bool completed_ = false;
  std::function<void(bool)> onComplete_;
};

// The duration is asked with a const context, while animating gets a mutable one, because
// completeTransition() is not const.
class AnimatedTransitioning {
 public:
  virtual ~AnimatedTransitioning() = default;
  virtual double transitionDuration(const TransitionContext& context) const = 0;
  virtual void animateTransition(TransitionContext& context) = 0;
};

class PresentationController : public std::enable_shared_from_this<PresentationController> {
 public:
  PresentationController(const std::shared_ptr<ViewController>& presented,
                         const std::shared_ptr<ViewController>& presenting);
  virtual ~PresentationController() = default;

  std::shared_ptr<ViewController> presentedViewController() const { return presented_.lock(); }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  std::shared_ptr<View> containerView() const { return container_.lock(); }
  std::shared_ptr<View> presentedView() const;
  TraitCollection traitCollection() const;

  virtual ModalPresentationStyle presentationStyle() const;
  virtual Rect frameOfPresentedViewInContainerView() const;
  // This and the hooks below do nothing by default, so a subclass overrides just the moments it
  // cares about and need not call the base.
  virtual void containerViewWillLayoutSubviews() {}
  virtual void containerViewDidLayoutSubviews() {}
  virtual void presentationTransitionWillBegin() {}
  virtual void presentationTransitionDidEnd(bool completed) { (void)completed; }
  virtual void dismissalTransitionWillBegin() {}
  virtual void dismissalTransitionDidEnd(bool completed) { (void)completed; }

  // Stores a weak reference only, so something else must own the container; otherwise
  // containerView() returns null.
  void setContainerView(const std::shared_ptr<View>& container) { container_ = container; }

 private:
  std::weak_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::weak_ptr<View> container_;
};

// Each method returns null unless overridden, meaning the delegate has no object of that kind to
// offer. An implementer can therefore customise presenting without touching dismissal, and callers
// must accept null.
class ViewControllerTransitioningDelegate {
 public:
  virtual ~ViewControllerTransitioningDelegate() = default;
  virtual std::shared_ptr<PresentationController> presentationController(
      const std::shared_ptr<ViewController>& presented,
      const std::shared_ptr<ViewController>& presenting,
      const std::shared_ptr<ViewController>& source) {
    (void)presented;
    (void)presenting;
    (void)source;
    return nullptr;
  }
  virtual std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(
      const std::shared_ptr<ViewController>& presented,
      const std::shared_ptr<ViewController>& presenting,
      const std::shared_ptr<ViewController>& source) {
    (void)presented;
    (void)presenting;
    (void)source;
    return nullptr;
  }
  virtual std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(
      const std::shared_ptr<ViewController>& dismissed) {
    (void)dismissed;
    return nullptr;
  }
};

// Runs animations alongside a transition and calls completions when it
// ends.
class TransitionCoordinator : public std::enable_shared_from_this<TransitionCoordinator> {
 public:
  explicit TransitionCoordinator(double duration) : duration_(duration) {}
  double transitionDuration() const { return duration_; }
  // Derived from the duration alone: 0.3 is animated, while zero or a negative value is not.
  bool isAnimated() const { return duration_ > 0; }
  // The block runs at once, recorded as an alongside-transition animation;
  // the completion runs when the transition ends. Always true.
  bool animateAlongsideTransition(std::function<void(TransitionCoordinator&)> animation,
                                  std::function<void(TransitionCoordinator&)> completion);
  // Ends the transition: the completions run now.
  void finish();

 private:
  double duration_;
  bool finished_ = false;
  // Each callback receives the coordinator as an argument, so it need not capture a shared pointer
  // to it, which would form an ownership cycle through this vector.
  std::vector<std::function<void(TransitionCoordinator&)>> completions_;
};

}  // namespace platform::ui
