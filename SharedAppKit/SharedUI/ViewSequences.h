#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/ui/Bars.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace sharedappkit {

// One step of a flow.
struct ViewSequenceElement {
  // How a controller enters a navigation stack that is already on screen.
  enum class SequenceNavigationType { push, set };
  struct ShowViewController {
    std::shared_ptr<platform::ui::ViewController> viewController;
    SequenceNavigationType navigationType = SequenceNavigationType::push;
  };
  struct PostNotification {
    std::string name;
  };
  struct RunClosure {
    std::function<void()> closure;
  };
  std::variant<ShowViewController, PostNotification, RunClosure> step;
};

class ViewSequence {
 public:
  virtual ~ViewSequence() = default;
  virtual std::optional<ViewSequenceElement> nextViewSequenceElement() = 0;
  virtual bool hasNextElement() const = 0;
};

// A first-in, first-out queue of steps; each step taken is removed, so a
// sequence runs once.
class ViewSequenceController final : public ViewSequence {
 public:
  // Whether the navigation controllers a sequence presents cover the screen
  // (otherwise they are form sheets). Process-wide.
  static bool shouldPresentInitialVCInFullScreen;

  void append(ViewSequenceElement element) { elements_.push_back(std::move(element)); }
  std::optional<ViewSequenceElement> nextViewSequenceElement() override;
  bool hasNextElement() const override { return !elements_.empty(); }

 private:
  std::deque<ViewSequenceElement> elements_;
};

// Adopted by the controllers that run a flow.
class ViewSequenceViewController {
 public:
  virtual ~ViewSequenceViewController() = default;
  virtual std::shared_ptr<ViewSequence> viewSequence() const = 0;
  virtual void setViewSequence(std::shared_ptr<ViewSequence> sequence) = 0;
};

// Cleans up presented screens, hands the request to a parent that runs a
// flow, takes the next step, or closes the flow. `receiver` need not be a
// view controller; one that is not only calls the completion.
void showNextViewController(const std::shared_ptr<ViewSequenceViewController>& receiver,
                            bool initialPresentation, bool animated,
                            std::function<void()> completion = nullptr);

// A controller adopting this asks for the dark-content (default) status bar.
class DarkStatusBarStyledViewController {
 public:
  virtual ~DarkStatusBarStyledViewController() = default;
};

class NavigationController : public platform::ui::NavigationController {
 public:
  using platform::ui::NavigationController::NavigationController;
  std::string className() const override { return "NavigationController"; }
  platform::ui::StatusBarStyle preferredStatusBarStyle() const override;
  uint64_t supportedInterfaceOrientations() const override;
};

class PortraitOnlyNavigationViewController : public platform::ui::NavigationController {
 public:
  using platform::ui::NavigationController::NavigationController;
  std::string className() const override { return "PortraitOnlyNavigationViewController"; }
  platform::ui::StatusBarStyle preferredStatusBarStyle() const override;
  uint64_t supportedInterfaceOrientations() const override;
};

// A navigation bar tinted brand blue in the light appearance and black in
// the dark one. Made without a frame, it keeps the platform's tint.
class LaunchNavigationBar : public platform::ui::NavigationBar {
 public:
  LaunchNavigationBar() = default;
  explicit LaunchNavigationBar(const platform::ui::Rect& frame);
  std::string className() const override { return "LaunchNavigationBar"; }
};

}  // namespace sharedappkit
