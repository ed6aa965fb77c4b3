/*
 * Runs the sample program once, decodes its light and dark PNGs and checks them by probing. Large
 * flat areas are compared at single pixels, while text, emoji, the strike line and the checkmark
 * are checked by counting pixels that pass a colour test, so exact glyph shapes do not matter.
 * Points from SampleLayout become pixels with a factor of 3, tied to the @3 profile in the
 * command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/ui-sample/SampleTree.h"
#include "platform/ui/Image.h"

namespace {

using platform::ui::Image;
using uisample::SampleLayout;

struct Rendered {
  std::shared_ptr<Image> light, dark;
};

// Both tests share this one run through the static local. The images are decoded before the
// directory is removed, and the process id in its name keeps parallel test processes apart.
const Rendered& rendered() {
  static const Rendered r = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("ui-sample-" + std::to_string(::getpid()));
    const std::string command =
        std::string(UI_SAMPLE_PATH) + " --profile 390x844@3 --out " + dir.string() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"sample-light.png", "sample-dark.png"}) {
      const std::string check = "pngcheck -q " + (dir / name).string();
      EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
    Rendered out{Image::decodeFile((dir / "sample-light.png").string()).resolve(),
                 Image::decodeFile((dir / "sample-dark.png").string()).resolve()};
    std::filesystem::remove_all(dir);
    return out;
  }();
  return r;
}

std::array<double, 4> probe(const Image& image, double x, double y) {
  return image.rgbaAt(static_cast<uint32_t>(x * 3), static_cast<uint32_t>(y * 3));
}

void near(const std::array<double, 4>& got, std::array<double, 4> want, double tolerance = 0.03) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

TEST(UiSample, WritesPngsOfThePointSizeTimesTheScale) {
  const auto& r = rendered();
  EXPECT_EQ(r.light->pixelWidth(), 390u * 3);
  EXPECT_EQ(r.light->pixelHeight(), 844u * 3);
  EXPECT_EQ(r.dark->pixelWidth(), 390u * 3);
}

TEST(UiSample, ProbesHitTheExpectedColours) {
  const auto& r = rendered();
  const auto& b = SampleLayout::button;
  // Eight points above the bottom edge is below the title and still inside the 3-point border, so
  // plain fill shows there. The next probe is one point below the top edge, within that border.
  near(probe(*r.light, b.midX(), b.maxY() - 8),
       {0x57 / 255.0, 0xD9 / 255.0, 0x57 / 255.0, 1});  // fill
  near(probe(*r.light, b.minX() + 80, b.minY() + 1),
       {0x3D / 255.0, 0xCC / 255.0, 0x55 / 255.0, 1});  // border
  near(probe(*r.light, b.minX() + 0.5, b.minY() + 0.5),
       {1, 1, 1, 1});  // outside the rounded corner
  const auto& g = SampleLayout::gradient;
  const auto mid = probe(*r.light, g.midX(), g.midY());
  // The ends have red values of 0x7F and 0x19, so the middle is near 0.3, and blue is full at both
  // ends. Green rises from 0x40 to 0xA7, so the left probe below must have less of it than the
  // right one.
  EXPECT_GT(mid[0], 0.15);  // between purple and blue
  EXPECT_GT(mid[2], 0.9);
  EXPECT_LT(probe(*r.light, g.minX() + 14, g.midY())[1],
            probe(*r.light, g.maxX() - 14, g.midY())[1]);
  // Text pixels inside the label: some clearly dark on the light background.
  int ink = 0;
  const auto& l = SampleLayout::label;
  // A step of a third of a point visits each device pixel once. Low green counts as ink, which
  // takes in the red word as well as the dark ones.
  for (double y = l.minY(); y < l.maxY(); y += 1.0 / 3)
    for (double x = l.minX(); x < l.maxX(); x += 1.0 / 3) ink += probe(*r.light, x, y)[1] < 0.4;
  EXPECT_GT(ink, 50);
  // The template image is the tint colour at its centre.
  const auto& t = SampleLayout::templateImage;
  near(probe(*r.light, t.midX(), t.midY()), {1, 0x88 / 255.0, 0x33 / 255.0, 1});
  // Masked view: the circle shows, its corner does not.
  const auto& m = SampleLayout::masked;
  near(probe(*r.light, m.midX(), m.midY()), {1, 0x4C / 255.0, 0x6A / 255.0, 1});
  // This point is about 54 points from the centre of a circle of radius 40, so the background must
  // show.
  near(probe(*r.light, m.minX() + 2, m.minY() + 2), {1, 1, 1, 1});
  // Light differs from dark.
  near(probe(*r.light, 380, 20), {1, 1, 1, 1});
  near(probe(*r.dark, 380, 20), {0, 0, 0, 1});
}

// How many pixels (sampled at each device pixel) of `rect` pass `test`.
template <typename Test>
int count(const Image& image, const platform::ui::Rect& rect, Test test) {
  // The test's true or false is added as 1 or 0.
  int n = 0;
  for (double y = rect.minY(); y < rect.maxY(); y += 1.0 / 3)
    for (double x = rect.minX(); x < rect.maxX(); x += 1.0 / 3) n += test(probe(image, x, y));
  return n;
}

TEST(UiSample, EmojiStruckWordCheckmarkAndBlurredCardShow) {
  const auto& r = rendered();
  // The gap between the strongest and weakest channel is zero for any grey, so black text and its
  // smoothed edges do not count, only coloured glyphs do.
  auto saturated = [](const std::array<double, 4>& p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 0.3;
  };
  EXPECT_GT(count(*r.light, SampleLayout::emoji, saturated), 500) << "colour emoji";
  // Matches the strike line's colour of 0.9, 0.1, 0.1; the greyish text around it has no such gap
  // between red and green.
  auto red = [](const std::array<double, 4>& p) { return p[0] > 0.8 && p[1] < 0.3; };
  EXPECT_GT(count(*r.light, SampleLayout::chip, red), 30) << "the struck word";
  // The checkmark of the first row, in the tint.
  const auto& t = SampleLayout::table;
  auto blue = [](const std::array<double, 4>& p) { return p[2] > 0.8 && p[0] < 0.3; };
  // Limited to the last 60 points of width and the first 100 of height, where the first row's
  // accessory sits.
  EXPECT_GT(count(*r.light, {t.maxX() - 60, t.minY(), 60, 100}, blue), 20);
  // Below the card the shadow darkens the background and fades out.
  const auto& c = SampleLayout::card;
  // Darkness at a distance below the card, 0 on the white background. The checks ask for a steady
  // fall at 2, 12 and 24 points and almost nothing at 40, so a hard-edged shadow would fail as
  // surely as a missing one.
  auto shade = [&](double below) { return 1 - probe(*r.light, c.midX(), c.maxY() + below)[0]; };
  EXPECT_GT(shade(2), 0.08);
  EXPECT_GT(shade(2), shade(12));
  EXPECT_GT(shade(12), shade(24));
  EXPECT_LT(shade(40), 0.01);
}

}  // namespace
