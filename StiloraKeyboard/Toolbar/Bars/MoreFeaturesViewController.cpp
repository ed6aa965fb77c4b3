/*
 * Builds the row of three feature tabs, slides it by changing two constraint constants, and keeps
 * at most one tab selected. A tap is matched to its feature and goes through the same setter as a
 * selection made from code, which stores the feature, restyles the tabs and then tells the
 * delegate. The tabs exist from construction on, but they get their titles, pictures and delegate,
 * and enter the stack, when the view loads; selecting or sliding needs that view.
 */
#include "StiloraKeyboard/Toolbar/Bars/MoreFeaturesViewController.h"

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;
namespace AnimationOptions = platform::ui::AnimationOptions;

namespace {

constexpr const char* kClass = "MoreFeaturesViewController";

}  // namespace

// The tabs are loaded here, so their nib has to be registered before a controller is made.
MoreFeaturesViewController::MoreFeaturesViewController()
    : synonymsFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()),
      translateFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()),
      moodFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()) {}

// The scene in code: a stack that spreads the three tabs evenly, held by
// its leading and trailing constraints (which the slide moves) and the
// view's top and bottom.
void MoreFeaturesViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 375, 54));
  auto stack = std::make_shared<platform::ui::StackView>();
  stack->distribution = platform::ui::StackView::Distribution::equalSpacing;
  stack->alignment = platform::ui::StackView::Alignment::center;
  // Keeps the stack's own frame from turning into constraints that would fight the four made
  // below.
  stack->translatesAutoresizingMaskIntoConstraints = false;
  root->addSubview(stack);
  auto leading = LayoutConstraint::make(stack, LayoutAttribute::leading, LayoutRelation::equal,
                                        root, LayoutAttribute::leading, 1, margin);
  // Written from the root to the stack, the reverse of the leading one, so that a positive
  // constant insets the stack on this side too.
  auto trailing = LayoutConstraint::make(root, LayoutAttribute::trailing, LayoutRelation::equal,
                                         stack, LayoutAttribute::trailing, 1, margin);
  // The outlets below are weak; this list is the controller's own strong hold on the constraints.
  constraints_ = {leading, trailing,
                  LayoutConstraint::make(stack, LayoutAttribute::top, LayoutRelation::equal, root,
                                         LayoutAttribute::top),
                  LayoutConstraint::make(stack, LayoutAttribute::bottom, LayoutRelation::equal,
                                         root, LayoutAttribute::bottom)};
  LayoutConstraint::activate(constraints_);
  stackView = stack;
  stackViewLeadingConstraint = leading;
  stackViewTrailingConstraint = trailing;
  setView(root);
}

void MoreFeaturesViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(almostClear());
  const auto traits = root->traitCollection();
  struct Tab {
    const std::shared_ptr<FeatureButtonView>& view;
    const char* title;
    const char* image;
  };
  // Each title is a key for the localized text and each image the name of an asset. The order here
  // is the order of the tabs in the row.
  const Tab tabs[] = {{synonymsFeatureButtonView, "Synonyms", "SynonymsButton"},
                      {translateFeatureButtonView, "Translate", "translateButton"},
                      {moodFeatureButtonView, "Mood", "moodButton"}};
  auto stack = requiredOutlet(stackView, kClass, "stackView");
  auto self = std::static_pointer_cast<MoreFeaturesViewController>(sharedController());
  for (const Tab& tab : tabs) {
    tab.view->setTitle(L10n::text(tab.title));
    tab.view->setImage(ImageAsset{tab.image}.image(traits));
    // The tab keeps its delegate weakly, so panel and tabs do not hold each other alive.
    tab.view->delegate = std::static_pointer_cast<FeatureButtonViewDelegate>(self);
    stack->addArrangedSubview(tab.view);
  }
  // Its pill grows over its neighbours.
  stack->bringSubviewToFront(translateFeatureButtonView.get());
  root->layoutIfNeeded();
}

// The percentage is stored as given, without clamping; the caller keeps it between 0 and 1.
void MoreFeaturesViewController::setMarginPercentage(double percentage) {
  marginPercentage_ = percentage;
  updateStackMargins();
}

void MoreFeaturesViewController::updateStackMargins() {
  auto root = view();
  const double m = margin;
  // With a width of 300 and a percentage of 0.5, b is 10 and x is 32.5, so both constants are
  // 42.5. The percentage only shifts the stack: the constants add up to 2x + m, or 2x + 3m when
  // narrow, which leaves the stack 215 or 175 points wide.
  const double b = m * marginPercentage_;
  // Negative on a panel narrower than 235 points, which lets a constant push the stack past the
  // panel's edge.
  const double x = (root->frame().size.width - kStackWidth) / 2;
  const bool narrow = root->bounds().size.width <= kNarrowWidth;
  requiredOutlet(stackViewLeadingConstraint, kClass, "stackViewLeadingConstraint")
      ->setConstant(narrow ? b + m + x : b + x);
  requiredOutlet(stackViewTrailingConstraint, kClass, "stackViewTrailingConstraint")
      ->setConstant(narrow ? 2 * m - b + x : m - b + x);
  root->layoutIfNeeded();
}

// Selection ---------------------------------------------------------------------

void MoreFeaturesViewController::select(FeatureButtonView& tab, bool showActiveTab) {
  // applySelection reads this flag to recognise a repeated selection, so it has to change together
  // with the tab's look.
  tab.isSelected = true;
  requiredOutlet(tab.activeTabImageView, "FeatureButtonView", "activeTabImageView")
      ->setHidden(!showActiveTab);
  tab.animateSelection();
}

void MoreFeaturesViewController::deselect(FeatureButtonView& tab) {
  tab.isSelected = false;
  requiredOutlet(tab.activeTabImageView, "FeatureButtonView", "activeTabImageView")
      ->setHidden(true);
  // The animation blocks hold the tab by a shared pointer, so it stays alive for as long as they
  // do.
  auto shared = std::static_pointer_cast<FeatureButtonView>(tab.sharedView());
  const uint64_t options = AnimationOptions::allowUserInteraction | AnimationOptions::curveEaseOut;
  // The title and the icon return at the same two speeds at which animateSelection lowers them.
  // Both animations are started even for a tab that was not selected.
  View::animate(0.1, 0, options, [shared] { shared->resetTitleTransform(); });
  View::animate(0.2, 0, options, [shared] { shared->resetIconTransform(); });
}

void MoreFeaturesViewController::setSelectedFeature(std::optional<Feature> feature) {
  // Stored before the tabs change, so a delegate that reads selectedFeature while being told
  // already gets the new value.
  selectedFeature_ = feature;
  applySelection();
}

void MoreFeaturesViewController::applySelection() {
  auto& synonyms = *synonymsFeatureButtonView;
  auto& translate = *translateFeatureButtonView;
  auto& mood = *moodFeatureButtonView;
  if (!selectedFeature_) {
    deselect(translate);
    deselect(mood);
    deselect(synonyms);
    return;
  }
  const Feature feature = *selectedFeature_;
  switch (feature) {
    case Feature::synonyms:
      // The guard looks at the tab's flag, since the stored feature has already been overwritten.
      // It spares a repeated tap the animations and the delegate a second call.
      if (synonyms.isSelected) return;
      select(synonyms, true);
      deselect(translate);
      deselect(mood);
      break;
    case Feature::translate:
      if (translate.isSelected) return;
      deselect(synonyms);
      // The translate bar takes the row's place: no tab mark.
      select(translate, false);
      deselect(mood);
      break;
    case Feature::mood:
      if (mood.isSelected) return;
      deselect(synonyms);
      deselect(translate);
      select(mood, true);
      break;
  }
  // Reached after a change of tab alone, and last, so the delegate finds the tabs in their new
  // state.
  if (auto d = delegate.lock()) d->moreFeaturesViewController(*this, feature);
}

void MoreFeaturesViewController::featureButtonViewTapped(FeatureButtonView& tab) {
  // Stays empty for a tab that is none of the three, and that clears the selection. Tapping the
  // selected tab does not switch it off.
  std::optional<Feature> feature;
  if (&tab == synonymsFeatureButtonView.get()) feature = Feature::synonyms;
  if (&tab == translateFeatureButtonView.get()) feature = Feature::translate;
  if (&tab == moodFeatureButtonView.get()) feature = Feature::mood;
  setSelectedFeature(feature);
}

// Each instantiation gets a fresh controller. The tabs' nib is not registered here and has to be
// in place before the first one is made.
void registerMoreFeaturesStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      MoreFeaturesViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<MoreFeaturesViewController>();
      });
}

}  // namespace stilora
