/*
 * Pins the deterministic measurer's numbers: a 10-point regular font advances 5 points per narrow
 * grapheme and has 12-point lines, and the wrapping expectations follow from those two figures.
 */
#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(DeterministicTextMeasurer, AdvancesPerGraphemeWithWideOnesDouble) {
  DeterministicTextMeasurer m;
  const Font f = Font::systemFont(10);
  const double unit = DeterministicTextMeasurer::advance(f);
  EXPECT_EQ(unit, 5);
  struct Case {
    const char* text;
    double units;
  };
  // Widths are given in advances: combining marks and emoji modifiers add nothing, and the line
  // feed in "a\nb" is free.
  const Case cases[] = {
      {"", 0},     {"abc", 3},  {"e\u0301", 1},   // one grapheme
      {"漢字", 4}, {"😀", 2},    {"👍🏽", 2},  // emoji with modifier
      {"Ａ", 2},   {"a\nb", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(m.width(c.text, f), c.units * unit) << c.text;
  EXPECT_GT(DeterministicTextMeasurer::advance(Font::boldSystemFont(10)), unit);
  EXPECT_DOUBLE_EQ(m.lineHeight(f), 12);
}

TEST(DeterministicTextMeasurer, WrapsGreedilyAtBreakOpportunities) {
  DeterministicTextMeasurer m;
  const Font f = Font::systemFont(10);  // 5 points per narrow character
  EXPECT_EQ(m.lines("aa bb cc", f, 25), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(m.lines("aa bb cc", f, 1000), (std::vector<std::string>{"aa bb cc"}));
  // Eight characters need 40 points, yet the word stays in one piece.
  EXPECT_EQ(m.lines("aaaaaaaa bb", f, 20), (std::vector<std::string>{"aaaaaaaa", "bb"}));
  EXPECT_EQ(m.lines("a\nb", f, 1000), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(m.lines("", f, 10).empty());
  // Both lines fit; "aa bb" sets the width of 25 and two 12-point lines make 24.
  const Size s = m.boundingSize("aa bb cc", f, 25, 0);
  EXPECT_EQ(s, (Size{25, 24}));
  EXPECT_EQ(m.boundingSize("aa bb cc", f, 25, 1).height, 12);
}

}  // namespace
}  // namespace platform::ui
