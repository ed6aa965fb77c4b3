/*
 * Builds a hidden box inside a root view and then shows one panel at a time in it. All seven
 * constraints are activated once in loadView and stay active; a style only changes their constants
 * and priorities, so whichever set stands at 750 beats the set at 250. embed swaps the panel
 * first, then runs applyStyle, which starts with resetStyle, and reveals the box last.
 * dismissEmbeddedViewController undoes this and uses the box's hidden flag as the sign that
 * nothing is open. The outlets are filled by loadView, so both entry points load the view before
 * they touch them.
 */
#include "StiloraKeyboard/Panels/DetailContainerViewController.h"

#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::LayoutPriority::defaultHigh;
using platform::ui::LayoutPriority::defaultLow;

namespace {
constexpr const char* kClass = "DetailContainerViewController";
}  // namespace

// The storyboard's scene in code: the box is held by its four edges (at
// 750) and, weaker (at 250), by a fixed size and a horizontal centre that
// only the tutorial card raises.
void DetailContainerViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 375, 300));
  auto box = std::make_shared<View>(Rect(0, 0, 375, 300));
  // Without this, constraints derived from the box's frame would compete with the ones made below.
  box->translatesAutoresizingMaskIntoConstraints = false;
  // Starting hidden makes a dismissal before the first embed do nothing.
  box->setHidden(true);
  root->addSubview(box);
  auto make = [&](LayoutAttribute attribute, const std::shared_ptr<View>& other,
                  LayoutAttribute otherAttribute, float priority) {
    auto c = LayoutConstraint::make(box, attribute, LayoutRelation::equal, other, otherAttribute);
    c->priority = priority;
    return c;
  };
  auto top = make(LayoutAttribute::top, root, LayoutAttribute::top, defaultHigh);
  // Trailing and bottom read from the root's edge to the box's.
  auto trailing = LayoutConstraint::make(root, LayoutAttribute::trailing, LayoutRelation::equal,
                                         box, LayoutAttribute::trailing);
  trailing->priority = defaultHigh;
  auto leading = make(LayoutAttribute::leading, root, LayoutAttribute::leading, defaultHigh);
  auto bottom = LayoutConstraint::make(root, LayoutAttribute::bottom, LayoutRelation::equal, box,
                                       LayoutAttribute::bottom);
  bottom->priority = defaultHigh;
  // While the edges stand at 750 this width loses to them: in a root 375 wide with side insets of
  // 16 the box is 375 - 32 = 343, and with insets of 4 it is 367, whatever the constant here says.
  auto width = LayoutConstraint::make(box, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                                      LayoutAttribute::notAnAttribute, 1, kTutorialCardWidth);
  width->priority = defaultLow;
  auto height = LayoutConstraint::make(box, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                       LayoutAttribute::notAnAttribute, 1, kTutorialCardHeight);
  height->priority = defaultLow;
  auto centerX = make(LayoutAttribute::centerX, root, LayoutAttribute::centerX, defaultLow);
  LayoutConstraint::activate({top, trailing, leading, bottom, width, height, centerX});
  // The outlets are weak, so they don't own what they point to. The box lives on as a subview of
  // root, which setView hands to the controller.
  containerView = box;
  containerTopConstraint = top;
  containerTrailingConstraint = trailing;
  contrainerLeadingConstraint = leading;
  containerBottomConstraint = bottom;
  containerViewWidthConstraint = width;
  containerViewHeightConstraint = height;
  containerViewCenterXConstraint = centerX;
  setView(root);
}

void DetailContainerViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  requiredOutlet(containerView, kClass, "containerView")->setClipsToBounds(true);
}

// Leaves embeddedViewController set, so the caller must overwrite it or null it afterwards. That
// also keeps the argument of embed valid when it is a reference to this very member. viewIfLoaded
// avoids building a panel's view just to take it out.
void DetailContainerViewController::removeEmbedded() {
  if (!embeddedViewController) return;
  auto panel = embeddedViewController;
  panel->willMove(nullptr);
  if (auto v = panel->viewIfLoaded()) v->removeFromSuperview();
  panel->didMove(nullptr);
  panel->removeFromParent();
}

// Animates the root view rather than the box, so one transition serves both showing and hiding.
// Callers change the hierarchy and the hidden flag first.
void DetailContainerViewController::fade() {
  sharedappkit::animateTransition(view(), platform::ui::TransitionType::fade, std::nullopt,
                                  kFadeDuration, platform::ui::TimingFunctionName::linear);
}

// A null panel is ignored and whatever is shown stays. The delegate is called before the old panel
// leaves, so during that call embeddedViewController is still the previous one.
void DetailContainerViewController::embed(
    const std::shared_ptr<platform::ui::ViewController>& panel, DetailContainerStyle style) {
  if (!panel) return;
  loadViewIfNeeded();
  auto box = requiredOutlet(containerView, kClass, "containerView");
  if (auto d = delegate.lock()) d->detailContainerWillPresent(*panel);
  removeEmbedded();
  addChild(panel);
  auto panelView = panel->view();
  // The box may still have the size of the last style here. The flexible width and height let the
  // panel follow when the next layout pass resizes the box.
  panelView->setFrame(box->bounds());
  panelView->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                                platform::ui::AutoresizingMask::flexibleHeight;
  box->addSubview(panelView);
  // addChild has already sent willMove; the matching didMove is sent by hand once the view is in
  // place.
  panel->didMove(this);
  embeddedViewController = panel;
  applyStyle(style);
  box->setHidden(false);
  fade();
}

void DetailContainerViewController::dismissEmbeddedViewController() {
  loadViewIfNeeded();
  auto box = requiredOutlet(containerView, kClass, "containerView");
  if (box->isHidden()) return;
  box->setHidden(true);
  if (embeddedViewController) {
    removeEmbedded();
    embeddedViewController = nullptr;
  }
  fade();
  // Told last, so a delegate that embeds another panel from this call starts from a hidden box and
  // an empty embeddedViewController.
  if (auto d = delegate.lock()) d->detailContainerDidDismiss();
}

// Restores only the transform, clipping and priorities. Constants, corner radius and background
// colours carry over from the style before unless the next one sets them.
void DetailContainerViewController::resetStyle() {
  auto box = requiredOutlet(containerView, kClass, "containerView");
  box->setTransform(AffineTransform::identity());
  box->setClipsToBounds(true);
  for (const auto* edge : {&containerTopConstraint, &containerTrailingConstraint,
                           &contrainerLeadingConstraint, &containerBottomConstraint})
    requiredOutlet(*edge, kClass, "edge constraint")->priority = defaultHigh;
  for (const auto* fixed : {&containerViewWidthConstraint, &containerViewHeightConstraint,
                            &containerViewCenterXConstraint})
    requiredOutlet(*fixed, kClass, "size constraint")->priority = defaultLow;
}

void DetailContainerViewController::applyStyle(DetailContainerStyle style) {
  resetStyle();
  auto box = requiredOutlet(containerView, kClass, "containerView");
  auto top = requiredOutlet(containerTopConstraint, kClass, "containerTopConstraint");
  auto trailing =
      requiredOutlet(containerTrailingConstraint, kClass, "containerTrailingConstraint");
  auto leading = requiredOutlet(contrainerLeadingConstraint, kClass, "contrainerLeadingConstraint");
  auto bottom = requiredOutlet(containerBottomConstraint, kClass, "containerBottomConstraint");
  // Trailing and bottom are measured from the box to the root, so a positive constant is an inset
  // on all four sides. With 16 everywhere, a root of 375 by 270 gives a box at (16, 16) sized 343
  // by 238.
  auto edges = [&](double t, double sides, double b) {
    top->setConstant(t);
    leading->setConstant(sides);
    trailing->setConstant(sides);
    bottom->setConstant(b);
  };
  auto clearBackgrounds = [&] {
    box->setBackgroundColor(platform::ui::Color::clear());
    view()->setBackgroundColor(platform::ui::Color::clear());
  };
  switch (style) {
    case DetailContainerStyle::fullscreen:
      edges(0, 0, 0);
      box->layer()->setCornerRadius(0);
      break;
    case DetailContainerStyle::toolbarView:
      edges(0, 4, 4);
      box->layer()->setCornerRadius(4);
      break;
    case DetailContainerStyle::alert:
      edges(16, 16, 16);
      box->layer()->setCornerRadius(10);
      break;
    case DetailContainerStyle::tutorial:
      // The screen's width decides, not the root's. At 320 or less the 343 card can't fit, so the
      // sides hold it instead: 320 - 32 = 288 in a root of that width.
      if (platform::ui::Screen::main().bounds().size.width <= kNarrowScreenWidth) {
        top->priority = defaultLow;
        leading->setConstant(16);
        trailing->setConstant(16);
        bottom->setConstant(0);
        box->setClipsToBounds(false);
      } else {
        top->setConstant(0);
        // With the sides and bottom weakened, the fixed size and centre win: in a root 375 wide
        // the card starts at (375 - 343) / 2 = 16. The weakened edges keep the constants of the
        // previous style.
        leading->priority = defaultLow;
        trailing->priority = defaultLow;
        bottom->priority = defaultLow;
        auto width =
            requiredOutlet(containerViewWidthConstraint, kClass, "containerViewWidthConstraint");
        auto height =
            requiredOutlet(containerViewHeightConstraint, kClass, "containerViewHeightConstraint");
        width->setConstant(kTutorialCardWidth);
        width->priority = defaultHigh;
        height->setConstant(kTutorialCardHeight);
        height->priority = defaultHigh;
        requiredOutlet(containerViewCenterXConstraint, kClass, "containerViewCenterXConstraint")
            ->priority = defaultHigh;
        // A transform moves the drawn box up without entering the constraint solution, so the card
        // reaches 30 above the root's top edge.
        box->setTransform(AffineTransform::makeTranslation(0, -kRaise));
      }
      clearBackgrounds();
      break;
    case DetailContainerStyle::keyboardLanguage:
      edges(0, 0, 0);
      box->layer()->setCornerRadius(0);
      clearBackgrounds();
      break;
    case DetailContainerStyle::tooltip:
      edges(0, 0, 0);
      box->layer()->setCornerRadius(0);
      box->setTransform(AffineTransform::makeTranslation(0, -kRaise));
      clearBackgrounds();
      break;
  }
  // Only schedules the layout; code that needs the new frames at once must call layoutIfNeeded.
  view()->setNeedsLayout();
}

void registerDetailContainerStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      DetailContainerViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<DetailContainerViewController>();
      });
}

}  // namespace stilora
