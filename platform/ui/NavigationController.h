/*
 * Declares a container that shows one controller out of a stack, and the delegate that follows its
 * changes. The public calls that change the stack all end in the private `show`, which compares
 * the old top with the new one and does the view and delegate work.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Bars.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationController;

// Both methods have empty bodies, so a delegate overrides just the ones it needs.
class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShow(NavigationController& navigationController,
                        const std::shared_ptr<ViewController>& controller, bool animated) {
    (void)navigationController;
    (void)controller;
    (void)animated;
  }
  virtual void didShow(NavigationController& navigationController,
                       const std::shared_ptr<ViewController>& controller, bool animated) {
    (void)navigationController;
    (void)controller;
    (void)animated;
  }
};

// A stack of controllers; the top one's view fills the content area below
// the bar. Changes show at once; the delegate hears `willShow` at once and
// `didShow` on the next turn.
class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  explicit NavigationController(std::shared_ptr<ViewController> root);
  std::string className() const override { return "NavigationController"; }

  // Refers to the live stack, so copy it before a push or pop if the old contents are still
  // needed.
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::shared_ptr<ViewController> topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
  }
  std::shared_ptr<ViewController> visibleViewController() const;
  // Held weakly, so the owner must keep the delegate alive.
  std::weak_ptr<NavigationControllerDelegate> delegate;
  const std::shared_ptr<NavigationBar>& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);

  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  // Call after `stack_` has changed, passing the controller that was on top before.
  void show(const std::shared_ptr<ViewController>& previousTop, bool animated);
  // Bottom to top: the front is the root and the back is the one shown.
  std::vector<std::shared_ptr<ViewController>> stack_;
  // Null until `navigationBar()` is first called, so go through that method.
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
};

}  // namespace platform::ui
