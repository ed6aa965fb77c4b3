// Pixel probes of drawn widgets: the layout pass with Pango's measurer, as
// the program draws, then the toolkit's renderer at 3 pixels per point.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Context.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/WidgetSizes.h"
#include "platform/widgets/render/WidgetRenderer.h"
#include "widget/Views/CommonMistakesViews.h"
#include "widget/Views/SynonymsViews.h"
#include "widget/Views/WidgetAssets.h"

namespace widget {
namespace {

using platform::ui::UserInterfaceStyle;
using platform::widgets::compose;
using platform::widgets::LayoutNode;
using platform::widgets::LayoutRecord;
using platform::widgets::ScopedEnvironmentValues;
using platform::widgets::ViewNode;
using platform::widgets::WidgetFamily;

// Layout frames are in points and image reads in pixels, so frame coordinates are multiplied by
// this before a read. The renderer is given the same value.
constexpr double kScale = 3;

using Rgb = std::array<double, 3>;

// Picks the light or dark variant of a named colour. The alpha is dropped, so comparisons see red,
// green and blue only.
Rgb colorOf(const std::string& name, UserInterfaceStyle style) {
  const auto c = widgetColor(name).color.resolvedColor(
      platform::ui::TraitCollection::withUserInterfaceStyle(style));
  const auto rgba = c.rgbaComponents();
  return {rgba[0], rgba[1], rgba[2]};
}

// Compares channel by channel, and one channel too far off fails the whole colour. With the
// default tolerance 0.50 matches 0.60 but not 0.65, which lets slightly blended pixels count.
bool near(const Rgb& a, const Rgb& b, double tolerance = 0.12) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// One drawing seen two ways: the record tells where each node was placed, in points, and the image
// holds the pixels drawn there. The probes take a frame from the first and read the second.
struct Picture {
  LayoutRecord record;
  std::shared_ptr<platform::ui::Image> image;

  // The casts drop the fraction, so 4.7 reads pixel 4. Coordinates must not be negative, since
  // they become unsigned.
  Rgb at(double xPixels, double yPixels) const {
    const auto c = image->rgbaAt(static_cast<uint32_t>(xPixels), static_cast<uint32_t>(yPixels));
    return {c[0], c[1], c[2]};
  }
  // Pixels of a colour inside a frame given in points.
  int count(const platform::ui::Rect& points, const Rgb& color, double tolerance = 0.12) const {
    int n = 0;
    // A match adds 1 and a miss adds 0.
    forEach(points, [&](uint32_t x, uint32_t y) { n += near(at(x, y), color, tolerance); });
    return n;
  }
  // How far the frame's pixels are from `background`, summed.
  double ink(const platform::ui::Rect& points, const Rgb& background) const {
    double sum = 0;
    // A pixel equal to the background adds nothing, and fainter text adds less than strong text of
    // the same shape. That makes the sum a measure of opacity when the texts are equal.
    forEach(points, [&](uint32_t x, uint32_t y) {
      const Rgb c = at(x, y);
      sum += std::fabs(c[0] - background[0]) + std::fabs(c[1] - background[1]) +
             std::fabs(c[2] - background[2]);
    });
    return sum;
  }
  // The longest run of a colour along one pixel row.
  int longestRun(uint32_t row, uint32_t from, uint32_t to, const Rgb& color) const {
    int best = 0, run = 0;
    // The end column is exclusive and is held to the image's width; the row is not checked, so the
    // caller must pass one inside the image.
    for (uint32_t x = from; x < to && x < image->pixelWidth(); ++x) {
      // A pixel of another colour sets the run back to 0, while best keeps the longest so far: two
      // matches, a miss and three matches give 3.
      run = near(at(x, row), color) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }
  template <typename F>
  void forEach(const platform::ui::Rect& points, F f) const {
    // The frame is widened to whole pixels and cut to the image. An x of 14.5 with a width of 10
    // spans 43.5 to 73.5 pixels, so columns 43 to 73 are visited. The lower bound of 0 matters
    // because a negative value must not reach the unsigned cast.
    const auto x0 = static_cast<uint32_t>(std::max(0.0, std::floor(points.origin.x * kScale)));
    const auto y0 = static_cast<uint32_t>(std::max(0.0, std::floor(points.origin.y * kScale)));
    const auto x1 = std::min<uint32_t>(
        image->pixelWidth(),
        static_cast<uint32_t>(std::ceil((points.origin.x + points.size.width) * kScale)));
    const auto y1 = std::min<uint32_t>(
        image->pixelHeight(),
        static_cast<uint32_t>(std::ceil((points.origin.y + points.size.height) * kScale)));
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) f(x, y);
  }
};

// Gives each test its own context for one fixed device profile, and a temporary directory for the
// drawn file. The helpers turn plain strings into an entry, compose its entry view and pass it to
// draw().
class WidgetPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ =
        std::make_shared<platform::ui::Context>(*platform::ui::DeviceProfile::builtin("390x844@3"));
    context_->setTextMeasurer(std::make_shared<platform::ui::render::PangoTextMeasurer>());
    // The context that was installed before is kept, so that TearDown can put it back and later
    // tests do not run in this one.
    previous_ = platform::ui::Context::install(context_);
  }
  void TearDown() override { platform::ui::Context::install(previous_); }

  // Lays the view out at the family's size, writes it as a PNG and decodes that file again, so the
  // probes read what was really written. The style goes only to the renderer; the layout does not
  // depend on it.
  Picture draw(const ViewNode& view, WidgetFamily family, UserInterfaceStyle style) {
    const auto size = *platform::widgets::widgetSize("390x844@3", family);
    Picture p{platform::widgets::layout(view, size, family, context_->textMeasurer()), nullptr};
    const auto file = home_.path() / "widget.png";
    auto written = platform::widgets::render::writePng(p.record, file, style, kScale);
    EXPECT_TRUE(written.isSuccess()) << written.failureError().message();
    auto decoded = platform::ui::Image::decodeFile(file.string());
    EXPECT_TRUE(decoded.isSuccess());
    p.image = decoded.successValue();
    // The probes convert points to pixels by the scale alone, so an image of another size would
    // make every one of them read the wrong place.
    EXPECT_EQ(p.image->pixelWidth(), static_cast<uint32_t>(size.width * kScale));
    EXPECT_EQ(p.image->pixelHeight(), static_cast<uint32_t>(size.height * kScale));
    return p;
  }

  Picture commonMistakes(WidgetFamily family, CommonMistake mistake,
                         UserInterfaceStyle style = UserInterfaceStyle::light) {
    // Must be in force before the compose call, because the entry view's body reads the family
    // from the current environment. It lasts until the helper returns.
    ScopedEnvironmentValues environment({family});
    CommonMistakesWidgetEntry entry;
    entry.commonMistake = std::move(mistake);
    return draw(compose(CommonMistakesWidgetEntryView{entry}), family, style);
  }

  Picture synonyms(WidgetFamily family, const std::string& text,
                   const std::vector<std::string>& list,
                   UserInterfaceStyle style = UserInterfaceStyle::light) {
    // Set before composing, as in commonMistakes(), or the view would choose its arrangement for
    // another family.
    ScopedEnvironmentValues environment({family});
    SynonymsWidgetEntry entry;
    entry.word.text = text;
    // The views draw only the synonym's own text, so the remaining values can be the same for
    // every row.
    for (const std::string& s : list) entry.word.synonyms.push_back({text, s, "adj", 1});
    return draw(compose(SynonymsWidgetEntryView{entry}), family, style);
  }

  std::shared_ptr<platform::ui::Context> context_, previous_;
  platform::files::testing::TemporaryHome home_;
};

// Finds the first text node inside the component with that name, counting repeated components from
// 0. A missing component throws from at(), which fails the test. The result is a reference, so
// callers keep the picture in scope while they use it.
const LayoutNode& textBelow(const LayoutRecord& record, const std::string& component,
                            size_t index = 0) {
  const LayoutNode& c = *record.named(component).at(index);
  for (const LayoutNode* n : record.descendants(c))
    if (n->kind == ViewNode::Kind::text) return *n;
  throw std::runtime_error("no text");
}

// Draws four pictures, two families in two styles, and probes the corners, both lines and the
// badge in each.
TEST_F(WidgetPictures, CommonMistakesShowGreenRightRedStruckWrongAndAPurpleBadge) {
  for (const auto& [family, mistake] :
       {std::pair{WidgetFamily::systemSmall, CommonMistake{"rhythm", "rythm"}},
        std::pair{WidgetFamily::systemMedium,
                  CommonMistake{"I have bad news for you.", "I have a bad news for you."}}}) {
    for (UserInterfaceStyle style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
      const Picture p = commonMistakes(family, mistake, style);
      const Rgb background = colorOf(kWidgetBackground, style);
      const auto w = p.image->pixelWidth(), h = p.image->pixelHeight();
      // The four corners, 3 pixels in from each edge: the last column is w - 1, so w - 4 mirrors
      // 3. The background is flat there, which allows the tight tolerance.
      for (const auto& [x, y] :
           {std::pair{3u, 3u}, std::pair{w - 4, 3u}, std::pair{3u, h - 4}, std::pair{w - 4, h - 4}})
        EXPECT_TRUE(near(p.at(x, y), background, 0.02)) << x << "," << y;

      // The indices follow the order in which CommonMistakeView lists its lines, the correct one
      // first.
      const LayoutNode& correct = textBelow(p.record, "CommonMistakeText", 0);
      const LayoutNode& wrong = textBelow(p.record, "CommonMistakeText", 1);
      const Rgb green = colorOf(kWidgetGreen, style), red = colorOf(kWidgetRed, style);
      EXPECT_GT(p.count(correct.frame, green), 100) << mistake.correct;
      // A count of 0 can hold only while the two colours differ by more than the tolerance in some
      // channel.
      EXPECT_EQ(p.count(correct.frame, red), 0);
      EXPECT_GT(p.count(wrong.frame, red), 100) << mistake.wrong;
      EXPECT_EQ(p.count(wrong.frame, green), 0);

      // The strike-through: a red run across most of the wrong text, in the
      // middle of its band; the correct line has none.
      auto longestIn = [&](const LayoutNode& text, const Rgb& color) {
        int best = 0;
        // Only the middle of the line is searched, from 30% to 70% of its height. A frame 30
        // points high at y = 50 is read from 59 to 71 points, which is pixel rows 177 to 212.
        const double top = text.frame.origin.y + text.frame.size.height * 0.3;
        const double bottom = text.frame.origin.y + text.frame.size.height * 0.7;
        for (double y = top * kScale; y < bottom * kScale; ++y)
          best = std::max(
              best, p.longestRun(static_cast<uint32_t>(y),
                                 static_cast<uint32_t>(text.frame.origin.x * kScale), w, color));
        return best;
      };
      const double wrongPixels = wrong.frame.size.width * kScale;
      // Letters are broken by gaps, so text alone gives short runs; a run over 80% of the width
      // needs a line through it. The correct text must stay below half its width.
      EXPECT_GT(longestIn(wrong, red), 0.8 * wrongPixels) << mistake.wrong;
      EXPECT_LT(longestIn(correct, green), 0.5 * correct.frame.size.width * kScale);

      const LayoutNode& badge = *p.record.named("TypeBadge").at(0);
      // Taking 3 points off each side keeps the probe off the edges. For a circular corner of
      // radius 9, the probe's corner lies about 8.5 points from the arc's centre, still inside the
      // badge.
      const platform::ui::Rect inner{badge.frame.origin.x + 3, badge.frame.origin.y + 3,
                                     badge.frame.size.width - 6, badge.frame.size.height - 6};
      EXPECT_GT(p.count(inner, colorOf(kWidgetPurple, style)), 200);
      // White stands for the badge's letters; the low tolerance leaves out the pixels where they
      // blend into the purple.
      EXPECT_GT(p.count(inner, {1, 1, 1}, 0.05), 20);
      // The rounded corner is clipped: the badge's corner pixel is the
      // background's.
      EXPECT_TRUE(near(p.at(badge.frame.origin.x * kScale + 1, badge.frame.origin.y * kScale + 1),
                       background, 0.1));
    }
  }
}

TEST_F(WidgetPictures, ACutLineAndItsStrikeStayInsideTheContent) {
  std::string phrase;
  while (phrase.size() < 400) phrase += "bad news ";
  // The loop ends at 405 characters, 45 times 9, and this cuts the phrase to exactly 400.
  phrase.resize(400);
  const Picture p = commonMistakes(WidgetFamily::systemMedium, {phrase, phrase});
  const LayoutNode& wrong = textBelow(p.record, "CommonMistakeText", 1);
  // Stops the test here if the line was not cut, since the checks below would then say nothing
  // about a cut line.
  ASSERT_TRUE(wrong.truncated);
  const Rgb red = colorOf(kWidgetRed, UserInterfaceStyle::light);
  // Ink across the line, none in the trailing inset.
  EXPECT_GT(p.count(wrong.frame, red), 50);
  // 338 is the medium widget's width in points and 14 the trailing padding set by
  // CommonMistakesWidgetView, so the strip covers 324 to 338 points, or pixel columns 972 to 1013.
  const platform::ui::Rect inset{338 - 14, wrong.frame.origin.y, 14, wrong.frame.size.height};
  // The wider tolerance makes the check stricter, because paler reds would count too.
  EXPECT_EQ(p.count(inset, red, 0.3), 0);
}

TEST_F(WidgetPictures, SynonymsShowAGreenUnderlineAndFadingRows) {
  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    // Equal texts, so that only the opacity tells the rows apart.
    const std::vector<std::string> list =
        family == WidgetFamily::systemSmall
            ? std::vector<std::string>{"abode", "abode", "abode"}
            : std::vector<std::string>{"abode", "abode", "abode", "abode", "abode", "abode"};
    const Picture p = synonyms(family, "house", list);
    const Rgb background = colorOf(kWidgetBackground, UserInterfaceStyle::light);
    const LayoutNode& word = textBelow(p.record, "WordText");
    // The underline: a long green run in the lower part of the word's line.
    int underline = 0;
    // The search runs from 60% of the line's height to 2 points below the frame, so an underline
    // drawn just under the frame is found as well.
    for (double y = (word.frame.origin.y + word.frame.size.height * 0.6) * kScale;
         y < (word.frame.origin.y + word.frame.size.height + 2) * kScale; ++y)
      underline =
          std::max(underline, p.longestRun(static_cast<uint32_t>(y),
                                           static_cast<uint32_t>(word.frame.origin.x * kScale),
                                           p.image->pixelWidth(),
                                           colorOf(kWidgetGreen, UserInterfaceStyle::light)));
    EXPECT_GT(underline, 0.8 * word.frame.size.width * kScale);
    EXPECT_GT(p.count(word.frame, colorOf(kWidgetText, UserInterfaceStyle::light)), 200);

    const auto rows = p.record.named("SynonymText");
    // Stops on a wrong number of rows, before the loop below compares them.
    ASSERT_EQ(rows.size(), list.size());
    const size_t perRow = family == WidgetFamily::systemSmall ? 1 : 2;
    // Larger than any sum here, so the first row passes the comparison.
    double previous = 1e300;
    // Reads the first synonym of each row: with six synonyms in rows of two, indices 0, 2 and 4.
    for (size_t i = 0; i < rows.size(); i += perRow) {
      const double ink = p.ink(rows[i]->frame, background);
      EXPECT_GT(ink, 0) << i;
      // The opacities 0.8, 0.6 and 0.4 should give ratios near 0.75 and 0.67, well under 0.9, so
      // small drawing differences do not matter.
      EXPECT_LT(ink, previous * 0.9) << i;
      previous = ink;
    }
  }
}

TEST_F(WidgetPictures, LightAndDarkDiffer) {
  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const Picture light = synonyms(family, "house", {"home"}, UserInterfaceStyle::light);
    const Picture dark = synonyms(family, "house", {"home"}, UserInterfaceStyle::dark);
    EXPECT_TRUE(near(light.at(3, 3), colorOf(kWidgetBackground, UserInterfaceStyle::light), 0.02));
    EXPECT_TRUE(near(dark.at(3, 3), colorOf(kWidgetBackground, UserInterfaceStyle::dark), 0.02));
    // Without this check the two above would also pass if both styles had the same background. At
    // least one channel must differ by more than 0.2.
    EXPECT_FALSE(near(light.at(3, 3), dark.at(3, 3), 0.2));
  }
}

}  // namespace
}  // namespace widget
