/*
 * Checks the palette's colour tables, hex parsing and named getters against expected rows, some
 * read from text files under testdata and some written out here. The file-driven tests walk the
 * rows in order, turn each into an enumerator or a getter, compare, and finish with a check of the
 * row count, since a short file would otherwise just end the loop early. Resolving goes through
 * the trait constants, and an unspecified style is expected to behave as light. The data files are
 * found through dataPath, so those tests need the source tree at run time.
 */
#include "SharedAppKit/SharedUI/Palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "SharedAppKit/SharedUI/NamedColors.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using PaletteTest = platform::ui::testing::UiTest;

const TraitCollection kLight = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
const TraitCollection kDark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);
// Stands for a caller with no style set; a dynamic colour must then resolve to its light value.
const TraitCollection kUnspecified =
    TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::unspecified);

// The palettes as checked-in data: one line per case, so that the tables in
// the code are compared with a second, independent copy.
std::string dataPath(const std::string& name) {
  // Without the variable the path is relative to the working directory, so the tests then have to
  // start from the root of the source tree.
  const char* root = std::getenv("STILORA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/SharedAppKit/SharedUI/testdata/" + name;
}

// The position of a line in the file is the enumerator's value: the first line is TessalyColor 0,
// the next 1, and so on. Reordering either the enum or the file breaks the pairing. Each line is
// checked from value to text, from text to value, and as a finished colour.
TEST(PaletteTableTest, BrandColoursRoundTripTheirExactHexText) {
  std::ifstream in(dataPath("tessaly-colors.txt"));
  ASSERT_TRUE(in) << dataPath("tessaly-colors.txt");
  int index = 0;
  std::string hex;
  while (in >> hex) {
    auto color = static_cast<TessalyColor>(index++);
    EXPECT_EQ(rawValue(color), hex);
    EXPECT_EQ(tessalyColorFromString(hex), color);
    // Parses the file's text and not the enum's raw value, so the finished colour is tied to the
    // checked-in copy.
    EXPECT_EQ(colorOf(color), safeRgbaColor(hex, true));
    EXPECT_EQ(colorOf(color).space(), ColorSpace::displayP3);
  }
  // The cast above accepts any number, so the fixed count is what pins the length of the table.
  EXPECT_EQ(index, 17);
  // Lookup compares the exact text: another letter case or a missing # finds nothing, even where
  // the digits name the same colour.
  EXPECT_EQ(tessalyColorFromString("#1a98ff"), std::nullopt) << "case-sensitive";
  EXPECT_EQ(tessalyColorFromString("#1A98FF"), TessalyColor::blue);
  EXPECT_EQ(tessalyColorFromString("1A98FF"), std::nullopt);
}

// Each row holds eight numbers, the light red, green, blue and alpha and then the dark ones, in
// enumerator order. The raw table is checked first, then the dynamic colour built for the same
// enumerator.
TEST_F(PaletteTest, AvailableColoursResolveTheirLightAndDarkRows) {
  std::ifstream in(dataPath("available-colors.txt"));
  ASSERT_TRUE(in);
  int index = 0;
  double lr, lg, lb, la, dr, dg, db, da;
  // The chain is true only when all eight numbers were read, so a cut-off last row ends the loop
  // and shows up in the count after it.
  while (in >> lr >> lg >> lb >> la >> dr >> dg >> db >> da) {
    // The index moves on here, so the failure messages below print the row counted from one.
    auto color = static_cast<UIAvailableColors>(index++);
    const RgbaComponents light{lr, lg, lb, la}, dark{dr, dg, db, da};
    for (auto [got, want] :
         {std::pair{rgba(color, false), light}, std::pair{rgba(color, true), dark}}) {
      // Neighbouring byte values differ by 1/255, about 0.0039, so a tolerance of 0.001 absorbs
      // rounded decimals in the file and still tells them apart. Alpha has to match exactly.
      EXPECT_NEAR(got.red, want.red, 1e-3) << index;
      EXPECT_NEAR(got.green, want.green, 1e-3) << index;
      EXPECT_NEAR(got.blue, want.blue, 1e-3) << index;
      EXPECT_EQ(got.alpha, want.alpha) << index;
    }
    const Color dynamic = colorOf(color);
    ASSERT_TRUE(dynamic.isDynamic());
    // The expected colour comes from the same rgba call and not from the file, so it needs no
    // tolerance.
    EXPECT_EQ(dynamic.resolvedColor(kLight),
              Color::displayP3(rgba(color, false).red, rgba(color, false).green,
                               rgba(color, false).blue, rgba(color, false).alpha));
    EXPECT_EQ(dynamic.resolvedColor(kUnspecified), dynamic.resolvedColor(kLight));
    EXPECT_EQ(dynamic.resolvedColor(kDark).space(), ColorSpace::displayP3);
  }
  EXPECT_EQ(index, int(kUIAvailableColorsCount));
  // In this dark row all four components are zero, not just the alpha.
  EXPECT_EQ(rgba(UIAvailableColors::settingsSegmentedControlBackground, true),
            (RgbaComponents{0, 0, 0, 0}));
  // Written as byte fractions, with 0xb3 / 255 about 0.702, so this row is held to the byte values
  // and not only to the file's decimals.
  EXPECT_EQ(rgba(UIAvailableColors::quorvexNuvessaTint, false),
            (RgbaComponents{0xb3 / 255.0, 0x66 / 255.0, 1, 1}));
}

// The length after the # chooses the scale: three digits are divided by 15 each, six are taken as
// pairs and divided by 255, and the other lengths tried here, eight and none, give black. A text
// without the # is black too. The given alpha comes back in each case, also when the text is
// rejected.
TEST(PaletteTableTest, HexComponentsReadLeadingDigitsByLength) {
  struct Case {
    const char* text;
    double alpha;
    RgbaComponents want;
  };
  // In "#a-c" the three characters select the short form, but reading stops at the dash with the
  // value 0xa. That is the lowest digit, which is blue, so the result is 0, 0, 10/15. In the same
  // way "#12xxxx" becomes 0x000012 and only blue is set.
  for (const Case& c : {
           Case{"#FFF", 1, {1, 1, 1, 1}},
           Case{"#000000", 0.5, {0, 0, 0, 0.5}},
           Case{"#1A98FF", 1, {0x1a / 255.0, 0x98 / 255.0, 1, 1}},
           Case{"#1a98ff", 0.3, {0x1a / 255.0, 0x98 / 255.0, 1, 0.3}},
           Case{"#1A98FFAA", 1, {0, 0, 0, 1}},
           Case{"1A98FF", 0.7, {0, 0, 0, 0.7}},
           Case{"#", 1, {0, 0, 0, 1}},
           Case{"#GGGGGG", 1, {0, 0, 0, 1}},
           Case{"", 1, {0, 0, 0, 1}},
           // Six characters with a non-hex tail: the leading "12" as if all
           // six were digits.
           Case{"#12xxxx", 1, {0, 0, 0x12 / 255.0, 1}},
           Case{"#abc", 1, {10 / 15.0, 11 / 15.0, 12 / 15.0, 1}},
           Case{"#a-c", 1, {0, 0, 10 / 15.0, 1}},
       }) {
    EXPECT_EQ(rgbaComponents(c.text, c.alpha), c.want) << c.text;
  }
}

// Each getter has to hand out a reference to one lasting object, and that object has to resolve to
// the listed light and dark colours.
TEST_F(PaletteTest, NamedColoursAreSingleObjectsWithTheirRows) {
  struct Case {
    // A function pointer and not a colour, so that the loop can call the getter twice and compare
    // addresses.
    const Color& (*get)();
    Color light, dark;
  };
  // Divides in single precision and then widens. 0x24 / 255 as a float is not the same double as
  // 0x24 / 255.0, so the expected value has to be rounded the same way as the row it is compared
  // with.
  auto single = [](int r, int g, int b, double a = 1) {
    return Color::rgba(double(float(r) / 255.0f), double(float(g) / 255.0f),
                       double(float(b) / 255.0f), double(float(a)));
  };
  // The onboarding gradient start uses double division instead of the helper, and its light and
  // dark columns are equal, as are those of the shadow colour.
  const std::vector<Case> cases{
      {colors::primaryLabelColor, single(0x24, 0x2c, 0x33), Color::label().resolvedColor(kDark)},
      {colors::primaryFillColor, single(255, 255, 255), single(0x78, 0x78, 0x80, 0.3)},
      {colors::keyboardBackgroundColor, single(0xd1, 0xd3, 0xd9), single(0x23, 0x23, 0x23)},
      {colors::conjugationTableViewSeparatorColor, single(0, 0, 0, 0.05),
       single(255, 255, 255, 0.05)},
      {colors::selectedDictionaryEntryTextColor, single(0x0d, 0x4c, 0x80),
       single(0x1a, 0x98, 0xff)},
      {colors::gradientOnboardingMainStart,
       Color::rgba(0x50 / 255.0, 0xda / 255.0, 0xd9 / 255.0, 1),
       Color::rgba(0x50 / 255.0, 0xda / 255.0, 0xd9 / 255.0, 1)},
      {colors::shadowOnboardingDarkGray, safeRgbaColor("#242C33", true),
       safeRgbaColor("#242C33", true)},
      {colors::secondaryGroupedBackgroundColorHighlighted, single(0xf2, 0xf2, 0xf2),
       single(0x33, 0x33, 0x34)},
  };
  for (const Case& c : cases) {
    const Color& color = c.get();
    EXPECT_EQ(&color, &c.get()) << "the identical object";
    EXPECT_EQ(color.resolvedColor(kLight), c.light);
    EXPECT_EQ(color.resolvedColor(kUnspecified), c.light);
    EXPECT_EQ(color.resolvedColor(kDark), c.dark);
  }
  // Elevated rows are their plain partners.
  using Getter = const Color& (*)();
  // Compares resolved colours and not addresses, so the two getters may return separate objects as
  // long as both styles agree.
  for (auto [elevated, plain] :
       {std::pair<Getter, Getter>{colors::primaryElevatedBackgroundColor,
                                  colors::primaryBackgroundColor},
        std::pair<Getter, Getter>{colors::tertiaryElevatedGroupedBackgroundColor,
                                  colors::tertiaryGroupedBackgroundColor}})
    for (const auto& traits : {kLight, kDark})
      EXPECT_EQ(elevated().resolvedColor(traits), plain().resolvedColor(traits));
}

// Expected values per style: "r,g,b,a" (row 20's are python's colorsys
// brightness x 1.2 of the platform's tertiary fill), or "platform:<name>".
TEST_F(PaletteTest, EveryNamedColourResolvesInBothStyles) {
  // Links each name in the data file to its getter. A new named colour needs an entry here and a
  // row in the file; adding only one of them fails the test, either at the name lookup or at the
  // closing count.
  const std::map<std::string, const Color& (*)()> byName{
      {"primaryLabelColor", colors::primaryLabelColor},
      {"secondaryLabelColor", colors::secondaryLabelColor},
      {"tertiaryLabelColor", colors::tertiaryLabelColor},
      {"quaternaryLabelColor", colors::quaternaryLabelColor},
      {"primaryBackgroundColor", colors::primaryBackgroundColor},
      {"secondaryBackgroundColor", colors::secondaryBackgroundColor},
      {"tertiaryBackgroundColor", colors::tertiaryBackgroundColor},
      {"primaryGroupedBackgroundColor", colors::primaryGroupedBackgroundColor},
      {"secondaryGroupedBackgroundColor", colors::secondaryGroupedBackgroundColor},
      {"tertiaryGroupedBackgroundColor", colors::tertiaryGroupedBackgroundColor},
      {"primaryElevatedBackgroundColor", colors::primaryElevatedBackgroundColor},
      {"secondaryElevatedBackgroundColor", colors::secondaryElevatedBackgroundColor},
      {"tertiaryElevatedBackgroundColor", colors::tertiaryElevatedBackgroundColor},
      {"primaryElevatedGroupedBackgroundColor", colors::primaryElevatedGroupedBackgroundColor},
      {"secondaryElevatedGroupedBackgroundColor", colors::secondaryElevatedGroupedBackgroundColor},
      {"tertiaryElevatedGroupedBackgroundColor", colors::tertiaryElevatedGroupedBackgroundColor},
      {"primarySeparatorColor", colors::primarySeparatorColor},
      {"primaryFillColor", colors::primaryFillColor},
      {"secondaryFillColor", colors::secondaryFillColor},
      {"tertiaryFillColor", colors::tertiaryFillColor},
      {"lightTertiaryFillColor", colors::lightTertiaryFillColor},
      {"blackLabelColor", colors::blackLabelColor},
      {"redLabelColor", colors::redLabelColor},
      {"greenColor", colors::greenColor},
      {"lightGreen", colors::lightGreen},
      {"copytoTranslateBackgroundColor", colors::copytoTranslateBackgroundColor},
      {"quorvexOstrelTint", colors::quorvexOstrelTint},
      {"quorvexOstrelTintHighlighted", colors::quorvexOstrelTintHighlighted},
      {"quorvexOstrelOfflineTint", colors::quorvexOstrelOfflineTint},
      {"quorvexOstrelOfflineTintHighlighted", colors::quorvexOstrelOfflineTintHighlighted},
      {"keyboardBackgroundColor", colors::keyboardBackgroundColor},
      {"languagePickerBackgroundColor", colors::languagePickerBackgroundColor},
      {"dictionaryActionToolbarBackgroundColor", colors::dictionaryActionToolbarBackgroundColor},
      {"purpleColor", colors::purpleColor},
      {"conjugationVerbBackgroundColor", colors::conjugationVerbBackgroundColor},
      {"conjugationTableViewSeparatorColor", colors::conjugationTableViewSeparatorColor},
      {"pageIndicatorTintColor", colors::pageIndicatorTintColor},
      {"currentPageIndicatorTintColor", colors::currentPageIndicatorTintColor},
      {"selectedDictionaryEntryTextColor", colors::selectedDictionaryEntryTextColor},
      {"tabbarBackgroundColor", colors::tabbarBackgroundColor},
      {"quorvexOstrelTintSelection", colors::quorvexOstrelTintSelection},
      {"gradientOnboardingMainStart", colors::gradientOnboardingMainStart},
      {"gradientOnboardingMainEnd", colors::gradientOnboardingMainEnd},
      {"gradientOnboardingSaveLabelStart", colors::gradientOnboardingSaveLabelStart},
      {"gradientOnboardingSaveLabelEnd", colors::gradientOnboardingSaveLabelEnd},
      {"shadowOnboardingDarkGray", colors::shadowOnboardingDarkGray},
      {"secondaryGroupedBackgroundColorHighlighted",
       colors::secondaryGroupedBackgroundColorHighlighted},
  };
  std::ifstream in(dataPath("named-colors.txt"));
  ASSERT_TRUE(in);
  std::string name, light, dark;
  size_t rows = 0;
  while (in >> name >> light >> dark) {
    ++rows;
    // Ends the test at an unknown name, before at() would throw on it.
    ASSERT_TRUE(byName.count(name)) << name;
    const Color& color = byName.at(name)();
    EXPECT_EQ(&color, &byName.at(name)()) << name;
    // The second column is checked under light traits and the third under dark.
    for (auto [traits, want] : {std::pair{kLight, light}, std::pair{kDark, dark}}) {
      const Color got = color.resolvedColor(traits);
      // rfind with start 0 can only match at the very beginning, so it works as a prefix test. The
      // prefix has nine characters: "platform:label" leaves "label" as the name to look up,
      // resolved with the same traits as the colour under test.
      if (want.rfind("platform:", 0) == 0) {
        EXPECT_EQ(got, Color::systemNamed(want.substr(9))->resolvedColor(traits)) << name;
        continue;
      }
      double r, g, b, a;
      // sscanf returns the number of values converted. Fewer than four would leave some of r, g, b
      // and a unset, so the test ends before they are read.
      ASSERT_EQ(std::sscanf(want.c_str(), "%lf,%lf,%lf,%lf", &r, &g, &b, &a), 4) << want;
      const auto c = got.rgbaComponents();
      // Wider than single-precision rounding, which is below 1e-7 for values up to 1, yet far
      // finer than one byte step.
      EXPECT_NEAR(c[0], r, 2e-6) << name;
      EXPECT_NEAR(c[1], g, 2e-6) << name;
      EXPECT_NEAR(c[2], b, 2e-6) << name;
      EXPECT_NEAR(c[3], a, 2e-6) << name;
    }
  }
  EXPECT_EQ(rows, byName.size());
}

}  // namespace
}  // namespace sharedappkit
