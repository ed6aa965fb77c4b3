/*
 * Takes a controller through loading its view on demand, joining a parent, appearing and
 * disappearing, and presenting or dismissing another controller. Parents own their children and
 * presenters own what they present, while the links back are raw pointers cleared by hand. A
 * presentation has two halves: the call itself links the controllers, builds the container and
 * fires the will- hooks, and a finish callback on the main run loop fires the did- hooks and the
 * completion. The coordinator on the presented controller spans both halves, and
 * pendingAppearance_ pairs each begin with its end.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Bars.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Hosts presented views above the presenter's window content and lets the
// presentation controller take part in its layout.
class TransitionContainerView : public View {
 public:
  using View::View;
  std::string className() const override { return "TransitionView"; }
  // Weak, so a container still in the window does not keep its presentation controller alive;
  // layout is then that of a plain View.
  std::weak_ptr<PresentationController> controller;
  void layoutSubviews() override {
    auto pc = controller.lock();
    if (pc) pc->containerViewWillLayoutSubviews();
    View::layoutSubviews();
    if (pc) pc->containerViewDidLayoutSubviews();
  }
};

}  // namespace

ViewController::ViewController() = default;

// The view, the children and the presented controller hold raw pointers to this object that would
// dangle after it is gone. The view is checked first because it may belong to another controller
// by now.
ViewController::~ViewController() {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  for (auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

uint64_t ViewController::supportedInterfaceOrientations() const {
  return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::pad
             ? InterfaceOrientationMask::all
             : InterfaceOrientationMask::allButUpsideDown;
}

// While loading_ is set, a nested call from loadView or an embed returns view_ as it stands,
// possibly null, instead of starting a second load.
std::shared_ptr<View> ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    // Embedded controllers are prepared and placed before `viewDidLoad`.
    auto embeds = std::move(embeds_);
    // The segues were moved out first, so each runs once and one added during the loop cannot
    // disturb the vector being walked.
    embeds_.clear();
    for (auto& embed : embeds) {
      auto destination = embed.makeDestination ? embed.makeDestination() : nullptr;
      if (!destination) continue;
      // Must come before destination->view(), so the destination can be configured before its own
      // viewDidLoad runs.
      prepare(StoryboardSegue{embed.identifier, sharedController(), destination}, this);
      // Without a container the destination still becomes a child and loads its view, but the view
      // is not placed anywhere.
      auto container = embed.container ? embed.container() : nullptr;
      addChild(destination);
      auto childView = destination->view();
      if (container) {
        childView->setFrame(container->bounds());
        childView->autoresizingMask =
            AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
        container->addSubview(childView);
      }
      // addChild sends only willMove; the matching didMove waits until the view is in its
      // container.
      destination->didMove(this);
    }
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

// Passing null puts the controller back in the unloaded state, and the next view() loads again. A
// style override set before the view existed is applied here; an unspecified one is not pushed, so
// it leaves the view's own setting alone.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) {
    view_->setViewController(this);
    if (overrideStyle_ != UserInterfaceStyle::unspecified)
      view_->setOverrideUserInterfaceStyle(overrideStyle_);
  }
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

// This is how the size change reaches the children, so an override that skips the base version
// cuts them off.
void ViewController::viewWillTransition(Size size,
                                        const std::shared_ptr<TransitionCoordinator>& coordinator) {
  for (auto& child : children_) child->viewWillTransition(size, coordinator);
}

// Answers without loading the view: until there is one, the context's base traits are used with
// the override laid over them.
TraitCollection ViewController::traitCollection() const {
  if (view_) return view_->traitCollection();
  TraitCollection traits = Context::current().baseTraits();
  if (overrideStyle_ != UserInterfaceStyle::unspecified) traits.userInterfaceStyle = overrideStyle_;
  return traits;
}

void ViewController::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
  overrideStyle_ = style;
  if (view_) view_->setOverrideUserInterfaceStyle(style);
}

// Repeats are ignored, whether that direction is already pending or already reached. The opposite
// direction replaces a pending one: begin(true) followed by begin(false) fires viewWillAppear and
// viewWillDisappear, and the single end then fires only viewDidDisappear.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  if (pendingAppearance_ && *pendingAppearance_ == isAppearing) return;
  if (!pendingAppearance_ && appeared_ == isAppearing) return;
  pendingAppearance_ = isAppearing;
  if (isAppearing) {
    // Loading comes first, so viewDidLoad has run by the time viewWillAppear is called.
    loadViewIfNeeded();
    viewWillAppear(animated);
  } else {
    viewWillDisappear(animated);
  }
  // Iterates over a copy because a hook may add or remove children, which would invalidate the
  // iterators.
  auto children = children_;
  for (auto& child : children) child->beginAppearanceTransition(isAppearing, animated);
}

// Does nothing without a matching begin, so presentation code can call it on a presenter that
// never started to disappear. State is settled before the hook runs, so the hook may begin a new
// transition. The did- hooks receive false because the animated flag is not stored.
void ViewController::endAppearanceTransition() {
  if (!pendingAppearance_) return;
  const bool isAppearing = *pendingAppearance_;
  pendingAppearance_.reset();
  appeared_ = isAppearing;
  if (isAppearing)
    viewDidAppear(false);
  else
    viewDidDisappear(false);
  auto children = children_;
  for (auto& child : children) child->endAppearanceTransition();
}

// Null, the controller itself and a child already here are ignored, and a child of another parent
// leaves that one first. willMove runs before the link exists; didMove is left to the caller.
void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  if (child->parent_) child->removeFromParent();
  child->willMove(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParent() {
  ViewController* parent = parent_;
  if (!parent) return;
  // The parent's vector may hold the last strong reference, and erasing it would destroy this
  // object before didMove runs.
  auto keep = sharedController();
  parent_ = nullptr;
  std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
  didMove(nullptr);
}

// Uses the view only if it is already loaded. A presented controller whose view has no superview
// falls back to its presenter.
Responder* ViewController::next() const {
  if (view_ && view_->superviewRaw()) return view_->superviewRaw();
  if (presenting_) return presenting_;
  return nullptr;
}

NavigationItem& ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_unique<NavigationItem>();
  return *navigationItem_;
}

// The search starts at the parent, so a navigation controller does not find itself, and the
// nearest one wins.
NavigationController* ViewController::navigationController() const {
  for (ViewController* c = parent_; c; c = c->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
  return nullptr;
}

// A presentation stores its coordinator on the presented side only. Looking at both the controller
// and what it presents at every level lets either side, and their descendants, find the same
// object.
std::shared_ptr<TransitionCoordinator> ViewController::transitionCoordinator() const {
  for (const ViewController* c = this; c; c = c->parent_) {
    if (c->coordinator_) return c->coordinator_;
    if (c->presented_ && c->presented_->coordinator_) return c->presented_->coordinator_;
  }
  return nullptr;
}

// Returns without calling the completion if there is nothing to present, this controller already
// presents something, or the other is already presented.
void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
  if (!controller || presented_ || controller->presenting_) return;
  auto self = sharedController();
  presented_ = controller;
  controller->presenting_ = this;

  auto delegate = controller->transitioningDelegate.lock();
  const bool custom = controller->modalPresentationStyle == ModalPresentationStyle::custom;
  std::shared_ptr<PresentationController> pc;
  std::shared_ptr<AnimatedTransitioning> animator;
  // The delegate is consulted only for the custom style, and a null presentation controller from
  // it falls through to the default below.
  if (custom && delegate) {
    pc = delegate->presentationController(controller, self, self);
    if (animated) animator = delegate->animationControllerForPresented(controller, self, self);
  }
  if (!pc) pc = std::make_shared<PresentationController>(controller, self);
  controller->presentationController_ = pc;

  // The container covers the presenter's window.
  Window* window = viewWindow();
  auto container = std::make_shared<TransitionContainerView>(window ? window->bounds()
                                                                    : Screen::main().bounds());
  container->controller = pc;
  container->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  if (window) window->addSubview(container);
  pc->setContainerView(container);

  // Filled in before transitionDuration is asked, since the animator receives this context.
  // Without an animator an animated presentation lasts 0.3, and an unanimated one 0.
  auto context = std::make_shared<TransitionContext>();
  context->container_ = container;
  context->from_ = self;
  context->to_ = controller;
  context->animated_ = animated;
  const double duration = !animated ? 0 : animator ? animator->transitionDuration(*context) : 0.3;
  // Must be set before presentationTransitionWillBegin, where the presentation controller looks it
  // up to animate alongside.
  controller->coordinator_ = std::make_shared<TransitionCoordinator>(duration);

  pc->presentationTransitionWillBegin();
  controller->beginAppearanceTransition(true, animated);
  if (modalPresentationStyle != ModalPresentationStyle::overFullScreen &&
      controller->modalPresentationStyle == ModalPresentationStyle::fullScreen)
    beginAppearanceTransition(false, animated);

  // Weak on both sides, so a waiting callback keeps neither controller alive; if either is gone,
  // the did- hooks and the completion are skipped.
  std::weak_ptr<ViewController> weakPresented = controller;
  std::weak_ptr<ViewController> weakSelf = self;
  auto finish = [weakSelf, weakPresented, completion](bool) {
    auto presenter = weakSelf.lock();
    auto presented = weakPresented.lock();
    if (!presenter || !presented) return;
    presenter->finishPresentation(presented, completion);
  };
  if (animator) {
    // Set before the animator starts, because completeTransition copies it. Adding the presented
    // view to the container is left to the animator on this path.
    context->onComplete_ = finish;
    animator->animateTransition(*context);
  } else {
    auto presentedView = controller->view();
    presentedView->setFrame(pc->frameOfPresentedViewInContainerView());
    container->addSubview(presentedView);
    dispatch::RunLoop::main().asyncAfter(duration, [finish] { finish(true); });
  }
}

void ViewController::finishPresentation(const std::shared_ptr<ViewController>& controller,
                                        std::function<void()> completion) {
  if (auto pc = controller->presentationController_) pc->presentationTransitionDidEnd(true);
  controller->endAppearanceTransition();
  endAppearanceTransition();
  // Moving the pointer out empties coordinator_ first, so completions no longer see a running
  // transition. They run after the did- hooks and before the caller's completion.
  if (auto coordinator = std::move(controller->coordinator_)) coordinator->finish();
  if (completion) completion();
}

// A controller that presents nothing passes the request to its presenter, or else up to its
// parent, so a child deep inside a sheet can close that sheet. With neither, nothing happens.
void ViewController::dismiss(bool animated, std::function<void()> completion) {
  if (!presented_) {
    // A presented controller, or a child of one, asks its presenter.
    if (presenting_) {
      presenting_->dismiss(animated, std::move(completion));
    } else if (parent_) {
      parent_->dismiss(animated, std::move(completion));
    }
    return;
  }
  auto self = sharedController();
  auto controller = presented_;
  // A controller that presents another dismisses that one first.
  if (controller->presented_) controller->presented_->dismiss(false);
  auto pc = controller->presentationController_;
  auto delegate = controller->transitioningDelegate.lock();
  std::shared_ptr<AnimatedTransitioning> animator;
  if (animated && delegate && controller->modalPresentationStyle == ModalPresentationStyle::custom)
    animator = delegate->animationControllerForDismissed(controller);

  auto context = std::make_shared<TransitionContext>();
  context->container_ = pc ? pc->containerView() : nullptr;
  context->from_ = controller;
  context->to_ = self;
  context->animated_ = animated;
  const double duration = !animated ? 0 : animator ? animator->transitionDuration(*context) : 0.3;
  controller->coordinator_ = std::make_shared<TransitionCoordinator>(duration);

  if (pc) pc->dismissalTransitionWillBegin();
  controller->beginAppearanceTransition(false, animated);
  // Only a presenter that had disappeared comes back; one that stayed visible under a sheet gets
  // no appearance calls.
  if (!appeared_) beginAppearanceTransition(true, animated);

  std::weak_ptr<ViewController> weakSelf = self;
  // The presented controller and its presentation controller are captured strongly because the
  // links that own them are dropped below. The presenter is weak, and the teardown still runs
  // without it.
  auto finish = [weakSelf, controller, pc, completion](bool) {
    auto presenter = weakSelf.lock();
    if (pc) pc->dismissalTransitionDidEnd(true);
    if (auto v = controller->viewIfLoaded()) v->removeFromSuperview();
    if (pc) {
      if (auto container = pc->containerView()) container->removeFromSuperview();
    }
    controller->endAppearanceTransition();
    if (presenter) {
      presenter->endAppearanceTransition();
      if (presenter->presented_ == controller) presenter->presented_.reset();
    }
    // present() refuses a controller whose presenting_ is set. With the links cleared before the
    // completion runs, that completion may present again.
    controller->presenting_ = nullptr;
    if (auto coordinator = std::move(controller->coordinator_)) coordinator->finish();
    controller->presentationController_.reset();
    if (completion) completion();
  };
  if (animator) {
    context->onComplete_ = finish;
    animator->animateTransition(*context);
  } else {
    dispatch::RunLoop::main().asyncAfter(duration, [finish] { finish(true); });
  }
}

// Presentation pieces -------------------------------------------------------

std::shared_ptr<View> TransitionContext::view(Key key) const {
  auto controller = viewController(key);
  return controller ? controller->view() : nullptr;
}

// Calls after the first are ignored. The callback is copied into the queued block, so it does not
// depend on this context still existing on the next turn.
void TransitionContext::completeTransition(bool didComplete) {
  if (completed_) return;
  completed_ = true;
  auto done = onComplete_;
  // Never inside the animator's call: the presentation ends on the next turn.
  dispatch::RunLoop::main().async([done, didComplete] {
    if (done) done(didComplete);
  });
}

// Both ends are held weakly because the presented controller owns this object, and a strong
// pointer back would form a cycle.
PresentationController::PresentationController(const std::shared_ptr<ViewController>& presented,
                                               const std::shared_ptr<ViewController>& presenting)
    : presented_(presented), presenting_(presenting) {}

std::shared_ptr<View> PresentationController::presentedView() const {
  auto presented = presented_.lock();
  return presented ? presented->view() : nullptr;
}

TraitCollection PresentationController::traitCollection() const {
  auto presenting = presenting_.lock();
  return presenting ? presenting->traitCollection() : Context::current().baseTraits();
}

ModalPresentationStyle PresentationController::presentationStyle() const {
  auto presented = presented_.lock();
  return presented ? presented->modalPresentationStyle : ModalPresentationStyle::fullScreen;
}

// Fills the container by default; present() reads it once when it places the view, so an override
// decides where a sheet sits.
Rect PresentationController::frameOfPresentedViewInContainerView() const {
  auto container = container_.lock();
  return container ? container->bounds() : Screen::main().bounds();
}

// The animation block runs inside this call, between beginRecording and endRecording, so the log
// entry must be appended first to supply the index. The completion waits for finish().
bool TransitionCoordinator::animateAlongsideTransition(
    std::function<void(TransitionCoordinator&)> animation,
    std::function<void(TransitionCoordinator&)> completion) {
  Context& context = Context::current();
  AnimationRecord record;
  record.kind = AnimationKind::alongsideTransition;
  record.duration = duration_;
  record.startTime = currentMediaTime();
  const size_t index = context.animationLog().append(std::move(record));
  context.beginRecording(index, nullptr);
  if (animation) animation(*this);
  context.endRecording();
  if (completion) {
    // finish() has already emptied the list, so a late completion is queued on the loop, with the
    // coordinator kept alive until it runs.
    if (finished_) {
      auto self = shared_from_this();
      dispatch::RunLoop::main().async([self, completion] { completion(*self); });
    } else {
      completions_.push_back(std::move(completion));
    }
  }
  return true;
}

// The flag is set and the list moved out before the loop, so a completion that registers another
// one takes the queued path instead of growing the vector being walked.
void TransitionCoordinator::finish() {
  finished_ = true;
  auto completions = std::move(completions_);
  completions_.clear();
  for (auto& c : completions) c(*this);
}

}  // namespace platform::ui
