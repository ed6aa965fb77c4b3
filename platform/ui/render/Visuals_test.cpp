// Shadows and table cells as they come out in pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "platform/ui/EventSimulator.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/Renderer.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui::render {
namespace {

using VisualsTest = testing::UiTest;

// Reads the red channel alone, which is enough where the picture is only black, white and grey: 0
// means white and 1 means black. Coordinates are in view units, and the cast drops the fraction to
// reach the pixel holding the point, so x = 150.5 lands on pixel 150 at scale 1 and on pixel 451
// at scale 3.
double darkness(const Image& image, double x, double y) {
  const auto p = image.rgbaAt(static_cast<uint32_t>(x * image.scale()),
                              static_cast<uint32_t>(y * image.scale()));
  return 1 - p[0];
}

// Card and background are both white, so darkness found anywhere in the image comes from the
// shadow. Running each radius at two scales checks that the radius is measured in view units and
// not in pixels.
TEST_F(VisualsTest, AShadowFadesOutOverItsRadius) {
  for (double radius : {8.0, 20.0}) {
    for (double scale : {1.0, 3.0}) {
      SCOPED_TRACE("radius " + std::to_string(radius) + " scale " + std::to_string(scale));
      auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
      root->setBackgroundColor(Color::whiteColor());
      auto card = std::make_shared<View>(Rect{50, 50, 100, 100});
      card->setBackgroundColor(Color::whiteColor());
      card->layer()->setShadowColor(Color::black());
      card->layer()->setShadowOpacity(1);
      card->layer()->setShadowOffset({0, 0});
      card->layer()->setShadowRadius(radius);
      root->addSubview(card);
      auto image = Renderer::render(*root, {std::nullopt, scale}).resolve();
      // Outward from the card's right edge, along its middle.
      const double atEdge = darkness(*image, 150.5, 100);
      EXPECT_GT(atEdge, 0.25);
      EXPECT_LT(atEdge, 0.75) << "half the shadow lies under the card";
      double previous = atEdge, steepest = 0;
      // At radius 20 the walk ends at 150.5 + 40 = 190.5, still inside the root, which is 200
      // wide. A wider radius would need a larger root.
      for (double d = 1; d <= 2 * radius; d += 1) {
        const double now = darkness(*image, 150.5 + d, 100);
        EXPECT_LE(now, previous + 0.02) << "falls off outward, at " << d;
        steepest = std::max(steepest, previous - now);
        previous = now;
      }
      // A shadow cut off sharply would fall from about one half to nothing within one step, far
      // above this limit.
      EXPECT_LT(steepest, 0.15) << "no hard edge";
      EXPECT_GT(darkness(*image, 150.5 + radius / 2, 100), 0.05) << "still there within the radius";
      EXPECT_LT(darkness(*image, 150.5 + 1.6 * radius, 100), 0.05) << "gone past it";
      EXPECT_NEAR(darkness(*image, 100, 100), 0, 0.01) << "the card covers its own shadow";
    }
  }
}

class Rows : public TableViewDataSource {
 public:
  int numberOfRows(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath path) override {
    auto cell = std::make_shared<TableViewCell>("row");
    cell->textLabel()->setText("Row " + std::to_string(path.row()));
    if (path.row() == 1) cell->accessoryType = TableViewCell::AccessoryType::checkmark;
    if (path.row() == 2) cell->accessoryType = TableViewCell::AccessoryType::disclosureIndicator;
    return cell;
  }
};

// Alpha is ignored. In 8-bit terms the limit lies between 247 and 248, so a channel may be off by
// a few levels through rounding and still pass for white.
bool differsFromWhite(const std::array<double, 4>& p) {
  return p[0] < 0.97 || p[1] < 0.97 || p[2] < 0.97;
}

TEST_F(VisualsTest, TableCellsDrawSeparatorsSelectionAndAccessories) {
  // The height is three rows of 44, and the sample points below count on it: row 0 ends at 44, row
  // 1 at 88 and row 2 at 132.
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 132});
  auto rows = std::make_shared<Rows>();
  table->dataSource = rows;
  table->separatorColor = Color::red();
  table->separatorInset = {0, 40, 0, 0};
  table->layoutIfNeeded();
  table->selectRow(IndexPath{0, 2}, false, TableView::ScrollPosition::none);
  // At the screen's scale, where the separator is one device pixel.
  const double scale = Screen::main().scale();
  auto image = Renderer::render(*table, {UserInterfaceStyle::light, scale}).resolve();
  const double hairline = 44 - 0.5 / scale;
  auto at = [&](double x, double y) {
    return image->rgbaAt(static_cast<uint32_t>(x * scale), static_cast<uint32_t>(y * scale));
  };
  // The separator under row 0: red from the inset on, not before it.
  const auto line = at(100, hairline);
  EXPECT_GT(line[0], 0.9);
  EXPECT_LT(line[1], 0.1);
  EXPECT_FALSE(differsFromWhite(at(20, hairline))) << "left of the inset";
  EXPECT_FALSE(differsFromWhite(at(100, 44 - 1.5 / scale))) << "one hairline only";
  // The selected row (2) has a background the others do not.
  EXPECT_FALSE(differsFromWhite(at(200, 20)));
  EXPECT_TRUE(differsFromWhite(at(200, 88 + 10)));
  // Accessories: a checkmark in the tint (blue) on row 1, a grey chevron on row 2.
  int blue = 0, grey = 0;
  // Both scans cover the rightmost 50 units of a row in half-unit steps and count samples, so they
  // need no exact position or shape for the accessory.
  for (double x = 270; x < 320; x += 0.5)
    for (double y = 44; y < 88; y += 0.5) {
      const auto p = at(x, y);
      blue += p[2] > 0.6 && p[0] < 0.4;
    }
  for (double x = 270; x < 320; x += 0.5)
    for (double y = 88; y < 131; y += 0.5) {
      const auto p = at(x, y);
      // Red and blue close together mean the colour is neutral, which keeps a tinted pixel from
      // being counted as grey.
      grey += p[0] < 0.75 && std::fabs(p[0] - p[2]) < 0.1;
    }
  EXPECT_GT(blue, 10);
  EXPECT_GT(grey, 10);

  table->separatorStyle = TableView::SeparatorStyle::none;
  // The new style is looked for only after a fresh layout pass, and on the separator view's own
  // state instead of in pixels.
  table->setNeedsLayout();
  table->layoutIfNeeded();
  EXPECT_TRUE(table->cellForRow({0, 0})->separatorView()->isHidden());
}

TEST_F(VisualsTest, TouchDownHighlightsARowUntilTheTouchEnds) {
  auto window = std::make_shared<Window>(Rect{0, 0, 320, 200});
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 132});
  auto rows = std::make_shared<Rows>();
  table->dataSource = rows;
  window->addSubview(table);
  window->layoutIfNeeded();
  // Renders the whole window anew on each call and reads one point in row 0, the same point the
  // touch goes to, so successive values can be compared directly.
  auto shade = [&] {
    auto image = Renderer::render(*window, {UserInterfaceStyle::light, 1}).resolve();
    return image->rgbaAt(200, 10)[0];
  };
  const double plain = shade();
  EventSimulator sim(window);
  sim.down(1, {200, 10});
  // The same cell object is asked before and after the touch ends, so the change from highlighted
  // to selected is followed on one cell.
  const auto cell = table->cellForRow({0, 0});
  EXPECT_TRUE(cell->isHighlighted());
  EXPECT_FALSE(cell->isSelected());
  EXPECT_LT(shade(), plain - 0.02) << "the highlight shows on touch down";
  sim.up(1);
  EXPECT_FALSE(cell->isHighlighted());
  EXPECT_TRUE(cell->isSelected());
  EXPECT_LT(shade(), plain - 0.02) << "and stays as the selection";
  table->deselectRow({0, 0}, false);
  EXPECT_NEAR(shade(), plain, 1e-9);
}

}  // namespace
}  // namespace platform::ui::render
