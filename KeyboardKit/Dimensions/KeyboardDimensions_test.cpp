/*
 * Checks the keyboard's measurements under device profiles set up by the tests. The functions
 * under test take no device argument and read the screen themselves, so a test that depends on the
 * device creates a ScopedDeviceProfile first and keeps it in scope during the calls. A table
 * drives the main test over devices in both orientations; smaller tests cover the number row, the
 * notch, the toolbar, the key fonts and the constants. Expected numbers are written out here, so a
 * change to a tuned value must be made in both places.
 */
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "platform/ui/Window.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;
using foundationkit::TranslationApp;
using testing::deviceProfile;
using testing::ScopedDeviceProfile;

// The input for one profile. Width and height stay in portrait order for the landscape run too,
// since the orientation is passed to deviceProfile separately.
struct Device {
  const char* name;
  double width;  // portrait, points
  double height;
  double scale;
  // Phones can leave this out; the pads and the unspecified idiom name theirs.
  ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::phone;
};

// The values of one device in one orientation.
struct Expected {
  // The key area without the number row and without a window, so the rows for pad1366 hold the
  // heights without a notch.
  double height;
  double horizontalGap;
  double verticalGap;
  double top;
  // Expected on the left and on the right alike.
  double side;
  double bottom;
  double specialFont;
};

// Pairs one device with both sets of values, so the test loop only has to choose between them.
struct Case {
  Device device;
  Expected portrait;
  Expected landscape;
};

constexpr auto pad = ui::UserInterfaceIdiom::pad;

// One device of every class; the landscape values differ from portrait in
// every column somewhere in the table.
const std::vector<Case>& cases() {
  // Built on the first call and returned by reference, so the references taken in the loop stay
  // valid. In each row the first braces describe the device and the next two hold portrait and
  // landscape, in the field order of Expected.
  static const std::vector<Case> table = {
      {{"phoneSmall", 320, 480, 2}, {216, 6, 12, 8, 3, 4, 17}, {162, 6, 8, 0, 72.5, 4, 15}},
      {{"phone568", 320, 568, 2}, {216, 6, 12, 8, 3, 4, 17}, {162, 6, 8, 0, 72.5, 4, 15}},
      {{"phone667", 375, 667, 2}, {216, 6, 12, 8, 3, 4, 17}, {156, 6, 8, 0, 72.5, 4, 15}},
      {{"phone736", 414, 736, 3}, {227, 6, 11, 8.666666667, 4, 5, 16}, {156, 6, 8, 0, 76, 4, 16}},
      {{"phone812", 375, 812, 3},
       {217, 6, 12, 9, 3, 4, 16},
       {144, 5.333333333, 7.666666667, 0, 3, 2, 15}},
      {{"phone896At2x", 414, 896, 2}, {227, 6, 11, 9, 4, 5, 16}, {144, 5, 6, 0, 2, 1, 15}},
      {{"phone896At3x", 414, 896, 3},
       {227, 6, 11, 9, 4, 5, 15},
       {144, 5.333333333, 9, 0, 3, 2, 16}},
      {{"phone844", 390, 844, 3}, {217, 6, 12, 9, 3, 4, 16}, {154, 5.333333333, 8, 0, 3, 2, 15}},
      {{"phone926", 428, 926, 3}, {227, 6, 11, 9, 4, 5, 15}, {154, 5.333333333, 8, 0, 3, 2, 15}},
      // 812 and 844 are phone classes only at scale 3.
      {{"812 at 2x", 375, 812, 2}, {216, 6, 12, 8, 3, 4, 17}, {162, 6, 8, 0, 72.5, 4, 15}},
      {{"844 at 2x", 390, 844, 2}, {216, 6, 12, 8, 3, 4, 17}, {162, 6, 8, 0, 72.5, 4, 15}},
      {{"phone 1000", 500, 1000, 3}, {216, 6, 12, 8, 3, 4, 17}, {162, 6, 8, 0, 72.5, 4, 15}},
      {{"unspecified idiom", 375, 667, 2, ui::UserInterfaceIdiom::unspecified},
       {216, 6, 12, 8, 3, 4, 17},
       {162, 6, 8, 0, 72.5, 4, 15}},
      {{"pad1080", 810, 1080, 2, pad}, {265, 6, 9, 8, 3, 8, 17}, {353, 6, 12, 11, 8, 10, 15}},
      {{"pad1194", 834, 1194, 2, pad}, {265, 6, 9, 8, 3, 8, 17}, {353, 6, 12, 11, 8, 10, 15}},
      {{"pad1024", 768, 1024, 2, pad}, {265, 6, 9, 8, 3, 8, 17}, {353, 6, 12, 11, 8, 8, 15}},
      {{"pad1180", 820, 1180, 2, pad}, {262, 6, 8.5, 8, 3, 4, 17}, {347, 6, 12, 11, 8, 10, 15}},
      {{"pad1366", 1024, 1366, 2, pad}, {328, 6, 7, 6, 3, 4, 17}, {423, 6, 9, 8, 8, 4, 15}},
      {{"padOther", 744, 1133, 2, pad}, {264, 6, 12, 8, 3, 4, 17}, {348, 6, 10, 4, 8, 8, 15}},
      // A pad of a phone's size is still a pad.
      {{"pad 667", 375, 667, 2, pad}, {264, 6, 12, 8, 3, 4, 17}, {348, 6, 10, 4, 8, 8, 15}},
  };
  return table;
}

TEST(KeyboardDimensionsTest, EveryDeviceClassInBothOrientations) {
  for (const Case& c : cases()) {
    for (const bool landscape : {false, true}) {
      // Names the row and the orientation in a failure, which the numbers alone would not reveal.
      SCOPED_TRACE(std::string(c.device.name) + (landscape ? " landscape" : " portrait"));
      const Expected& e = landscape ? c.landscape : c.portrait;
      // Lives for one pass of the inner loop, so each orientation is checked under its own
      // profile.
      ScopedDeviceProfile profile(deviceProfile(c.device.width, c.device.height, c.device.scale,
                                                landscape, c.device.idiom));
      // Exact comparison works here and for the gaps and margins, because the values come out of
      // the table without any arithmetic.
      EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(false, nullptr), e.height);
      // The parentheses around the braced value keep its commas from being read as separators of
      // macro arguments.
      EXPECT_EQ(KeyboardDimensions::charKeyboardSpacing(nullptr),
                (ui::Size{e.horizontalGap, e.verticalGap}));
      EXPECT_EQ(KeyboardDimensions::charKeyboardInsets(nullptr),
                (ui::EdgeInsets{e.top, e.side, e.bottom, e.side}));
      EXPECT_EQ(KeyboardDimensions::specialKeyFont(),
                ui::Font::systemFont(e.specialFont, ui::FontWeight::regular));
      EXPECT_EQ(KeyboardDimensions::getDeviceOrientation(),
                landscape ? ui::DeviceOrientation::landscapeLeft : ui::DeviceOrientation::portrait);
      // The number row adds one row as high as the others, and the toolbar
      // never counts it.
      const double rowHeight = (e.height - 3 * e.verticalGap - e.top - e.bottom) / 4;
      // Tolerates differences in the last bits, since sums and a division are involved. For
      // phone812 in landscape the row is about (144 - 23 - 0 - 2) / 4 = 29.75 points, and the
      // total about 181.42.
      EXPECT_DOUBLE_EQ(KeyboardDimensions::charKeyboardHeight(true, nullptr),
                       e.height + e.verticalGap + rowHeight);
      EXPECT_EQ(KeyboardDimensions::totalKeyboardHeight(nullptr, TranslationApp::keyboard),
                52 + e.height);
    }
  }
}

TEST(KeyboardDimensionsTest, Phone667PortraitWithTheNumberRowIs270) {
  ScopedDeviceProfile profile(deviceProfile(375, 667, 2));
  // One row is (216 - 36 - 8 - 4) / 4 = 42 points, and 216 + 12 + 42 = 270. Every step is a whole
  // number, so exact comparison holds.
  EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(true, nullptr), 270);
}

TEST(KeyboardDimensionsTest, TheLargestPadNeedsANotchedWindowForTheTallerKeys) {
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    ScopedDeviceProfile profile(deviceProfile(1024, 1366, 2, landscape, pad));
    ui::Window notched;
    // The third value, the bottom inset, is what makes this window notched. The plain window below
    // has the same 24 at the top, which shows that the top inset plays no part.
    notched.safeAreaOverride = ui::EdgeInsets{24, 0, 20, 0};
    ui::Window plain;
    plain.safeAreaOverride = ui::EdgeInsets{24, 0, 0, 0};
    EXPECT_TRUE(hasNotch(notched));
    EXPECT_FALSE(hasNotch(plain));
    // The notch adds 20 points in both orientations: 328 becomes 348 and 423 becomes 443.
    EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(false, &notched), landscape ? 443 : 348);
    EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(false, &plain), landscape ? 423 : 328);
    EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(false, nullptr), landscape ? 423 : 328);
    // The extra points reach the total as well: 402 in portrait and 497 in landscape, with the
    // 54-point toolbar of an app other than the keyboard.
    EXPECT_EQ(KeyboardDimensions::totalKeyboardHeight(&notched, TranslationApp::stilora),
              54 + (landscape ? 443 : 348));
  }
  // Other devices ignore the window.
  ScopedDeviceProfile phone(deviceProfile(375, 667, 2));
  ui::Window notched;
  // A bottom inset of 34 counts as a notch, yet the height stays at 216 because only pad1366 adds
  // the extra.
  notched.safeAreaOverride = ui::EdgeInsets{0, 0, 34, 0};
  EXPECT_EQ(KeyboardDimensions::charKeyboardHeight(false, &notched), 216);
}

TEST(KeyboardDimensionsTest, ToolbarHeightIsLowerOnlyInTheKeyboard) {
  // Walks the list of apps instead of naming them, so an app added to that list is expected to
  // have the 54-point toolbar. No profile is needed, as the toolbar's height does not depend on
  // the screen.
  for (TranslationApp app : foundationkit::TranslationApps::allCases()) {
    SCOPED_TRACE(std::string(foundationkit::toString(app)));
    EXPECT_EQ(KeyboardDimensions::toolbarHeight(app), app == TranslationApp::keyboard ? 52 : 54);
  }
}

TEST(KeyboardDimensionsTest, CharacterKeyFonts) {
  struct FontCase {
    ShiftCondition condition;
    bool forNumberRow;
    double portrait;
    double landscape;
    ui::FontWeight weight;
  };
  // Only the first row gets the large light font. The second has the same condition but lies in
  // the number row, which is enough to switch to the smaller regular one.
  const std::vector<FontCase> fonts = {
      {ShiftCondition::regular, false, 26, 23, ui::FontWeight::light},
      {ShiftCondition::regular, true, 22, 20, ui::FontWeight::regular},
      {ShiftCondition::shift, false, 22, 20, ui::FontWeight::regular},
      {ShiftCondition::shift, true, 22, 20, ui::FontWeight::regular},
      {ShiftCondition::caps, false, 22, 20, ui::FontWeight::regular},
      {ShiftCondition::numbers, false, 22, 20, ui::FontWeight::regular},
      {ShiftCondition::symbols, true, 22, 20, ui::FontWeight::regular},
  };
  for (const bool landscape : {false, true}) {
    // One device is enough here, because these fonts depend on the orientation and not on the
    // device class.
    ScopedDeviceProfile profile(deviceProfile(390, 844, 3, landscape));
    for (const FontCase& f : fonts) {
      SCOPED_TRACE(std::to_string(rawValue(f.condition)) + (f.forNumberRow ? " number row" : "") +
                   (landscape ? " landscape" : " portrait"));
      EXPECT_EQ(KeyboardDimensions::defaultKeyFont(f.condition, f.forNumberRow),
                ui::Font::systemFont(landscape ? f.landscape : f.portrait, f.weight));
    }
  }
}

TEST(KeyboardDimensionsTest, FixedSizes) {
  // These are compile-time constants, so they are read without a profile.
  EXPECT_EQ(KeyboardDimensions::additionalSizeForDetection, 2);
  EXPECT_EQ(KeyboardDimensions::emojiKeyboardHeight, 320);
  EXPECT_EQ(KeyboardDimensions::emojiSearchBarHeight, 82);
}

}  // namespace
}  // namespace keyboardkit
