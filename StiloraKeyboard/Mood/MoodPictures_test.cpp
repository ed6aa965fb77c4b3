// The mood drawings rendered to pixels: the rings at several confidences in
// both sizes and appearances, and the panel with its results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace stilora {
namespace {

using platform::ui::Rect;
using platform::ui::UserInterfaceStyle;
using platform::ui::render::Renderer;

// Pixels per point. The tests compute in points, and `at` converts them.
constexpr double kScale = 2;

struct Rgb {
  int r, g, b;
};

// Takes a position in points and reads the nearest pixel: x = 10.3 becomes pixel 21. Red, green
// and blue come from the low 24 bits, so 0x804020 gives 128, 64, 32; the top byte is ignored.
Rgb at(const platform::ui::Image& image, double x, double y) {
  const uint32_t p = image.pixel(static_cast<uint32_t>(std::lround(x * kScale)),
                                 static_cast<uint32_t>(std::lround(y * kScale)));
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>(p & 0xFF)};
}

// Resolves the named colour for the given appearance and scales its components from 0..1 to
// 0..255, the range `at` returns.
Rgb expected(const char* name, UserInterfaceStyle style) {
  const auto c = ColorAsset::named(name)
                     .color()
                     .resolvedColor(platform::ui::TraitCollection::withUserInterfaceStyle(style))
                     .rgbaComponents();
  return {static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
          static_cast<int>(std::lround(c[2] * 255))};
}

// Each channel is compared on its own: with the default, 100 matches 124 but not 125. The checks
// against a background pass 3 instead, so that even a faint tint counts as different.
bool near(Rgb a, Rgb b, int tolerance = 24) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

class MoodPicturesTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home{"org.stilora.mood-picture-tests"};
  std::shared_ptr<platform::ui::Context> context =
      std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
  // The context is installed for the whole process, so it has to be in place before a test makes
  // its first view, and `TearDown` removes it again.
  void SetUp() override {
    // Text measured as it is drawn.
    context->setTextMeasurer(std::make_shared<platform::ui::render::PangoTextMeasurer>());
    platform::ui::Context::install(context);
  }
  void TearDown() override { platform::ui::Context::install(nullptr); }
};

// The arc starts at the top and runs clockwise over a share of the circle equal to the confidence.
// The test samples single points on the ring and decides from the confidence which of them must be
// solid purple.
TEST_F(MoodPicturesTest, RingsCoverTheirConfidenceFromTwelveOClock) {
  for (const bool large : {true, false}) {
    const double side = large ? 120 : 48;
    for (const UserInterfaceStyle style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
      for (const double confidence : {0.0, 0.25, 0.5, 0.856, 1.0}) {
        SCOPED_TRACE(std::string(large ? "large " : "small ") +
                     (style == UserInterfaceStyle::light ? "light " : "dark ") +
                     std::to_string(confidence));
        // The window is 20 points larger than the ring, which leaves a white margin of 10 on each
        // side.
        auto window = std::make_shared<platform::ui::Window>(Rect{0, 0, side + 20, side + 20});
        window->setBackgroundColor(platform::ui::Color::whiteColor());
        window->setOverrideUserInterfaceStyle(style);
        auto ring = MoodClassifierResultView::make();
        ring->setIsLarge(large);
        window->addSubview(ring);
        platform::ui::LayoutConstraint::activate(
            {platform::ui::LayoutConstraint::make(
                 ring, platform::ui::LayoutAttribute::width, platform::ui::LayoutRelation::equal,
                 nullptr, platform::ui::LayoutAttribute::notAnAttribute, 1, side),
             platform::ui::LayoutConstraint::make(
                 ring, platform::ui::LayoutAttribute::height, platform::ui::LayoutRelation::equal,
                 nullptr, platform::ui::LayoutAttribute::notAnAttribute, 1, side),
             platform::ui::LayoutConstraint::make(ring, platform::ui::LayoutAttribute::leading,
                                                  platform::ui::LayoutRelation::equal, window,
                                                  platform::ui::LayoutAttribute::leading, 1, 10),
             platform::ui::LayoutConstraint::make(ring, platform::ui::LayoutAttribute::top,
                                                  platform::ui::LayoutRelation::equal, window,
                                                  platform::ui::LayoutAttribute::top, 1, 10)});
        window->layoutIfNeeded();
        // Set after layout, when the ring already has its final size.
        ring->setDetectionResult(MoodDetectionResult{MoodLabel::joy, confidence});
        auto image = Renderer::render(*window, {.style = style, .scale = kScale});
        ASSERT_TRUE(image.isSuccess());
        const auto& picture = *image.successValue();
        EXPECT_EQ(picture.pixelWidth(), static_cast<uint32_t>((side + 20) * kScale));

        const Rgb purple = expected("StiloraPurple", style);
        // The sampling circle lies 1.5 points inside the view's edge: its radius is 58.5 for the
        // large ring and 22.5 for the small one.
        const double cx = 10 + side / 2, cy = 10 + side / 2, r = side / 2 - 1.5;
        // With y growing downwards, larger angles run clockwise: -pi/2 is the top and pi/2 the
        // bottom.
        auto onRing = [&](double angle) {
          return at(picture, cx + r * std::cos(angle), cy + r * std::sin(angle));
        };
        // 0.12 radians past the top is about 2% of the circle, so a confidence of 0.25 covers this
        // point and 0 leaves it bare.
        const double justRight = -std::numbers::pi / 2 + 0.12;
        EXPECT_EQ(near(onRing(justRight), purple), confidence > 0)
            << onRing(justRight).r << "," << onRing(justRight).g << "," << onRing(justRight).b
            << " vs " << purple.r << "," << purple.g << "," << purple.b;
        // The bottom lies halfway round, so at 0.5 the arc's very end has to reach it.
        EXPECT_EQ(near(onRing(std::numbers::pi / 2), purple), confidence >= 0.5);
        // Where the arc is not, the faint full ring still shows: neither
        // the background nor the solid colour.
        if (confidence < 1) {
          // 0.2 radians before the top is about 97% of the way round, a point that even the 0.856
          // arc does not reach.
          const Rgb faint = onRing(-std::numbers::pi / 2 - 0.2);
          EXPECT_FALSE(near(faint, purple));
          EXPECT_FALSE(near(faint, {255, 255, 255}, 3));
        }
        // The badge and the icon are drawn in the middle.
        EXPECT_FALSE(near(at(picture, cx, cy), {255, 255, 255}, 3));
      }
    }
  }
}

// Renders the panel once in each appearance, checks a few pixels against the colours of that
// appearance, and finally makes sure the two pictures are not the same.
TEST_F(MoodPicturesTest, ThePanelShowsItsResultsInBothAppearances) {
  struct Answer : MoodClassifying {
    void classify(const std::string& text, translationkit::DialectKey dialect,
                  MoodDetectionClassifier::Completion completion) override {
      // Completes inside `classify`, so the panel has its results before it is laid out and the
      // test needs no waiting.
      completion(text, dialect,
                 {{MoodLabel::joy, 0.95}, {MoodLabel::love, 0.9}, {MoodLabel::trust, 0.85}});
    }
    void cancelCurrentTask() override {}
  };
  std::vector<std::shared_ptr<platform::ui::Image>> pictures;
  for (const UserInterfaceStyle style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
    auto window = std::make_shared<platform::ui::Window>(Rect{0, 0, 390, 260});
    window->setOverrideUserInterfaceStyle(style);
    auto panel = std::make_shared<MoodDetailViewController>();
    // The classifier and the language are supplied before `loadMoodResults`, so that the load gets
    // the canned answer.
    panel->classifier = std::make_shared<Answer>();
    panel->languageCode = [] { return std::string("en"); };
    panel->loadMoodResults("I am so happy today!");
    panel->view()->setFrame(Rect{0, 0, 390, 260});
    window->addSubview(panel->view());
    window->layoutIfNeeded();
    auto image = Renderer::render(*window, {.style = style, .scale = kScale});
    ASSERT_TRUE(image.isSuccess());
    pictures.push_back(image.successValue());
    // Pictures are written only when the variable is set. The write's outcome is discarded, so a
    // bad folder does not fail the test.
    if (const char* out = std::getenv("STILORA_MOOD_PICTURES"))
      (void)Renderer::writePng(*window,
                               std::string(out) + "/panel-mood-results-" +
                                   (style == UserInterfaceStyle::light ? "light" : "dark") + ".png",
                               {.style = style, .scale = kScale});
    const auto& picture = *pictures.back();
    const Rgb background = expected("DetailViewBackgroundColor", style);
    // The badge reads on purple; the ring's middle holds the icon.
    const auto badge = panel->moodScoreView.lock();
    // Pixels are addressed from the window's origin, so the badge's bounds are converted to window
    // coordinates first.
    const Rect badgeFrame = badge->convertRectToView(badge->bounds(), window.get());
    // Sampled 4 points below the top edge rather than at the centre.
    const Rgb onBadge = at(picture, badgeFrame.midX(), badgeFrame.origin.y + 4);
    EXPECT_TRUE(near(onBadge, expected("StiloraPurple", style)))
        << onBadge.r << "," << onBadge.g << "," << onBadge.b;
    const auto outer = panel->moodClassifierResultOuterView.lock();
    const Rect ringFrame = outer->convertRectToView(outer->bounds(), window.get());
    EXPECT_FALSE(near(at(picture, ringFrame.midX(), ringFrame.midY()), background, 3));
    // A point near the bottom left corner, where the panel's plain background must show.
    EXPECT_TRUE(near(at(picture, 2, 250), background, 3));
  }
  ASSERT_EQ(pictures.size(), 2u);
  bool differ = false;
  // Both pictures share one size, so the first one's dimensions serve for both. The loops stop at
  // the first differing pixel, which is enough to show that the appearance reached the drawing.
  for (uint32_t y = 0; y < pictures[0]->pixelHeight() && !differ; ++y)
    for (uint32_t x = 0; x < pictures[0]->pixelWidth() && !differ; ++x)
      differ = pictures[0]->pixel(x, y) != pictures[1]->pixel(x, y);
  EXPECT_TRUE(differ);
}

}  // namespace
}  // namespace stilora
