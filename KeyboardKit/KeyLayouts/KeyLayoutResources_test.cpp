// Checks the layouts the keyboard ships (the generated bundle of the build
// tree over the hand-written files): they decode, every letter of each
// language can be typed, and every key gets a frame on every phone.
#include <gtest/gtest.h>
#include <unicode/ulocdata.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayoutDataSource.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;
using KeyboardType = CharKeyLayout::KeyboardType;

// Each of these must be in the catalogue with at least one letter layout; the tests below go
// through them all, so a language added here is checked at once for decoding, letters and frames.
const char* const kLanguages[] = {"en", "de", "es"};

// Returns the bytes unchanged, as the decoders expect them. A file that cannot be opened gives an
// empty vector, so the failure shows up at the decoding check.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The language's standard exemplar set from ICU's locale data, a source of
// its own beside the CLDR files the generator reads.
std::vector<std::string> exemplarLetters(const char* language) {
  // ICU calls do nothing when the status passed in already holds an error, so one check after the
  // calls covers both opening and reading.
  UErrorCode status = U_ZERO_ERROR;
  ULocaleData* data = ulocdata_open(language, &status);
  // With a null set passed in, ICU creates a new one that the caller owns. It does not depend on
  // the locale data, which can be closed first.
  USet* set = ulocdata_getExemplarSet(data, nullptr, 0, ULOCDATA_ES_STANDARD, &status);
  ulocdata_close(data);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  std::vector<std::string> out;
  // The check above records a failure but does not return, so this stops before the set is used.
  // The caller then sees an empty list.
  if (U_FAILURE(status)) return out;
  icu::UnicodeSetIterator it(*icu::UnicodeSet::fromUSet(set));
  while (it.next()) {
    // Declared inside the loop because toUTF8String appends to its target. An element is either a
    // single code point or a string of several, and both end up as one UTF-8 entry.
    std::string letter;
    (it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint())).toUTF8String(letter);
    out.push_back(letter);
  }
  // The iterator reads from this set, so it may be closed only after the loop.
  uset_close(set);
  return out;
}

TEST(KeyLayoutResourcesTest, EveryLayoutAndTitlesFileDecodes) {
  const CharKeyLayoutDataSource catalogue(keyboardResources());
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(catalogue.availableLanguages().contains(language));
    // A copy, because the catalogue lists only the letter layouts and the two shared names are
    // added for this check.
    std::vector<std::string> layouts = catalogue.availableLanguages().at(language);
    ASSERT_FALSE(layouts.empty());
    layouts.push_back("numbers");
    layouts.push_back("symbols");
    for (const std::string& layout : layouts) {
      SCOPED_TRACE(layout);
      const auto url = catalogue.getLayoutURL(language, layout);
      ASSERT_TRUE(url);
      const auto configuration = CharKeyLayoutConfiguration::decode(readFile(*url));
      ASSERT_TRUE(configuration);
      // The files hold three rows each, numbers and symbols included; the number row is added at
      // loading and is not part of a file.
      EXPECT_EQ(configuration->keyRows.size(), 3u);
    }
    // A language may lack a titles file and use the built-in words, but one that is present must
    // be complete. The checks after the loop make the file compulsory for German and Spanish.
    if (const auto titles = keyboardResources().pathForResource(
            "KeyLayouts/" + std::string(language) + "/titles", "json")) {
      const auto decoded = CharKeyLayoutTitles::decode(readFile(*titles));
      ASSERT_TRUE(decoded);
      // Translated titles carry all eleven words.
      for (const auto* title :
           {&decoded->returnKey, &decoded->spaceKey, &decoded->goKey, &decoded->joinKey,
            &decoded->nextKey, &decoded->routeKey, &decoded->searchKey, &decoded->sendKey,
            &decoded->doneKey, &decoded->emergencyCallKey, &decoded->continueKey})
        EXPECT_TRUE(title->has_value());
    }
  }
  EXPECT_TRUE(keyboardResources().pathForResource("KeyLayouts/de/titles", "json"));
  EXPECT_TRUE(keyboardResources().pathForResource("KeyLayouts/es/titles", "json"));
}

// A letter counts as typeable if it is a key in the rows or a long-press option of such a key.
// Each letter layout has to cover the language by itself, not together with the others.
TEST(KeyLayoutResourcesTest, EveryLetterOfTheLanguageCanBeTyped) {
  const CharKeyLayoutDataSource catalogue(keyboardResources());
  for (const char* language : kLanguages) {
    for (const std::string& name : catalogue.availableLanguages().at(language)) {
      SCOPED_TRACE(std::string(language) + " " + name);
      const auto layout =
          CharKeyLayout::load(language, name, KeyboardType::defaultType, false, false, false);
      ASSERT_NE(layout, nullptr);
      std::set<std::string> typeable;
      for (const auto& row : layout->configuration().keyRows) {
        for (const std::string& key : row) {
          typeable.insert(key);
          if (const auto options = layout->options(key))
            typeable.insert(options->begin(), options->end());
        }
      }
      const std::vector<std::string> letters = exemplarLetters(language);
      // Without this an empty list from a failed ICU lookup would pass the loop below with nothing
      // checked.
      EXPECT_GE(letters.size(), 26u);
      for (const std::string& letter : letters) EXPECT_TRUE(typeable.contains(letter)) << letter;
    }
  }
}

TEST(KeyLayoutResourcesTest, EveryKeyHasAFrameInsideTheKeyAreaOnEveryPhone) {
  struct Phone {
    double width;
    double height;
    double scale;
  };
  // Portrait sizes in points with the screen scale; the loop below runs each one in landscape too.
  const Phone phones[] = {{320, 480, 2}, {320, 568, 2}, {375, 667, 2}, {414, 736, 3},
                          {375, 812, 3}, {414, 896, 2}, {414, 896, 3}, {390, 844, 3},
                          {428, 926, 3}, {375, 812, 2}};
  struct Variant {
    KeyboardType type;
    bool hasSwitchKey;
    bool hasNumberRow;
  };
  const Variant variants[] = {
      {KeyboardType::defaultType, false, false},  {KeyboardType::defaultType, true, true},
      {KeyboardType::asciiCapable, false, true},  {KeyboardType::URL, true, false},
      {KeyboardType::emailAddress, false, false}, {KeyboardType::twitter, true, false}};
  const CharKeyLayoutDataSource catalogue(keyboardResources());
  for (const Phone& phone : phones) {
    for (const bool landscape : {false, true}) {
      // Has to stay alive while the layout is loaded and the height and frames are computed, as
      // the dimensions depend on the device in force.
      testing::ScopedDeviceProfile profile(
          testing::deviceProfile(phone.width, phone.height, phone.scale, landscape));
      // In landscape the phone's longer side becomes the keyboard's width. The height is not
      // swapped by hand; it comes from KeyboardDimensions.
      const double width = landscape ? phone.height : phone.width;
      // Half a pixel either way for the alignment.
      const double slack = 0.5 / phone.scale;
      for (const char* language : kLanguages) {
        std::vector<std::string> layouts = catalogue.availableLanguages().at(language);
        layouts.push_back("numbers");
        layouts.push_back("symbols");
        for (const std::string& name : layouts) {
          for (const Variant& v : variants) {
            SCOPED_TRACE(std::to_string(phone.width) + "x" + std::to_string(phone.height) + "@" +
                         std::to_string(phone.scale) + (landscape ? " landscape " : " ") +
                         language + " " + name + " " + platform::host::toString(v.type));
            // The template argument supplies the phone layouter, without which keyRects would
            // return no frames. The extra full stop is always on, for the fullest bottom row.
            const auto layout = CharKeyLayout::load<PhoneCharLayouter>(
                language, name, v.type, v.hasSwitchKey, v.hasNumberRow, true);
            ASSERT_NE(layout, nullptr);
            // The height must be asked for with the same number-row flag as the layout, or the
            // rows would be fitted into an area meant for a different number of them.
            const ui::Size area{width,
                                KeyboardDimensions::charKeyboardHeight(v.hasNumberRow, nullptr)};
            const KeyRects rects = layout->keyRects(area, nullptr);
            for (const std::string& key : layout->requiredKeyIdentifiers()) {
              // Fatal, because at() below would throw for a key without a frame.
              ASSERT_TRUE(rects.contains(key)) << key;
              const ui::Rect& frame = rects.at(key);
              // Tested first because an infinite size would pass the greater-than-zero checks.
              EXPECT_TRUE(std::isfinite(frame.origin.x) && std::isfinite(frame.size.width) &&
                          std::isfinite(frame.origin.y) && std::isfinite(frame.size.height))
                  << key;
              EXPECT_GT(frame.size.width, 0) << key;
              EXPECT_GT(frame.size.height, 0) << key;
              EXPECT_GE(frame.minX(), -slack) << key;
              EXPECT_GE(frame.minY(), -slack) << key;
              // On a phone 375 points wide at scale 2, a right edge of up to 375.25 is accepted.
              EXPECT_LE(frame.maxX(), area.width + slack) << key;
              EXPECT_LE(frame.maxY(), area.height + slack) << key;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace keyboardkit
