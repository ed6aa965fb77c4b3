/*
 * Checks the number pad's rows, frames and backgrounds, and where its separator comes from. Most
 * tests pass in a source of their own, so the result does not depend on the machine's locale; the
 * last one fixes the locale instead and uses the default source. The rows keep the separator of
 * creation while the appearance follows the source, and the tests hold both sides of that.
 */
#include "KeyboardKit/KeyLayouts/NumKeyLayout.h"

#include <gtest/gtest.h>

#include "platform/text/testing/FixedLocaleEnvironment.h"

#include <string>
#include <vector>

namespace keyboardkit {
namespace {

using Rows = std::vector<std::vector<std::string>>;
namespace ui = platform::ui;

// The other fields keep their defaults, just as `keyAppearance` leaves them.
KeyAppearance onBackground(KeyBackground background) {
  KeyAppearance appearance;
  appearance.background = background;
  return appearance;
}

TEST(NumKeyLayoutTest, FramesHaveFivePointMarginsAndGaps) {
  const NumKeyLayout pad([] { return std::optional<std::string>(","); });
  EXPECT_EQ(pad.keyRows(),
            (Rows{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {",", "0", "backspace"}}));
  EXPECT_EQ(pad.requiredKeyIdentifiers(),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", ",", "0",
                                      "backspace"}));
  // 320 x 225: keys 100 x 50.
  const KeyRects rects = pad.keyRects({320, 225}, nullptr);
  ASSERT_EQ(rects.size(), 12u);
  struct Case {
    const char* key;
    ui::Rect frame;
  };
  // The "5" is in column 1 of row 1: x = 5 + (100 + 5) = 110 and y = 5 + (50 + 5) = 60.
  const std::vector<Case> cases = {
      {"1", {5, 5, 100, 50}},     {"3", {215, 5, 100, 50}}, {"5", {110, 60, 100, 50}},
      {"9", {215, 115, 100, 50}}, {",", {5, 170, 100, 50}}, {"backspace", {215, 170, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(rects.at(c.key), c.frame);
  }
  // Not aligned to pixels.
  const KeyRects odd = pad.keyRects({300, 200}, nullptr);
  // One margin, one key of 280 / 3 (about 93.33) and one gap; rounding to pixels would break the
  // equality.
  EXPECT_DOUBLE_EQ(odd.at("2").origin.x, 5 + 280.0 / 3 + 5);
  EXPECT_DOUBLE_EQ(odd.at("2").size.width, 280.0 / 3);
  EXPECT_DOUBLE_EQ(odd.at("4").size.height, 175.0 / 4);
}

TEST(NumKeyLayoutTest, BackgroundsAndNoOptionsOrPreviews) {
  const NumKeyLayout pad([] { return std::optional<std::string>(","); });
  for (const std::string key : {"1", "0", "9"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(pad.keyAppearance(key), onBackground(KeyBackground::special));
    EXPECT_FALSE(pad.showKeyHighlight(key));
    EXPECT_EQ(pad.options(key), std::nullopt);
  }
  EXPECT_EQ(pad.keyAppearance(","), onBackground(KeyBackground::transparent));
  EXPECT_EQ(pad.keyAppearance("backspace"), onBackground(KeyBackground::transparent));
  // With "," as the separator, "." is an identifier like any other.
  EXPECT_EQ(pad.keyAppearance("."), onBackground(KeyBackground::special));
}

TEST(NumKeyLayoutTest, ALocaleWithoutADecimalSeparatorGetsAFullStop) {
  std::optional<std::string> separator;
  // Captured by reference, so the assignment further down reaches the pad's source.
  const NumKeyLayout pad([&] { return separator; });
  EXPECT_EQ(pad.keyRows().back(), (std::vector<std::string>{".", "0", "backspace"}));
  EXPECT_EQ(pad.keyAppearance("."), onBackground(KeyBackground::transparent));
  // The separator is read again for every key appearance, the rows only once.
  separator = ",";
  EXPECT_EQ(pad.keyAppearance(","), onBackground(KeyBackground::transparent));
  EXPECT_EQ(pad.keyAppearance("."), onBackground(KeyBackground::special));
  EXPECT_EQ(pad.keyRows().back().front(), ".");
}

TEST(NumKeyLayoutTest, TheDefaultSourceIsTheCurrentLocale) {
  using platform::text::Locale;
  using platform::text::testing::FixedLocaleEnvironment;
  {
    // The inner block ends the German locale before the English one is set up. Each check builds a
    // new pad, because an existing one would keep its old row.
    FixedLocaleEnvironment german(Locale::fromIdentifier("de_DE"), "Europe/Berlin");
    EXPECT_EQ(NumKeyLayout().keyRows().back().front(), ",");
  }
  FixedLocaleEnvironment english(Locale::fromIdentifier("en_US"), "America/New_York");
  EXPECT_EQ(NumKeyLayout().keyRows().back().front(), ".");
}

}  // namespace
}  // namespace keyboardkit
