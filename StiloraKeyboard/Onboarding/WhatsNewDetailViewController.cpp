/*
 * Builds the announcement card and the one-page hints in code, and registers factories that make
 * them under their storyboard names. Each `loadView` creates the views and passes their root to
 * `setView`; the outlets are weak, so that tree is what keeps the views alive. The `viewDidLoad`
 * methods then fetch the outlets to fill in texts, fonts and colours, and so depend on `loadView`
 * having run. The card reports its taps to a delegate, whereas the copy hint dismisses itself and
 * records the finished tutorial in the settings.
 */
#include "StiloraKeyboard/Onboarding/WhatsNewDetailViewController.h"

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AttributedString;
using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::Rect;
using platform::ui::TextAttributes;
using platform::ui::View;
using platform::ui::ControlState::normal;

namespace {

constexpr const char* kClass = "WhatsNewDetailViewController";

// Calls a member function of the owner when a touch ends inside the button. The handler keeps a
// weak pointer, because a strong one would close a cycle from controller to view to button and
// back; once the owner is gone, a tap does nothing. T is deduced from the action and the cast is
// not checked at run time, so the owner must really be a T.
template <typename T>
void onTouchUp(const std::shared_ptr<platform::ui::Button>& button,
               const std::shared_ptr<platform::ui::ViewController>& owner, void (T::*action)()) {
  std::weak_ptr<T> weak = std::static_pointer_cast<T>(owner);
  button->addTarget(
      owner,
      [weak, action](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      platform::ui::ControlEvents::touchUpInside);
}

}  // namespace

// MARK: What's new

std::shared_ptr<WhatsNewDetailViewController> WhatsNewDetailViewController::instantiate() {
  // Until a storyboard is registered under this name the caller gets null, so callers have to test
  // the result.
  if (!platform::ui::Storyboard::contains(storyboardName)) return nullptr;
  return std::dynamic_pointer_cast<WhatsNewDetailViewController>(
      platform::ui::Storyboard::named(storyboardName).instantiateViewController(identifier));
}

// The storyboard's scene in code: the card fills the panel; the picture
// sits at its top, the text below it, then Learn More (44 points high) and
// Close.
void WhatsNewDetailViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 343, 230));
  auto card = std::make_shared<View>(root->bounds());
  // The frames here are written for a 343 × 230 panel. This mask lets the card follow the root to
  // other sizes, and the masks below do the same for its contents.
  card->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                           platform::ui::AutoresizingMask::flexibleHeight;
  // Centred: (343 - 60) / 2 = 141.5. With both side margins flexible it stays in the middle when
  // the card's width changes.
  auto picture = std::make_shared<platform::ui::ImageView>(Rect(141.5, 12, 60, 40));
  picture->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                              platform::ui::AutoresizingMask::flexibleRightMargin;
  auto text = std::make_shared<platform::ui::Label>(Rect(16, 52, 311, 72));
  text->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
  auto learnMore = std::make_shared<platform::ui::Button>(platform::ui::Button::ButtonType::custom,
                                                          Rect(101.5, 128, 140, 44));
  learnMore->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                                platform::ui::AutoresizingMask::flexibleRightMargin;
  auto close = std::make_shared<ExtendedTouchButton>(Rect(141.5, 184, 60, 30));
  close->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                            platform::ui::AutoresizingMask::flexibleRightMargin;
  root->addSubview(card);
  // The four pointers have different types; the spelled-out vector type converts them to View so
  // that one loop can add them.
  for (const std::shared_ptr<View>& v :
       std::vector<std::shared_ptr<View>>{picture, text, learnMore, close})
    card->addSubview(v);
  learnMore->setBackgroundColor(ColorAsset::named("StiloraPurple").color());
  // Sized to its title, with room around it for a 44-point pill.
  learnMore->contentEdgeInsets = {12, 24, 12, 24};
  card->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());
  onTouchUp(learnMore, sharedController(), &WhatsNewDetailViewController::didTapLearnMoreButton);
  onTouchUp(close, sharedController(), &WhatsNewDetailViewController::didTapCloseButton);
  containerView = card;
  learnMoreButton = learnMore;
  closeButton = close;
  descriptionLabel = text;
  rebrandingImage = picture;
  setView(root);
}

void WhatsNewDetailViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  requiredOutlet(containerView, kClass, "containerView")->layer()->setCornerRadius(15);
  TextAttributes title, body;
  title.font = roundedSystemFont(15, FontWeight::bold);
  title.foregroundColor = ColorAsset::named("stiloraDarkGray").color();
  body.font = roundedSystemFont(15, FontWeight::regular);
  body.foregroundColor = ColorAsset::named("stiloraMediumGray").color();
  // The line break is added outside the translated string, so a translation need not carry it, and
  // the body starts on a line of its own.
  AttributedString text(L10n::text("Introducing: Spanish") + "\n", title);
  text.append(AttributedString(
      L10n::text("Scribora now supports Spanish and additional keyboard layouts."), body));
  auto label = requiredOutlet(descriptionLabel, kClass, "descriptionLabel");
  // Zero removes the limit on lines; the title and the body need at least two.
  label->numberOfLines = 0;
  label->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  // Before the text: setting the alignment restyles the label's text.
  label->setTextAlignment(platform::ui::TextAlignment::center);
  label->setAttributedText(text);

  auto learnMore = requiredOutlet(learnMoreButton, kClass, "learnMoreButton");
  learnMore->setTitle(L10n::text("Learn More"), normal);
  learnMore->titleLabel()->setFont(roundedSystemFont(17, FontWeight::medium));
  learnMore->setTitleColor(Color::whiteColor(), normal);
  // Has to follow the title and the font, since the size is measured from them plus the edge
  // insets set in `loadView`. The 140-point width given there is only a starting value.
  learnMore->sizeToFit();
  learnMore->layoutIfNeeded();
  // Half of the 44-point height, which makes the ends of the button full half circles.
  learnMore->layer()->setCornerRadius(22);
  sharedappkit::applySketchShadow(*learnMore->layer(), ColorAsset::named("StiloraPurple").color(),
                                  0.4, 0, 5, 10, 0, false);
  // Masking would clip at the rounded edge and cut off the shadow, which lies outside the button's
  // bounds.
  learnMore->layer()->setMasksToBounds(false);

  TextAttributes close;
  close.font = roundedSystemFont(15, FontWeight::bold);
  close.foregroundColor = ColorAsset::named("StiloraPurple").color();
  // The attributed title brings its own font and colour, so Close needs no separate title colour
  // as Learn More does.
  requiredOutlet(closeButton, kClass, "closeButton")
      ->setAttributedTitle(AttributedString(L10n::text("Close"), close), normal);
  // Lays the card out now, with the texts and sizes set above, instead of waiting for the next
  // pass.
  view()->layoutIfNeeded();
}

// The card does not close itself on either tap: what follows is up to the delegate. When the
// delegate is gone, the tap is dropped.
void WhatsNewDetailViewController::didTapLearnMoreButton() {
  if (auto d = delegate.lock()) d->whatsNewDetailViewDidTapLearnMore(*this);
}

void WhatsNewDetailViewController::didTapCloseButton() {
  if (auto d = delegate.lock()) d->whatsNewDetailViewDidTapClose(*this);
}

// MARK: Extended touch button

ExtendedTouchButton::ExtendedTouchButton(const Rect& frame) : Button(ButtonType::custom, frame) {}

// The insets are negative, so insetting widens the area. For the 60 × 30 Close button it runs from
// -6 to 66 across and from -20 to 50 down: a touch at (30, -15) counts, one at (-10, 10) does not.
bool ExtendedTouchButton::pointInside(platform::ui::Point point, const platform::ui::Event*) const {
  return bounds().insetBy(touchInset).contains(point);
}

// MARK: Hints

// The hint scenes in code: the title at the top, the text below it and the
// button at the bottom of a 375 × 260 screen.
void HintViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 375, 260));
  auto title = std::make_shared<platform::ui::Label>(Rect(16, 40, 343, 30));
  auto text = std::make_shared<platform::ui::Label>(Rect(16, 80, 343, 60));
  text->numberOfLines = 0;
  text->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  // Both labels leave 16 points at each side (16 + 343 + 16 = 375), and the flexible width keeps
  // those margins on other screens.
  for (const auto& label : {title, text}) {
    label->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
    label->setTextAlignment(platform::ui::TextAlignment::center);
    root->addSubview(label);
  }
  // The subclass makes the button, stores it in its own outlet and adds an action if it has one.
  // That outlet is weak, so this local keeps the button alive until the root holds it. The frame
  // set next replaces the empty one it was made with.
  auto button = makeButton();
  button->setFrame(Rect(137.5, 180, 100, 44));
  button->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                             platform::ui::AutoresizingMask::flexibleRightMargin;
  root->addSubview(button);
  whatsNewLabel = title;
  descriptionLabel = text;
  setView(root);
}

// Needs the labels from `loadView`, so call it from `viewDidLoad` or later. The button is a
// parameter because this class has no outlet for it. Colours found in the resources are resolved
// for the traits at the time of the call, so a later change of traits needs another call to show.
void HintViewController::applyColors(platform::ui::Button& button) {
  const auto& resources = keyboardkit::keyboardResources();
  const auto traits = traitCollection();
  // A name missing from the resources gives the fallback as it stands, without resolving it for
  // the traits.
  auto color = [&](const char* name, const Color& fallback) {
    const auto found = Color::named(name, resources);
    return found ? found->resolvedColor(traits) : fallback;
  };
  view()->setBackgroundColor(color("DefaultBackgroundColor", Color::whiteColor()));
  requiredOutlet(whatsNewLabel, "HintViewController", "whatsNewLabel")
      ->setTextColor(color("basicKeyColor", Color::whiteColor()));
  requiredOutlet(descriptionLabel, "HintViewController", "descriptionLabel")
      ->setTextColor(color("micColor", Color::lightGray()));
  // The fallback is an ordinary argument, so the asset is looked up even when the resources hold
  // the colour.
  button.setTintColor(
      color("fullAccessSettingsButtonTintColor", ColorAsset::named("QuorvexBlue").color()));
}

// Runs inside `loadView`, before the root is set, so it must not rely on the view or the labels.
std::shared_ptr<platform::ui::Button> CopyHintViewController::makeButton() {
  auto button = std::make_shared<ExtendedTouchButton>();
  onTouchUp(button, sharedController(), &CopyHintViewController::dissmisButtonPressed);
  gotItButton = button;
  return button;
}

void CopyHintViewController::viewDidLoad() {
  HintViewController::viewDidLoad();
  requiredOutlet(whatsNewLabel, "CopyHintViewController", "whatsNewLabel")
      ->setText(L10n::text("Copy to Translate"));
  requiredOutlet(descriptionLabel, "CopyHintViewController", "descriptionLabel")
      ->setText(L10n::text("Copy any text to translate it automatically"));
  auto button = requiredOutlet(gotItButton, "CopyHintViewController", "gotItButton");
  button->setTitle(L10n::text("Got it"), normal);
  applyColors(*button);
}

// Of this hint's methods only this one sets the flag, so a hint that goes away without the tap
// leaves it unchanged. The environment is looked up at the moment of the tap and not kept from an
// earlier time.
void CopyHintViewController::dissmisButtonPressed() {
  dismiss(true);
  auto& settings = sharedappkit::Environment::current()->settings();
  settings.shared().setStiloraKeyboardTutorialFinished(true);
  settings.local().synchronize();
}

// Adds no action to the button, so a tap on Next calls nothing in this class.
std::shared_ptr<platform::ui::Button> EmojiHintViewController::makeButton() {
  auto button = std::make_shared<ExtendedTouchButton>();
  nextButton = button;
  return button;
}

void EmojiHintViewController::viewDidLoad() {
  HintViewController::viewDidLoad();
  requiredOutlet(whatsNewLabel, "EmojiHintViewController", "whatsNewLabel")
      ->setText(L10n::text("Emojis"));
  requiredOutlet(descriptionLabel, "EmojiHintViewController", "descriptionLabel")
      ->setText(L10n::text("Tap the emoji key to access all Emojis"));
  auto button = requiredOutlet(nextButton, "EmojiHintViewController", "nextButton");
  button->setTitle(L10n::text("Next"), normal);
  applyColors(*button);
}

std::shared_ptr<platform::ui::Button> DictationHintViewController::makeButton() {
  auto button = std::make_shared<ExtendedTouchButton>();
  nextButton = button;
  return button;
}

// The factory ignores the identifier it is given and returns a new card for any of them. Register
// before calling `instantiate`, which otherwise returns null.
void registerWhatsNewStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      WhatsNewDetailViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<WhatsNewDetailViewController>();
      });
}

// Three storyboards with one scene each. The factories only construct the controllers, a new one
// per request, and ignore the identifier; the views are built later, in `loadView`.
void registerHintStoryboards() {
  platform::ui::Storyboard::registerStoryboard(
      CopyHintViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<CopyHintViewController>();
      });
  platform::ui::Storyboard::registerStoryboard(
      EmojiHintViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<EmojiHintViewController>();
      });
  platform::ui::Storyboard::registerStoryboard(
      DictationHintViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<DictationHintViewController>();
      });
}

}  // namespace stilora
