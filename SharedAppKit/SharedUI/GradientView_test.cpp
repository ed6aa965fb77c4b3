/*
 * Checks the layer state that GradientView leaves behind after construction, an orientation change
 * and a colour change. Each test reads the result through gradientLayer and compares exact colours
 * and points. Together they show that orientation and colours are stored independently: changing
 * one keeps the other.
 */
#include "SharedAppKit/SharedUI/GradientView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using GradientViewTest = platform::ui::testing::UiTest;
using Orientation = GradientView::Orientation;

TEST_F(GradientViewTest, OrientationsPlaceTheStartColourAtTheBottomOrRight) {
  struct Case {
    Orientation orientation;
    Point start, end;
  };
  // These are unit coordinates with y growing downwards: a start at y 1.0 is the bottom edge, and
  // one at x 1.0 the right edge.
  for (const Case& c : {Case{Orientation::vertical(), {0.5, 1.0}, {0.5, 0.0}},
                        Case{Orientation::horizontal(), {1.0, 0.5}, {0.0, 0.5}},
                        Case{Orientation::topLeftToBottomRight(), {1.0, 1.0}, {0.0, 0.0}}}) {
    GradientView view(Color::red(), Color::blue(), c.orientation);
    const auto& layer = view.gradientLayer();
    EXPECT_EQ(layer.startPoint, c.start);
    EXPECT_EQ(layer.endPoint, c.end);
    EXPECT_EQ(layer.colors, (std::vector<Color>{Color::red(), Color::blue()}));
    EXPECT_TRUE(layer.locations.empty());
  }
  GradientView plain(Rect{0, 0, 10, 10});
  EXPECT_EQ(plain.gradientLayer().colors, (std::vector<Color>{Color::clear(), Color::clear()}))
      << "a new view is clear to clear";
  EXPECT_EQ(plain.orientation(), Orientation::horizontal());
}

TEST_F(GradientViewTest, TheExponentialFadeHasItsTwelveStopsAndSwitchingBackClearsThem) {
  GradientView view(Color::red(), Color::blue(), Orientation::horizontal());
  view.setOrientation(Orientation::verticalExponential(Color::black()));
  // Bound once and read again after the next setOrientation, which works because the view changes
  // its layer in place instead of replacing it.
  const auto& layer = view.gradientLayer();
  const std::vector<double> locations{0,
                                      0.02696592983,
                                      0.05932504557,
                                      0.09815598457,
                                      0.14475311123,
                                      0.20066966332,
                                      0.2677695258,
                                      0.34828936079,
                                      0.44491316275,
                                      0.56086172513,
                                      0.7,
                                      1.0};
  EXPECT_EQ(layer.locations, locations);
  // Stops the test on a wrong size, since the loop below would otherwise index past the end of a
  // shorter vector.
  ASSERT_EQ(layer.colors.size(), 12u);
  // Stops 0 to 9 rise by a tenth, so i = 3 expects 0.3; stops 10 and 11 are both opaque.
  for (size_t i = 0; i < 12; ++i)
    EXPECT_EQ(layer.colors[i], Color::black().withAlphaComponent(i < 10 ? i / 10.0 : 1.0)) << i;
  EXPECT_EQ(layer.startPoint, (Point{0.5, 0.0}));
  EXPECT_EQ(layer.endPoint, (Point{0.5, 1.0}));
  // The steps grow by 1.2 and add up to 0.7.
  for (size_t i = 2; i < 11; ++i)
    EXPECT_NEAR((locations[i] - locations[i - 1]) / (locations[i - 1] - locations[i - 2]), 1.2,
                1e-8);

  // Red and blue were given only to the constructor, so finding them again shows that the fade did
  // not overwrite the stored pair.
  view.setOrientation(Orientation::horizontal());
  EXPECT_TRUE(layer.locations.empty());
  EXPECT_EQ(layer.colors, (std::vector<Color>{Color::red(), Color::blue()}));
}

TEST_F(GradientViewTest, UpdatingTheColoursReappliesTheGradient) {
  GradientView view;
  // Differs from the default horizontal, so the start point checked at the end proves that
  // updateColors keeps the orientation.
  view.setOrientation(Orientation::vertical());
  view.updateColors(Color::green(), Color::black());
  EXPECT_EQ(view.gradientLayer().colors, (std::vector<Color>{Color::green(), Color::black()}));
  EXPECT_EQ(view.gradientLayer().startPoint, (Point{0.5, 1.0}));
}

}  // namespace
}  // namespace sharedappkit
