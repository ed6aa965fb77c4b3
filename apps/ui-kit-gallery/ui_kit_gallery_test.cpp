/*
 * Runs the gallery program as a separate process, decodes the two PNGs it writes and compares
 * single pixels with expected colours. The first test to call rendered() pays for the run and the
 * others reuse its images. Positions are taken from KitLayout in points and turned into pixels
 * with a factor of 3, which must agree with the @3 in the profile passed to the program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SharedAppKit/SharedUI/Palette.h"
#include "apps/ui-kit-gallery/KitGallery.h"
#include "platform/ui/Image.h"

namespace {

using kitgallery::KitLayout;
using platform::ui::Image;
using Rgba = std::array<double, 4>;

struct Rendered {
  std::shared_ptr<Image> light, dark;
};

// The static local is initialised once per process, so a failed run or PNG check is reported in
// whichever test calls this first. The process id in the directory name keeps test processes
// running at the same time apart.
const Rendered& rendered() {
  static const Rendered r = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("ui-kit-gallery-" + std::to_string(::getpid()));
    const std::string command = std::string(UI_KIT_GALLERY_PATH) + " --profile 390x844@3 --out " +
                                dir.string() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"kit-light.png", "kit-dark.png"}) {
      const std::string check = "pngcheck -q " + (dir / name).string();
      EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
    Rendered out{Image::decodeFile((dir / "kit-light.png").string()).resolve(),
                 Image::decodeFile((dir / "kit-dark.png").string()).resolve()};
    // The files can go now because both images have already been decoded into memory.
    std::filesystem::remove_all(dir);
    return out;
  }();
  return r;
}

// The pixel at a point (scale 3).
Rgba probe(const Image& image, double x, double y) {
  return image.rgbaAt(static_cast<uint32_t>(x * 3), static_cast<uint32_t>(y * 3));
}

// The default tolerance of 0.03 is between 7 and 8 steps of an 8-bit channel, enough for rounding
// and slight blending.
void near(const Rgba& got, const Rgba& want, double tolerance = 0.03) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

const Rgba kWhite{1, 1, 1, 1};

TEST(KitGallery, WritesPngsOfThePointSizeTimesTheScale) {
  const auto& r = rendered();
  EXPECT_EQ(r.light->pixelWidth(), 390u * 3);
  EXPECT_EQ(r.light->pixelHeight(), 844u * 3);
  EXPECT_EQ(r.dark->pixelWidth(), 390u * 3);
  EXPECT_EQ(r.dark->pixelHeight(), 844u * 3);
}

TEST(KitGallery, TheExponentialFadeIsClearAtTheTopAndOpaqueFromSeventyPercent) {
  const auto& image = *rendered().light;
  const auto& e = KitLayout::exponential;
  // Half a point down is the second pixel row: (232 + 0.5) * 3 = 697.5, cut to 697, where the view
  // starts at row 696.
  near(probe(image, e.midX(), e.minY() + 0.5), kWhite);  // the background shows through
  for (double at : {0.71, 0.8, 0.99})
    near(probe(image, e.midX(), e.minY() + at * e.height()), {0, 0, 0, 1});
  // In between it darkens steadily.
  EXPECT_GT(probe(image, e.midX(), e.minY() + 0.2 * e.height())[0],
            probe(image, e.midX(), e.minY() + 0.5 * e.height())[0]);
}

TEST(KitGallery, TheQuarterPieFillsOnlyTheTopRightQuadrant) {
  const auto& image = *rendered().light;
  const auto& p = KitLayout::progress;
  const auto blue = sharedappkit::colorOf(sharedappkit::TessalyColor::blue).rgbaComponents();
  // With progress at 0.25 the pie covers the quarter from twelve to three o'clock. The centre is
  // (46, 90), so this probe is at (58, 78), about 17 points out and well inside the 30-point
  // radius. The other three quadrants must show the window's background.
  near(probe(image, p.midX() + 12, p.midY() - 12), {blue[0], blue[1], blue[2], 1});
  for (auto [dx, dy] : {std::pair{-12.0, -12.0}, std::pair{-12.0, 12.0}, std::pair{12.0, 12.0}})
    near(probe(image, p.midX() + dx, p.midY() + dy), kWhite);
}

TEST(KitGallery, ATopHairlineIsOneDevicePixel) {
  const auto& image = *rendered().light;
  const auto& s = KitLayout::firstSeparator;
  const uint32_t x = static_cast<uint32_t>(s.midX() * 3);
  // Pixel rows are addressed directly, since a hairline is a third of a point at this scale. The
  // separator starts at 428 points, so row 1284 must be red and rows 1283 and 1285 white.
  const uint32_t row = static_cast<uint32_t>(s.minY() * 3);
  near(image.rgbaAt(x, row), {1, 0, 0, 1});
  near(image.rgbaAt(x, row + 1), kWhite);
  near(image.rgbaAt(x, row - 1), kWhite);
}

TEST(KitGallery, TheActionButtonIsRoundedWithItsGradientMidpointAtTheCentre) {
  const auto& image = *rendered().light;
  const auto& a = KitLayout::firstAction;
  // One pixel in from the corner lies outside the rounding, so the background must show. The wider
  // tolerance leaves room for a trace of edge smoothing.
  near(image.rgbaAt(static_cast<uint32_t>(a.minX() * 3) + 1,
                    static_cast<uint32_t>(a.minY() * 3) + 1),
       kWhite, 0.05);
  const auto start =
      sharedappkit::colorOf(sharedappkit::TessalyColor::blueGradientStart).rgbaComponents();
  const auto end =
      sharedappkit::colorOf(sharedappkit::TessalyColor::blueGradientEnd).rgbaComponents();
  near(probe(image, a.midX(), a.midY()),
       {(start[0] + end[0]) / 2, (start[1] + end[1]) / 2, (start[2] + end[2]) / 2, 1});
}

TEST(KitGallery, TheTwoStylesDifferOnADynamicSwatch) {
  const auto& s = KitLayout::swatch;
  const auto light = probe(*rendered().light, s.midX(), s.midY());
  const auto dark = probe(*rendered().dark, s.midX(), s.midY());
  near(light, {0.1, 0.6, 1, 1});
  near(dark, {0, 0, 0, 1});
}

}  // namespace
