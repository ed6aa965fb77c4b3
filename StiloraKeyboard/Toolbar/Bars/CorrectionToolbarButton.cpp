/*
 * Builds and runs a chip that shows one text correction as two lines beside round buttons, or a
 * shimmering placeholder. The nib factory at the end makes the view tree and sets the weak outlets
 * that awakeFromNib, layout and the taps all work through. The chip's type has to be set before
 * applyButtonType, and that has to run before configure, which colours the lines with
 * correctionColor as it then stands. configure stores the replacement, and the taps hand it to the
 * delegate: apply and discard after a slide, add at once. Layout and scrolling both end in
 * updateGradientMask, which refreshes the edge fades.
 */
#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"

#include <algorithm>
#include <limits>

#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AttributedString;
using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::Rect;
using platform::ui::TextAttributes;
using platform::ui::View;

namespace {

constexpr const char* kClass = "CorrectionToolbarButton";

Color named(const char* name) { return ColorAsset::named(name).color(); }

AttributedString run(const std::string& text, const Color& color, bool struck = false) {
  TextAttributes attributes;
  attributes.foregroundColor = color;
  if (struck) {
    attributes.strikethroughStyle = 1;
    attributes.strikethroughColor = color;
  }
  return AttributedString(text, attributes);
}

AttributedString joined(std::initializer_list<AttributedString> runs) {
  AttributedString out;
  for (const auto& r : runs) out.append(r);
  return out;
}

// Empty text counts as blank too, so a pure insertion or deletion passes this test as well as a
// change of spaces.
bool isBlank(const std::string& text) { return trimmedOfSpacesAndTabs(text).empty(); }

enum class Style { contraction, punctuation, space, plain };

// Only a server correction that carries an edit type can get a special style. A missing type,
// another kind of correction or an edit type without a case here falls back to plain.
Style styleOf(const TextReplacement& r) {
  if (!r.type) return Style::plain;
  const auto* server = r.type->serverCorrectionValue();
  if (!server || !server->editType) return Style::plain;
  switch (editType(*server->editType).type) {
    case EditType::Type::contraction:
      return Style::contraction;
    case EditType::Type::punctuation:
      return Style::punctuation;
    case EditType::Type::space:
      return Style::space;
    default:
      return Style::plain;
  }
}

// Sizes of the round buttons and their spacing, regular and compact.
struct Spacing {
  double applySize, applyLeading, applyTrailing, addLeading, addTrailing, discardLeading,
      discardTrailing;
};
// With discard and add fixed at 24 points, the regular group takes 36 for discard, 34 for add and
// 40 for apply, 110 in all. The compact one takes 31.5 + 29 + 31.5 = 92.
constexpr Spacing kRegular{32, 5, 3, 7, 3, 7, 5};
constexpr Spacing kCompact{24, 2.5, 5, 5, 0, 5, 2.5};

// The nib's fixed sizes: the pill and the button group are 42 points high,
// the discard and add buttons 24 points round, and the lines sit in the
// pill 14 points in from its ends.
constexpr double kPillHeight = 42;
constexpr double kSmallButton = 24;
constexpr double kPillInset = 14;
constexpr double kGap = 6;
// The upper line ends at 5 + 14 = 19, just where the lower one starts, and that ends at 38 of the
// pill's 42 points. Changing one of these values means checking the others.
constexpr double kUpperY = 5, kUpperHeight = 14;
constexpr double kLowerY = 19, kLowerHeight = 19;

}  // namespace

// The gradients run between clear and black because they serve as a mask, where only alpha counts:
// text shows under black and vanishes under clear. Red is the colour of an error and stays unless
// applyButtonType replaces it.
CorrectionToolbarButton::CorrectionToolbarButton()
    : gradientRight(std::make_shared<sharedappkit::GradientView>(
          Color::clear(), Color::black(), sharedappkit::GradientView::Orientation::horizontal())),
      gradientLeft(std::make_shared<sharedappkit::GradientView>(
          Color::black(), Color::clear(), sharedappkit::GradientView::Orientation::horizontal())),
      gradientMiddle(std::make_shared<View>()),
      correctionColor(named("CorrectionRed")) {}

CorrectionToolbarButton::Lines CorrectionToolbarButton::lines(const TextReplacement& r,
                                                              const Color& correction) {
  // Context is optional; a missing neighbour becomes an empty run and the line simply starts or
  // ends with the edit itself.
  const std::string before = r.wordBefore().value_or("");
  const std::string after = r.wordAfter().value_or("");
  const Color grey = named("stiloraMediumGray");
  const Color title = named("CorrectionTitleColor");
  Style style = styleOf(r);
  // A plain edit with a blank side would show a line with nothing to see on it, so it borrows the
  // space style, which adds the words around it. An edit type given by the server is left alone.
  if (style == Style::plain && (isBlank(r.previousString) || isBlank(r.newString)))
    style = Style::space;
  switch (style) {
    // For "dont" to "don't" the upper line is plain black and only the new text below is coloured.
    // The word after is left out of both lines.
    case Style::contraction:
      return {run(before + r.previousString, Color::black()),
              joined({run(before, title), run(r.newString, correction)})};
    case Style::punctuation: {
      const Color yellow = named("CorrectionYellow");
      // An insertion has no old text to colour, so a bar marks the spot: "Yes" with "," inserted
      // after it reads "Yes|" above and "Yes," below.
      return {
          joined({run(before, grey), run(r.previousString.empty() ? "|" : r.previousString, yellow),
                  run(after, grey)}),
          joined({run(before, title), run(r.newString, correction), run(after, title)})};
    }
    case Style::space:
      // The old gap is struck through in place, and the lower line is a single run in the title
      // colour. With "a" before, "lot" after and a space inserted, the lines read "alot" and "a
      // lot".
      return {
          joined({run(before, grey), run(r.previousString, correction, true), run(after, grey)}),
          run(before + r.newString + after, title)};
    case Style::plain:
      break;
  }
  // A plain edit needs no context: "teh" is struck through above and "the" stands below.
  return {run(r.previousString, correction, true), run(r.newString, title)};
}

void CorrectionToolbarButton::awakeFromNib() {
  View::awakeFromNib();
  requiredOutlet(upperLabel, kClass, "upperLabel")
      ->setFont(roundedSystemFont(11, FontWeight::medium));
  requiredOutlet(lowerLabel, kClass, "lowerLabel")
      ->setFont(roundedSystemFont(15, FontWeight::regular));
  requiredOutlet(addedLabel, kClass, "addedLabel")
      ->setFont(roundedSystemFont(17, FontWeight::regular));
  gradientLeft->setOrientation(sharedappkit::GradientView::Orientation::horizontal());
  gradientRight->setOrientation(sharedappkit::GradientView::Orientation::horizontal());
  // Each shadow takes its button's own background colour, so the backgrounds must be set before
  // this point, as the nib does. The offset equals the radius, which drops the shadow straight
  // down. The placeholder gets none.
  if (correctionToolbarButtonType != CorrectionToolarButtonType::loadingDummy) {
    auto shadow = [](const std::shared_ptr<View>& button, double radius) {
      button->layer()->setShadowColor(button->backgroundColor());
      button->layer()->setShadowRadius(radius);
      button->layer()->setShadowOffset({0, radius});
      button->layer()->setShadowOpacity(0.4);
    };
    shadow(requiredOutlet(applyButton, kClass, "applyButton"), 5);
    shadow(requiredOutlet(discardButton, kClass, "discardButton"), 4);
    shadow(requiredOutlet(addButton, kClass, "addButton"), 4);
  }
  auto group = requiredOutlet(buttonContainer, kClass, "buttonContainer");
  group->layer()->setBorderWidth(1);
  group->layer()->setBorderColor(named("StiloraBorderDarkGray").withAlphaComponent(0.1));
  group->setBackgroundColor(named("ButtonContainerBackground"));
  auto self = std::static_pointer_cast<CorrectionToolbarButton>(sharedView());
  // Being the scroll view's delegate is what brings scrollViewDidScroll here, so the fades follow
  // the text as it moves.
  requiredOutlet(scrollView, kClass, "scrollView")->delegate = self;
  requiredOutlet(autocorrectButton, kClass, "autocorrectButton")
      ->setBackgroundColor(named("CorrectionButtonBackground"));
}

// The round buttons sit in a row at the trailing end, each with its
// leading and trailing space; the pill takes the rest.
void CorrectionToolbarButton::layoutSubviews() {
  // In a 300 × 54 chip, y is 6 and h is 42, the group is 110 wide, the pill 300 - 110 - 6 = 184
  // and the text row 184 - 28 = 156. Without the add button the pill gains its 34 points.
  const Rect b = bounds();
  const Spacing& s = b.size.width <= kCompactWidth ? kCompact : kRegular;
  const std::pair<std::weak_ptr<platform::ui::LayoutConstraint>*, double> constants[] = {
      {&applyButtonSizeConstraint, s.applySize},
      {&applyButtonLeadingConstraint, s.applyLeading},
      {&applyButtonTrailingConstraint, s.applyTrailing},
      {&addButtonLeadingConstraint, s.addLeading},
      {&addButtonTrailingConstraint, s.addTrailing},
      {&discardButtonLeadingConstraint, s.discardLeading},
      {&discardButtonTrailingConstraint, s.discardTrailing}};
  // The constraints are only kept in step with the chosen spacing; the frames below are computed
  // from the same table, not read back from them. Values that already match are not set again.
  for (const auto& [outlet, value] : constants)
    if (auto c = outlet->lock(); c && c->constant() != value) c->setConstant(value);

  auto group = requiredOutlet(buttonContainer, kClass, "buttonContainer");
  auto apply = requiredOutlet(applyButton, kClass, "applyButton");
  auto discard = requiredOutlet(discardButton, kClass, "discardButton");
  auto addBox = requiredOutlet(addButtonContainer, kClass, "addButtonContainer");
  auto add = requiredOutlet(addButton, kClass, "addButton");
  const double y = std::max(0.0, (b.size.height - kPillHeight) / 2);
  const double h = std::min(kPillHeight, b.size.height);
  double x = 0;
  // x is the running edge of the row: each call adds the leading space, the button and the
  // trailing space. Buttons are centred in the height, so at h = 42 a 32-point one sits at 5 and a
  // 24-point one at 9.
  auto place = [&](View& v, double leading, double size, double trailing) {
    x += leading;
    v.setFrame(Rect(x, (h - size) / 2, size, size));
    x += size + trailing;
  };
  place(*discard, s.discardLeading, kSmallButton, s.discardTrailing);
  if (!addBox->isHidden()) {
    const double start = x;
    // The add button is framed in its box's own coordinates, so x restarts at 0 and is then moved
    // back to the row. With regular spacing the box starts at 36 and is 34 wide, which leaves x at
    // 70 for the apply button.
    x = 0;
    place(*add, s.addLeading, kSmallButton, s.addTrailing);
    addBox->setFrame(Rect(start, 0, x, h));
    x += start;
  }
  place(*apply, s.applyLeading, s.applySize, s.applyTrailing);
  const double groupWidth = x;
  // The clamp keeps the width from going negative in a chip narrower than its buttons; the text
  // row below is clamped for the same reason.
  const double pillWidth = std::max(0.0, b.size.width - groupWidth - kGap);
  group->setFrame(Rect(b.size.width - groupWidth, y, groupWidth, h));

  auto pill = requiredOutlet(autocorrectButton, kClass, "autocorrectButton");
  const Rect pillFrame(0, y, pillWidth, h);
  // The pill may be slid away; its place stays.
  pill->setBounds(Rect(0, 0, pillFrame.size.width, pillFrame.size.height));
  // Bounds and centre are set in place of a frame because a slide leaves a translation on the
  // pill, and a frame would include it.
  pill->setCenter(platform::ui::Point(pillFrame.size.width / 2, y + h / 2));
  if (auto confirmation = addedConfirmationContainer.lock()) {
    confirmation->setFrame(pillFrame);
    if (auto label = addedLabel.lock())
      label->setFrame(Rect(0, 0, pillFrame.size.width, pillFrame.size.height));
    confirmation->layer()->setCornerRadius(h / 2);
  }
  auto container = requiredOutlet(scrollViewContainer, kClass, "scrollViewContainer");
  const double rowWidth = std::max(0.0, pillWidth - 2 * kPillInset);
  container->setFrame(Rect(kPillInset, 0, rowWidth, h));
  auto scroller = requiredOutlet(scrollView, kClass, "scrollView");
  scroller->setFrame(Rect(0, 0, rowWidth, h));
  auto upper = requiredOutlet(upperLabel, kClass, "upperLabel");
  auto lower = requiredOutlet(lowerLabel, kClass, "lowerLabel");
  // The wider line decides the scrolling for both, so they move together. In a row of 156, a text
  // of 200 makes the content 200 wide and turns scrolling on, while one of 120 leaves the content
  // at 156.
  const double textWidth =
      std::max(upper->intrinsicContentSize().width, lower->intrinsicContentSize().width);
  const double contentWidth = std::max(rowWidth, textWidth);
  upper->setFrame(Rect(0, kUpperY, contentWidth, kUpperHeight));
  lower->setFrame(Rect(0, kLowerY, contentWidth, kLowerHeight));
  scroller->setContentSize({contentWidth, h});
  // Lines that fit leave sideways drags to the row of chips around.
  scroller->setScrollEnabled(textWidth > rowWidth);
  // The shimmer hosts are children of the pill, not of the scroll view, so they need the inset
  // that the labels get from their container.
  if (auto shimmer = upperGradientView.lock())
    shimmer->setFrame(Rect(kPillInset, kUpperY, rowWidth, kUpperHeight));
  if (auto shimmer = lowerGradientView.lock())
    shimmer->setFrame(Rect(kPillInset, kLowerY, rowWidth, kLowerHeight));

  View::layoutSubviews();
  // The fades depend on the container's size and the scroll view's content size, so this has to
  // come after both are set.
  updateGradientMask(false);

  pill->layer()->setCornerRadius(h / 2);
  group->layer()->setCornerRadius(h / 2);
  // Radius and shadow path follow the size just laid out: the apply button gets a radius of 16
  // with regular spacing and 12 with compact.
  for (const auto& button : {apply, discard, add}) {
    const double radius = button->bounds().size.width / 2;
    button->layer()->setCornerRadius(radius);
    button->layer()->shadowPath = platform::ui::Path::roundedRect(button->bounds(), radius);
  }
  // The bars are sized from the chip's bounds, so they are worked out again on each layout of the
  // placeholder.
  if (correctionToolbarButtonType == CorrectionToolarButtonType::loadingDummy) startShimmer();
}

void CorrectionToolbarButton::updateGradientMask(bool animated) {
  auto container = requiredOutlet(scrollViewContainer, kClass, "scrollViewContainer");
  // The mask is built on first use and then kept; later calls only resize it and move its parts.
  if (!scrollViewMask) {
    scrollViewMask = makeEdgeFadeMask(gradientLeft, gradientRight, gradientMiddle);
    container->setMask(scrollViewMask);
  }
  gradientState = edgeFadeState(*requiredOutlet(scrollView, kClass, "scrollView"), *container);
  const auto size = container->bounds().size;
  scrollViewMask->setFrame(Rect(0, 0, size.width, size.height));
  auto self = std::static_pointer_cast<CorrectionToolbarButton>(sharedView());
  // A call that isn't animated takes the same path with a duration of 0. Allowing interaction
  // keeps touches working during the fade, and the captured self keeps the gradient views alive
  // until the block has run.
  View::animate(animated ? 0.1 : 0, 0, platform::ui::AnimationOptions::allowUserInteraction,
                [self, size] {
                  layoutEdgeFades(self->gradientState, size, *self->gradientLeft,
                                  *self->gradientMiddle, *self->gradientRight);
                });
}

void CorrectionToolbarButton::applyButtonType() {
  switch (correctionToolbarButtonType) {
    case CorrectionToolarButtonType::error:
      return;
    case CorrectionToolarButtonType::warning:
      // Layout gives a hidden box no room, so the pill widens. The new colour reaches only lines
      // built after this, which is why configure has to follow.
      requiredOutlet(addButtonContainer, kClass, "addButtonContainer")->setHidden(true);
      correctionColor = named("StiloraGreen");
      setNeedsLayout();
      return;
    case CorrectionToolarButtonType::loadingDummy: {
      auto group = requiredOutlet(buttonContainer, kClass, "buttonContainer");
      // The buttons stay visible as grey discs but can't be tapped, as there is no correction to
      // act on yet.
      group->setUserInteractionEnabled(false);
      const Color faint = named("stiloraMediumGray").withAlphaComponent(0.2);
      for (const auto* outlet : {&addButton, &discardButton, &applyButton}) {
        auto button = requiredOutlet(*outlet, kClass, "button");
        button->setBackgroundColor(faint);
        button->layer()->setShadowColor(Color::clear());
      }
      group->setBackgroundColor(named("BackgroundColor"));
      group->layer()->setBorderWidth(1);
      group->layer()->setBorderColor(named("stiloraDarkGray").withAlphaComponent(0.15));
      requiredOutlet(upperLabel, kClass, "upperLabel")->setHidden(true);
      requiredOutlet(lowerLabel, kClass, "lowerLabel")->setHidden(true);
      // This reveals the shimmer hosts; the forced layout that follows gives them their frames and
      // runs startShimmer again, which places the bars by those frames.
      startShimmer();
      setNeedsLayout();
      layoutIfNeeded();
      return;
    }
  }
}

// Two shimmering bars stand in for the lines while the check runs; their
// colours swap back and forth for ever.
void CorrectionToolbarButton::startShimmer() {
  auto upperHost = requiredOutlet(upperGradientView, kClass, "upperGradientView");
  auto lowerHost = requiredOutlet(lowerGradientView, kClass, "lowerGradientView");
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  const Color medium = named("stiloraMediumGray");
  const Color gray109 = named("StiloraGray109");
  const Color gray193 = named("StiloraGray193");
  auto bar = [&](std::shared_ptr<platform::ui::GradientLayer>& layer, View& host, double dy,
                 double width, double height) {
    // The layer is made once and reused, so repeated layouts don't pile up sublayers; the
    // animation is added again under the same key and replaces the last one.
    if (!layer) {
      layer = std::make_shared<platform::ui::GradientLayer>();
      host.layer()->addSublayer(layer);
    }
    // The animation's end colours swap the two middle greys, so the light band seems to move. With
    // autoreverse a full cycle takes 2 seconds.
    layer->colors = {medium, gray109, gray193, medium};
    layer->startPoint = {0, 1};
    layer->endPoint = {1, 1};
    layer->setFrame(Rect(0, host.bounds().size.height - dy, width, height));
    layer->setCornerRadius(height / 2);
    host.setAlpha(0.5);
    host.setHidden(false);
    platform::ui::BasicAnimation colours("colors");
    colours.toValue = platform::ui::Value(std::vector<Color>{medium, gray193, gray109, medium});
    colours.duration = 1;
    colours.fillMode = platform::ui::FillMode::forwards;
    colours.isRemovedOnCompletion = false;
    colours.autoreverses = true;
    colours.repeatCount = std::numeric_limits<double>::infinity();
    layer->add(colours, "colors");
  };
  // Bar sizes are shares of the chip's size: at 300 × 54 the upper bar is about 34 × 5 points and
  // the lower about 69 × 10. The third argument is the distance of the bar's top from the bottom
  // of its host.
  bar(upperShimmer_, *upperHost, 7, w * 30 / 261, h * 4 / 42);
  bar(lowerShimmer_, *lowerHost, 14, w * 60 / 261, h * 8 / 42);
}

void CorrectionToolbarButton::configure(const std::optional<TextReplacement>& replacement) {
  requiredOutlet(addedConfirmationContainer, kClass, "addedConfirmationContainer")->setHidden(true);
  auto pill = requiredOutlet(autocorrectButton, kClass, "autocorrectButton");
  // A finished slide leaves the pill shifted and transparent, so both are undone before the chip
  // shows anything again.
  pill->setTransform(platform::ui::AffineTransform::identity());
  pill->setAlpha(1);
  auto upper = requiredOutlet(upperLabel, kClass, "upperLabel");
  auto lower = requiredOutlet(lowerLabel, kClass, "lowerLabel");
  if (!replacement) {
    upper->setText(std::nullopt);
    lower->setText(std::nullopt);
    setNeedsLayout();
    layoutIfNeeded();
    return;
  }
  const Lines text = lines(*replacement, correctionColor);
  upper->setAttributedText(text.upper);
  lower->setAttributedText(text.lower);
  // Layout is forced now so that content width, scrolling and fades already suit the new text when
  // the transition starts.
  setNeedsLayout();
  layoutIfNeeded();
  sharedappkit::animateTransition(sharedView(), platform::ui::TransitionType::fade, std::nullopt,
                                  kConfigureFade, platform::ui::TimingFunctionName::linear);
  // The taps read this value; before a first replacement is stored they give haptic feedback and
  // do nothing else.
  textReplacement_ = replacement;
}

// dy counts chip heights: -1 moves the pill up by the full height, 1 moves it down. The callback
// runs when the animation ends, whether or not it was cut short, and it must not be empty.
void CorrectionToolbarButton::slidePill(double dy, std::function<void()> then) {
  auto pill = requiredOutlet(autocorrectButton, kClass, "autocorrectButton");
  const double height = bounds().size.height;
  View::animate(
      kActionDuration,
      [pill, dy, height] {
        pill->setTransform(platform::ui::AffineTransform::makeTranslation(0, dy * height));
        pill->setAlpha(0);
      },
      [then = std::move(then)](bool) { then(); });
}

void CorrectionToolbarButton::didTapApplyButton() {
  HapticFeedbackManager::shared()->heavyFeedback()->provide();
  auto d = delegate.lock();
  if (!d || !textReplacement_) return;
  // The delegate is held weakly during the slide, so the chip doesn't prolong its life, and it is
  // locked again before the call. The replacement is copied, so configuring the chip meanwhile
  // can't change what is reported.
  std::weak_ptr<CorrectionToolbarButtonDelegate> target = d;
  slidePill(-1, [target, r = *textReplacement_] {
    if (auto d = target.lock()) d->didApplyCorrection(r);
  });
}

void CorrectionToolbarButton::didTapDiscardButton() {
  HapticFeedbackManager::shared()->lightFeedback()->provide();
  auto d = delegate.lock();
  if (!d || !textReplacement_) return;
  std::weak_ptr<CorrectionToolbarButtonDelegate> target = d;
  // The opposite direction sets a discard apart from an apply; the rest of the handling is the
  // same.
  slidePill(1, [target, r = *textReplacement_] {
    if (auto d = target.lock()) d->didDiscardCorrection(r);
  });
}

void CorrectionToolbarButton::didTapAddButton() {
  HapticFeedbackManager::shared()->heavyFeedback()->provide();
  // The pill stays where it is. The chip passes itself along because its confirmation is shown
  // from outside; this class only hides it.
  if (auto d = delegate.lock(); d && textReplacement_)
    d->didAddCorrectionToDictionary(*textReplacement_, *this);
}

void CorrectionToolbarButton::slideOutAfterAdding(double delay, double fadeInDuration,
                                                  std::function<void()> completion) {
  auto pill = requiredOutlet(autocorrectButton, kClass, "autocorrectButton");
  const double width = bounds().size.width;
  // A delay of 1.5 and a fade-in of 0.25 give a slide of 1.25 seconds that ends 2.75 seconds after
  // the call. If the fade-in is longer than the delay, the duration is 0 instead of negative.
  View::animate(
      std::max(0.0, delay - fadeInDuration), delay, platform::ui::AnimationOptions::none,
      [pill, width] {
        pill->setTransform(platform::ui::AffineTransform::makeTranslation(-width, 0));
        pill->setAlpha(0);
      },
      [completion = std::move(completion)](bool) {
        if (completion) completion();
      });
}

// The nib in code: the pill with its two scrolling lines and shimmer hosts,
// the confirmation over it, and the group of round buttons (discard, add,
// apply) at the trailing end. The chip starts 300 × 54.
void registerCorrectionToolbarButtonNib() {
  // The factory runs for each load of the nib, so every chip gets views of its own.
  platform::ui::Nib::registerNib(
      CorrectionToolbarButton::xibName, [](platform::ui::NibLoadContext& nib) {
        using platform::ui::LayoutAttribute;
        using platform::ui::LayoutConstraint;
        using platform::ui::LayoutRelation;
        auto chip = nib.make<CorrectionToolbarButton>();
        chip->setFrame(Rect(0, 0, 300, 54));
        auto pill = nib.make<View>();
        auto container = nib.make<View>();
        auto scroller = nib.make<platform::ui::ScrollView>();
        scroller->showsHorizontalScrollIndicator = false;
        auto upper = nib.make<platform::ui::Label>();
        auto lower = nib.make<platform::ui::Label>();
        auto upperShimmer = nib.make<View>();
        auto lowerShimmer = nib.make<View>();
        upperShimmer->setHidden(true);
        lowerShimmer->setHidden(true);
        auto confirmation = nib.make<View>();
        confirmation->setHidden(true);
        confirmation->setBackgroundColor(named("CorrectionButtonBackground"));
        auto added = nib.make<platform::ui::Label>();
        added->setText(std::string("Added to dictionary"));
        added->setTextAlignment(platform::ui::TextAlignment::center);
        added->setTextColor(named("StiloraGreen"));
        auto group = nib.make<View>();
        auto roundButton = [&](const char* icon, const char* colour) {
          auto button = nib.make<platform::ui::Button>();
          button->setBackgroundColor(named(colour));
          if (icon) button->setImage(ImageAsset{icon}.image(), platform::ui::ControlState::normal);
          return button;
        };
        auto discard = roundButton("discardButtonIcon", "stiloraMediumGray");
        auto apply = roundButton("checkmarks2MediumIconCheckmarkMedium2Regular", "StiloraGreen");
        auto add = roundButton(nullptr, "StiloraPurple");
        add->setTitle(std::string("+"), platform::ui::ControlState::normal);
        add->setTitleColor(Color::whiteColor(), platform::ui::ControlState::normal);
        auto addBox = nib.make<View>();

        // Later siblings are drawn over earlier ones: the confirmation covers the pill, and the
        // button group lies above both, so a sliding pill passes beneath the buttons.
        chip->addSubview(pill);
        pill->addSubview(container);
        container->addSubview(scroller);
        scroller->addSubview(upper);
        scroller->addSubview(lower);
        pill->addSubview(upperShimmer);
        pill->addSubview(lowerShimmer);
        chip->addSubview(confirmation);
        confirmation->addSubview(added);
        chip->addSubview(group);
        group->addSubview(discard);
        group->addSubview(addBox);
        addBox->addSubview(add);
        group->addSubview(apply);

        auto constraint = [&](const std::shared_ptr<View>& v, LayoutAttribute attribute) {
          auto c = LayoutConstraint::make(v, attribute, LayoutRelation::equal);
          // The constraint outlets are weak, so the chip itself has to own the records or they
          // would expire at once.
          chip->nibConstraints.push_back(c);
          return c;
        };
        chip->applyButtonSizeConstraint = constraint(apply, LayoutAttribute::width);
        chip->applyButtonLeadingConstraint = constraint(apply, LayoutAttribute::leading);
        chip->applyButtonTrailingConstraint = constraint(apply, LayoutAttribute::trailing);
        chip->discardButtonLeadingConstraint = constraint(discard, LayoutAttribute::leading);
        chip->discardButtonTrailingConstraint = constraint(discard, LayoutAttribute::trailing);
        chip->addButtonLeadingConstraint = constraint(add, LayoutAttribute::leading);
        chip->addButtonTrailingConstraint = constraint(add, LayoutAttribute::trailing);

        // The chip owns the buttons and they own their actions, so a strong capture would form a
        // cycle and the chip would never be freed.
        std::weak_ptr<CorrectionToolbarButton> weak = chip;
        auto action = [&](const std::shared_ptr<platform::ui::Button>& button,
                          void (CorrectionToolbarButton::*tap)()) {
          button->addTarget(
              chip,
              [weak, tap](platform::ui::Control&, const platform::ui::Event*) {
                if (auto self = weak.lock()) ((*self).*tap)();
              },
              platform::ui::ControlEvents::touchUpInside);
        };
        action(apply, &CorrectionToolbarButton::didTapApplyButton);
        action(discard, &CorrectionToolbarButton::didTapDiscardButton);
        action(add, &CorrectionToolbarButton::didTapAddButton);

        // These assignments own nothing; the subview tree keeps the views alive. A view added to
        // the nib needs both its place in the tree and its outlet.
        chip->buttonContainer = group;
        chip->applyButton = apply;
        chip->addButtonContainer = addBox;
        chip->discardButton = discard;
        chip->addButton = add;
        chip->addedLabel = added;
        chip->addedConfirmationContainer = confirmation;
        chip->autocorrectButton = pill;
        chip->scrollViewContainer = container;
        chip->upperLabel = upper;
        chip->lowerLabel = lower;
        chip->scrollView = scroller;
        chip->upperGradientView = upperShimmer;
        chip->lowerGradientView = lowerShimmer;
        return std::vector<std::shared_ptr<platform::ui::Responder>>{chip};
      });
}

}  // namespace stilora
