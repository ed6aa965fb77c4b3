/*
 * Runs a flow of screens by taking one step at a time from a queue and showing a controller,
 * posting a notification or running a closure. showNextViewController() first closes whatever the
 * receiver presents, then defers to a parent that runs a flow, and only then consumes a step. A
 * controller step goes through show(), which reuses the navigation stack or presents a new
 * wrapper, and a missing step goes through finish(). The navigation controllers below decide the
 * status bar style and orientations for the screens shown.
 */
#include "SharedAppKit/SharedUI/ViewSequences.h"

#include "SharedAppKit/SharedUI/Palette.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Context.h"

namespace sharedappkit {

using namespace platform::ui;

bool ViewSequenceController::shouldPresentInitialVCInFullScreen = false;

// The front element is moved out before pop_front() destroys it. An empty queue gives nullopt,
// which showNextViewController() takes as the end of the flow.
std::optional<ViewSequenceElement> ViewSequenceController::nextViewSequenceElement() {
  if (elements_.empty()) return std::nullopt;
  ViewSequenceElement next = std::move(elements_.front());
  elements_.pop_front();
  return next;
}

namespace {

// The flag is read on each call, so changing it affects later steps but not a controller already
// shown.
ModalPresentationStyle sequenceStyle() {
  return ViewSequenceController::shouldPresentInitialVCInFullScreen
             ? ModalPresentationStyle::fullScreen
             : ModalPresentationStyle::formSheet;
}

void show(ViewController& receiver, const std::shared_ptr<ViewController>& controller, bool set,
          bool initialPresentation, bool animated) {
  auto* navigation = receiver.navigationController();
  if (navigation && !initialPresentation) {
    ViewController* presenter = receiver.presentingViewController();
    if (!presenter) presenter = navigation->presentingViewController();
    // A custom-styled controller isn't put on the stack: the whole navigation controller is
    // dismissed and the presenter then presents the new one. The closure holds shared pointers to
    // both, so they outlive the dismissal. Without a presenter the step falls through to the
    // stack.
    if (controller->modalPresentationStyle == ModalPresentationStyle::custom && presenter) {
      auto keep = presenter->sharedController();
      navigation->dismiss(animated, [keep, controller] { keep->present(controller, true); });
      return;
    }
    navigation->modalPresentationStyle = sequenceStyle();
    if (set) {
      navigation->setViewControllers({controller}, animated);
    } else {
      navigation->pushViewController(controller, animated);
    }
    return;
  }
  // Reached without a navigation controller, and also for an initial presentation from inside one,
  // so a first screen gets its own stack.
  auto wrapper = std::make_shared<PortraitOnlyNavigationViewController>(controller);
  const bool phone = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::phone;
  wrapper->modalPresentationStyle =
      initialPresentation && phone ? ModalPresentationStyle::fullScreen : sequenceStyle();
  wrapper->isModalInPresentation = true;
  if (auto delegate =
          std::dynamic_pointer_cast<NavigationControllerDelegate>(receiver.sharedController()))
    wrapper->delegate = delegate;
  receiver.present(wrapper, animated);
}

// Popping needs at least two controllers, so that one remains, and a receiver with no sequence at
// all. A sequence that has merely run out dismisses instead, even deep in a stack. After a pop the
// completion runs at once; a dismissal receives it as its own.
void finish(ViewController& receiver, ViewSequenceViewController& sequenceOwner, bool animated,
            std::function<void()> completion) {
  auto* navigation = receiver.navigationController();
  if (navigation && navigation->viewControllers().size() >= 2 && !sequenceOwner.viewSequence()) {
    navigation->popViewController(animated);
    if (completion) completion();
    return;
  }
  receiver.dismiss(animated, std::move(completion));
}

}  // namespace

void showNextViewController(const std::shared_ptr<ViewSequenceViewController>& receiver,
                            bool initialPresentation, bool animated,
                            std::function<void()> completion) {
  auto controller = std::dynamic_pointer_cast<ViewController>(receiver);
  // A null receiver also ends here, since the cast of a null pointer is null.
  if (!controller) {
    if (completion) completion();
    return;
  }
  // Only the topmost screen is dismissed, and then the whole call starts again. With A presenting
  // B and B presenting C, C closes first, then B, and no step is consumed until A presents
  // nothing.
  if (auto presented = controller->presentedViewController()) {
    while (auto next = presented->presentedViewController()) presented = next;
    presented->dismiss(animated, [receiver, initialPresentation, animated, completion] {
      showNextViewController(receiver, initialPresentation, animated, completion);
    });
    return;
  }
  // The parent's sequence takes precedence over the child's own, and the repeated call climbs
  // further while parents adopt the interface.
  if (auto* parent = controller->parent()) {
    if (auto owner =
            std::dynamic_pointer_cast<ViewSequenceViewController>(parent->sharedController())) {
      showNextViewController(owner, initialPresentation, animated, std::move(completion));
      return;
    }
  }
  auto sequence = receiver->viewSequence();
  std::optional<ViewSequenceElement> next;
  if (sequence) next = sequence->nextViewSequenceElement();
  if (!next) {
    finish(*controller, *receiver, animated, std::move(completion));
    return;
  }
  if (auto* step = std::get_if<ViewSequenceElement::ShowViewController>(&next->step)) {
    show(*controller, step->viewController,
         step->navigationType == ViewSequenceElement::SequenceNavigationType::set,
         initialPresentation, animated);
    if (completion) completion();
  } else if (auto* post = std::get_if<ViewSequenceElement::PostNotification>(&next->step)) {
    // The next step follows in the same call, no longer as an initial presentation. Because the
    // call starts from the top, a screen that an observer has just presented is dismissed first.
    platform::dispatch::NotificationCenter::defaultCenter()->post(post->name);
    showNextViewController(receiver, false, animated, std::move(completion));
  } else if (auto* run = std::get_if<ViewSequenceElement::RunClosure>(&next->step)) {
    // The run stops here: the completion isn't called and the next step stays queued until
    // showNextViewController() is called again.
    if (run->closure) run->closure();
  }
}

StatusBarStyle NavigationController::preferredStatusBarStyle() const {
  auto top = topViewController();
  if (top && dynamic_cast<DarkStatusBarStyledViewController*>(top.get()))
    return StatusBarStyle::defaultStyle;
  return StatusBarStyle::lightContent;
}

// A presented alert is passed over, so the screen beneath it keeps deciding the orientations.
uint64_t NavigationController::supportedInterfaceOrientations() const {
  auto presented = presentedViewController();
  if (presented && !dynamic_cast<AlertController*>(presented.get()))
    return presented->supportedInterfaceOrientations();
  if (auto top = topViewController()) return top->supportedInterfaceOrientations();
  return platform::ui::NavigationController::supportedInterfaceOrientations();
}

StatusBarStyle PortraitOnlyNavigationViewController::preferredStatusBarStyle() const {
  auto top = topViewController();
  if (!top) return StatusBarStyle::lightContent;
  if (dynamic_cast<DarkStatusBarStyledViewController*>(top.get()))
    return StatusBarStyle::defaultStyle;
  return top->preferredStatusBarStyle();
}

// Both conditions are needed: a form sheet on a phone stays portrait, and so does a full-screen
// controller on a pad.
uint64_t PortraitOnlyNavigationViewController::supportedInterfaceOrientations() const {
  if (modalPresentationStyle == ModalPresentationStyle::formSheet &&
      Device::current().userInterfaceIdiom() == UserInterfaceIdiom::pad)
    return InterfaceOrientationMask::all;
  return InterfaceOrientationMask::portrait;
}

LaunchNavigationBar::LaunchNavigationBar(const Rect& frame) : NavigationBar(frame) {
  barTintColor = colorOf(UIAvailableColors::quorvexBlueFill);
}

}  // namespace sharedappkit
