/*
 * Runs a stack of view controllers under a navigation bar. Every change to the stack notes the old
 * top, edits `stack_` and then calls `show`, which swaps the views, sends the appearance calls and
 * tells the delegate. Before the view loads, changes affect only the stack, parenting and
 * delegate; `loadView` later replays the stack to put the top view in place. The second half holds
 * bar button items, which run an action unless they are disabled or their target has gone.
 */
#include "platform/ui/NavigationController.h"

#include "platform/dispatch/RunLoop.h"

namespace platform::ui {

namespace {
constexpr double kBarHeight = 44;
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // Only stored here: `loadView` makes it a child and shows it.
  if (root) stack_.push_back(std::move(root));
}

void NavigationController::loadView() {
  setView(std::make_shared<View>(Screen::main().bounds()));
  auto v = viewIfLoaded();
  v->addSubview(navigationBar());
  // Controllers given before the view loaded become children now.
  auto stack = stack_;
  // The stack must be empty before the replay. Otherwise `setViewControllers` would see the same
  // top before and after, and `show` would return without inserting its view.
  stack_.clear();
  setViewControllers(stack, false);
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
  // Built on first use, so the bar can be configured or hidden before the view is loaded.
  if (!bar_)
    bar_ = std::make_shared<NavigationBar>(Rect{0, 0, Screen::main().bounds().width(), kBarHeight});
  return bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  navigationBar()->setHidden(hidden);
  if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  if (!top) return nullptr;
  auto shown = top;
  while (shown->presentedViewController()) shown = shown->presentedViewController();
  return shown;
}

void NavigationController::viewDidLayoutSubviews() {
  auto v = viewIfLoaded();
  if (!v) return;
  const Rect b = v->bounds();
  const double top = v->safeAreaInsets().top;
  navigationBar()->setFrame({0, top, b.width(), kBarHeight});
  // With a top inset of 20 the bar sits at 20 and content starts at 64, so a view 800 high leaves
  // 736 for it. With the bar hidden, content starts at 0 and runs under the inset as well.
  const double contentTop = barHidden_ ? 0 : top + kBarHeight;
  if (auto shown = topViewController(); shown && shown->isViewLoaded())
    shown->viewIfLoaded()->setFrame({0, contentTop, b.width(), b.height() - contentTop});
}

// Expects `stack_` to be changed already and `previous` to be the old top, which may be null. If
// the top is the same, nothing is sent or moved, as when only controllers further down were
// replaced.
void NavigationController::show(const std::shared_ptr<ViewController>& previous, bool animated) {
  auto top = topViewController();
  if (top == previous) return;
  auto d = delegate.lock();
  if (top && d) d->willShow(*this, top, animated);
  const bool visible = isAppearing();
  if (previous) {
    // The begin and end calls enclose the view's removal and are sent only while this controller
    // is itself appearing.
    if (visible) previous->beginAppearanceTransition(false, animated);
    if (auto pv = previous->viewIfLoaded()) pv->removeFromSuperview();
    if (visible) previous->endAppearanceTransition();
  }
  if (top && isViewLoaded()) {
    if (visible) top->beginAppearanceTransition(true, animated);
    // Inserted below the bar so that content never covers it.
    viewIfLoaded()->insertSubviewBelow(top->view(), navigationBar().get());
    navigationBar()->topItem = &top->navigationItem();
    viewIfLoaded()->setNeedsLayout();
    if (visible) top->endAppearanceTransition();
  }
  if (top && d) {
    std::weak_ptr<NavigationControllerDelegate> weakDelegate = d;
    std::weak_ptr<ViewController> weakTop = top;
    // Despite its name this is a strong pointer, but it ends with this function. The queued block
    // captures only weak ones, so it keeps nothing alive and skips `didShow` if the delegate,
    // controller or navigation controller has gone.
    auto weakSelf = std::static_pointer_cast<NavigationController>(sharedController());
    std::weak_ptr<NavigationController> weakNav = weakSelf;
    dispatch::RunLoop::main().async([weakDelegate, weakTop, weakNav, animated] {
      auto dd = weakDelegate.lock();
      auto tt = weakTop.lock();
      auto nn = weakNav.lock();
      if (dd && tt && nn) dd->didShow(*nn, tt, animated);
    });
  }
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list,
                                              bool animated) {
  auto previous = topViewController();
  // Controllers that are also in the new list keep their parent, so they are not detached and
  // added again.
  for (auto& old : stack_)
    if (std::find(list.begin(), list.end(), old) == list.end()) {
      old->willMove(nullptr);
      old->removeFromParent();
    }
  stack_.clear();
  for (auto& c : list) {
    if (c->parent() != this) addChild(c);
    stack_.push_back(c);
    c->didMove(this);
  }
  show(previous, animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
  if (!controller) return;
  auto previous = topViewController();
  addChild(controller);
  stack_.push_back(controller);
  controller->didMove(this);
  show(previous, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  // The root is never popped, so a stack of one stays as it is and the caller gets null.
  if (stack_.size() <= 1) return nullptr;
  auto previous = topViewController();
  stack_.pop_back();
  previous->willMove(nullptr);
  show(previous, animated);
  // Detached only after `show`, so the controller is still a child while its view leaves and its
  // appearance calls run.
  previous->removeFromParent();
  return previous;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(
    bool animated) {
  std::vector<std::shared_ptr<ViewController>> popped;
  if (stack_.size() <= 1) return popped;
  auto previous = topViewController();
  // Keeps stack order: from A, B, C this returns B, C and leaves A. Only C's view needs removing
  // by `show`, as B's went when C covered it.
  popped.assign(stack_.begin() + 1, stack_.end());
  stack_.resize(1);
  for (auto& c : popped) c->willMove(nullptr);
  show(previous, animated);
  for (auto& c : popped) c->removeFromParent();
  return popped;
}

BarButtonItem::BarButtonItem(SystemItem item, std::weak_ptr<void> target,
                             std::function<void()> action)
    : systemItem(item), target_(std::move(target)), action_(std::move(action)) {
  // Recorded now because an expired pointer later looks the same whether a target was never given
  // or has died. Without a target the action still runs; with a dead one `sendAction` does
  // nothing.
  hasTarget_ = !target_.expired();
  if (item == SystemItem::done) {
    title = "Done";
    style = Style::done;
  }
}

BarButtonItem::BarButtonItem(std::string t, Style s, std::weak_ptr<void> target,
                             std::function<void()> action)
    : title(std::move(t)), style(s), target_(std::move(target)), action_(std::move(action)) {
  hasTarget_ = !target_.expired();
}

void BarButtonItem::sendAction() const {
  if (!isEnabled || !action_) return;
  if (hasTarget_ && target_.expired()) return;
  action_();
}

}  // namespace platform::ui
