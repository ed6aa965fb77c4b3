/*
 * Checks the panel of three feature tabs: how it is put together, how selections follow one
 * another, and where the stack lands as it slides. The fixture makes the panel through its
 * storyboard, puts it in a window and listens as its delegate. The selection and sliding tests
 * walk through tables of cases on one panel, so in the selection table each case starts from the
 * state the previous one left.
 */
#include "StiloraKeyboard/Toolbar/Bars/MoreFeaturesViewController.h"

#include <gtest/gtest.h>

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AnimationKind;
using platform::ui::Rect;
using Feature = MoreFeaturesViewController::Feature;

// Keeps the features in the order they were told, so a test can check both that a call came and
// that none did.
struct SelectionRecorder : MoreFeaturesViewControllerDelegate {
  std::vector<Feature> told;
  void moreFeaturesViewController(MoreFeaturesViewController&, Feature feature) override {
    told.push_back(feature);
  }
};

class MoreFeaturesTest : public platform::ui::testing::UiTest {
 protected:
  // Both registrations come before the storyboard is used: making the panel loads its tabs from
  // their nib.
  MoreFeaturesTest() {
    registerFeatureButtonNib();
    registerMoreFeaturesStoryboard();
    panel = std::dynamic_pointer_cast<MoreFeaturesViewController>(
        platform::ui::Storyboard::named("MoreFeaturesViewController")
            .instantiateInitialViewController());
    panel->delegate = recorder;
    panel->view()->setFrame(Rect(0, 0, 300, 54));
    window->addSubview(panel->view());
    panel->view()->layoutIfNeeded();
  }
  // In the order of the features, so that index i means the same tab here and in the tables of the
  // tests.
  std::vector<std::shared_ptr<FeatureButtonView>> tabs() const {
    return {panel->synonymsFeatureButtonView, panel->translateFeatureButtonView,
            panel->moodFeatureButtonView};
  }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 400, 200));
  std::shared_ptr<MoreFeaturesViewController> panel;
  std::shared_ptr<SelectionRecorder> recorder = std::make_shared<SelectionRecorder>();
};

TEST_F(MoreFeaturesTest, TheTabsAreTitledPicturedAndStackedInOrder) {
  const std::vector<std::string> titles = {"Synonyms", "Translate", "Mood"};
  const auto stack = panel->stackView.lock();
  ASSERT_EQ(stack->arrangedSubviews().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The arranged order fixes the places from left to right; the order of subviews, checked after
    // the loop, decides what is drawn in front. Raising the translate tab changes the second
    // alone.
    EXPECT_EQ(stack->arrangedSubviews()[i], tabs()[i]);
    EXPECT_EQ(tabs()[i]->title(), titles[i]);
    EXPECT_NE(tabs()[i]->image(), nullptr);
    EXPECT_EQ(tabs()[i]->delegate.lock().get(), panel.get());
  }
  EXPECT_EQ(stack->subviews().back(), panel->translateFeatureButtonView);  // in front
  EXPECT_EQ(panel->view()->backgroundColor(), almostClear());
  EXPECT_EQ(panel->margin, 20);
  EXPECT_EQ(panel->marginPercentage(), 1);
}

TEST_F(MoreFeaturesTest, SelectionMarksOneTabAndTellsTheDelegateOfNewFeaturesOnly) {
  struct Case {
    const char* name;
    std::optional<Feature> feature;
    // The two lists differ for translate, which is selected without showing a mark.
    std::vector<bool> selected;     // synonyms, translate, mood
    std::vector<bool> activeShown;  // their active-tab marks
    std::vector<Feature> told;
    size_t animations;
  };
  // Each case follows the one before it. Selecting animates twice (the title
  // and the icon), deselecting too.
  const std::vector<Case> cases = {
      {"synonyms",
       Feature::synonyms,
       {true, false, false},
       {true, false, false},
       {Feature::synonyms},
       6},
      {"synonyms again", Feature::synonyms, {true, false, false}, {true, false, false}, {}, 0},
      {"translate",
       Feature::translate,
       {false, true, false},
       {false, false, false},
       {Feature::translate},
       6},
      {"mood", Feature::mood, {false, false, true}, {false, false, true}, {Feature::mood}, 6},
      {"none", std::nullopt, {false, false, false}, {false, false, false}, {}, 6},
  };
  for (const Case& c : cases) {
    // Both logs are emptied for each case, so the counts belong to a single call of the setter.
    recorder->told.clear();
    animationLog().clear();
    panel->setSelectedFeature(c.feature);
    EXPECT_EQ(panel->selectedFeature(), c.feature) << c.name;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(tabs()[i]->isSelected, c.selected[i]) << c.name << " " << i;
      EXPECT_EQ(!tabs()[i]->activeTabImageView.lock()->isHidden(), c.activeShown[i])
          << c.name << " " << i;
    }
    EXPECT_EQ(recorder->told, c.told) << c.name;
    // A change of tab gives 2 animations for the selected tab and 2 for each of the two others, 6
    // in all. Clearing deselects three tabs, again 6, and a repeated selection gives none.
    EXPECT_EQ(animationLog().ofKind(AnimationKind::plain).size(), c.animations) << c.name;
  }

  // A tap selects the tab's feature; deselection runs 0.1 s and 0.2 s.
  animationLog().clear();
  // Nothing is selected after the last case, so this tap counts as a new selection and logs the
  // first 6 animations.
  panel->featureButtonViewTapped(*panel->moodFeatureButtonView);
  EXPECT_EQ(recorder->told, std::vector<Feature>{Feature::mood});
  panel->featureButtonViewTapped(*panel->synonymsFeatureButtonView);
  const auto plain = animationLog().ofKind(AnimationKind::plain);
  ASSERT_EQ(plain.size(), 12u);  // select synonyms, deselect translate, deselect mood
  // Records 6 and 7 belong to selecting synonyms, so 8 and 9 are the title and the icon of the
  // translate tab being deselected.
  EXPECT_EQ(plain[8].duration, 0.1);
  EXPECT_EQ(plain[9].duration, 0.2);
  EXPECT_EQ(plain[9].options, platform::ui::AnimationOptions::allowUserInteraction |
                                  platform::ui::AnimationOptions::curveEaseOut);
  // The mood tab was lowered by the first tap; the second has brought its title back.
  EXPECT_TRUE(panel->moodFeatureButtonView->buttonTitleLabel.lock()->transform().isIdentity());
  // A tab of no feature clears the selection.
  auto stranger = sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib();
  panel->featureButtonViewTapped(*stranger);
  EXPECT_EQ(panel->selectedFeature(), std::nullopt);
}

TEST_F(MoreFeaturesTest, TheTabsSlideInWithThePercentage) {
  struct Case {
    double width, percentage, leading, trailing;
  };
  // X = (width − 235) / 2, b = 20 × p; up to 210 points one margin more.
  const std::vector<Case> cases = {
      {300, 0.5, 42.5, 42.5}, {300, 1, 52.5, 32.5}, {300, 0, 32.5, 52.5},
      {211, 0, -12, 8},       {210, 0, 7.5, 27.5},  {200, 0.5, 12.5, 12.5},
  };
  for (const Case& c : cases) {
    // The frame comes first: the constants are worked out from the width when the percentage is
    // set, and a new frame alone does not change them.
    panel->view()->setFrame(Rect(0, 0, c.width, 54));
    panel->setMarginPercentage(c.percentage);
    EXPECT_EQ(panel->stackViewLeadingConstraint.lock()->constant(), c.leading) << c.width;
    EXPECT_EQ(panel->stackViewTrailingConstraint.lock()->constant(), c.trailing) << c.width;
    const Rect stack = panel->stackView.lock()->frame();
    EXPECT_DOUBLE_EQ(stack.origin.x, c.leading) << c.width;
    // The stack fills what the two constants leave over: 215 points in the wide cases, 175 in the
    // narrow ones.
    EXPECT_DOUBLE_EQ(stack.size.width, std::max(0.0, c.width - c.leading - c.trailing)) << c.width;
  }
}

}  // namespace
}  // namespace stilora
