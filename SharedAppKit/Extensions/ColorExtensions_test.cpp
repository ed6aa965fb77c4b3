/*
 * Checks hex parsing, brightness scaling and hex output against literal values. Parsing and
 * brightness run as plain tests, while the system colour table runs under the UiTest fixture and
 * resolves each named colour for the light and the dark style.
 */
#include "SharedAppKit/Extensions/ColorExtensions.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using ColorExtensionsTest = platform::ui::testing::UiTest;

TEST(SafeRgba, ReadsTheLayoutsAndFallsBackToOpaqueBlack) {
  struct Case {
    const char* text;
    std::vector<double> rgba;
  };
  // Expected channels use the same divisions as the parser, 8.0 / 15 for one digit and 128.0 / 255
  // for two, so the doubles can be compared exactly. "#12345" scans as a number but five
  // characters match no layout, and "FF0000" is never scanned because it lacks the "#".
  const Case cases[] = {
      {"#FFF", {1, 1, 1, 1}},
      {"#FFF8", {1, 1, 1, 8.0 / 15}},
      {"#ff000080", {1, 0, 0, 128.0 / 255}},
      {"#00FF00", {0, 1, 0, 1}},
      {"FF0000", {0, 0, 0, 1}},
      {"#12345", {0, 0, 0, 1}},
      {"#", {0, 0, 0, 1}},
      {"", {0, 0, 0, 1}},
      {"#GGG", {0, 0, 0, 1}},
      // the leading hex digits only, laid out by the whole length
      {"#12G456", {0, 0, 0x12 / 255.0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRgbaColor(c.text).components(), c.rgba) << c.text;
  EXPECT_EQ(safeRgbaColor("#FFF", true).space(), ColorSpace::displayP3);
  EXPECT_EQ(safeRgbaColor("#FFF").space(), ColorSpace::sRGB);
  // The bytes from the top down are red 00, green FF, blue 00 and alpha FF.
  EXPECT_EQ(rgbaColor(0x00FF00FF), Color::rgba(0, 1, 0, 1));
}

TEST(BrightnessFactor, LighterAndDarker) {
  // Brightness 0.5 keeps each scaled result below 1: 0.5 * 1.2 = 0.6, 0.5 * (1 - 0.5) = 0.25, 0.5
  // * 0.8 = 0.4 and 0.5 * (1 + 0.1) = 0.55. The tolerance absorbs rounding in the colour
  // conversions.
  const Color half = Color::hsba(0.3, 0.5, 0.5, 1);
  EXPECT_NEAR(lighterColor(half).getHueSaturationBrightnessAlpha()->brightness, 0.6, 1e-12);
  EXPECT_NEAR(darkerColor(half, 0.5).getHueSaturationBrightnessAlpha()->brightness, 0.25, 1e-12);
  EXPECT_NEAR(darkerColor(half).getHueSaturationBrightnessAlpha()->brightness, 0.4, 1e-12);
  EXPECT_NEAR(lighterColor(half, 0.1).getHueSaturationBrightnessAlpha()->brightness, 0.55, 1e-12);
  EXPECT_NEAR(lighterColor(half).getHueSaturationBrightnessAlpha()->hue, 0.3, 1e-12);
}

TEST_F(ColorExtensionsTest, HexOfEverySystemColourInBothStyles) {
  const auto light = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
  const auto dark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);
  struct Case {
    const char* name;
    const char* light;
    const char* dark;
  };
  const Case cases[] = {
      {"label", "000000ff", "ffffffff"},
      {"secondaryLabel", "3c3c4399", "ebebf599"},
      {"tertiaryLabel", "3c3c434d", "ebebf54d"},
      {"quaternaryLabel", "3c3c432e", "ebebf529"},
      {"systemBackground", "ffffffff", "000000ff"},
      {"secondarySystemBackground", "f2f2f7ff", "1c1c1eff"},
      {"tertiarySystemBackground", "ffffffff", "2c2c2eff"},
      {"systemGroupedBackground", "f2f2f7ff", "000000ff"},
      {"secondarySystemGroupedBackground", "ffffffff", "1c1c1eff"},
      {"tertiarySystemGroupedBackground", "f2f2f7ff", "2c2c2eff"},
      {"separator", "3c3c434a", "54545899"},
      {"tertiarySystemFill", "7676801f", "7676803d"},
      {"systemGray", "8e8e93ff", "8e8e93ff"},
  };
  for (const auto& c : cases) {
    const auto color = Color::systemNamed(c.name);
    // An unknown name ends the test here, before the empty optional would be dereferenced.
    ASSERT_TRUE(color) << c.name;
    EXPECT_EQ(hexColorWithTraitCollection(*color, light), c.light) << c.name;
    EXPECT_EQ(hexColorWithTraitCollection(*color, dark), c.dark) << c.name;
  }
  EXPECT_EQ(hexColorWithTraitCollection(Color::red(), light), "ff0000ff");
  EXPECT_EQ(hexColorWithTraitCollection(Color::white(0.5, 1), light), "808080ff");
  // Components outside 0 to 1 must still end as valid bytes, 1.5 as ff and -1 as 00, while 0.5 *
  // 255 = 127.5 rounds up to 128, which is 80 in hex.
  EXPECT_EQ(hexColorWithTraitCollection(Color::rgba(1.5, -1, 0.5, 1), light), "ff0080ff");
}

}  // namespace
}  // namespace sharedappkit
