/*
 * Checks the phone frames against values worked out by hand on a 375 x 667 screen at scale 2. The
 * fixture sets that device for the length of a test, and `makeLayouter` builds a layout from rows
 * and a set of options. One table covers the variants by layout name, keyboard type and row
 * length, another the layouts with missing or empty rows. Expected frames are compared exactly, so
 * they are written as aligned to half points. A change to the insets, the gaps or the order of
 * rounding shows up in many of them at once.
 */
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;
using Keys = std::vector<std::string>;
using Rows = std::vector<Keys>;
using KeyboardType = CharKeyLayout::KeyboardType;
using testing::deviceProfile;
using testing::ScopedDeviceProfile;

// With gaps of 6 in 369 points, 10 keys get 31.5 each and 9 keys about 35.7. The smaller value
// becomes the common width.
const Rows kQwertyRows = {{"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
                          {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
                          {"z", "x", "c", "v", "b", "n", "m"}};

// The defaults describe a plain layout, so a case names just what it changes.
struct Options {
  KeyboardType type = KeyboardType::defaultType;
  bool hasSwitchKey = false;
  bool hasNumberRow = false;
  bool extraFullStop = false;
  std::string layout = "qwerty";
};

// The flag alone adds no keys: the layouter expects the number row to be the first of the rows, so
// it is inserted here to match.
PhoneCharLayouter makeLayouter(Rows rows, const Options& options = {}) {
  if (options.hasNumberRow)
    rows.insert(rows.begin(), {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"});
  return PhoneCharLayouter(CharKeyLayoutConfiguration{std::move(rows), {}}, std::nullopt,
                           options.type, options.hasSwitchKey, options.hasNumberRow,
                           options.extraFullStop, options.layout, "en");
}

bool isFinite(const ui::Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// 375 x 667 at scale 2, portrait: insets 8, 3, 4, 3 and gaps 6 and 12.
class PhoneCharLayouterTest : public ::testing::Test {
 protected:
  // A member, so that the device is in place before the test body asks for frames, which read the
  // metrics at each call.
  ScopedDeviceProfile profile{deviceProfile(375, 667, 2)};
};

struct Frame {
  const char* key;
  ui::Rect frame;
};

// The assertion leaves this helper at a missing key, before `at` could throw. The calling test
// goes on.
void expectFrames(const KeyRects& rects, const std::vector<Frame>& frames) {
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.key);
    ASSERT_TRUE(rects.contains(f.key));
    EXPECT_EQ(rects.at(f.key), f.frame);
  }
}

TEST_F(PhoneCharLayouterTest, TheWorkedExample) {
  const PhoneCharLayouter layout = makeLayouter(kQwertyRows);
  // Row height is (216 - 36 - 12) / 4 = 42, which is also the side-key width as it exceeds 31.5.
  // "return" takes two side keys and a gap, 90, and "space" the 177 left between the groups.
  const KeyRects rects = layout.keyRects({375, 216}, nullptr);
  // Row tops 8, 62 and 116; key width 31.5; the 9-key row starts at 21.75,
  // aligned to 22; the third row is centred between shift and backspace.
  expectFrames(rects, {
                          {"q", {3, 8, 31.5, 42}},
                          {"w", {40.5, 8, 31.5, 42}},
                          {"p", {340.5, 8, 31.5, 42}},
                          {"a", {22, 62, 31.5, 42}},
                          {"l", {322, 62, 31.5, 42}},
                          {"z", {59.5, 116, 31.5, 42}},
                          {"m", {284.5, 116, 31.5, 42}},
                          {"shift", {3, 116, 42, 42}},
                          {"backspace", {330, 116, 42, 42}},
                          {"symbols", {3, 170, 42, 42}},
                          {"emoji", {51, 170, 42, 42}},
                          {"return", {282, 170, 90, 42}},
                          {"space", {99, 170, 177, 42}},
                      });
  // One frame per identifier the layout requires.
  EXPECT_EQ(rects.size(), layout.requiredKeyIdentifiers().size());
}

TEST_F(PhoneCharLayouterTest, EdgeCases) {
  struct Case {
    const char* name;
    Rows rows;
    // Turned into a layouter by `makeLayouter`, so a number row is not listed in `rows`.
    Options options;
    ui::Size size;
    // A selection of the frames; keys not named here are not checked.
    std::vector<Frame> frames;
    // Keys that must have no frame at all.
    Keys absent;
  };
  // Two gaps of the band beside the third row are what differs here: 8 keys at 31.5 need 294
  // points where the band has 261, so the row starts 16.5 before the band, at 57 - 16.5 = 40.5.
  const Rows eightKeyThirdRow = {
      kQwertyRows[0], kQwertyRows[1], {"z", "x", "c", "v", "b", "n", "m", "ñ"}};
  // The keys at 47.4 and their gaps fill the 261-point band exactly, so the row starts at the
  // band's edge, 57.
  const Rows fiveKeyThirdRow = {kQwertyRows[0], kQwertyRows[1], {"z", "x", "c", "v", "b"}};
  // In the 0 x 10 case the row height is (10 - 36 - 12) / 4 = -9.5 and the key width (-6 - 54) /
  // 10 = -6; negative sizes are the expected result. For "ar" the band runs from 9 for 318 points,
  // so the row starts at 9 + (318 - 256.5) / 2 = 39.75, aligned to 40. In the URL case the centre
  // has 177 points for three keys and two gaps: (177 - 12) / 3 = 55. The extra full stop and
  // "emoji" sit left of "return" and shorten "space" to 91.5.
  const std::vector<Case> cases = {
      {"0 x 10 still places keys",
       kQwertyRows,
       {},
       {0, 10},
       {{"q", {3, 8, -6, -9.5}}, {"space", {3, 15.5, -6, -9.5}}},
       {}},
      {"ar: no shift, third row near the left edge",
       kQwertyRows,
       {.layout = "ar"},
       {375, 216},
       {{"z", {40, 116, 31.5, 42}}, {"backspace", {330, 116, 42, 42}}},
       {"shift"}},
      {"yi: backspace on the first letter row",
       kQwertyRows,
       {.layout = "yi"},
       {375, 216},
       {{"backspace", {330, 8, 42, 42}}, {"z", {59.5, 116, 31.5, 42}}},
       {"shift"}},
      {"iw: backspace on the first letter row",
       kQwertyRows,
       {.hasNumberRow = true, .layout = "iw"},
       {375, 270},
       {{"backspace", {330, 62, 42, 42}}},
       {"shift"}},
      // Candidate 27.375 snaps to 31.5; shift and backspace take that width.
      {"a third row of 8 keys",
       eightKeyThirdRow,
       {},
       {375, 216},
       {{"shift", {3, 116, 31.5, 42}},
        {"backspace", {340.5, 116, 31.5, 42}},
        {"z", {40.5, 116, 31.5, 42}}},
       {}},
      // Candidate 47.4 is more than 8 points from 31.5 and is kept.
      {"a third row of 5 keys",
       fiveKeyThirdRow,
       {},
       {375, 216},
       {{"z", {57, 116, 47.5, 42}}, {"b", {270.5, 116, 47.5, 42}}, {"shift", {3, 116, 42, 42}}},
       {}},
      {"asciiCapable without switch: a wide symbols key",
       kQwertyRows,
       {.type = KeyboardType::asciiCapable},
       {375, 216},
       {{"symbols", {3, 170, 90, 42}},
        {"space", {99, 170, 177, 42}},
        {"return", {282, 170, 90, 42}}},
       {"emoji"}},
      {"asciiCapable with switch",
       kQwertyRows,
       {.type = KeyboardType::asciiCapable, .hasSwitchKey = true},
       {375, 216},
       {{"symbols", {3, 170, 42, 42}},
        {"switch", {51, 170, 42, 42}},
        {"space", {99, 170, 177, 42}}},
       {"emoji"}},
      {"switch and extra full stop",
       kQwertyRows,
       {.hasSwitchKey = true, .extraFullStop = true},
       {375, 216},
       {{"return", {282, 170, 90, 42}},
        {"emoji", {234, 170, 42, 42}},
        {"fullstop", {196.5, 170, 31.5, 42}},
        {"space", {99, 170, 91.5, 42}}},
       {}},
      {"URL: three keys share the centre",
       kQwertyRows,
       {.type = KeyboardType::URL},
       {375, 216},
       {{"fullstop", {99, 170, 55, 42}}, {"/", {160, 170, 55, 42}}, {".com", {221, 170, 55, 42}}},
       {"space"}},
      {"twitter",
       kQwertyRows,
       {.type = KeyboardType::twitter},
       {375, 216},
       {{"#", {340.5, 170, 31.5, 42}}, {"@", {303, 170, 31.5, 42}}, {"space", {99, 170, 198, 42}}},
       {"return"}},
      {"number pad types: no bottom row",
       kQwertyRows,
       {.type = KeyboardType::numberPad},
       {375, 216},
       {{"shift", {3, 116, 42, 42}}},
       {"space", "return", "symbols"}},
      // g = 4: rh = (270 - 48 - 12) / 5 = 42.
      {"the number row",
       kQwertyRows,
       {.hasNumberRow = true},
       {375, 270},
       {{"1", {3, 8, 31.5, 42}},
        {"0", {340.5, 8, 31.5, 42}},
        {"q", {3, 62, 31.5, 42}},
        {"a", {22, 116, 31.5, 42}},
        {"z", {59.5, 170, 31.5, 42}},
        {"shift", {3, 170, 42, 42}},
        {"space", {99, 224, 177, 42}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyRects rects = makeLayouter(c.rows, c.options).keyRects(c.size, nullptr);
    expectFrames(rects, c.frames);
    for (const std::string& key : c.absent) EXPECT_FALSE(rects.contains(key)) << key;
  }
  // Unlike 0 x 10 above, these sizes must give no frames at all.
  EXPECT_TRUE(makeLayouter(kQwertyRows).keyRects({0, 0}, nullptr).empty());
  EXPECT_TRUE(makeLayouter(kQwertyRows).keyRects({NAN, 216}, nullptr).empty());
  EXPECT_TRUE(makeLayouter(kQwertyRows).keyRects({375, INFINITY}, nullptr).empty());
}

// Frames are not kept between calls: a changed keyboard type, layout name or device takes effect
// at the next `keyRects`.
TEST_F(PhoneCharLayouterTest, FollowsTheLayoutsCurrentState) {
  PhoneCharLayouter layout = makeLayouter(kQwertyRows);
  EXPECT_TRUE(layout.keyRects({375, 216}, nullptr).contains("emoji"));
  layout.setKeyboardType(KeyboardType::asciiCapable);
  EXPECT_FALSE(layout.keyRects({375, 216}, nullptr).contains("emoji"));
  // The keyboard type set before stays in force; "shift" goes because of the layout name.
  layout.setLayout("ar");
  EXPECT_FALSE(layout.keyRects({375, 216}, nullptr).contains("shift"));
  // In landscape the keys are inset 72.5 points from each side.
  ScopedDeviceProfile landscape(deviceProfile(375, 667, 2, true));
  // kw = (522 - 9 * 6) / 10 = 46.8, so backspace is 46.8 wide at 547.7, aligned.
  EXPECT_EQ(layout.keyRects({667, 156}, nullptr).at("backspace"), (ui::Rect{547.5, 80, 47, 32}));
}

// Layouts whose rows are missing or empty: no division by a row of 0 keys.
TEST_F(PhoneCharLayouterTest, MissingAndEmptyRowsGiveFiniteFrames) {
  struct Case {
    const char* name;
    Rows rows;
    bool hasNumberRow;
    // Keys from the rows that do exist, which must still get frames.
    Keys placed;
    // The larger of row height and common key width, as no third row here has 8 keys.
    double sideKeyWidth;  // of shift and backspace
  };
  const std::vector<Case> cases = {
      // kw from the 10-key row alone.
      {"empty second row", {kQwertyRows[0], {}, kQwertyRows[2]}, false, {"q", "z"}, 42},
      {"empty first row", {{}, kQwertyRows[1], kQwertyRows[2]}, false, {"a", "z"}, 42},
      // No third row: shift and backspace at the side-key size.
      {"no third row", {kQwertyRows[0], kQwertyRows[1]}, false, {"q", "a"}, 42},
      {"empty third row", {kQwertyRows[0], kQwertyRows[1], {}}, false, {"q", "a"}, 42},
      // One key of the whole inner width: s = kw = 369.
      {"one row of one key", {{"a"}}, false, {"a"}, 369},
      // Nothing above the third row: keys are as wide as they are high.
      {"only a third row", {{}, {}, {"z", "x"}}, false, {"z", "x"}, 42},
      {"no rows at all", {}, false, {}, 42},
      // Five rows in 216 points: rh 31.2 < kw 31.5.
      {"only the number row", {}, true, {"1", "0"}, 31.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyRects rects =
        makeLayouter(c.rows, {.hasNumberRow = c.hasNumberRow}).keyRects({375, 216}, nullptr);
    // Finite is all that is asked. With one key of 369 the side keys alone exceed the view, and
    // the centre group's width comes out negative.
    for (const auto& [key, frame] : rects) EXPECT_TRUE(isFinite(frame)) << key;
    for (const std::string& key : c.placed) EXPECT_TRUE(rects.contains(key)) << key;
    EXPECT_EQ(rects.at("shift").size.width, c.sideKeyWidth);
    EXPECT_EQ(rects.at("backspace").size.width, c.sideKeyWidth);
    // The bottom row does not depend on the letter rows being there.
    EXPECT_TRUE(rects.contains("space"));
  }
}

}  // namespace
}  // namespace keyboardkit
