/*
 * Checks the wave view's layout and drawing without a screen. A test sets the frame, sound level
 * and flags by hand, calls layout and then draw itself, and reads the result from a context that
 * records each call. Layout has to come first, because it sizes the row of heights that drawing
 * fills.
 */
#include "StiloraKeyboard/Translate/WaveFormView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Layer.h"
#include "platform/ui/testing/RecordingGraphicsContext.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Rect;
using platform::ui::testing::RecordingGraphicsContext;

class WaveFormViewTest : public platform::ui::testing::UiTest {};

// The half-height of each stroked bar, read back from the drawing.
std::vector<double> drawnHalfHeights(const RecordingGraphicsContext& context) {
  std::vector<double> heights;
  for (const auto& call : context.calls)
    if (call.op == "strokeLine") heights.push_back((call.from.y - call.to.y) / 2);
  return heights;
}

TEST_F(WaveFormViewTest, TheBarCountFollowsTheWidth) {
  struct Case {
    double width;
    size_t bars;
  };
  // The count is width / 5 + 1, truncated: 4 / 5 + 1 = 1.8 gives one bar, and even a width of 0
  // leaves one.
  for (const Case& c : std::vector<Case>{{100, 21}, {60, 13}, {4, 1}, {0, 1}}) {
    WaveFormView view(Rect(0, 0, c.width, 40));
    view.layoutSubviews();
    EXPECT_EQ(view.strokeHeights.size(), c.bars) << c.width;
  }
}

TEST_F(WaveFormViewTest, TheWaveIsTallestInTheMiddleAndFlatAtTheEnds) {
  WaveFormView view(Rect(0, 0, 60, 40));
  // Half of the shorter side, min(60, 40) / 2, already set by the constructor before any layout.
  EXPECT_EQ(view.layer()->cornerRadius(), 20);
  EXPECT_TRUE(view.clipsToBounds());
  EXPECT_EQ(view.backgroundColor(), ColorAsset::named("quorvexBlue").color());
  view.soundLevel = 1;
  view.layoutSubviews();
  RecordingGraphicsContext context;
  view.draw(context, view.bounds());
  ASSERT_GE(context.calls.size(), 2u);
  EXPECT_EQ(context.calls[0].op, "clear");
  EXPECT_EQ(context.calls[1].op, "fillRect");
  const auto heights = drawnHalfHeights(context);
  ASSERT_EQ(heights.size(), 13u);
  // The middle bar has e = 0, so its half-height is the full 20 · 9 · 1 = 180.
  EXPECT_DOUBLE_EQ(heights[6], 180);
  // Exactly zero, not merely close: the wave never writes the two end bars, which keep the zero
  // from layout.
  EXPECT_EQ(heights[0], 0);
  EXPECT_EQ(heights[12], 0);
  for (size_t k = 1; k < 6; ++k) {
    EXPECT_DOUBLE_EQ(heights[6 - k], heights[6 + k]) << k;
    EXPECT_LT(heights[6 + k], heights[6 + k - 1]) << k;
    const double e = static_cast<double>(k) / 6;
    // At phase 0 the view's sine equals this cosine. For k = 3, e is 0.5 and the half-height is
    // 180 · 0.75 · cos(π/4), about 95.5.
    EXPECT_NEAR(heights[6 + k], 180 * (1 - e * e) * std::cos(e * M_PI / 2), 1e-9) << k;
  }
  for (const auto& call : context.calls) {
    if (call.op != "strokeLine") continue;
    EXPECT_EQ(call.width, 2);
    EXPECT_EQ(call.cap, platform::ui::LineCap::round);
    EXPECT_EQ(call.from.x, call.to.x);
    EXPECT_EQ(std::fmod(call.from.x, 5), 0);
  }
}

TEST_F(WaveFormViewTest, SilenceAndASingleBarDrawDots) {
  for (double width : {60.0, 4.0}) {
    WaveFormView view(Rect(0, 0, width, 40));
    // The narrow view gets a loud level on purpose: a single bar has no middle to build a wave
    // around, so its height stays zero whatever the level. The wide view is flat because its level
    // is 0.
    view.soundLevel = width == 4 ? 1 : 0;
    view.layoutSubviews();
    RecordingGraphicsContext context;
    view.draw(context, view.bounds());
    const auto heights = drawnHalfHeights(context);
    ASSERT_FALSE(heights.empty());
    for (const auto& call : context.calls)
      if (call.op == "strokeLine") {
        EXPECT_EQ(call.from, call.to);
        EXPECT_EQ(call.from.y, 20);
      }
  }
}

TEST_F(WaveFormViewTest, StartFlagsStopDrawingAndLayoutOnlyAddsBarViews) {
  WaveFormView view(Rect(0, 0, 60, 40));
  view.soundLevel = 1;
  for (int flag = 0; flag < 2; ++flag) {
    view.isAnimatingStart = flag == 0;
    // Only this flag makes layout add bar views, so all 13 come from the second pass. It stays set
    // after the loop, which lets the later layouts add more.
    view.willAnimateStart = flag == 1;
    view.layoutSubviews();
    RecordingGraphicsContext context;
    view.draw(context, view.bounds());
    EXPECT_TRUE(context.calls.empty()) << flag;
  }
  ASSERT_EQ(view.strokeViews.size(), 13u);
  EXPECT_EQ(view.strokeViews[4]->frame().minX(), 20);
  EXPECT_EQ(view.strokeViews[4]->center().y, 20);
  EXPECT_EQ(view.strokeViews[4]->frame().width(), 2);
  view.setFrame(Rect(0, 0, 100, 40));
  view.layoutSubviews();
  EXPECT_EQ(view.strokeViews.size(), 21u);
  view.setFrame(Rect(0, 0, 20, 40));
  view.layoutSubviews();
  EXPECT_EQ(view.strokeViews.size(), 21u);
  EXPECT_EQ(view.subviews().size(), 21u);
  // Shrinking to 20 cuts the heights to 20 / 5 + 1 = 5, while the bar views stay at 21.
  EXPECT_EQ(view.strokeHeights.size(), 5u);
}

}  // namespace
}  // namespace stilora
