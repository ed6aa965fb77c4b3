/*
 * Shows a message card whose texts and buttons can be set before or after its view exists. Each
 * setter stores its value and calls updateContent, which loads the view if needed and copies all
 * stored values into it. Loading runs loadView to build the controls and then viewDidLoad to style
 * them, set the orientation metrics and fill in the content. Taps travel back through weak
 * references to primaryAction, secondaryAction or the delegate. The controller never removes
 * itself; that is left to whoever receives those calls.
 */
#include "StiloraKeyboard/Panels/MessageViewController.h"

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Context.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Button;
using platform::ui::FontWeight;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::AutoresizingMask::flexibleHeight;
using platform::ui::AutoresizingMask::flexibleWidth;
using platform::ui::ControlState::normal;

namespace {

constexpr const char* kClass = "MessageViewController";

// The comparison is strict, so a square screen counts as portrait, and a device that isn't a phone
// gets false at any size. A phone screen of 667 by 375 gives true.
bool isLandscapePhone() {
  const Rect screen = platform::ui::Screen::main().bounds();
  return platform::ui::Device::current().userInterfaceIdiom() ==
             platform::ui::UserInterfaceIdiom::phone &&
         screen.size.width > screen.size.height;
}

}  // namespace

// Like the other setters this loads the view as a side effect, because updateContent does. On the
// first call the stored value is therefore already in place when viewDidLoad fills in the content.
void MessageViewController::setTitleString(std::optional<std::string> text) {
  titleString_ = std::move(text);
  updateContent();
}
void MessageViewController::setTextString(std::optional<std::string> text) {
  textString_ = std::move(text);
  updateContent();
}
// An absent title leaves the primary button visible without text, unlike the secondary button,
// which is hidden when its title is absent.
void MessageViewController::setButtonTitle(std::optional<std::string> title) {
  buttonTitle_ = std::move(title);
  updateContent();
}
void MessageViewController::setSecondaryButtonTitle(std::optional<std::string> title) {
  secondaryButtonTitle_ = std::move(title);
  updateContent();
}
void MessageViewController::setHasCloseButton(bool hasCloseButton) {
  hasCloseButton_ = hasCloseButton;
  updateContent();
}

// The storyboard's scene, built in code: a rounded card holding the title,
// the text, the two buttons side by side and the close button at its top
// right corner.
void MessageViewController::loadView() {
  // The frames below are laid out for this 343 by 200 size, and the autoresizing masks adapt them
  // afterwards. The title, text and button row are each 343 - 2 * 16 = 311 wide.
  auto root = std::make_shared<platform::ui::View>(Rect(0, 0, 343, 200));
  auto card = std::make_shared<platform::ui::View>(Rect(0, 0, 343, 200));
  card->autoresizingMask = flexibleWidth | flexibleHeight;
  auto title = std::make_shared<platform::ui::Label>(Rect(16, 30, 311, 22));
  title->autoresizingMask = flexibleWidth;
  title->setTextAlignment(platform::ui::TextAlignment::center);
  auto text = std::make_shared<platform::ui::Label>(Rect(16, 58, 311, 60));
  text->autoresizingMask = flexibleWidth | flexibleHeight;
  text->setTextAlignment(platform::ui::TextAlignment::center);
  // Zero lifts the limit on lines, so long messages wrap.
  text->numberOfLines = 0;
  auto primary = std::make_shared<Button>();
  auto secondary = std::make_shared<Button>();
  auto stack = std::make_shared<platform::ui::StackView>(Rect(16, 134, 311, 38));
  // The row ends at 134 + 38 = 172, which leaves 28 below it. The flexible top margin keeps that
  // gap when the card grows taller.
  stack->autoresizingMask = flexibleWidth | platform::ui::AutoresizingMask::flexibleTopMargin;
  stack->spacing = 8;
  // With both buttons showing, each gets (311 - 8) / 2 = 151.5.
  stack->distribution = platform::ui::StackView::Distribution::fillEqually;
  // The order of adding is the order on screen, so the secondary button comes before the primary
  // one.
  stack->addArrangedSubview(secondary);
  stack->addArrangedSubview(primary);
  auto close = std::make_shared<Button>(Button::ButtonType::custom, Rect(307, 8, 28, 28));
  // The button ends at 307 + 28 = 335, 8 short of the right edge. Letting the left margin stretch
  // keeps it in that corner on wider cards.
  close->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin;
  close->setTitle(std::string("✕"), normal);
  root->addSubview(card);
  card->addSubview(title);
  card->addSubview(text);
  card->addSubview(stack);
  card->addSubview(close);

  auto top = LayoutConstraint::make(title, LayoutAttribute::top, LayoutRelation::equal, card,
                                    LayoutAttribute::top, 1, 30);
  auto height = LayoutConstraint::make(primary, LayoutAttribute::height, LayoutRelation::equal,
                                       nullptr, LayoutAttribute::notAnAttribute, 1, 38);
  // Keeps both constraints referenced after the locals go out of scope, since
  // updateLayoutForOrientation looks them up on each run.
  storyboardConstraints_ = {top, height};

  // The controller owns the view, the view its buttons, and the buttons these handlers; a strong
  // pointer captured here would close the circle and keep all of them alive. The cast needs the
  // controller to be held by a shared_ptr, as the storyboard factory does.
  std::weak_ptr<MessageViewController> weak =
      std::static_pointer_cast<MessageViewController>(sharedController());
  primary->addTarget(
      sharedController(), "tapPrimary:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->tapPrimary();
      },
      platform::ui::ControlEvents::touchUpInside);
  secondary->addTarget(
      sharedController(), "tapSecondary:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->tapSecondary();
      },
      platform::ui::ControlEvents::touchUpInside);
  close->addTarget(
      sharedController(), "tapClose:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->tapClose();
      },
      platform::ui::ControlEvents::touchUpInside);

  titleLabel = title;
  textLabel = text;
  primaryButton = primary;
  secondaryButton = secondary;
  buttonStackView = stack;
  closeButton = close;
  containerView = card;
  titleLabelTopConstraint = top;
  primaryButtonHeightConstraint = height;
  setView(root);
}

void MessageViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto card = requiredOutlet(containerView, kClass, "containerView");
  card->layer()->setCornerRadius(10);
  card->setClipsToBounds(true);
  card->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());

  auto title = requiredOutlet(titleLabel, kClass, "titleLabel");
  title->setFont(roundedSystemFont(17, FontWeight::semibold));
  title->setTextColor(ColorAsset::named("StiloraPurple").color());

  auto text = requiredOutlet(textLabel, kClass, "textLabel");
  text->setFont(roundedSystemFont(15, FontWeight::regular));
  text->setTextColor(ColorAsset::named("stiloraDarkGray").color());
  text->setTextColor(ColorAsset::named("DetailViewTitleColor").color());

  // One colour serves the primary button's fill and shadow and the secondary button's border and
  // tint, so the pair stays matched.
  const platform::ui::Color purple = ColorAsset::named("StiloraPurple").color();
  auto primary = requiredOutlet(primaryButton, kClass, "primaryButton");
  primary->titleLabel()->setFont(roundedSystemFont(15, FontWeight::semibold));
  primary->setBackgroundColor(purple);
  primary->layer()->setCornerRadius(10);
  primary->layer()->setShadowColor(purple);
  primary->layer()->setShadowOpacity(0.4);
  primary->layer()->setShadowOffset({0, 5});
  primary->layer()->setShadowRadius(10);

  auto secondary = requiredOutlet(secondaryButton, kClass, "secondaryButton");
  secondary->titleLabel()->setFont(roundedSystemFont(15, FontWeight::semibold));
  secondary->layer()->setCornerRadius(10);
  secondary->layer()->setBorderWidth(1);
  secondary->layer()->setBorderColor(purple);
  secondary->setTintColor(purple);

  // Both calls need the outlets from loadView. Running them here means the card has the right
  // metrics and texts before it is first shown, even if no setter was called.
  updateLayoutForOrientation();
  updateContent();
}

void MessageViewController::viewWillTransition(
    platform::ui::Size size,
    const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) {
  ViewController::viewWillTransition(size, coordinator);
  std::weak_ptr<MessageViewController> weak =
      std::static_pointer_cast<MessageViewController>(sharedController());
  // May run after this call has returned, so it holds the controller weakly and does nothing if
  // the controller is gone by then.
  auto relayout = [weak](platform::ui::TransitionCoordinator&) {
    if (auto self = weak.lock()) self->updateLayoutForOrientation();
  };
  // Without a coordinator, or when it declines the animation, the layout is updated at once so
  // that the change is not lost. The size argument goes only to the base class; the orientation is
  // read from the screen.
  if (!coordinator || !coordinator->animateAlongsideTransition(relayout, nullptr))
    updateLayoutForOrientation();
}

// Writes the same numbers to the constraints and to the frames, so a change to one must be made to
// the other. In landscape the title moves from 30 to 12 and the row shrinks from 38 to 28; a row
// at 134 then ends at 162 instead of 172. The values are absolute, so repeated calls don't add up.
void MessageViewController::updateLayoutForOrientation() {
  const bool landscape = isLandscapePhone();
  requiredOutlet(titleLabelTopConstraint, kClass, "titleLabelTopConstraint")
      ->setConstant(landscape ? 12 : 30);
  requiredOutlet(primaryButtonHeightConstraint, kClass, "primaryButtonHeightConstraint")
      ->setConstant(landscape ? 28 : 38);
  if (auto title = titleLabel.lock()) {
    Rect frame = title->frame();
    frame.origin.y = landscape ? 12 : 30;
    title->setFrame(frame);
  }
  if (auto stack = buttonStackView.lock()) {
    Rect frame = stack->frame();
    frame.size.height = landscape ? 28 : 38;
    stack->setFrame(frame);
  }
}

// Only reports the wish to close. The card stays where it is until the delegate removes it, and
// with no live delegate nothing happens.
void MessageViewController::closeMessage() {
  if (auto d = delegate.lock()) d->messageViewControllerDidClose(*this);
}

// Rewrites everything from the stored values, so it can run at any time and in any order of
// setters. When it is called from viewDidLoad, the view is already there and the load request has
// nothing to do.
void MessageViewController::updateContent() {
  loadViewIfNeeded();
  requiredOutlet(closeButton, kClass, "closeButton")->setHidden(!hasCloseButton_);
  requiredOutlet(titleLabel, kClass, "titleLabel")->setText(titleString_);
  requiredOutlet(textLabel, kClass, "textLabel")->setText(textString_);
  requiredOutlet(primaryButton, kClass, "primaryButton")->setTitle(buttonTitle_, normal);
  auto secondary = requiredOutlet(secondaryButton, kClass, "secondaryButton");
  // The test is for presence, not length: an empty string still shows the button. When hidden, the
  // button keeps its old title, which is overwritten before it is shown again.
  if (secondaryButtonTitle_) {
    secondary->setHidden(false);
    secondary->setTitle(secondaryButtonTitle_, normal);
  } else {
    secondary->setHidden(true);
  }
}

void MessageViewController::tapPrimary() {
  // Calling an empty std::function throws, so a button with no action set must be skipped. The
  // message isn't closed here; an action that wants this has to arrange it.
  if (primaryAction) primaryAction();
}

void MessageViewController::tapSecondary() {
  if (secondaryAction) secondaryAction();
}

void MessageViewController::tapClose() { closeMessage(); }

void registerMessageStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      MessageViewController::storyboardName,
      [](const std::string& identifier) -> std::shared_ptr<platform::ui::ViewController> {
        // Only a request without an identifier yields a controller, and each such request makes a
        // new one; a named scene gets null.
        if (!identifier.empty()) return nullptr;
        return std::make_shared<MessageViewController>();
      });
}

}  // namespace stilora
