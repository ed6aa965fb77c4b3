/*
 * Builds small view trees, renders them to an in-memory image and compares chosen pixels with the
 * colours that the geometry predicts. Each drawing test sets up its views under a root, calls
 * Renderer::render with a style and scale, and reads the result by point through `at` or by raw
 * pixel. Where exact glyph shapes are unknown, the tests count ink pixels or compare two renders
 * instead. The measurer tests at the end of the groups draw nothing and check only font metrics
 * and weights.
 */
#include "platform/ui/render/Renderer.h"

#include <gtest/gtest.h>

#include <pango/pango.h>

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui::render {
namespace {

using RendererTest = testing::UiTest;

// Straight RGBA of the pixel under a point (in points) of the image.
std::array<double, 4> at(const Image& image, double x, double y) {
  // The cast truncates, so a point selects the pixel that contains it: at scale 2, x = 11.5 reads
  // column 23. Coordinates must not be negative, since converting a negative double to an unsigned
  // integer is undefined.
  return image.rgbaAt(static_cast<uint32_t>(x * image.scale()),
                      static_cast<uint32_t>(y * image.scale()));
}

// The tolerance applies to each component separately. Callers widen it for gradients and for the
// antialiased ring, where the exact value depends on where the pixel centre falls.
void expectColor(const std::array<double, 4>& got, std::array<double, 4> want,
                 double tolerance = 0.02) {
  // EXPECT rather than ASSERT lets one failure report all the components that differ.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

class Cross : public View {
 public:
  using View::View;
  void draw(GraphicsContext& context, const Rect&) override {
    context.fillRect({0, 0, 10, 10}, Color::blue());
    // A stroke is centred on its line, so width 2 at y = 15 covers 14 to 16. With the view placed
    // at y = 80 that is 94 to 96 in the root, which is why the test samples 95.2.
    context.strokeLine({0, 15}, {20, 15}, Color::green(), 2, LineCap::butt);
  }
};

TEST_F(RendererTest, DrawsBackgroundsCornersBordersAlphaAndTransforms) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  root->setBackgroundColor(Color::whiteColor());
  auto card = std::make_shared<View>(Rect{10, 10, 60, 40});
  card->setBackgroundColor(Color::red());
  card->layer()->setCornerRadius(10);
  // The border lies inside the frame's edge: from x = 10 to 12 here, so the sample at 11.5 is blue
  // and the one at 40 is fill.
  card->layer()->setBorderWidth(2);
  card->layer()->setBorderColor(Color::blue());
  root->addSubview(card);
  auto faded = std::make_shared<View>(Rect{10, 60, 20, 20});
  faded->setBackgroundColor(Color::black());
  // Black at half alpha over white gives 0 × 0.5 + 1 × 0.5 = 0.5 in each colour channel, while the
  // result stays opaque.
  faded->setAlpha(0.5);
  root->addSubview(faded);
  auto moved = std::make_shared<View>(Rect{50, 60, 20, 20});
  moved->setBackgroundColor(Color::green());
  // The frame spans x 50 to 70, and the translation draws it at 70 to 90. The sample at 55 must
  // therefore show the root's white and the one at 85 the green.
  moved->setTransform(AffineTransform::makeTranslation(20, 0));
  root->addSubview(moved);
  auto drawn = std::make_shared<Cross>(Rect{0, 80, 20, 20});
  root->addSubview(drawn);

  auto image = Renderer::render(*root, {std::nullopt, 2}).resolve();
  EXPECT_EQ(image->pixelWidth(), 200u);
  expectColor(at(*image, 40, 30), {1, 0, 0, 1});        // fill
  expectColor(at(*image, 11.5, 30), {0, 0, 1, 1});      // border
  // The corner's circle is centred at (20, 20) with radius 10. This point is 9.5 away on both
  // axes, about 13.4 in all, so it lies outside the arc and shows the root.
  expectColor(at(*image, 10.5, 10.5), {1, 1, 1, 1});    // outside the rounded corner
  expectColor(at(*image, 20, 70), {0.5, 0.5, 0.5, 1});  // half alpha over white
  expectColor(at(*image, 55, 70), {1, 1, 1, 1});        // moved away
  expectColor(at(*image, 85, 70), {0, 1, 0, 1});
  expectColor(at(*image, 5, 85), {0, 0, 1, 1});  // draw(rect) override
  expectColor(at(*image, 10, 95.2), {0, 1, 0, 1});
}

// Clears its whole rectangle, then draws one stripe, as a hairline does.
class ClearingStripe : public View {
 public:
  using View::View;
  // The clear must come first, because it covers the whole rectangle and would wipe out a stripe
  // drawn before it.
  void draw(GraphicsContext& context, const Rect& rect) override {
    context.clear(rect);
    context.fillRect({0, 0, bounds().width(), 1}, Color::red());
  }
};

// The view covers y 5 to 15 and its stripe only 5 to 6. At y = 10 nothing but the clear touched
// the pixel, so the parent's blue has to survive; a clear applied straight to the shared surface
// would leave alpha 0 there.
TEST_F(RendererTest, AViewThatClearsItsRectangleKeepsWhatLiesBeneath) {
  auto root = std::make_shared<View>(Rect{0, 0, 20, 20});
  root->setBackgroundColor(Color::blue());
  auto stripe = std::make_shared<ClearingStripe>(Rect{0, 5, 20, 10});
  stripe->setBackgroundColor(Color::clear());
  root->addSubview(stripe);
  auto image = Renderer::render(*root, {std::nullopt, 1}).resolve();
  expectColor(at(*image, 10, 5.5), {1, 0, 0, 1});
  expectColor(at(*image, 10, 10), {0, 0, 1, 1});  // not a hole
}

TEST_F(RendererTest, ANineSliceImageKeepsItsCornersAtEveryWidth) {
  // 20 × 20 pixels: a red 5-pixel frame with a blue dot in each corner,
  // green inside; the caps are the frame.
  auto image = std::make_shared<Image>(20, 20, 1);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      // Columns and rows 0 to 4 and 15 to 19 form the frame. A dot needs both coordinates to be 1
      // or 18, which gives one pixel in each corner.
      const bool frame = x < 5 || y < 5 || x >= 15 || y >= 15;
      const bool dot = (x == 1 || x == 18) && (y == 1 || y == 18);
      // The dot is tested before the frame because it lies within it. The results are blue for a
      // dot, red for the rest of the frame and green inside.
      image->setPixel(x, y,
                      dot     ? 0
                      : frame ? 1
                              : 0,
                      frame && !dot ? 0
                      : dot         ? 0
                                    : 1,
                      dot ? 1 : 0, 1);
    }
  // Caps of 5 on each side leave a 10 × 10 middle as the part that may stretch.
  ImagePtr sliced = image->resizableImage({5, 5, 5, 5});
  std::vector<std::shared_ptr<Image>> drawn;
  // Both widths and the height of 30 exceed the image's 20 pixels, so the middle has to stretch on
  // both axes: to 30 and 80 across, and to 20 down.
  for (double width : {40.0, 90.0}) {
    auto root = std::make_shared<View>(Rect{0, 0, width, 30});
    auto view = std::make_shared<ImageView>(Rect{0, 0, width, 30});
    view->contentMode = ContentMode::scaleToFill;
    view->setImage(sliced);
    root->addSubview(view);
    drawn.push_back(Renderer::render(*root, {std::nullopt, 1}).resolve());
  }
  // Compares the top-left and bottom-right corners of both renders exactly. Columns 39 - x and 89
  // - x count inward from each image's own right edge.
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(drawn[0]->pixel(x, y), drawn[1]->pixel(x, y)) << x << "," << y;
      EXPECT_EQ(drawn[0]->pixel(39 - x, 29 - y), drawn[1]->pixel(89 - x, 29 - y)) << x << "," << y;
    }
  // Plain scaling to 90 would multiply x by 4.5 and move the dot to columns 4.5 to 9, leaving red
  // here.
  expectColor(at(*drawn[1], 1, 1), {0, 0, 1, 1});  // the corner dot, unscaled
  expectColor(at(*drawn[1], 88, 28), {0, 0, 1, 1});
  expectColor(at(*drawn[1], 45, 15), {0, 1, 0, 1});  // the centre stretched
  expectColor(at(*drawn[1], 45, 2), {1, 0, 0, 1});   // an edge stretched along x
}

TEST_F(RendererTest, GradientsShapesMasksClippingAndTemplateImages) {
  // The root has no background, so a pixel that nothing paints keeps alpha 0. The clipping, mask
  // and template checks below depend on that.
  auto root = std::make_shared<View>(Rect{0, 0, 200, 100});
  auto gradientLayer = std::make_shared<GradientLayer>();
  gradientLayer->colors = {Color::red(), Color::blue()};
  // Start and end are fractions of the layer's size. Equal y values make the gradient run straight
  // across, so x = 50 of 100 is an even mix of red and blue.
  gradientLayer->startPoint = {0, 0.5};
  gradientLayer->endPoint = {1, 0.5};
  auto gradient = std::make_shared<View>(Rect{0, 0, 100, 20}, gradientLayer);
  root->addSubview(gradient);

  auto ring = std::make_shared<ShapeLayer>();
  ring->setFrame({100, 0, 40, 40});
  // The arc makes a full turn starting at the top, since -π/2 points up when y grows downward. In
  // the root its centre is (120, 20), so twelve o'clock is (120, 5), three is (135, 20) and nine
  // is (105, 20).
  ring->setPath(Path::arc({20, 20}, 15, -3.14159265358979 / 2, 3 * 3.14159265358979 / 2, true));
  ring->fillColor.reset();
  ring->strokeColor = Color::green();
  ring->lineWidth = 4;
  ring->setStrokeEnd(0.25);  // a quarter: twelve to three o'clock
  root->layer()->addSublayer(ring);

  auto clipper = std::make_shared<View>(Rect{0, 30, 20, 20});
  clipper->setClipsToBounds(true);
  // Three times as wide as its parent, so x = 30 lies inside this view but outside the clipper.
  auto overflowing = std::make_shared<View>(Rect{0, 0, 60, 20});
  overflowing->setBackgroundColor(Color::black());
  clipper->addSubview(overflowing);
  root->addSubview(clipper);

  auto masked = std::make_shared<View>(Rect{40, 30, 40, 20});
  masked->setBackgroundColor(Color::red());
  // The mask is placed in the masked view's own coordinates and reaches x 40 to 60 in the root.
  // Only its alpha counts: the kept part stays red although the mask is black.
  auto maskView = std::make_shared<View>(Rect{0, 0, 20, 20});
  maskView->setBackgroundColor(Color::black());
  masked->setMask(maskView);
  root->addSubview(masked);

  auto icon = std::make_shared<Image>(10, 10, 1);
  // Only the left half is opaque. A template takes its shape from the image's alpha and its colour
  // from the tint, so the black turns blue and the right half stays empty.
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 5; ++x) icon->setPixel(x, y, 0, 0, 0, 1);
  auto imageView =
      std::make_shared<ImageView>(icon->withRenderingMode(ImageRenderingMode::alwaysTemplate));
  imageView->setFrame({100, 50, 10, 10});
  imageView->setTintColor(Color::blue());
  root->addSubview(imageView);

  auto image = Renderer::render(*root, {std::nullopt, 1}).resolve();
  expectColor(at(*image, 50, 10), {0.5, 0, 0.5, 1}, 0.05);  // gradient midpoint
  expectColor(at(*image, 1, 10), {1, 0, 0, 1}, 0.05);
  expectColor(at(*image, 120, 5), {0, 1, 0, 1}, 0.1);       // ring at twelve o'clock
  expectColor(at(*image, 134.5, 17.5), {0, 1, 0, 1}, 0.1);  // just before three o'clock
  EXPECT_LT(at(*image, 105, 20)[3], 0.1);                   // nine o'clock not stroked
  expectColor(at(*image, 10, 40), {0, 0, 0, 1});
  EXPECT_EQ(at(*image, 30, 40)[3], 0);  // clipped away
  expectColor(at(*image, 50, 40), {1, 0, 0, 1});
  EXPECT_EQ(at(*image, 70, 40)[3], 0);             // outside the mask
  expectColor(at(*image, 102, 55), {0, 0, 1, 1});  // template in the tint
  EXPECT_EQ(at(*image, 108, 55)[3], 0);
}

TEST_F(RendererTest, TextThroughPangoAndStylesResolveForTheChosenAppearance) {
  auto window = std::make_shared<Window>(Rect{0, 0, 120, 60});
  window->setBackgroundColor(Color::systemBackground());
  auto label = std::make_shared<Label>(Rect{0, 0, 120, 30});
  label->setFont(Font::boldSystemFont(20));
  label->setText("Wg");
  label->setTextColor(Color::label());
  window->addSubview(label);
  runUntilIdle();
  // One window is drawn in both appearances without being rebuilt, so its system colours must
  // resolve at drawing time. The last check of the test shows that the requested style does not
  // remain set on the window.
  auto light = Renderer::render(*window, {UserInterfaceStyle::light, 1}).resolve();
  auto dark = Renderer::render(*window, {UserInterfaceStyle::dark, 1}).resolve();
  // This point lies below the label, which ends at y = 30, so it shows pure background.
  expectColor(at(*light, 110, 50), {1, 1, 1, 1});
  expectColor(at(*dark, 110, 50), {0, 0, 0, 1});
  int inkLight = 0, inkDark = 0;
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 60; ++x) {
      // The red channel is enough to tell black from white. Each comparison adds 0 or 1 to the
      // count.
      inkLight += light->rgbaAt(x, y)[0] < 0.5;
      inkDark += dark->rgbaAt(x, y)[0] > 0.5;
    }
  EXPECT_GT(inkLight, 20) << "dark glyph pixels on light";
  EXPECT_GT(inkDark, 20) << "light glyph pixels on dark";
  EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::unspecified);
}

TEST_F(RendererTest, TextSizedByThePangoMeasurerIsDrawnWholeAtEveryScale) {
  // Sizing must use the same text engine as drawing; otherwise the fitted width need not match the
  // drawn glyphs.
  context().setTextMeasurer(std::make_shared<PangoTextMeasurer>());
  for (const char* text : {"One", "Three", "Check", "Languages"}) {
    for (double scale : {1.0, 2.0, 3.0}) {
      auto root = std::make_shared<View>(Rect{0, 0, 200, 30});
      root->setBackgroundColor(Color::whiteColor());
      auto fitted = std::make_shared<Label>(Rect{0, 0, 1, 30});
      fitted->setFont(Font::systemFont(17));
      fitted->setText(text);
      fitted->sizeToFit();
      // Keeps the measured width but restores the height of 30, so both renders place the text at
      // the same height and only the width can cause a difference.
      fitted->setFrame({0, 0, fitted->frame().width(), 30});
      root->addSubview(fitted);
      auto fittedImage = Renderer::render(*root, {std::nullopt, scale}).resolve();
      // Both images take their size from the root, not the label, so they can be compared pixel by
      // pixel.
      fitted->setFrame({0, 0, 200, 30});
      auto wideImage = Renderer::render(*root, {std::nullopt, scale}).resolve();
      // An ellipsis would change the glyphs inside the fitted width.
      int differing = 0;
      for (uint32_t y = 0; y < wideImage->pixelHeight(); ++y)
        for (uint32_t x = 0; x < wideImage->pixelWidth(); ++x)
          differing += fittedImage->pixel(x, y) != wideImage->pixel(x, y);
      EXPECT_EQ(differing, 0) << text << " at scale " << scale;
    }
  }
}

TEST(PangoTextMeasurer, MeasuresDejaVuSans) {
  PangoTextMeasurer m;
  const Font f = Font::systemFont(20);
  EXPECT_GT(m.width("WWWW", f), m.width("iiii", f));
  EXPECT_GT(m.width("abc", Font::boldSystemFont(20)), m.width("abc", f));
  EXPECT_NEAR(m.lineHeight(f), 23.3, 2);
  // A width of 60 holds any one of these words at this size but no two together, so each gets its
  // own line.
  EXPECT_EQ(m.lines("one two three", f, 60).size(), 3u);
}

TEST_F(RendererTest, ClippingHoldsForTheViewsOwnTextAndImage) {
  // The unclipped pass proves that the content really overflows; without it, the clipped pass
  // could succeed on content that never left its box.
  for (bool clips : {false, true}) {
    SCOPED_TRACE(clips ? "clipped" : "not clipped");
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto red = std::make_shared<Image>(30, 30, 1);
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 30; ++x) red->setPixel(x, y, 1, 0, 0, 1);
    auto icon = std::make_shared<ImageView>(red);
    // A 30-point image centred in the box at 20 to 30 covers 10 to 40, so (12, 12) is inside the
    // image but outside the view.
    icon->contentMode = ContentMode::center;  // overflows its 10-point box
    icon->setFrame({20, 20, 10, 10});
    icon->setClipsToBounds(clips);
    root->addSubview(icon);
    // A 30-point bold letter is far taller than this 6-point box, so its ink spills into the rows
    // above y = 50 that are counted below.
    auto label = std::make_shared<Label>(Rect{50, 50, 40, 6});
    label->setFont(Font::boldSystemFont(30));
    label->setText("H");
    label->setClipsToBounds(clips);
    root->addSubview(label);
    auto image = Renderer::render(*root, {std::nullopt, 1}).resolve();
    expectColor(at(*image, 25, 25), {1, 0, 0, 1});
    EXPECT_EQ(at(*image, 12, 12)[3] > 0, !clips) << "the image outside its view";
    int inkOutside = 0;
    for (uint32_t y = 30; y < 50; ++y)
      for (uint32_t x = 50; x < 90; ++x) inkOutside += image->rgbaAt(x, y)[3] > 0;
    EXPECT_EQ(inkOutside > 0, !clips) << "the label's glyphs above its bounds";
  }
}

TEST(PangoTextMeasurer, WeightsGrowFromUltraLightToBlack) {
  int previous = 0;
  // Walks the enum by its integer values, so the weights must stay consecutive and ordered from
  // light to black. Strict growth also catches two weights that map to the same Pango value.
  for (int w = 0; w <= static_cast<int>(FontWeight::black); ++w) {
    Font font = Font::systemFont(12);
    font.weight = static_cast<FontWeight>(w);
    // The caller owns the returned description, so the weight is read before it is freed.
    PangoFontDescription* d = fontDescription(font);
    const int weight = pango_font_description_get_weight(d);
    pango_font_description_free(d);
    EXPECT_GT(weight, previous) << toString(font.weight);
    previous = weight;
  }
}

}  // namespace
}  // namespace platform::ui::render
