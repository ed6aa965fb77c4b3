/*
 * Builds one tab of the feature panel in code and drives the look of its title, icon and rounded
 * view. The nib block creates the views and constraints and connects them to the tab's outlets,
 * and the other methods work through those outlets, so they need a tab that has been loaded this
 * way. Selection moves views by transforms, which stay until the reset methods and the collapse
 * clear them. Expanding and collapsing switch the same width, height and bottom constraints
 * between two sets of values.
 */
#include "StiloraKeyboard/Toolbar/Bars/FeatureButtonView.h"

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::AnimationOptions::curveEaseOut;

namespace {

constexpr const char* kClass = "FeatureButtonView";
constexpr double kCollapsedWidth = 40;
constexpr double kCollapsedHeight = 30;
// Half of the collapsed height, so the short ends are full semicircles; change the two together.
// The pill's 21 and 42 are paired in the same way.
constexpr double kCollapsedRadius = 15;
constexpr double kPillHeight = 42;
constexpr double kPillRadius = 21;
// The pill leaves this much of the bar's width free.
constexpr double kPillInset = 17;

}  // namespace

// An empty title is handed to the label as it is, with no fallback text.
void FeatureButtonView::setTitle(std::optional<std::string> title) {
  title_ = std::move(title);
  requiredOutlet(buttonTitleLabel, kClass, "buttonTitleLabel")->setText(title_);
}

void FeatureButtonView::setImage(platform::ui::ImagePtr image) {
  image_ = std::move(image);
  requiredOutlet(buttonIconImageView, kClass, "buttonIconImageView")->setImage(image_);
}

// Reads the outlets, so they must be connected before this runs.
void FeatureButtonView::awakeFromNib() {
  View::awakeFromNib();
  setBackgroundColor(Color::clear());
  auto label = requiredOutlet(buttonTitleLabel, kClass, "buttonTitleLabel");
  label->setFont(roundedSystemFont(9, FontWeight::semibold));
  label->setTextColor(ColorAsset::named("FeatureLabelColor").color());
  auto auxiliary = requiredOutlet(animationAuxiliaryView, kClass, "animationAuxiliaryView");
  auxiliary->layer()->setCornerRadius(kCollapsedRadius);
  // The rounded view starts out invisible. Expanding and collapsing change its size but not its
  // alpha, so showing it is up to the caller.
  auxiliary->setAlpha(0);
}

// The haptic follows the delegate call and plays even when there is no delegate.
void FeatureButtonView::didTapFeatureButton() {
  if (auto d = delegate.lock()) d->featureButtonViewTapped(*this);
  HapticFeedbackManager::shared()->heavyFeedback()->provide();
}

// Both animations start at once, but the title is gone after 0.1 s while the icon and rounded view
// move for 0.2 s. The transforms are set, not added up, so a second call ends at the same offsets.
void FeatureButtonView::animateSelection() {
  auto label = requiredOutlet(buttonTitleLabel, kClass, "buttonTitleLabel");
  auto icon = requiredOutlet(buttonIconImageView, kClass, "buttonIconImageView");
  auto auxiliary = requiredOutlet(animationAuxiliaryView, kClass, "animationAuxiliaryView");
  View::animate(0.1, 0, curveEaseOut, [label] {
    label->setTransform(AffineTransform::makeTranslation(0, 5));
    label->setAlpha(0);
  });
  View::animate(0.2, 0, curveEaseOut, [icon, auxiliary] {
    icon->setTransform(AffineTransform::makeTranslation(0, 6));
    auxiliary->setTransform(AffineTransform::makeTranslation(0, 6));
  });
}

void FeatureButtonView::resetTitleTransform() {
  auto label = requiredOutlet(buttonTitleLabel, kClass, "buttonTitleLabel");
  label->setTransform(AffineTransform::identity());
  label->setAlpha(1);
}

// Puts back the icon only; the rounded view, which dropped with it, returns in
// collapseAuxiliaryView.
void FeatureButtonView::resetIconTransform() {
  requiredOutlet(buttonIconImageView, kClass, "buttonIconImageView")
      ->setTransform(AffineTransform::identity());
}

// Without a view two levels up there is no width to measure, so nothing changes. The width is read
// once, so the bar must already be laid out: a bar 375 wide gives a pill 358 wide, which reaches
// 152 past each side of a 54-wide tab.
void FeatureButtonView::expandAuxiliaryView() {
  View* parent = superviewRaw();
  View* bar = parent ? parent->superviewRaw() : nullptr;
  if (!bar) return;
  const double barWidth = bar->frame().size.width;
  requiredOutlet(animationAuxiliaryViewWidthConstraint, kClass,
                 "animationAuxiliaryViewWidthConstraint")
      ->setConstant(barWidth - kPillInset);
  requiredOutlet(animationAuxiliaryViewHeightConstraint, kClass,
                 "animationAuxiliaryViewHeightConstraint")
      ->setConstant(kPillHeight);
  requiredOutlet(animationAuxiliaryView, kClass, "animationAuxiliaryView")
      ->layer()
      ->setCornerRadius(kPillRadius);
  // This outlet is a shared pointer, so an empty weak pointer stands in for it to give a missing
  // constraint the same treatment as the other outlets.
  if (!animationAuxiliaryViewBottomConstraint)
    requiredOutlet(std::weak_ptr<LayoutConstraint>(), kClass,
                   "animationAuxiliaryViewBottomConstraint");
  // While active, this outranks the weak centring: a pill 42 high in a 54-high tab would span -7
  // to 35. Released, it spans 6 to 48.
  animationAuxiliaryViewBottomConstraint->setActive(false);
  // Applies the new constants now, so a caller's animation block can animate the change of frame.
  layoutIfNeeded();
}

// Needs no superview, unlike expanding, so it also works on a tab that has left its bar.
void FeatureButtonView::collapseAuxiliaryView() {
  requiredOutlet(animationAuxiliaryViewWidthConstraint, kClass,
                 "animationAuxiliaryViewWidthConstraint")
      ->setConstant(kCollapsedWidth);
  requiredOutlet(animationAuxiliaryViewHeightConstraint, kClass,
                 "animationAuxiliaryViewHeightConstraint")
      ->setConstant(kCollapsedHeight);
  auto auxiliary = requiredOutlet(animationAuxiliaryView, kClass, "animationAuxiliaryView");
  auxiliary->layer()->setCornerRadius(kCollapsedRadius);
  if (!animationAuxiliaryViewBottomConstraint)
    requiredOutlet(std::weak_ptr<LayoutConstraint>(), kClass,
                   "animationAuxiliaryViewBottomConstraint");
  animationAuxiliaryViewBottomConstraint->setActive(true);
  auxiliary->setTransform(AffineTransform::identity());
  layoutIfNeeded();
}

// The nib in code, 54 × 54: the rounded view sits behind the icon, centred
// on the tab and bound to its bottom (19 points above it, so that it frames
// the icon); without that binding a weak centring keeps the grown pill in
// the middle. The title runs along the bottom and the active-tab mark
// below it. A clear button over everything takes the tap.
void registerFeatureButtonNib() {
  platform::ui::Nib::registerNib(FeatureButtonView::xibName, [](platform::ui::NibLoadContext& nib) {
    auto tab = nib.make<FeatureButtonView>(Rect(0, 0, 54, 54));
    auto auxiliary = nib.make<View>();
    // Otherwise the autoresizing mask would add constraints of its own that clash with those
    // below.
    auxiliary->translatesAutoresizingMaskIntoConstraints = false;
    auxiliary->setBackgroundColor(ColorAsset::named("StiloraPurple").color());
    auto icon = nib.make<platform::ui::ImageView>(Rect(15, 8, 24, 24));
    icon->contentMode = platform::ui::ContentMode::scaleAspectFit;
    auto label = nib.make<platform::ui::Label>(Rect(0, 36, 54, 12));
    label->setTextAlignment(platform::ui::TextAlignment::center);
    auto active = nib.make<platform::ui::ImageView>(Rect(17, 50, 20, 3));
    active->setHidden(true);
    auto button = nib.make<platform::ui::Button>(platform::ui::Button::ButtonType::custom,
                                                 Rect(0, 0, 54, 54));
    button->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                               platform::ui::AutoresizingMask::flexibleHeight;
    // Later subviews lie in front: the rounded view goes in first to stay behind the icon, the
    // button last to receive the touches.
    tab->addSubview(auxiliary);
    tab->addSubview(icon);
    tab->addSubview(label);
    tab->addSubview(active);
    tab->addSubview(button);
    auto width =
        LayoutConstraint::make(auxiliary, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                               LayoutAttribute::notAnAttribute, 1, kCollapsedWidth);
    auto height =
        LayoutConstraint::make(auxiliary, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                               LayoutAttribute::notAnAttribute, 1, kCollapsedHeight);
    auto centerX = LayoutConstraint::make(auxiliary, LayoutAttribute::centerX,
                                          LayoutRelation::equal, tab, LayoutAttribute::centerX);
    auto centerY = LayoutConstraint::make(auxiliary, LayoutAttribute::centerY,
                                          LayoutRelation::equal, tab, LayoutAttribute::centerY);
    // Centring asks for a middle at 27 and the bottom constraint for one at 20, so one has to
    // yield.
    centerY->priority = platform::ui::LayoutPriority::defaultLow;
    // The bottom edge lands at 54 - 19 = 35 and the top at 5, so the middle is 20, the same as the
    // icon's (8 + 24 / 2).
    auto bottom = LayoutConstraint::make(auxiliary, LayoutAttribute::bottom, LayoutRelation::equal,
                                         tab, LayoutAttribute::bottom, 1, -19);
    LayoutConstraint::activate({width, height, centerX, centerY, bottom});
    // The tab owns the button and the button keeps this closure, so a strong capture would be a
    // cycle that keeps the tab alive.
    std::weak_ptr<FeatureButtonView> weak = tab;
    button->addTarget(
        tab, "didTapFeatureButton:",
        [weak](platform::ui::Control&, const platform::ui::Event*) {
          // The locked pointer keeps the tab alive through the whole tap, even if the delegate
          // removes it.
          if (auto t = weak.lock()) t->didTapFeatureButton();
        },
        platform::ui::ControlEvents::touchUpInside);
    tab->buttonTitleLabel = label;
    tab->activeTabImageView = active;
    tab->buttonIconImageView = icon;
    tab->animationAuxiliaryView = auxiliary;
    tab->animationAuxiliaryViewWidthConstraint = width;
    tab->animationAuxiliaryViewHeightConstraint = height;
    tab->animationAuxiliaryViewBottomConstraint = bottom;
    return std::vector<std::shared_ptr<platform::ui::Responder>>{tab};
  });
}

}  // namespace stilora
