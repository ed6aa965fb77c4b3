/*
 * Runs the sample program as a separate process and checks its exit codes, its printed lines and
 * the pixels of the pictures it writes. Because a picture does not tell where a key or cell lies,
 * the tests build matching scenes in this process and take the probe positions from their frames.
 * Both sides must therefore use the same device profile, language and scale. Contexts, virtual
 * time and language overrides are installed around these local scenes and put back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "SharedAppKit/SharedUI/NamedColors.h"
#include "apps/keyboardkit-sample/EmojiScene.h"
#include "apps/keyboardkit-sample/KeysScene.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/Image.h"

namespace {

using namespace platform::ui;
using keyboardkitsample::KeysScene;
using keyboardkitsample::Overlay;
using Rgba = std::array<double, 4>;

// Device pixels per point; it has to match the "@2" of the profile that each run here uses for its
// pictures.
constexpr double kScale = 2;

struct Rendered {
  std::shared_ptr<Image> light, dark, options;
};

// The static local runs the program once per test process, on first use, and later callers share
// the decoded images. The process id in the directory name keeps test processes running at the
// same time apart.
const Rendered& rendered() {
  static const Rendered r = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("keyboardkit-sample-" + std::to_string(::getpid()));
    const std::string command = std::string(KEYBOARDKIT_SAMPLE_PATH) +
                                " keys --profile 375x667@2 --lang en --out " + dir.string() +
                                " > /dev/null";
    // EXPECT, not ASSERT, because a fatal assertion returns without a value and this lambda has to
    // return one.
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"keys-light.png", "keys-dark.png", "options.png"}) {
      const std::string check = "pngcheck -q " + (dir / name).string();
      EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
    auto decode = [&](const char* name) {
      return Image::decodeFile((dir / name).string()).resolve();
    };
    Rendered out{decode("keys-light.png"), decode("keys-dark.png"), decode("options.png")};
    // The images are decoded into memory by now, so the files can go.
    std::filesystem::remove_all(dir);
    return out;
  }();
  return r;
}

// The same scenes in this process, for where things are.
class KeysSampleTest : public ::testing::Test {
 protected:
  // Installs the context before the body builds the scenes, since makeKeysScene takes the screen
  // width from the current context. The returned previous context is kept for the destructor.
  KeysSampleTest()
      : previous_(
            Context::install(std::make_shared<Context>(*DeviceProfile::builtin("375x667@2")))) {
    preview_ = *keyboardkitsample::makeKeysScene("en", Overlay::preview);
    options_ = *keyboardkitsample::makeKeysScene("en", Overlay::options);
  }
  // Lets go of the scenes while the context they were built under is still installed, then
  // restores the earlier one.
  ~KeysSampleTest() override {
    preview_ = {};
    options_ = {};
    Context::install(previous_);
  }
  Rect key(const std::string& identifier) const { return preview_.keyFrames.at(identifier); }

  std::shared_ptr<Context> previous_;
  KeysScene preview_, options_;
};

// Takes a position in points and truncates to the pixel that holds it: x = 10.25 becomes 20.5 and
// reads column 20.
Rgba probe(const Image& image, double x, double y) {
  return image.rgbaAt(static_cast<uint32_t>(x * kScale), static_cast<uint32_t>(y * kScale));
}

// The largest difference in a single colour channel, with alpha left out. For (1, 0.5, 0) and
// (0.9, 0.2, 0) the differences are 0.1, 0.3 and 0, so the result is 0.3.
double distance(const Rgba& a, const Rgba& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The tolerance of 0.03 is about 7 steps of an 8-bit channel (0.03 * 255 = 7.65), which leaves
// room for rounding in the drawing and the PNG.
void near(const Rgba& got, const Rgba& want, const char* what) {
  EXPECT_LT(distance(got, want), 0.03)
      << what << ": got " << got[0] << " " << got[1] << " " << got[2] << ", want " << want[0] << " "
      << want[1] << " " << want[2];
}

// A colour can differ between light and dark, so it is resolved for the style of the picture it is
// compared with.
Rgba resolved(const Color& color, UserInterfaceStyle style) {
  return color.resolvedColor(TraitCollection::withUserInterfaceStyle(style)).rgbaComponents();
}

Rgba basicKey(UserInterfaceStyle style) {
  return resolved(*Color::named("basicKeyColor", keyboardkit::keyboardResources()), style);
}

// The expected height is rounded to whole pixels because the key area's height in points need not
// be a multiple of half a point.
TEST_F(KeysSampleTest, WritesPngsOfThePointSizeTimesTheScale) {
  const auto& r = rendered();
  const double height = keyboardkit::KeyboardDimensions::charKeyboardHeight(false, nullptr) +
                        keyboardkitsample::kHeadroom;
  for (const auto& image : {r.light, r.dark, r.options}) {
    EXPECT_EQ(image->pixelWidth(), 375u * 2);
    EXPECT_EQ(image->pixelHeight(), static_cast<uint32_t>(std::lround(height * 2)));
  }
  EXPECT_GE(key("q").minY(), keyboardkitsample::kHeadroom) << "the keys sit under the headroom";
}

TEST_F(KeysSampleTest, KeysShowTheirColoursAndRoundedCorners) {
  const auto& r = rendered();
  for (const auto& [style, image] : {std::pair{UserInterfaceStyle::light, r.light},
                                     std::pair{UserInterfaceStyle::dark, r.dark}}) {
    const Rgba body = basicKey(style);
    const Rgba background = resolved(sharedappkit::colors::keyboardBackgroundColor(), style);
    const Rect g = key("g");
    // Three points in from the left and bottom edges lies inside the rounded corner: with radius 6
    // the arc's centre is (6, 6) from the corner, and the probe is about 4.24 from it. It also
    // keeps clear of a glyph in the middle of the key.
    near(probe(*image, g.minX() + 3, g.maxY() - 3), body, "a letter key's body");
    near(probe(*image, (key("q").maxX() + key("w").minX()) / 2, key("q").midY()), background,
         "the gap between q and w");
    // Radius 6: the corner's first device pixel is outside the key, the
    // point 6 points in along the diagonal inside it.
    const Rect h = key("h");
    near(probe(*image, h.minX() + 0.25, h.minY() + 0.25), background, "the corner of h");
    // 6 / sqrt(2) is about 4.24 points along each axis, which makes 6 points along the diagonal.
    near(probe(*image, h.minX() + 6 / std::sqrt(2.0), h.minY() + 6 / std::sqrt(2.0)), body,
         "6 points into h");
    // The shift icon: pixels of the key that are neither body nor background.
    const Rect shift = key("shift");
    const Rgba shiftBody = probe(*image, shift.minX() + 3, shift.maxY() - 3);
    int icon = 0;
    // Half a point is one device pixel at scale 2, so each sample is a separate pixel. The 4
    // points left out on each side keep the key's edge and corners from being counted as icon.
    for (double y = shift.minY() + 4; y < shift.maxY() - 4; y += 0.5)
      for (double x = shift.minX() + 4; x < shift.maxX() - 4; x += 0.5)
        icon += distance(probe(*image, x, y), shiftBody) > 0.3;
    EXPECT_GT(icon, 40) << "the shift icon";
  }
  // Guards against both pictures being drawn in one style, which the colour checks above would
  // miss if the named colours did not vary.
  EXPECT_GT(distance(probe(*r.light, key("g").minX() + 3, key("g").maxY() - 3),
                     probe(*r.dark, key("g").minX() + 3, key("g").maxY() - 3)),
            0.1)
      << "light differs from dark";
}

TEST_F(KeysSampleTest, ThePreviewBubbleStandsOverQ) {
  const auto& r = rendered();
  const Rect bubble = preview_.overlayFrame;
  EXPECT_EQ(bubble.maxY(), key("q").maxY());
  EXPECT_EQ(bubble.height(), 94);
  for (const auto& [style, image] : {std::pair{UserInterfaceStyle::light, r.light},
                                     std::pair{UserInterfaceStyle::dark, r.dark}}) {
    const Rgba background = resolved(sharedappkit::colors::keyboardBackgroundColor(), style);
    const double x = key("q").midX();
    EXPECT_GT(distance(probe(*image, x, bubble.minY() + 2), background), 0.1)
        << "the bubble's head 2 points below its top";
    // Together with the probe 2 points below the top, this pins the bubble's upper edge to within
    // 4 points.
    near(probe(*image, x, bubble.minY() - 2), background, "2 points above the bubble");
  }
}

TEST_F(KeysSampleTest, TheOptionsOfEOpenWithTheTitleHighlighted) {
  const auto& r = rendered();
  const Rect popup = options_.overlayFrame;
  // The en "e" has six alternatives besides its title: the row narrows its cells to fit the
  // keyboard, with 16 points of margin each side.
  ASSERT_EQ(options_.optionCount, 7u);
  EXPECT_LT(options_.optionWidth, 44);
  // Seven equal cells plus two margins of 16 points; a cell width of 40, for example, would give
  // 312.
  EXPECT_DOUBLE_EQ(popup.width(), 7 * options_.optionWidth + 32);
  EXPECT_LE(popup.maxX(), 375);
  const Rgba background =
      resolved(sharedappkit::colors::keyboardBackgroundColor(), UserInterfaceStyle::light);
  const double band = popup.minY() + 20;
  EXPECT_GT(distance(probe(*r.options, popup.maxX() - 2, band), background), 0.1)
      << "2 points inside the right edge";
  near(probe(*r.options, popup.maxX() + 2, band), background, "2 points outside the right edge");
  // The title "e" comes first and is highlighted; its neighbour is not.
  const double cellY = popup.minY() + 52;
  const double cell = options_.optionWidth;
  // Probes 8 points into each of the first three cells, past the 16-point margin: at 24, 24 + cell
  // and 24 + 2 * cell from the popup's left edge. Staying near the left side of a cell avoids its
  // centred character.
  const Rgba first = probe(*r.options, popup.minX() + 16 + 8, cellY);
  const Rgba second = probe(*r.options, popup.minX() + 16 + cell + 8, cellY);
  const Rgba third = probe(*r.options, popup.minX() + 16 + 2 * cell + 8, cellY);
  // Comparing cells with each other needs no knowledge of the highlight's colour: the first must
  // stand out while the next two match.
  EXPECT_GT(distance(first, second), 0.2) << "the highlighted cell";
  EXPECT_LT(distance(second, third), 0.03) << "two plain cells";
  // Below the head only the key's foot is drawn: "r" beside it still shows.
  const Rect rKey = options_.keyFrames.at("r");
  near(probe(*r.options, rKey.minX() + 3, rKey.maxY() - 3), basicKey(UserInterfaceStyle::light),
       "the key beside e under the popup");
  near(probe(*r.options, (rKey.minX() + options_.keyFrames.at("e").maxX()) / 2, rKey.maxY() - 3),
       resolved(sharedappkit::colors::keyboardBackgroundColor(), UserInterfaceStyle::light),
       "the gap between e and r under the popup");
}

// The program's own output.
std::string runSample(const std::string& arguments, int* status = nullptr) {
  const std::string command =
      std::string(KEYBOARDKIT_SAMPLE_PATH) + " " + arguments + " 2> /dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  // Appends exactly the bytes read, since the buffer is not null-terminated.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int code = ::pclose(pipe);
  if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return out;
}

std::string script(const std::string& name) {
  return std::string(KEYBOARDKIT_SCRIPTS) + "/" + name;
}

// `type` prints the lines a script's row expects after "#> ".
TEST(TypeSampleTest, PrintsTheDelegateLogOfAScript) {
  for (const char* name : {"space-move-45.txt", "slide-shift-onto-k.txt", "backspace-held.txt"}) {
    SCOPED_TRACE(name);
    std::ifstream in(script(name));
    std::string expected;
    // A script line "#> 0.500 playKeyClick" contributes "0.500 playKeyClick" and a newline, the
    // form in which the program prints it.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("#> ", 0) == 0) expected += line.substr(3) + "\n";
    // Without this check, a script that lists no expectations would match a program that prints
    // nothing.
    ASSERT_FALSE(expected.empty());
    int status = -1;
    EXPECT_EQ(runSample("type --lang en --script " + script(name), &status), expected);
    EXPECT_EQ(status, 0);
  }
  // Starts at 0 so that the 2 expected below has to come from the program.
  int status = 0;
  runSample("type --script /nonexistent/script.txt", &status);
  EXPECT_EQ(status, 2) << "an unreadable script";
  runSample("type --script " + script("tap-a.txt") + " --png-at 1", &status);
  EXPECT_EQ(status, 2) << "a time without a picture";
}

// Holding space dims and blanks the keys while the finger is down; after
// the release the glyphs are back.
TEST(TypeSampleTest, SpaceMovementBlanksTheKeysUntilRelease) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("keyboardkit-type-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string down = (dir / "down.png").string(), up = (dir / "up.png").string();
  // Ends in "--png " so that each run below only appends its file name.
  const std::string run =
      "type --profile 375x667@2 --lang en --script " + script("space-move-45.txt") + " --png ";
  int status = -1;
  // The first picture is taken at 0.55 virtual seconds, in the middle of the script. The second
  // run gives no time and so draws the state in which the script leaves the keys.
  runSample(run + down + " --png-at 0.55", &status);
  EXPECT_EQ(status, 0);
  runSample(run + up, &status);
  EXPECT_EQ(status, 0);
  for (const auto& file : {down, up})
    EXPECT_EQ(std::system(("pngcheck -q " + file).c_str()), 0) << file;
  auto whileDown = Image::decodeFile(down).resolve();
  auto afterRelease = Image::decodeFile(up).resolve();
  std::filesystem::remove_all(dir);

  auto previous = Context::install(std::make_shared<Context>(*DeviceProfile::builtin("375x667@2")));
  Rect g, x;
  {
    platform::dispatch::ScopedVirtualTime time;
    auto scene = keyboardkit::makeKeyboardScene("en", keyboardkitsample::kHeadroom);
    ASSERT_TRUE(scene);
    auto& keys = *scene->controller->keyLayoutView();
    g = keys.convertRectToView(keys.keyRects->at("g"), nullptr);
    x = keys.convertRectToView(keys.keyRects->at("x"), nullptr);
  }
  Context::install(previous);
  EXPECT_EQ(whileDown->pixelWidth(), 750u);

  const auto style = UserInterfaceStyle::light;
  const Rgba background = resolved(sharedappkit::colors::keyboardBackgroundColor(), style);
  const Rgba body = basicKey(style);
  Rgba half;
  // A layer at alpha 0.5 mixes equal parts: a body channel of 1.0 over a background of 0.8 gives
  // 0.9.
  for (int i = 0; i < 4; ++i) half[i] = (body[i] + background[i]) / 2;
  // Glyph pixels: inside the key, far from its body colour.
  const auto glyphs = [](const Image& image, const Rect& key) {
    // Measures against the key's own body in the same picture, so the count works for the dimmed
    // key as well as for the normal one.
    const Rgba keyBody = probe(image, key.minX() + 3, key.maxY() - 3);
    int count = 0;
    for (double y = key.minY() + 4; y < key.maxY() - 4; y += 0.5)
      for (double x = key.minX() + 4; x < key.maxX() - 4; x += 0.5)
        count += distance(probe(image, x, y), keyBody) > 0.3;
    return count;
  };
  for (const Rect& key : {g, x}) {
    near(probe(*whileDown, key.minX() + 3, key.maxY() - 3), half,
         "a letter key at alpha 0.5 over the background");
    EXPECT_EQ(glyphs(*whileDown, key), 0) << "no glyph while the finger is down";
    near(probe(*afterRelease, key.minX() + 3, key.maxY() - 3), body, "the key after release");
    EXPECT_GT(glyphs(*afterRelease, key), 40) << "the glyph is back";
  }
}

// `emoji` draws the panel in both styles and the search with "katze".
TEST(EmojiSampleTest, ThePanelAndTheSearchShowTheirEmoji) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("keyboardkit-emoji-" + std::to_string(::getpid()));
  int status = -1;
  // The output is kept because its results line is compared at the end with a search made in this
  // process.
  const std::string out =
      runSample("emoji --profile 375x667@2 --lang de --out " + dir.string(), &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* name : {"emoji-light.png", "emoji-dark.png", "emoji-search.png"})
    EXPECT_EQ(std::system(("pngcheck -q " + (dir / name).string()).c_str()), 0) << name;
  auto light = Image::decodeFile((dir / "emoji-light.png").string()).resolve();
  auto dark = Image::decodeFile((dir / "emoji-dark.png").string()).resolve();
  std::filesystem::remove_all(dir);
  for (const auto& image : {light, dark}) {
    EXPECT_EQ(image->pixelWidth(), 750u);
    // The panel window is 320 points high, at two pixels a point.
    EXPECT_EQ(image->pixelHeight(), 640u);
  }

  // The same scenes here, for where things are.
  platform::files::testing::TemporaryHome home;
  // Titles such as the first category's are looked up in the preferred language, so it must match
  // the "--lang de" of the run.
  platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{"de"});
  auto previous = Context::install(std::make_shared<Context>(*DeviceProfile::builtin("375x667@2")));
  std::vector<std::string> expected;
  Rect cell, header, strip;
  std::vector<Rect> icons;
  Rect circle;
  {
    platform::dispatch::ScopedVirtualTime time;
    auto scene = keyboardkitsample::makeEmojiScene("de", std::nullopt);
    ASSERT_TRUE(scene);
    auto& controller = *scene->controller;
    EXPECT_EQ(controller.emojiCategories[0].title, "H\u00e4ufig verwendet");
    EXPECT_EQ(controller.emojiCategories[0].emojis[0].emoji, scene->picks[0])
        << "the picks lead the recents";
    auto grid = controller.collectionView.lock();
    auto& layout = *grid->collectionViewLayout();
    cell = grid->convertRectToView(layout.layoutAttributesForItem({1, 0})->frame, nullptr);
    header = grid->convertRectToView(
        layout.layoutAttributesForSupplementaryView(kElementKindSectionHeader, {0, 0})->frame,
        nullptr);
    auto scrub = controller.scrubView.lock();
    strip = scrub->convertRectToView(scrub->bounds(), nullptr);
    for (const auto& icon : scrub->stackView->arrangedSubviews())
      icons.push_back(icon->convertRectToView(icon->bounds(), nullptr));
    // The highlight's circle is expected around the icon of the selected category.
    circle = icons.at(size_t(scrub->selectedCategoryIndex));
    // Searches with the emoji that makeEmojiScene has just loaded, so the expected list follows
    // the data and is not written out here.
    keyboardkit::EmojiSource source;
    source.filterEmojis(std::string("katze"));
    for (const auto& model : source.filteredEmojis) expected.push_back(model.emoji);
  }
  Context::install(previous);
  platform::files::Bundle::setPreferredLanguagesOverride(std::nullopt);

  // Counts the pixels of an area that pass a test, one sample per device pixel at scale 2.
  const auto count = [](const Image& image, const Rect& area, auto&& test) {
    int n = 0;
    for (double y = area.minY() + 0.5; y < area.maxY(); y += 0.5)
      for (double x = area.minX() + 0.5; x < area.maxX(); x += 0.5) n += test(probe(image, x, y));
    return n;
  };
  // The spread between the strongest and weakest channel is 0 for any grey, so text and the plain
  // panel do not count: (0.9, 0.9, 0.9) gives 0, while (1, 0.8, 0.1) gives 0.9.
  const auto saturated = [](const Rgba& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 0.4;
  };
  EXPECT_GT(count(*light, cell, saturated), 50) << "an emoji drawn in colour";
  const Rgba background =
      resolved(sharedappkit::colors::keyboardBackgroundColor(), UserInterfaceStyle::light);
  const auto differs = [&](const Rgba& c) { return distance(c, background) > 0.2; };
  EXPECT_GT(count(*light, header, differs), 40) << "the first header's text";
  // The inset of 4 points keeps the sampling to the middle of each icon's frame.
  for (size_t i = 0; i < icons.size(); ++i)
    EXPECT_GT(count(*light, icons[i].insetBy(4, 4), differs), 10) << "icon " << i;
  // The highlight's circle shows left of its icon's drawing, inside the band.
  EXPECT_GT(distance(probe(*light, circle.midX() - 14, strip.midY()), background), 0.02)
      << "the highlight circle";
  EXPECT_GT(distance(probe(*light, 2, 2), probe(*dark, 2, 2)), 0.3) << "light differs from dark";

  const auto line = out.find("results:");
  ASSERT_NE(line, std::string::npos);
  // Skips the 8 characters of "results:" and stops at the end of that line; the stream then splits
  // the rest at the spaces between the emoji.
  std::istringstream results(out.substr(line + 8, out.find('\n', line) - line - 8));
  std::vector<std::string> shown;
  for (std::string emoji; results >> emoji;) shown.push_back(emoji);
  // Compares the order as well as the set. The check after it rules out two empty lists agreeing.
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(shown.empty());
}

}  // namespace
