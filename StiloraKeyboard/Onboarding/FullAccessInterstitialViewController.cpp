/*
 * Builds the full access card in code, fills it with text and colours, and reports a tap on its
 * close button. loadView creates the views, stores them in weak outlets and hands the root to the
 * controller; viewDidLoad then reads those outlets to set fonts, shadows, the gradient and
 * localized text. Once loadView returns, the view tree keeps the views alive, so a view taken out
 * of it leaves its outlet empty. A tap runs from the button through tapClose to the delegate,
 * which decides what happens to the card.
 */
#include "StiloraKeyboard/Onboarding/FullAccessInterstitialViewController.h"

#include "SharedAppKit/Extensions/StringExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::FontWeight;
using platform::ui::Rect;
using platform::ui::View;

namespace {
// Passed with the outlet's own name to each requiredOutlet call, to say which class and outlet are
// meant.
constexpr const char* kClass = "FullAccessInterstitialViewController";
// The asterisks mark the bold heading and the line break puts the sentence below it. The whole
// string goes through L10n::text before the Markdown is read, so a translation needs the same
// marks to keep the bold part.
constexpr const char* kDataPrivacy =
    "**Data Privacy**\nYour personal data and credentials are never stored.";
}  // namespace

// The storyboard's scene in code: the card fills the panel above its shadow
// carrier; the right half carries the gradient and the data note; the lock
// badge (27 points) sits at the card's top left with the title beside it,
// the three features below, and the close button at the top right.
void FullAccessInterstitialViewController::loadView() {
  // With both flags the card and its shadow view follow the root when it is resized from the 343
  // by 238 points laid out here.
  const unsigned fill = platform::ui::AutoresizingMask::flexibleWidth |
                        platform::ui::AutoresizingMask::flexibleHeight;
  auto root = std::make_shared<View>(Rect(0, 0, 343, 238));
  auto shadow = std::make_shared<View>(root->bounds());
  shadow->autoresizingMask = fill;
  auto card = std::make_shared<View>(root->bounds());
  card->autoresizingMask = fill;
  // Clipping cuts the square gradient to the rounded corners. It would also cut off a shadow on
  // the card's own layer, which is why the shadow belongs to a separate view of the same size.
  card->setClipsToBounds(true);
  card->layer()->setCornerRadius(8);
  // 171.5 is half of 343, so at the design size the gradient starts in the middle and ends at the
  // card's right edge.
  auto gradient = std::make_shared<sharedappkit::GradientView>(Rect(171.5, 0, 171.5, 238));
  gradient->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                               platform::ui::AutoresizingMask::flexibleHeight;
  auto lock = std::make_shared<View>(Rect(16, 16, 27, 27));
  auto title = std::make_shared<platform::ui::Label>(Rect(51, 16, 240, 27));
  auto subtitle = std::make_shared<platform::ui::Label>(Rect(16, 59, 150, 18));
  auto feature1 = std::make_shared<platform::ui::Label>(Rect(16, 85, 150, 18));
  auto feature2 = std::make_shared<platform::ui::Label>(Rect(16, 109, 150, 18));
  auto feature3 = std::make_shared<platform::ui::Label>(Rect(16, 133, 150, 18));
  // The note starts level with the subtitle at 59 and ends at 183 + 144 = 327, 16 points from the
  // right edge, matching the left margin.
  auto data = std::make_shared<platform::ui::Label>(Rect(183, 59, 144, 120));
  // Zero lifts the line limit, so the heading and a longer translation can wrap within the frame.
  data->numberOfLines = 0;
  data->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  // The button spans 303 to 335, which leaves 8 points to the right edge; the flexible left margin
  // keeps that gap when the card widens.
  auto close = std::make_shared<platform::ui::Button>(platform::ui::Button::ButtonType::custom,
                                                      Rect(343 - 40, 8, 32, 32));
  close->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin;
  close->setTitle(std::string("\u2715"), platform::ui::ControlState::normal);
  close->setTitleColor(Color::gray(), platform::ui::ControlState::normal);
  // The order of adding is the stacking order: the shadow lies under the card, and inside the card
  // the gradient goes in first so that it does not cover the labels and the button.
  root->addSubview(shadow);
  root->addSubview(card);
  card->addSubview(gradient);
  for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{
           lock, title, subtitle, feature1, feature2, feature3, data, close})
    card->addSubview(v);
  // The controller owns the view tree and so the button; a strong capture in the button's handler
  // would close a cycle and keep both alive.
  std::weak_ptr<FullAccessInterstitialViewController> weak =
      std::static_pointer_cast<FullAccessInterstitialViewController>(sharedController());
  close->addTarget(
      sharedController(),
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->tapClose();
      },
      platform::ui::ControlEvents::touchUpInside);
  closeButton = close;
  containerView = card;
  shadowView = shadow;
  titleLabel = title;
  lockContainer = lock;
  subtitleLabel1 = subtitle;
  dataLabel = data;
  featureLabel1 = feature1;
  featureLabel2 = feature2;
  featureLabel3 = feature3;
  rightHalfBackground = gradient;
  setView(root);
}

void FullAccessInterstitialViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // The corner radius matches the card's 8 points, so both views have the same outline.
  auto shadow = requiredOutlet(shadowView, kClass, "shadowView");
  shadow->layer()->setCornerRadius(8);
  shadow->layer()->setShadowColor(Color::black());
  shadow->layer()->setShadowOffset({0, 2});
  shadow->layer()->setShadowRadius(6);
  shadow->layer()->setShadowOpacity(0.25);
  requiredOutlet(containerView, kClass, "containerView")
      ->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());
  auto lock = requiredOutlet(lockContainer, kClass, "lockContainer");
  const Color purple = ColorAsset::named("StiloraPurple").color();
  // Half of the 27 point side, which turns the square badge into a circle.
  lock->layer()->setCornerRadius(13.5);
  lock->layer()->setShadowColor(purple);
  lock->layer()->setShadowOffset({0, 4});
  lock->layer()->setShadowRadius(8);
  lock->layer()->setShadowOpacity(0.4);
  auto title = requiredOutlet(titleLabel, kClass, "titleLabel");
  title->setFont(roundedSystemFont(15, FontWeight::semibold));
  auto subtitle = requiredOutlet(subtitleLabel1, kClass, "subtitleLabel1");
  subtitle->setFont(roundedSystemFont(13, FontWeight::semibold));
  // Pairs each label's outlet with its text for two passes, fonts first and texts later. It holds
  // pointers to the weak members themselves, so each pass locks the outlet afresh.
  const std::pair<std::weak_ptr<platform::ui::Label>*, const char*> features[] = {
      {&featureLabel1, "Grammar corrections"},
      {&featureLabel2, "Spelling corrections"},
      {&featureLabel3, "Punctuation checks"}};
  for (const auto& [outlet, text] : features) {
    auto label = requiredOutlet(*outlet, kClass, "featureLabel");
    label->setFont(roundedSystemFont(13, FontWeight::regular));
  }
  const Color end = ColorAsset::named("DataPrivacyGradientEndColor").color();
  auto gradient = requiredOutlet(rightHalfBackground, kClass, "rightHalfBackground");
  // Both ends use the same colour and differ only in alpha, so the fade runs from transparent to
  // full colour without passing through another tint.
  gradient->setOrientation(sharedappkit::GradientView::Orientation::verticalExponential(end));
  gradient->updateColors(end.withAlphaComponent(0), end);

  title->setText(L10n::text("What is Full Access?"));
  subtitle->setText(L10n::text("Full Access enables:"));
  // The result of lock is used without a check: this relies on the three labels, fetched through
  // requiredOutlet above, still being in the view tree.
  for (const auto& [outlet, text] : features) outlet->lock()->setText(L10n::text(text));
  // The regular and bold attributes point to this one style, so heading and sentence get the same
  // minimum line height of 18 points.
  auto paragraph = std::make_shared<platform::ui::ParagraphStyle>();
  paragraph->minimumLineHeight = 18;
  const Color grey = ColorAsset::named("stiloraDarkGray").color();
  platform::ui::TextAttributes regular, bold;
  regular.font = Font::systemFont(13, FontWeight::regular);
  bold.font = Font::systemFont(13, FontWeight::semibold);
  for (auto* attributes : {&regular, &bold}) {
    attributes->foregroundColor = grey;
    attributes->paragraphStyle = paragraph;
  }
  requiredOutlet(dataLabel, kClass, "dataLabel")
      ->setAttributedText(
          sharedappkit::attributedStringFromMarkdown(L10n::text(kDataPrivacy), regular, bold));
}

// Does not close anything itself. The delegate is held weakly, so if none is set or it has been
// destroyed, the tap has no effect.
void FullAccessInterstitialViewController::tapClose() {
  if (auto d = delegate.lock()) d->fullAccessInterstitialViewControllerDidTapClose(*this);
}

// Must run before the storyboard is looked up by name. The factory ignores its string argument and
// makes a new controller on each call, owned by a shared_ptr because loadView asks for the
// controller's shared pointer.
void registerFullAccessInterstitialStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      FullAccessInterstitialViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<FullAccessInterstitialViewController>();
      });
}

}  // namespace stilora
