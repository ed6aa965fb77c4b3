/*
 * Checks one feature tab loaded from its nib: its styling, the pill that grows and shrinks, a
 * rendered picture of the grown pill, the selection animation and the tap. The fixture puts the
 * tab in a row inside a bar, because the pill grows only with two levels of views above it, and
 * installs haptics that record what is played. The tests read frames, layers and the animation log
 * straight after each call, so they rely on final values being set at once, not when an animation
 * ends.
 */
#include "StiloraKeyboard/Toolbar/Bars/FeatureButtonView.h"

#include <gtest/gtest.h>

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/ui/render/Renderer.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::AnimationKind;
using platform::ui::Rect;
using platform::ui::View;

// Keeps the addresses of the tapped tabs in the order of the taps. A tab holds its delegate
// weakly, so the test has to keep the recorder alive itself.
struct TapRecorder : FeatureButtonViewDelegate {
  std::vector<FeatureButtonView*> tapped;
  void featureButtonViewTapped(FeatureButtonView& tab) override { tapped.push_back(&tab); }
};

// A tab in the middle of a bar 375 points wide, two levels down (the bar,
// then the row of tabs), as the feature panel places it.
class FeatureButtonTest : public platform::ui::testing::UiTest {
 protected:
  // The nib has to be registered before the tab is loaded from it. Clearing the shared manager
  // here and in the destructor keeps one test's manager from reaching the next.
  FeatureButtonTest() {
    HapticFeedbackManager::setShared(nullptr);
    registerFeatureButtonNib();
    tab = sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib();
    bar->setBackgroundColor(platform::ui::Color::whiteColor());
    bar->addSubview(rowView);
    // x is (375 − 54) / 2 = 160.5, which puts the tab's centre at 187.5, the middle of the bar, so
    // the grown pill has equal room on both sides.
    tab->setFrame(Rect((375 - 54) / 2.0, 0, 54, 54));
    rowView->addSubview(tab);
    bar->layoutIfNeeded();
  }
  ~FeatureButtonTest() override { HapticFeedbackManager::setShared(nullptr); }

  std::shared_ptr<View> auxiliary() const { return tab->animationAuxiliaryView.lock(); }

  std::shared_ptr<platform::haptics::testing::RecordingHaptics> hardware =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  // Has to stay below hardware: members are initialised in the order of their declaration, and
  // this one is built from it.
  platform::haptics::ScopedHapticsHardware installed{hardware};
  std::shared_ptr<View> bar = std::make_shared<View>(Rect(0, 0, 375, 54));
  std::shared_ptr<View> rowView = std::make_shared<View>(Rect(0, 0, 375, 54));
  std::shared_ptr<FeatureButtonView> tab;
};

TEST_F(FeatureButtonTest, TheNibStylesTheTab) {
  EXPECT_EQ(tab->intrinsicContentSize(), platform::ui::Size(54, 54));
  EXPECT_EQ(tab->backgroundColor(), platform::ui::Color::clear());
  auto label = tab->buttonTitleLabel.lock();
  EXPECT_EQ(label->font(), roundedSystemFont(9, platform::ui::FontWeight::semibold));
  EXPECT_EQ(label->textColor(), ColorAsset::named("FeatureLabelColor").color());
  EXPECT_EQ(auxiliary()->layer()->cornerRadius(), 15);
  EXPECT_EQ(auxiliary()->alpha(), 0);
  EXPECT_EQ(auxiliary()->frame().size, platform::ui::Size(40, 30));
  tab->setTitle(std::string("Translate"));
  EXPECT_EQ(label->text(), "Translate");
}

TEST_F(FeatureButtonTest, ThePillGrowsToTheBarAndShrinksBack) {
  tab->expandAuxiliaryView();
  EXPECT_EQ(auxiliary()->frame().size, platform::ui::Size(358, 42));
  // Half of the height of 42, which turns the short sides into half circles.
  EXPECT_EQ(auxiliary()->layer()->cornerRadius(), 21);
  EXPECT_FALSE(tab->animationAuxiliaryViewBottomConstraint->isActive());
  EXPECT_DOUBLE_EQ(auxiliary()->frame().midX(), 27);  // centred on the tab

  // The same drop of 6 points that animateSelection gives the pill; collapsing has to clear it as
  // well as the size.
  auxiliary()->setTransform(AffineTransform::makeTranslation(0, 6));
  tab->collapseAuxiliaryView();
  // The pill of 40 points is centred in the tab of 54 again: (54 − 40) / 2 = 7.
  EXPECT_EQ(auxiliary()->frame(), Rect(7, 5, 40, 30));  // bound to the bottom again
  EXPECT_EQ(auxiliary()->layer()->cornerRadius(), 15);
  EXPECT_TRUE(tab->animationAuxiliaryViewBottomConstraint->isActive());
  EXPECT_TRUE(auxiliary()->transform().isIdentity());

  // Not two levels deep: nothing to measure, nothing changes.
  auto loose = sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib();
  loose->expandAuxiliaryView();
  EXPECT_EQ(loose->animationAuxiliaryViewWidthConstraint.lock()->constant(), 40);
  EXPECT_TRUE(loose->animationAuxiliaryViewBottomConstraint->isActive());
}

TEST_F(FeatureButtonTest, TheGrownPillRendersWithRoundEnds) {
  auxiliary()->setAlpha(1);
  tab->expandAuxiliaryView();
  // At a scale of 3 the pill of 358 by 42 points covers 1074 by 126 pixels, the sizes expected
  // below.
  auto image = platform::ui::render::Renderer::render(*bar, {std::nullopt, 3.0}).resolve();
  // The pill leaves (375 − 358) / 2 = 8.5 points free at each side, so the corner pixel shows the
  // bar alone.
  const uint32_t background = image->pixel(0, 0);
  // The minimums start at the image's size and the maximums at 0, so a picture without a pill
  // leaves minX above maxX and the assertion after the loop stops the test.
  uint32_t minX = image->pixelWidth(), minY = image->pixelHeight(), maxX = 0, maxY = 0;
  for (uint32_t y = 0; y < image->pixelHeight(); ++y)
    for (uint32_t x = 0; x < image->pixelWidth(); ++x)
      if (image->pixel(x, y) != background) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_LE(minX, maxX);
  // The free 8.5 points are 25.5 pixels, so the pill's sides fall inside a pixel; hence the
  // tolerance of one.
  EXPECT_NEAR(maxX - minX + 1, 1074, 1);
  EXPECT_NEAR(maxY - minY + 1, 126, 1);
  // Radius 21 leaves the corner of the pill's box empty.
  EXPECT_EQ(image->pixel(minX, minY), background);
  EXPECT_EQ(image->pixel(maxX, maxY), background);
  // The middle is the factory's fill.
  const auto fill = image->rgbaAt((minX + maxX) / 2, (minY + maxY) / 2);
  // The asset's colour is resolved for the bar's traits, so that it is compared in the same
  // appearance as the rendered picture.
  const auto purple = ColorAsset::named("StiloraPurple")
                          .color()
                          .resolvedColor(bar->traitCollection())
                          .rgbaComponents();
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(fill[i], purple[i], 0.01) << i;
}

TEST_F(FeatureButtonTest, SelectionLowersTheTabAndTheResetsBringItBack) {
  tab->animateSelection();
  // The label moves in the first record; the icon and the pill share the second, longer one.
  const auto records = animationLog().ofKind(AnimationKind::plain);
  ASSERT_EQ(records.size(), 2u);
  auto label = tab->buttonTitleLabel.lock();
  auto icon = tab->buttonIconImageView.lock();
  EXPECT_EQ(records[0].duration, 0.1);
  EXPECT_EQ(records[1].duration, 0.2);
  for (const auto& r : records) {
    EXPECT_EQ(r.delay, 0);
    EXPECT_EQ(platform::ui::curveOf(r.options), platform::ui::AnimationCurve::easeOut);
  }
  EXPECT_NE(records[0].change(label.get(), "alpha"), nullptr);
  EXPECT_NE(records[1].change(icon.get(), "transform"), nullptr);
  EXPECT_NE(records[1].change(auxiliary().get(), "transform"), nullptr);
  EXPECT_EQ(label->transform(), AffineTransform::makeTranslation(0, 5));
  EXPECT_EQ(label->alpha(), 0);
  EXPECT_EQ(icon->transform(), AffineTransform::makeTranslation(0, 6));
  EXPECT_EQ(auxiliary()->transform(), AffineTransform::makeTranslation(0, 6));

  // The resets write the values directly; a caller that wants motion wraps them in an animation,
  // as the panel does when it deselects a tab.
  tab->resetTitleTransform();
  tab->resetIconTransform();
  EXPECT_TRUE(label->transform().isIdentity());
  EXPECT_EQ(label->alpha(), 1);
  EXPECT_TRUE(icon->transform().isIdentity());
}

TEST_F(FeatureButtonTest, ATapTellsTheDelegateAndAlwaysPlaysTheHeavyImpact) {
  auto recorder = std::make_shared<TapRecorder>();
  tab->delegate = recorder;
  tab->didTapFeatureButton();
  EXPECT_EQ(recorder->tapped, std::vector<FeatureButtonView*>{tab.get()});
  // Without a delegate the second tap reaches nobody, yet its impact still counts: one recorded
  // tap, two patterns played.
  tab->delegate.reset();
  tab->didTapFeatureButton();
  EXPECT_EQ(recorder->tapped.size(), 1u);
  const auto played = hardware->allPlayed();
  ASSERT_EQ(played.size(), 2u);
  for (const auto& pattern : played) {
    ASSERT_EQ(pattern.events().size(), 1u);
    // Starts at a value no impact has, so a pattern without an intensity parameter fails the
    // comparison.
    float intensity = -1;
    for (const auto& [id, value] : pattern.events()[0].parameters)
      if (id == platform::haptics::EventParameterID::hapticIntensity) intensity = value;
    EXPECT_FLOAT_EQ(intensity, 0.9f);  // the heavy impact
  }
}

}  // namespace
}  // namespace stilora
