/*
 * Runs the toolbar-gallery program once for each device profile and checks the PNG and JSON files
 * it writes. The fixture starts a run when a test first asks for its profile and keeps the result,
 * so later tests share one set of files. A test takes frames and sample points from a state's
 * JSON, loads the matching picture, and compares the pixels there with the colour table. The JSON
 * holds positions in points, so each pixel lookup also needs the scale that the run reported.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using Rgb = std::array<int, 3>;

// A PNG read back with cairo, its pixels un-premultiplied.
struct Picture {
  // Both stay 0, and the pixels stay empty, when the PNG can't be read; the size test then fails
  // on the comparison.
  int width = 0, height = 0;
  // Packed row after row without padding, so pixel (x, y) is at y * width + x. The values are
  // still premultiplied as cairo stores them; at() divides the alpha out.
  std::vector<uint32_t> pixels;

  explicit Picture(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface);
      width = cairo_image_surface_get_width(surface);
      height = cairo_image_surface_get_height(surface);
      // A cairo row may be longer than width * 4 bytes, so rows must be found by the stride.
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4));
    }
    // Also needed after a failed load, because cairo then returns an error surface, not null.
    cairo_surface_destroy(surface);
  }
  // Takes a position in points and truncates to a pixel: x = 2.5 at scale 3 gives 7.5, so column
  // 7. Positions outside are clamped to the nearest edge pixel. The picture must have loaded,
  // since an empty one has no pixel to clamp to.
  Rgb at(double x, double y, double scale) const {
    const int px = std::clamp(static_cast<int>(x * scale), 0, width - 1);
    const int py = std::clamp(static_cast<int>(y * scale), 0, height - 1);
    const uint32_t p = pixels[static_cast<size_t>(py * width + px)];
    const int a = static_cast<int>(p >> 24);
    auto channel = [&](int shift) {
      const int c = static_cast<int>((p >> shift) & 0xff);
      // Rounds to nearest when undoing the premultiplication: c = 64 with a = 128 gives (16320 +
      // 64) / 128 = 128. Full transparency reads as black, which also avoids a division by zero.
      return a == 0 ? 0 : (c * 255 + a / 2) / a;
    };
    return {channel(16), channel(8), channel(0)};
  }
};

// Skips the first character and reads six hex digits, so "#102030" becomes 16, 32, 48. Anything
// after those digits is ignored.
Rgb hex(const std::string& text) {
  const auto value = std::stoul(text.substr(1, 6), nullptr, 16);
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
          static_cast<int>(value & 0xff)};
}

// The tolerance applies to each channel separately and is inclusive: with 3, a channel of 100
// matches 103 but not 104.
bool within(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string show(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// The gallery run once per profile, its files kept for the test's life.
struct Gallery {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  std::filesystem::path dir;
  double scale = 1;
  std::map<std::string, nlohmann::json> states;

  explicit Gallery(const std::string& profile) {
    dir = std::filesystem::temp_directory_path() /
          ("toolbar-gallery-" + profile + "-" + std::to_string(::getpid()));
    // Standard output is dropped because the program prints every path it writes; its errors go to
    // standard error and stay visible.
    const std::string command = std::string(TOOLBAR_GALLERY_PATH) + " --profile " + profile +
                                " --out " + dir.string() + " > /dev/null";
    // A constructor can't use ASSERT, so a failed run is recorded and whatever files it did write
    // are still loaded below.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".json") {
        auto json = nlohmann::json::parse(std::ifstream(entry.path()));
        // Each state file carries the scale; one run uses one profile, so they agree and the last
        // one read can stand for all.
        scale = json["scale"].get<double>();
        states[json["state"].get<std::string>()] = json;
      }
  }
  ~Gallery() { std::filesystem::remove_all(dir); }
  // Decodes the file again on every call, so a test that samples many points should hold on to the
  // returned picture.
  Picture picture(const std::string& state, const char* style) const {
    return Picture((dir / (state + "-" + style + ".png")).string());
  }
};

// Maps a colour name to its hex text per style, parsed on first use. "light" must be present,
// while "dark" may be absent, in which case callers fall back to light. The table is const, so
// indexing it with an unknown name is undefined; check with contains() first if the name comes
// from the gallery's output.
const nlohmann::json& colours() {
  static const nlohmann::json table = nlohmann::json::parse(std::ifstream(TOOLBAR_COLOURS));
  return table;
}

class ToolbarGallery : public ::testing::TestWithParam<std::string> {
 protected:
  // The map is static, so it outlives the fixture object that gtest creates for each test. The
  // files are therefore removed at program exit, not between tests. A failed run is reported in
  // the test that asked first.
  static const Gallery& gallery(const std::string& profile) {
    static std::map<std::string, std::unique_ptr<Gallery>> made;
    auto& slot = made[profile];
    if (!slot) slot = std::make_unique<Gallery>(profile);
    return *slot;
  }
  const Gallery& g() const { return gallery(GetParam()); }
};

// A state listed here must have been written by the program, or the size test fails. The "panel-"
// prefix matters too: that test uses it to choose the expected height.
const char* const kStates[] = {"collapsed-predictions",
                               "collapsed-correction-emoji",
                               "collapsed-undo-highlight",
                               "selection-suggestion",
                               "closed-mistakes",
                               "expanded-mistakes",
                               "expanded-warning",
                               "expanded-more-features",
                               "loading",
                               "all-clear",
                               "locked-full-access-button",
                               "full-access-note",
                               "connection-issue",
                               "translate-bar-writing",
                               "translate-bar-enabled",
                               "translate-bar-loading",
                               "translate-bar-translated",
                               "translate-bar-error",
                               "wave-view",
                               "strip-manage-synonyms",
                               "panel-tooltip",
                               "panel-full-access",
                               "panel-tutorial-first",
                               "panel-tutorial-finish",
                               "panel-whats-new",
                               "panel-mood-empty",
                               "panel-mood-loading",
                               "panel-mood-results",
                               "panel-mood-no-result",
                               "mood-rings",
                               "panel-synonyms-no-text",
                               "panel-synonyms-no-adjectives",
                               "panel-synonyms-loading",
                               "panel-synonyms-result",
                               "panel-synonyms-selected",
                               "panel-synonyms-offline",
                               "panel-message-error",
                               "panel-language-picker"};

// The frame of a probed view, as x, y, width, height.
std::array<double, 4> probeFrame(const nlohmann::json& state, const std::string& view) {
  for (const auto& probe : state["probes"])
    if (probe["view"] == view)
      return {probe["frame"][0].get<double>(), probe["frame"][1].get<double>(),
              probe["frame"][2].get<double>(), probe["frame"][3].get<double>()};
  // Records the failure, then returns a one-point frame so that the calling test can carry on.
  ADD_FAILURE() << "no " << view;
  return {0, 0, 1, 1};
}

// Pixels inside a frame that differ from its top-left corner's colour.
int markedPixels(const Picture& picture, const std::array<double, 4>& f, double scale) {
  // The corner sample is taken as the background, so the corner must be free of content. Sampling
  // goes in steps of one point, not one pixel, so the count doesn't grow with the scale: a 24 by
  // 24 frame gives at most 576 on either profile.
  const Rgb ground = picture.at(f[0] + 0.5, f[1] + 0.5, scale);
  int marked = 0;
  for (double y = f[1] + 0.5; y < f[1] + f[3]; y += 1)
    for (double x = f[0] + 0.5; x < f[0] + f[2]; x += 1)
      marked += !within(picture.at(x, y, scale), ground, 40);
  return marked;
}

TEST_P(ToolbarGallery, TheTranslateBarShowsFlagTranslationAndAWave) {
  for (const char* style : {"light", "dark"}) {
    SCOPED_TRACE(style);
    const auto& translated = g().states.at("translate-bar-translated");
    const Picture bar = g().picture("translate-bar-translated", style);
    EXPECT_GT(markedPixels(bar, probeFrame(translated, "languagePickerButton"), g().scale), 20);
    EXPECT_GT(markedPixels(bar, probeFrame(translated, "translatedLabel"), g().scale), 20);
    // The middle bar of the wave reaches further from the centre line than
    // the bars near the ends.
    const auto& waveState = g().states.at("wave-view");
    const auto f = probeFrame(waveState, "waveFormView");
    const Picture wave = g().picture("wave-view", style);
    const Rgb white{255, 255, 255};
    // Counts the near-white samples down one column, one per point, which measures the height of
    // the wave bar at that x.
    auto reach = [&](double x) {
      int rows = 0;
      for (double y = f[1] + 0.5; y < f[1] + f[3]; y += 1)
        rows += within(wave.at(x, y, g().scale), white, 60);
      return rows;
    };
    // The offsets are points from the frame's left edge. The middle column must beat each outer
    // one by more than 4 points, so a flat row of equal bars fails.
    EXPECT_GT(reach(f[0] + 50), reach(f[0] + 10) + 4);
    EXPECT_GT(reach(f[0] + 50), reach(f[0] + 90) + 4);
  }
}

TEST_P(ToolbarGallery, EveryStateIsAValidPngOfItsPointSizeTimesTheScale) {
  for (const char* state : kStates) {
    SCOPED_TRACE(state);
    // Stops here with a clear message; at() below would throw for an absent state.
    ASSERT_TRUE(g().states.count(state));
    const auto& json = g().states.at(state);
    const double width = json["size"][0].get<double>();
    const double height = json["size"][1].get<double>();
    // The rings picture has a size of its own, so only its pixel size is checked against its JSON.
    if (std::string(state) != "mood-rings") {
      // rfind with position 0 is a starts-with test. Panels are the 54-point strip plus the
      // 216-point key area, 270 in all; other states are the strip alone.
      EXPECT_EQ(height, std::string(state).rfind("panel-", 0) == 0 ? 54 + 216 : 54);
    }
    for (const char* style : {"light", "dark"}) {
      const auto path = (g().dir / (std::string(state) + "-" + style + ".png")).string();
      // Needs pngcheck on the path; if it can't be run, the exit status is not zero and the check
      // fails.
      EXPECT_EQ(std::system(("pngcheck -q " + path).c_str()), 0) << path;
      const Picture picture(path);
      EXPECT_EQ(picture.width, static_cast<int>(std::lround(width * g().scale)));
      EXPECT_EQ(picture.height, static_cast<int>(std::lround(height * g().scale)));
    }
  }
}

TEST_P(ToolbarGallery, EveryProbeShowsItsNamedColour) {
  size_t checked = 0;
  // Walks the states the program wrote, not kStates, so a new state's probes are covered without a
  // change here.
  for (const auto& [state, json] : g().states)
    for (const auto& probe : json["probes"]) {
      const std::string name = probe["colour"].get<std::string>();
      if (name.empty()) continue;
      ASSERT_TRUE(colours().contains(name)) << name;
      const double x = probe["point"][0].get<double>();
      const double y = probe["point"][1].get<double>();
      for (const char* style : {"light", "dark"}) {
        const auto& entry = colours()[name];
        const Rgb want = hex(entry.value(style, entry["light"].get<std::string>()));
        const Rgb got = g().picture(state, style).at(x, y, g().scale);
        // Keys in panels other than the tooltip are drawn faded and wouldn't match their named
        // colour; the alert test further down covers them.
        const bool dimmedKey = probe["view"] == "key" && state != "panel-tooltip";
        if (dimmedKey) continue;
        EXPECT_TRUE(within(got, want, 3)) << state << " " << style << " " << probe["view"] << ": "
                                          << show(got) << " for " << name << " " << show(want);
        ++checked;
      }
    }
  // Guards against passing without a single comparison, for example if every probe lost its
  // colour.
  EXPECT_GT(checked, 0u);
}

TEST_P(ToolbarGallery, TheLogoAndTheChevronDifferInsideTheIcons) {
  auto icons = [&](const std::string& state) {
    for (const auto& probe : g().states.at(state)["probes"])
      if (probe["view"] == "iconsContainerView") return probe["frame"];
    ADD_FAILURE() << "no icons in " << state;
    return nlohmann::json::array({0, 0, 1, 1});
  };
  // The icons may sit at different places in the two states, so pixels are compared at equal
  // offsets from each container's own corner.
  const auto closed = icons("collapsed-predictions");
  const auto opened = icons("expanded-mistakes");
  const Picture a = g().picture("collapsed-predictions", "light");
  const Picture b = g().picture("expanded-mistakes", "light");
  int differing = 0;
  for (double dy = 0.5; dy < 24; dy += 1)
    for (double dx = 0.5; dx < 24; dx += 1) {
      const Rgb p = a.at(closed[0].get<double>() + dx, closed[1].get<double>() + dy, g().scale);
      const Rgb q = b.at(opened[0].get<double>() + dx, opened[1].get<double>() + dy, g().scale);
      differing += !within(p, q, 8);
    }
  EXPECT_GT(differing, 20);
}

TEST_P(ToolbarGallery, KeysBehindAnAlertAreDimmedAndBehindTheTooltipAreNot) {
  std::string keyName;
  for (const auto& probe : g().states.at("panel-tooltip")["probes"])
    if (probe["view"] == "key") keyName = probe["colour"].get<std::string>();
  ASSERT_TRUE(colours().contains(keyName)) << keyName;
  const Rgb key = hex(colours()[keyName]["light"].get<std::string>());
  // Reads the light picture at the state's first key probe.
  auto keyPixel = [&](const std::string& state) {
    for (const auto& probe : g().states.at(state)["probes"])
      if (probe["view"] == "key")
        return g()
            .picture(state, "light")
            .at(probe["point"][0].get<double>(), probe["point"][1].get<double>(), g().scale);
    ADD_FAILURE() << "no key in " << state;
    return Rgb{};
  };
  EXPECT_TRUE(within(keyPixel("panel-tooltip"), key, 3)) << show(keyPixel("panel-tooltip"));
  for (const char* state : {"panel-full-access", "panel-message-error", "panel-whats-new",
                            "panel-mood-results", "panel-synonyms-result"}) {
    // Fading moves a dark key far from its colour: a channel of 80 at alpha 0.3 over white becomes
    // 0.3 * 80 + 0.7 * 255, about 202. One channel more than 60 away is enough to pass.
    const Rgb dimmed = keyPixel(state);
    // Drawn at alpha 0.3 over the white background: far lighter.
    EXPECT_FALSE(within(dimmed, key, 60)) << state << " " << show(dimmed);
  }
}

Rgb named(const std::string& name, const char* style) {
  const auto& entry = colours()[name];
  return hex(entry.value(style, entry["light"].get<std::string>()));
}

// Each ring's arc runs clockwise from twelve o'clock: purple just right of
// twelve for any confidence, at six from one half up; the badge and icon
// fill its middle.
TEST_P(ToolbarGallery, MoodRingsCoverTheirConfidenceFromTwelveOClock) {
  const auto& json = g().states.at("mood-rings");
  int rings = 0;
  for (const auto& probe : json["probes"]) {
    const std::string view = probe["view"];
    if (view.rfind("ring-", 0) != 0) continue;
    ++rings;
    // The confidence is the text after the last hyphen of the view name, so a name ending in
    // "-0.5" gives 0.5.
    const double confidence = std::stod(view.substr(view.rfind('-') + 1));
    const auto& f = probe["frame"];
    const double side = f[3].get<double>();
    const double cx = f[0].get<double>() + f[2].get<double>() / 2;
    // The radius is pulled in by 1.5 points so that the samples land on the ring's stroke and not
    // on its outer edge.
    const double cy = f[1].get<double>() + side / 2, r = side / 2 - 1.5;
    for (const char* style : {"light", "dark"}) {
      SCOPED_TRACE(view + " " + style);
      const Picture picture = g().picture("mood-rings", style);
      const Rgb purple = named("StiloraPurple", style);
      // With y growing downwards, -pi/2 is twelve o'clock and a larger angle moves clockwise. 0.12
      // radians is about 7 degrees, or 2% of the circle, so a non-zero confidence must exceed that
      // to reach the sample.
      const double justRight = -M_PI / 2 + 0.12;
      const Rgb twelve =
          picture.at(cx + r * std::cos(justRight), cy + r * std::sin(justRight), g().scale);
      // Comparing the two booleans checks both directions: an arc must be there above zero and
      // must be absent at zero.
      EXPECT_EQ(within(twelve, purple, 24), confidence > 0) << show(twelve);
      const Rgb six = picture.at(cx, cy + r, g().scale);
      EXPECT_EQ(within(six, purple, 24), confidence >= 0.5) << show(six);
      EXPECT_FALSE(within(picture.at(cx, cy, g().scale), named("BackgroundColor", style), 3));
    }
  }
  // Five confidences in two sizes. This also fails if the view prefix changes and the loop skips
  // everything.
  EXPECT_EQ(rings, 10);
}

TEST_P(ToolbarGallery, TheMoodResultsShowTheirBadgeAndIcon) {
  for (const auto& probe : g().states.at("panel-mood-results")["probes"]) {
    if (probe["view"] != "moodClassifierResultView") continue;
    const auto& f = probe["frame"];
    const double cx = f[0].get<double>() + f[2].get<double>() / 2;
    const double cy = f[1].get<double>() + f[3].get<double>() / 2;
    for (const char* style : {"light", "dark"}) {
      const Picture picture = g().picture("panel-mood-results", style);
      // The icon: a face of several colours, not the plain badge, in the
      // middle of the ring.
      std::set<uint32_t> seen;
      // A grid of 21 by 21 samples, 2 points apart, around the centre of the ring.
      for (double dy = -20; dy <= 20; dy += 2)
        for (double dx = -20; dx <= 20; dx += 2) {
          const Rgb p = picture.at(cx + dx, cy + dy, g().scale);
          seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]));
        }
      EXPECT_GT(seen.size(), 8u) << style;
    }
    // One result view is enough; reaching the end of the loop means there was none.
    return;
  }
  ADD_FAILURE() << "panel-mood-results has no ring probe";
}

// How much of the word's rectangle (and the 3 points under it) is drawn in
// the catalogue's green (which is far greener than red or blue), pixel by
// pixel: the share of green pixels, and the
// rows that are green for at least half the word's width.
struct Green {
  double share = 0;
  int rows = 0;
};
Green greenIn(const Picture& picture, const nlohmann::json& frame, const Rgb& green, double scale) {
  // One pixel expressed in points, 0.5 at scale 2. Starting half a step in samples pixel centres,
  // so rows counts pixel rows, not points.
  const double step = 1 / scale;
  const double x0 = frame[0].get<double>(), y0 = frame[1].get<double>();
  const double w = frame[2].get<double>(), h = frame[3].get<double>();
  int all = 0, found = 0;
  Green result;
  for (double y = y0 + step / 2; y < y0 + h + 3; y += step) {
    int inRow = 0, row = 0;
    for (double x = x0 + step / 2; x < x0 + w; x += step) {
      ++row;
      // A thin line is smoothed into its neighbours at low scales: a pixel
      // counts when it is the green or clearly tinted towards it.
      const Rgb p = picture.at(x, y, scale);
      // The second test accepts blended pixels: 120, 180, 130 passes with green ahead by 60 and
      // 50. Greys fail it, as their channels are equal.
      inRow += within(p, green, 12) || (p[1] - p[0] > 50 && p[1] - p[2] > 40);
    }
    all += row;
    found += inRow;
    // A row of 30 samples needs 15 green ones, so stray green pixels don't count as a line. The
    // row > 0 check keeps an empty row from passing as 0 >= 0.
    result.rows += row > 0 && inRow * 2 >= row;
  }
  result.share = all ? static_cast<double>(found) / all : 0;
  return result;
}

TEST_P(ToolbarGallery, TheSynonymsWordIsUnderlinedInGreenAndTheChosenOneStandsOnGreen) {
  auto frameOf = [&](const std::string& state, const std::string& view) {
    for (const auto& probe : g().states.at(state)["probes"])
      if (probe["view"] == view) return probe["frame"];
    ADD_FAILURE() << "no " << view << " in " << state;
    return nlohmann::json::array({0, 0, 1, 1});
  };
  for (const char* style : {"light", "dark"}) {
    SCOPED_TRACE(style);
    const auto& entry = colours()["StiloraGreen"];
    const Rgb green = hex(entry.value(style, entry["light"].get<std::string>()));
    auto measure = [&](const std::string& state, const std::string& view) {
      return greenIn(g().picture(state, style), frameOf(state, view), green, g().scale);
    };
    // A line under the word, not a filled box.
    const Green underline = measure("panel-synonyms-result", "underlinedWord");
    // The two limits together describe a thin line. In a 20-point word plus the 3 points below, a
    // 1-point line covers about 1/23, or 4%, while a filled box would go well past 20%.
    EXPECT_GE(underline.rows, 1);
    EXPECT_LT(underline.share, 0.2);
    // Nothing is underlined while the synonyms load.
    EXPECT_EQ(measure("panel-synonyms-loading", "underlinedWord").rows, 0);
    // The chosen word stands on green.
    EXPECT_GT(measure("panel-synonyms-selected", "chosenWord").share, 0.4);
  }
}

TEST_P(ToolbarGallery, LightAndDarkDiffer) {
  for (const char* state : kStates) {
    const Picture light = g().picture(state, "light");
    const Picture dark = g().picture(state, "dark");
    // One differing pixel is enough. Two pictures that both failed to load are equally empty, so
    // they fail here as well.
    EXPECT_NE(light.pixels, dark.pixels) << state;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ToolbarGallery, ::testing::Values("390x844@3", "320x568@2"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // gtest allows only letters, digits and underscores in these names, so
                           // "390x844@3" becomes "390x844_3".
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
