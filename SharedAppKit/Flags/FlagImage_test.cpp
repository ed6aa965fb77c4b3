/*
 * Checks the flag names and the lookup through the bundle, then the generated picture files
 * themselves. The name tests need no files, while the others read the flag folder of the main
 * bundle, either through the code under test or directly from disk by file name. Pixel checks go
 * through two helpers that decode a file and undo its alpha. The last test runs the generator
 * again and compares its output with the bundled folder. External commands do the PNG validation
 * and the folder comparison.
 */
#include "SharedAppKit/Flags/FlagImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/Command.h"
#include "platform/ui/TraitCollection.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::commandOutput;
using platform::files::testing::runCommand;
using translationkit::DialectKey;

constexpr FlagSize kSizes[] = {FlagSize::size27, FlagSize::size30, FlagSize::size60,
                               FlagSize::size100};

// A missing folder is recorded as a failure and gives an empty path. The fatal ASSERT macros
// return without a value, so a helper that returns something has to use EXPECT.
fs::path flagsFolder() {
  const auto folder = platform::files::Bundle::main().pathForResource("Flags");
  EXPECT_TRUE(folder) << "the build draws the flags into the bundle";
  return folder.value_or(fs::path());
}

// Decodes one exact file, scale suffix included, instead of letting traits choose. A failed
// decoding gives null, so callers assert the pointer before they read pixels.
std::shared_ptr<platform::ui::Image> picture(const std::string& file) {
  auto image = platform::ui::Image::decodeFile((flagsFolder() / file).string());
  EXPECT_TRUE(image.isSuccess()) << file;
  return image.isSuccess() ? *image.value() : nullptr;
}

struct Rgb {
  int r, g, b, a;
};

// Pixels hold alpha in the top byte, then red, green and blue, with the colours scaled by alpha.
// Dividing by alpha restores them: a stored 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0
// gives 0 for the colours, which also avoids a division by zero.
Rgb rgb(const platform::ui::Image& image, uint32_t x, uint32_t y) {
  const uint32_t p = image.pixel(x, y);
  const int a = p >> 24;
  auto channel = [&](int shift) { return a ? int((p >> shift) & 0xFF) * 255 / a : 0; };
  return {channel(16), channel(8), channel(0), a};
}

TEST(FlagImageTest, SizesAndNames) {
  EXPECT_EQ(rawValue(FlagSize::size27), "_27");
  EXPECT_EQ(rawValue(FlagSize::size100), "_100");
  for (FlagSize size : kSizes) EXPECT_EQ(flagSizeFromRawValue(rawValue(size)), size);
  // Near misses: no underscore, an unknown number, nothing at all, and a trailing space. The match
  // is on the whole text.
  for (const char* raw : {"30", "_31", "", "_30 "})
    EXPECT_EQ(flagSizeFromRawValue(raw), std::nullopt);

  const struct {
    DialectKey key;
    FlagSize size;
    bool mixed;
    const char* name;
  } cases[] = {
      {DialectKey::es_us, FlagSize::size30, true, "es-US_30"},
      {DialectKey::es_us, FlagSize::size30, false, "es-ES_30"},
      {DialectKey::fr_ca, FlagSize::size60, true, "fr-CA_60"},
      {DialectKey::fr_ca, FlagSize::size60, false, "fr-FR_60"},
      {DialectKey::de, FlagSize::size100, true, "de_100"},
      {DialectKey::de, FlagSize::size100, false, "de_100"},
  };
  // German comes out the same with and without mixed flags, since only two keys are ever replaced.
  for (const auto& c : cases) EXPECT_EQ(flagImageName(c.key, c.size, c.mixed), c.name);
}

TEST(FlagImageTest, PicturesAtTheTraitsScale) {
  const auto& table = translationkit::Dialect::dialects();
  platform::ui::TraitCollection traits;
  traits.displayScale = 3;
  const auto german = flagImage(table.at(DialectKey::de), FlagSize::size30, false, traits);
  ASSERT_TRUE(german);
  // Size 30 at scale 3 is 90 pixels wide, which shows that the traits chose the picture.
  EXPECT_EQ(german->pixelWidth(), 90u);
  EXPECT_FALSE(flagImage(table.at(DialectKey::auto_), FlagSize::size30, false, traits));
}

TEST(FlagImageTest, TheGeneratedSetIsWholeAndValid) {
  const fs::path folder = flagsFolder();
  std::size_t files = 0;
  // Four sizes at three scales make twelve files for each dialect that has a flag.
  for (DialectKey key : translationkit::allCases<DialectKey>()) {
    if (!translationkit::flagIcon(key)) continue;
    for (FlagSize size : kSizes)
      for (const char* scale : {"", "@2x", "@3x"}) {
        // Mixed flags keep each key's own name. Without them "es-US" would repeat the "es-ES"
        // names, and the count would exceed the number of distinct files.
        const fs::path file = folder / (flagImageName(key, size, true) + scale + ".png");
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        ++files;
      }
  }
  const auto check = runCommand("cd '" + folder.string() + "' && pngcheck -q *.png");
  EXPECT_EQ(check.status, 0) << check.output;
  // The loop above finds missing pictures; equal counts also rule out extra ones. Files with
  // another extension are not counted.
  EXPECT_EQ(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(),
                          [](const auto& e) { return e.path().extension() == ".png"; }),
            static_cast<long>(files));
}

TEST(FlagImageTest, FlagsShowTheirColours) {
  // Down the centre of the German flag: black, red, gold.
  const auto german = picture("de_60@2x.png");
  ASSERT_TRUE(german);
  const uint32_t x = german->pixelWidth() / 2;
  // Starts with the range inverted, so a column without an opaque pixel leaves top above bottom
  // and fails the assertion below.
  uint32_t top = german->pixelHeight(), bottom = 0;
  for (uint32_t y = 0; y < german->pixelHeight(); ++y)
    if (rgb(*german, x, y).a > 200) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_LT(top, bottom);
  // Measures from the first opaque row to the last, not over the whole picture, so transparent
  // margins do not shift the samples. With rows 10 to 110, a share of 0.5 reads row 60.
  auto at = [&](double share) { return rgb(*german, x, top + uint32_t(share * (bottom - top))); };
  // With three equal bands the borders lie near 0.33 and 0.67, so the samples at 0.3, 0.5 and 0.7
  // fall into one band each.
  const Rgb dark = at(0.3), red = at(0.5), gold = at(0.7);
  EXPECT_LT(std::max({dark.r, dark.g, dark.b}), 80);
  EXPECT_GT(red.r, 180);
  EXPECT_LT(red.g, 80);
  EXPECT_GT(gold.r, 180);
  EXPECT_GT(gold.g, 150);
  EXPECT_LT(gold.b, 100);

  // The mixed Spanish of the United States: US blue in the upper left,
  // Spanish yellow right of the centre.
  const auto mixed = picture("es-US_100@2x.png");
  ASSERT_TRUE(mixed);
  const uint32_t side = mixed->pixelWidth();
  bool blue = false, yellow = false;
  // One matching pixel on the line is enough. For a side of 200 this reads column 33, rows 50 to
  // 99; the yellow search below reads column 150, rows 100 to 149.
  for (uint32_t y = side / 4; y < side / 2; ++y) {
    const Rgb p = rgb(*mixed, side / 6, y);
    blue |= p.a > 200 && p.b > 100 && p.r < 100;
  }
  for (uint32_t y = side / 2; y < side * 3 / 4; ++y) {
    const Rgb p = rgb(*mixed, side * 3 / 4, y);
    yellow |= p.a > 200 && p.r > 200 && p.g > 150 && p.b < 100;
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(yellow);

  // Mixed Canadian French differs from the French flag in a fifth of its
  // pixels or more.
  const auto canadian = picture("fr-CA_60@2x.png");
  const auto french = picture("fr-FR_60@2x.png");
  ASSERT_TRUE(canadian && french);
  std::size_t differing = 0;
  for (uint32_t y = 0; y < canadian->pixelHeight(); ++y)
    for (uint32_t x2 = 0; x2 < canadian->pixelWidth(); ++x2)
      differing += canadian->pixel(x2, y) != french->pixel(x2, y);
  // Multiplying avoids the rounding of a division. The comparison is strict: of 14400 pixels, 2880
  // differing ones would fail and 2881 pass.
  EXPECT_GT(differing * 5, std::size_t(canadian->pixelWidth()) * canadian->pixelHeight());
}

TEST(FlagImageTest, TwoRunsDrawTheSameBytes) {
  const std::string generator = STILORA_GEN_FLAG_IMAGES;
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path again = fs::temp_directory_path() / ("flags-" + std::to_string(::getpid()));
  ASSERT_EQ(runCommand(generator + " '" + again.string() + "' > /dev/null").status, 0);
  // diff ends with status 0 only when it finds no difference, and only then does echo run. Any
  // difference is printed instead, so the failure message names the files.
  EXPECT_EQ(commandOutput("diff -r -q --exclude=.stamp '" + again.string() + "' '" +
                          flagsFolder().string() + "' && echo same"),
            "same");
  fs::remove_all(again);
}

}  // namespace
}  // namespace sharedappkit
