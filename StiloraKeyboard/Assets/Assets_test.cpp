/*
 * Checks the asset catalogue against the code that uses it: that the names exist, that colours
 * have the expected values and contrast in each style, and that images come at each scale. It also
 * covers the sharing of colour instances and the abort on a missing name. The colour tests work on
 * resolved components, through `hex` for exact values and `contrast` for readability. The last
 * test gathers names from the sources themselves, so it needs the source folder in the
 * environment.
 */
#include "StiloraKeyboard/Assets/Assets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "StiloraKeyboard/Assets/BundleToken.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using platform::ui::Color;
using platform::ui::TraitCollection;
using platform::ui::UserInterfaceStyle;

const TraitCollection kLight = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::light);
const TraitCollection kDark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);

// Rounding matters: a component stored as 119 / 255 may come back slightly below 119 after the
// multiplication, and truncation would print 76 instead of 77. The buffer fits "#", six digits and
// the closing null.
std::string hex(const Color& color) {
  const auto c = color.rgbaComponents();
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", static_cast<int>(std::lround(c[0] * 255)),
                static_cast<int>(std::lround(c[1] * 255)),
                static_cast<int>(std::lround(c[2] * 255)));
  return out;
}

// The relative luminance of WCAG: each component is made linear, then weighted by how bright the
// eye sees it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const Color& color) {
  const auto c = color.rgbaComponents();
  auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours give
// 1; black and white give 1.05 / 0.05 = 21.
double contrast(const Color& a, const Color& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every colour the keyboard's views paint with.
const std::vector<std::string> kColorNames = {
    "BackgroundColor",
    "ButtonContainerBackground",
    "CorrectionButtonBackground",
    "CorrectionRed",
    "CorrectionTitleColor",
    "CorrectionYellow",
    "FeatureLabelColor",
    "StiloraBorderDarkGray",
    "StiloraGray109",
    "StiloraGray193",
    "StiloraGreen",
    "StiloraLightBlue",
    "StiloraOrange",
    "StiloraPurple",
    "StiloraSeparator",
    "PredictionHighlightColor",
    "ToolbarButtonBackgroundCircle",
    "ToolbarSeparatorColor",
    "stiloraDarkGray",
    "stiloraMediumGray",
    "QuorvexBlue",
    "synonymsSelectedColor",
    "DataPrivacyGradientEndColor",
    "DetailViewBackgroundColor",
    "DetailViewLabelColor",
    "DetailViewSeparatorColor",
    "DetailViewTitleColor",
    "DisabledButtonColor",
    "DisabledButtonTintColor",
    "MoodResultViewColor",
    "PageViewTintColor",
    "SynonymsBackgroundColor",
    "translateButtonBackground",
};

TEST(ColorAsset, TheCatalogueHoldsEveryColourTheViewsPaintWith) {
  for (const std::string& name : kColorNames) {
    ASSERT_TRUE(ColorAsset::lookup(name).has_value()) << name;
    // A dynamic colour can still resolve differently per style; a static one would ignore the
    // traits.
    EXPECT_TRUE(ColorAsset::named(name).color().isDynamic()) << name;
  }
  EXPECT_FALSE(ColorAsset::lookup("NoSuchColour").has_value());
  // A name is a key, not a path, so it can't climb out of the catalogue folder.
  EXPECT_FALSE(ColorAsset::lookup("../colors").has_value());
}

TEST(ColorAsset, BrandColoursResolvePerStyle) {
  struct Case {
    std::string name, light, dark;
  };
  const std::vector<Case> cases = {
      {"StiloraPurple", "#7733FF", "#9A66FF"},     {"stiloraDarkGray", "#242C33", "#F2F5F7"},
      {"stiloraMediumGray", "#919699", "#A1A6A9"}, {"StiloraOrange", "#FF8833", "#FF8833"},
      {"StiloraGreen", "#3DCC55", "#3DCC55"},      {"StiloraLightBlue", "#19A7FF", "#19A7FF"},
      {"QuorvexBlue", "#1A98FF", "#4DAFFF"},       {"CorrectionRed", "#FF3B30", "#FF453A"},
  };
  for (const Case& c : cases) {
    ColorAsset& asset = ColorAsset::named(c.name);
    EXPECT_EQ(hex(asset.color(kLight)), c.light) << c.name;
    EXPECT_EQ(hex(asset.color(kDark)), c.dark) << c.name;
    // `cgColor` takes no traits and resolves against the current ones, so the dark style is made
    // current until the end of this round of the loop.
    platform::ui::ScopedCurrentTraits dark(kDark);
    EXPECT_EQ(hex(asset.color().cgColor()), c.dark) << c.name;
  }
}

// Text, icons and accents stay readable on the dark keyboard's background,
// and fills stay apart from it.
TEST(ColorAsset, DarkValuesKeepTheirContrastOnTheDarkKeyboard) {
  // 0x23 is 35, or about 0.137 of full, with a luminance near 0.017. A ratio of 3.0 therefore
  // needs a luminance of about 0.150, and 1.1 needs about 0.024.
  const Color keyboard = Color::rgba(0x23 / 255.0, 0x23 / 255.0, 0x23 / 255.0, 1);
  const std::vector<std::string> foreground = {
      "CorrectionRed",        "CorrectionTitleColor", "CorrectionYellow",      "FeatureLabelColor",
      "StiloraGray109",       "StiloraGreen",         "StiloraLightBlue",      "StiloraOrange",
      "StiloraPurple",        "stiloraDarkGray",      "stiloraMediumGray",     "QuorvexBlue",
      "DetailViewLabelColor", "DetailViewTitleColor", "synonymsSelectedColor",
  };
  for (const std::string& name : foreground)
    EXPECT_GE(contrast(ColorAsset::named(name).color(kDark), keyboard), 3.0) << name;
  // The full list includes fills and separators, which only have to stand out from the background,
  // so the bound is lower.
  for (const std::string& name : kColorNames)
    EXPECT_GE(contrast(ColorAsset::named(name).color(kDark), keyboard), 1.1) << name;
}

TEST(ColorAsset, OneSharedInstancePerNameEvenOnConcurrentFirstUse) {
  for (const std::string& name :
       {std::string("StiloraSeparator"), std::string("CorrectionYellow")}) {
    // Each thread writes only its own slot, and the slots are read after both joins, so the test
    // needs no lock of its own.
    ColorAsset* seen[2] = {nullptr, nullptr};
    std::string colours[2];
    std::thread first([&] {
      seen[0] = &ColorAsset::named(name);
      colours[0] = hex(seen[0]->color(kLight));
    });
    std::thread second([&] {
      seen[1] = &ColorAsset::named(name);
      colours[1] = hex(seen[1]->color(kLight));
    });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(colours[0], colours[1]);
    EXPECT_EQ(seen[0]->name(), name);
  }
}

TEST(AssetDeathTest, AMissingNameStopsTheProcess) {
  // This style runs the death statement in a freshly started copy of the test program, as forking
  // a process that may have other threads is unreliable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `named` accepts an unknown name; it is `color` that looks it up and aborts. The pattern is a
  // regular expression, hence the escaped full stop.
  EXPECT_DEATH(ColorAsset::named("MissingBrandColour").color(),
               "Unable to load color asset named MissingBrandColour\\.");
  EXPECT_DEATH(ImageAsset{"missingIcon"}.image(),
               "Unable to load image asset named missingIcon\\.");
}

TEST(ImageAsset, GeneratedPicturesComeAtEveryScale) {
  const std::vector<std::string> names = {"translateButton", "StiloraLogo", "discardButtonIcon"};
  for (const std::string& name : names) {
    for (double scale : {1.0, 2.0, 3.0}) {
      // Only the scale is set, so it alone decides which picture file is chosen.
      TraitCollection traits;
      traits.displayScale = scale;
      const auto image = ImageAsset{name}.image(traits);
      ASSERT_TRUE(image) << name;
      EXPECT_EQ(image->scale(), scale) << name;
    }
  }
  EXPECT_EQ(ImageAsset::lookup("noSuchPicture"), nullptr);
}

// The string literals that follow each `opening` in `text`.
void namesAfter(const std::string& text, const std::string& opening, std::set<std::string>& out) {
  // With the opening `ImageAsset{"`, the text `ImageAsset{"StiloraLogo"}` yields StiloraLogo. An
  // opening with no closing quote after it adds nothing, and the set keeps repeated names once.
  for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
    const size_t start = at + opening.size();
    const size_t end = text.find('"', start);
    if (end != std::string::npos) out.insert(text.substr(start, end - start));
  }
}

// Every colour and picture named in the keyboard's code is in the catalogue,
// so no screen can stop the process over a typo.
TEST(AssetCatalogue, EveryNameUsedInTheSourcesIsInTheCatalogue) {
  const char* source = std::getenv("STILORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::set<std::string> colors, images;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(source) / "StiloraKeyboard")) {
    const std::string file = entry.path().string();
    // Test files are left out because they name missing assets on purpose.
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp" ||
        file.find("_test.cpp") != std::string::npos)
      continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    // Only a literal written directly after the opening is found; a name passed in a variable
    // escapes this check.
    namesAfter(content, "ColorAsset::named(\"", colors);
    namesAfter(content, "ImageAsset{\"", images);
  }
  // `lookup` reports a missing name and lets the loop go on, where `named(name).color()` would
  // abort at the first.
  for (const std::string& name : colors)
    EXPECT_TRUE(ColorAsset::lookup(name).has_value()) << "colour " << name;
  for (const std::string& name : images)
    EXPECT_NE(ImageAsset::lookup(name), nullptr) << "image " << name;
}

}  // namespace
}  // namespace stilora
