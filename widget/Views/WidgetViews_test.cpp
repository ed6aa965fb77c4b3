/*
 * Checks the geometry and styling of two widget views by laying them out in memory and reading the
 * resulting nodes. The helpers build an entry, set the widget family in a scoped environment,
 * compose the view and turn it into a LayoutRecord. The tests then look nodes up by component name
 * and compare frames, fonts, colours and opacity with expected numbers. The nodes they hold are
 * pointers or references into a record, so that record has to stay alive while they are used. The
 * last test also points the bundle variable at a temporary folder, to see the layout without a
 * logo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/WidgetSizes.h"
#include "widget/Views/CommonMistakesViews.h"
#include "widget/Views/SynonymsViews.h"
#include "widget/Views/WidgetAssets.h"

namespace widget {
namespace {

using platform::widgets::compose;
using platform::widgets::LayoutNode;
using platform::widgets::LayoutRecord;
using platform::widgets::RoundedCornerStyle;
using platform::widgets::ScopedEnvironmentValues;
using platform::widgets::ViewNode;
using platform::widgets::WidgetFamily;

// Absolute slack for lengths reached by adding doubles, such as an origin plus a width, where an
// exact comparison could fail on the last bits.
constexpr double kTolerance = 1e-9;

// The size comes from one fixed screen key, so expected frames can be written as plain numbers.
// The argument of value_or is evaluated on every call, so the medium size must exist even when the
// family has its own. The family itself is passed on unchanged: a large widget is laid out as
// large, only in the medium area.
LayoutRecord layoutOf(const ViewNode& view, WidgetFamily family) {
  const platform::ui::DeterministicTextMeasurer measurer;
  // Large widgets have no size here; they are drawn at the medium one.
  const auto size =
      platform::widgets::widgetSize("390x844@3", family)
          .value_or(*platform::widgets::widgetSize("390x844@3", WidgetFamily::systemMedium));
  return platform::widgets::layout(view, size, family, measurer);
}

LayoutRecord commonMistakesLayout(WidgetFamily family, CommonMistake mistake) {
  // Stays in scope until the return value is built, so the view is both composed and laid out
  // under this family.
  ScopedEnvironmentValues environment({family});
  CommonMistakesWidgetEntry entry;
  entry.commonMistake = std::move(mistake);
  return layoutOf(compose(CommonMistakesWidgetEntryView{entry}), family);
}

Word wordWith(std::string text, const std::vector<std::string>& synonyms) {
  Word word;
  word.text = std::move(text);
  // Reads word.text rather than the parameter, which has been moved from by now.
  for (const std::string& s : synonyms) word.synonyms.push_back({word.text, s, "adj", 1});
  return word;
}

LayoutRecord synonymsLayout(WidgetFamily family, Word word) {
  ScopedEnvironmentValues environment({family});
  SynonymsWidgetEntry entry;
  entry.word = std::move(word);
  return layoutOf(compose(SynonymsWidgetEntryView{entry}), family);
}

// The one text node below a component node.
const LayoutNode& textIn(const LayoutRecord& record, const LayoutNode& component) {
  // Returns the first match in the order of descendants. The reference points into the record, so
  // the record must outlive it.
  for (const LayoutNode* n : record.descendants(component))
    if (n->kind == ViewNode::Kind::text) return *n;
  // Throwing lets callers use the result without a null check, and the message names the component
  // that had no text.
  throw std::runtime_error("no text below " + component.name);
}

// Unlike textIn, a missing node is an ordinary result here: it gives null, which the caller has to
// test before use.
const LayoutNode* firstOf(const LayoutRecord& record, ViewNode::Kind kind,
                          const LayoutNode& below) {
  for (const LayoutNode* n : record.descendants(below))
    if (n->kind == kind) return n;
  return nullptr;
}

// The synonyms widget's placeholder word: six synonyms.
Word placeholderWordForTest() {
  return wordWith("house", {"apartment", "building", "home", "mansion", "residence", "domicile"});
}

// The y axis grows downwards, so this is the bottom edge.
double maxY(const platform::ui::Rect& r) { return r.origin.y + r.size.height; }
double maxX(const platform::ui::Rect& r) { return r.origin.x + r.size.width; }

TEST(WidgetViewLayout, LogoAndInsetsAreTheSameInBothWidgets) {
  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const auto size = *platform::widgets::widgetSize("390x844@3", family);
    // The list keeps both records alive for the whole loop, so the node pointers taken from them
    // below stay valid.
    for (const LayoutRecord& record :
         {commonMistakesLayout(family, {"rhythm", "rythm"}),
          synonymsLayout(family, wordWith("house", {"home", "abode", "place"}))}) {
      const auto logos = record.named("WidgetLogoImage");
      ASSERT_EQ(logos.size(), 1u);
      EXPECT_EQ(logos[0]->frame, (platform::ui::Rect{14, 10, 28, 28}));
      // The outermost padding: the badge has one of its own.
      const auto paddings = record.named("padding");
      ASSERT_FALSE(paddings.empty());
      EXPECT_EQ(paddings[0]->frame, (platform::ui::Rect{0, 0, size.width, size.height}));
      // Pointer subtraction turns the padding node into its index in record.nodes, and the entry
      // stored right after it is taken as its content. This relies on a node being followed
      // directly by its first child.
      const auto& content =
          record.nodes[static_cast<size_t>(paddings[0] - record.nodes.data()) + 1];
      // The insets are 14 at the left, right and bottom and 10 at the top: 14 + 14 = 28 off the
      // width, 10 + 14 = 24 off the height.
      EXPECT_EQ(content.frame, (platform::ui::Rect{14, 10, size.width - 28, size.height - 24}));
      // The background fills the whole widget.
      const LayoutNode* background = record.named("Color").front();
      EXPECT_EQ(background->fill->name, kWidgetBackground);
      EXPECT_EQ(background->frame, paddings[0]->frame);
    }
  }
}

// In these cases the badge goes with the family and not with the kind of mistake: the large widget
// shows "Grammar" for a single misspelt word. The empty pair checks that two lines and a badge are
// still laid out when there is no text.
TEST(WidgetViewLayout, CommonMistakePairSitsCentredAboveTheBadge) {
  const struct {
    WidgetFamily family;
    CommonMistake mistake;
    const char* badge;
  } cases[] = {
      {WidgetFamily::systemSmall, {"rhythm", "rythm"}, "Spelling"},
      {WidgetFamily::systemMedium,
       {"I have bad news for you.", "I have a bad news for you."},
       "Grammar"},
      {WidgetFamily::systemLarge, {"their", "thier"}, "Grammar"},
      {WidgetFamily::systemSmall, {"", ""}, "Spelling"},
  };
  for (const auto& c : cases) {
    const LayoutRecord record = commonMistakesLayout(c.family, c.mistake);
    const LayoutNode& view = *record.named("CommonMistakeView").at(0);
    const auto lines = record.named("CommonMistakeText");
    ASSERT_EQ(lines.size(), 2u);
    // Compares the free space over the first line with that under the second. Both being equal
    // means the pair is centred, and a gap above zero shows that it does not simply fill the view.
    const double above = lines[0]->frame.origin.y - view.frame.origin.y;
    const double below = maxY(view.frame) - maxY(lines[1]->frame);
    EXPECT_NEAR(above, below, 0.5) << c.mistake.correct;
    EXPECT_GT(above, 0) << c.mistake.correct;
    // The second line starts exactly where the first ends, with no spacing between them.
    EXPECT_DOUBLE_EQ(maxY(lines[0]->frame), lines[1]->frame.origin.y);
    for (const LayoutNode* line : lines) EXPECT_LE(line->frame.size.height, 32 + kTolerance);

    const LayoutNode& badge = *record.named("TypeBadge").at(0);
    const LayoutNode& badgeText = textIn(record, badge);
    EXPECT_EQ(badgeText.text, c.badge);
    EXPECT_DOUBLE_EQ(badge.frame.size.height, 18);
    // The badge is ten wider than its text, so a text 40 wide would give a badge 50 wide.
    EXPECT_NEAR(badge.frame.size.width, badgeText.frame.size.width + 10, kTolerance);
    // Six apart, below the pair, at the content's leading edge.
    EXPECT_NEAR(badge.frame.origin.y, maxY(view.frame) + 6, kTolerance);
    EXPECT_DOUBLE_EQ(badge.frame.origin.x, 14);
    const LayoutNode* clip = firstOf(record, ViewNode::Kind::clip, badge);
    ASSERT_NE(clip, nullptr);
    // Nine is half the badge height of 18, so the rounding takes up the full height of the short
    // sides.
    EXPECT_DOUBLE_EQ(clip->cornerRadius, 9);
    EXPECT_EQ(clip->cornerStyle, RoundedCornerStyle::continuous);
    EXPECT_EQ(clip->frame, badge.frame);
    EXPECT_EQ(firstOf(record, ViewNode::Kind::color, badge)->fill->name, kWidgetPurple);
    EXPECT_EQ(badgeText.foregroundColor->name, "white");
    EXPECT_DOUBLE_EQ(badgeText.font.pointSize, 11);
    EXPECT_EQ(badgeText.font.weight, platform::ui::FontWeight::semibold);
  }
}

TEST(WidgetViewLayout, CorrectIsGreenWrongIsRedAndStruckInRed) {
  const LayoutRecord record = commonMistakesLayout(WidgetFamily::systemSmall, {"rhythm", "rythm"});
  const auto lines = record.named("CommonMistakeText");
  const LayoutNode& correct = textIn(record, *lines[0]);
  const LayoutNode& wrong = textIn(record, *lines[1]);
  EXPECT_EQ(correct.text, "rhythm");
  EXPECT_EQ(correct.foregroundColor->name, kWidgetGreen);
  EXPECT_FALSE(correct.strikethroughColor);
  EXPECT_FALSE(correct.underlineColor);
  EXPECT_EQ(wrong.text, "rythm");
  EXPECT_EQ(wrong.foregroundColor->name, kWidgetRed);
  // Stops the test here if there is no line, because the next check dereferences the colour.
  ASSERT_TRUE(wrong.strikethroughColor);
  EXPECT_EQ(wrong.strikethroughColor->name, kWidgetRed);
  for (const LayoutNode* line : {&correct, &wrong}) {
    EXPECT_EQ(line->font.weight, platform::ui::FontWeight::bold);
    EXPECT_EQ(line->font.design, platform::ui::FontDesign::rounded);
    EXPECT_EQ(line->lineLimit, 1);
  }
  // The line is red whatever colour the text has.
  const LayoutRecord green =
      layoutOf(compose(CommonMistakeText{"green", widgetColor(kWidgetGreen), true}),
               WidgetFamily::systemSmall);
  const LayoutNode& text = *green.named("Text").at(0);
  EXPECT_EQ(text.foregroundColor->name, kWidgetGreen);
  EXPECT_EQ(text.strikethroughColor->name, kWidgetRed);
}

TEST(WidgetViewLayout, LongPhrasesShrinkOnOneLineBeforeTheyAreCut) {
  // At 80 characters the phrase fits once it is scaled down; at 400 even the smallest scale is not
  // enough and the text is cut.
  const struct {
    size_t length;
    bool cut;
  } cases[] = {{80, false}, {400, true}};
  for (const auto& c : cases) {
    std::string phrase;
    while (phrase.size() < c.length) phrase += "bad news ";
    // The loop adds nine characters at a time and can overshoot, as with 81 for 80 or 405 for 400,
    // so the excess is trimmed.
    phrase.resize(c.length);
    const LayoutRecord record = commonMistakesLayout(WidgetFamily::systemMedium, {phrase, phrase});
    const LayoutNode& line = *record.named("CommonMistakeText").at(0);
    const LayoutNode& text = textIn(record, line);
    EXPECT_EQ(text.truncated, c.cut) << c.length;
    EXPECT_LE(maxX(text.frame), maxX(line.frame) + kTolerance);
    EXPECT_LE(text.frame.size.height, 32 + kTolerance);
    if (c.cut) {
      // Cutting starts only at the lowest scale, 0.1, which makes the font 34 * 0.1 = 3.4 points.
      EXPECT_DOUBLE_EQ(text.scale, 0.1);
    } else {
      EXPECT_GE(text.scale, 0.1);
      EXPECT_LT(text.scale, 1);
      // It shrank just enough to fill the width.
      EXPECT_NEAR(text.frame.size.width, line.frame.size.width, 1e-6);
    }
    EXPECT_NEAR(text.font.pointSize, 34 * text.scale, 1e-9);
  }
}

TEST(WidgetViewLayout, TheWordIsLargeBoldRoundedAndUnderlinedInGreen) {
  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const LayoutRecord record = synonymsLayout(family, wordWith("house", {"home"}));
    const LayoutNode& wordText = *record.named("WordText").at(0);
    const LayoutNode& text = textIn(record, wordText);
    EXPECT_EQ(text.text, "house");
    EXPECT_DOUBLE_EQ(text.font.pointSize, 34);
    EXPECT_EQ(text.font.weight, platform::ui::FontWeight::bold);
    EXPECT_EQ(text.font.design, platform::ui::FontDesign::rounded);
    EXPECT_EQ(text.underlineColor->name, kWidgetGreen);
    EXPECT_EQ(text.foregroundColor->name, kWidgetText);
    EXPECT_LE(wordText.frame.size.height, 41 + kTolerance);
    EXPECT_DOUBLE_EQ(wordText.frame.origin.x, 14);
  }
}

TEST(WidgetViewLayout, SmallRowsAreFourApartAndFade) {
  const struct {
    Word word;
    // Opacity starts at 0.8 and drops by 0.2 a row. The fifth row reaches 0, and the sixth is
    // expected to stay at 0 instead of going to -0.2.
    std::vector<double> opacities;
  } cases[] = {
      {wordWith("cat", {"feline", "kitty", "puss"}), {0.8, 0.6, 0.4}},
      // The placeholder's six rows: the last two are not drawn.
      {placeholderWordForTest(), {0.8, 0.6, 0.4, 0.2, 0, 0}},
  };
  for (const auto& c : cases) {
    const LayoutRecord record = synonymsLayout(WidgetFamily::systemSmall, c.word);
    const auto rows = record.named("SynonymText");
    // Must hold before the loop, which uses the row index for the opacities and the synonyms as
    // well.
    ASSERT_EQ(rows.size(), c.opacities.size());
    const LayoutNode& word = *record.named("WordText").at(0);
    // Starting from the word's bottom edge makes the first row subject to the same gap of four as
    // the later ones. Rows with zero opacity are measured too, since they still take up space.
    double previousBottom = maxY(word.frame);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i]->frame.origin.y - previousBottom, 4, kTolerance) << i;
      EXPECT_DOUBLE_EQ(rows[i]->frame.origin.x, 14);
      previousBottom = maxY(rows[i]->frame);
      const LayoutNode& text = textIn(record, *rows[i]);
      EXPECT_NEAR(text.opacity, c.opacities[i], 1e-9) << i;
      EXPECT_EQ(text.text, c.word.synonyms[i].synonym);
      EXPECT_LE(rows[i]->frame.size.height, 19 + kTolerance);
    }
  }
}

// With a content width of 338 - 28 = 310 and a gap of 30, two columns get (310 - 30) / 2 = 140
// each. The second then starts at 14 + 140 + 30 = 184 and ends at 324. A synonym left alone in the
// last row takes the full 310.
TEST(WidgetViewLayout, MediumRowsHoldTwoOfEqualWidth) {
  const struct {
    std::vector<std::string> synonyms;
    std::vector<size_t> rowSizes;
  } cases[] = {
      {{"a", "b", "c", "d", "e", "f"}, {2, 2, 2}},
      {{"a", "b", "c", "d", "e"}, {2, 2, 1}},
      {{"only"}, {1}},
  };
  for (const auto& c : cases) {
    const LayoutRecord record =
        synonymsLayout(WidgetFamily::systemMedium, wordWith("w", c.synonyms));
    const auto texts = record.named("SynonymText");
    ASSERT_EQ(texts.size(), c.synonyms.size());
    const LayoutNode& block = *record.named("WordText").at(0);
    const double rowWidth = 338 - 28;
    // Index of the current row's first text in the flat list; it advances by the row's size, so
    // five synonyms give rows starting at 0, 2 and 4.
    size_t at = 0;
    for (size_t row = 0; row < c.rowSizes.size(); ++row) {
      const LayoutNode& first = *texts[at];
      EXPECT_DOUBLE_EQ(first.frame.origin.x, block.frame.origin.x);
      // Fading goes by row here, not by synonym, so both texts of a row share one opacity.
      EXPECT_NEAR(textIn(record, first).opacity, 0.8 - 0.2 * static_cast<double>(row), 1e-9);
      if (c.rowSizes[row] == 2) {
        const LayoutNode& second = *texts[at + 1];
        EXPECT_NEAR(first.frame.size.width, second.frame.size.width, kTolerance);
        EXPECT_NEAR(second.frame.origin.x - maxX(first.frame), 30, kTolerance);
        EXPECT_NEAR(maxX(second.frame) - first.frame.origin.x, rowWidth, kTolerance);
        EXPECT_DOUBLE_EQ(second.frame.origin.y, first.frame.origin.y);
        EXPECT_NEAR(textIn(record, second).opacity, textIn(record, first).opacity, 1e-12);
      } else {
        EXPECT_NEAR(first.frame.size.width, rowWidth, kTolerance);
      }
      // The last row has no successor to compare with, and indexing past it would leave the list.
      if (at + c.rowSizes[row] < texts.size()) {
        EXPECT_GT(texts[at + c.rowSizes[row]]->frame.origin.y, first.frame.origin.y);
      }
      at += c.rowSizes[row];
    }
  }
}

TEST(WidgetViewLayout, FillersDrawNothingAndNoSynonymsLeaveLogoAndWord) {
  Word word = wordWith("house", {"home"});
  // Five entries with an empty synonym bring the word up to six, enough for three medium rows. The
  // first of them shares its row with "home".
  for (int i = 0; i < 5; ++i) word.synonyms.push_back({"house", "", "", 0});
  const LayoutRecord filled = synonymsLayout(WidgetFamily::systemMedium, word);
  const auto texts = filled.named("SynonymText");
  ASSERT_EQ(texts.size(), 6u);
  // The real synonym has a width, so the zero widths below come from the empty strings and not
  // from the layout as a whole.
  EXPECT_GT(textIn(filled, *texts[0]).frame.size.width, 0);
  for (size_t i = 1; i < texts.size(); ++i) {
    const LayoutNode& text = textIn(filled, *texts[i]);
    EXPECT_EQ(text.text, "");
    EXPECT_EQ(text.frame.size.width, 0);
    // The row keeps its place.
    EXPECT_GT(texts[i]->frame.size.height, 0);
  }

  for (WidgetFamily family : {WidgetFamily::systemSmall, WidgetFamily::systemMedium}) {
    const LayoutRecord bare = synonymsLayout(family, wordWith("house", {}));
    EXPECT_TRUE(bare.named("SynonymText").empty());
    EXPECT_EQ(bare.named("WidgetLogoImage").size(), 1u);
    EXPECT_EQ(textIn(bare, *bare.named("WordText").at(0)).text, "house");
  }
}

TEST(WidgetViewLayout, AMissingLogoLeavesAnEmptyAreaAndEveryOtherFrame) {
  // Laid out before the bundle variable is changed, so this record shows the normal bundle. The
  // assertion after it makes sure an image was there, as otherwise the comparison would prove
  // nothing.
  const LayoutRecord with = commonMistakesLayout(WidgetFamily::systemSmall, {"rhythm", "rythm"});
  ASSERT_TRUE(with.named("Image").at(0)->image) << "the generated logo is missing";

  // A bundle with the colours and no logo.
  platform::files::testing::TemporaryHome home;
  const auto folder = home.path() / "bundle";
  std::filesystem::create_directories(folder);
  // The colours are copied so that the logo is the only difference tested. The source path comes
  // straight from the environment, so the variable must be set when the test runs.
  std::filesystem::copy_file(
      std::filesystem::path(std::getenv("STILORA_SOURCE_DIR")) / "resources/widget/Colors.json",
      folder / "Colors.json");
  // Declared after the temporary home and therefore destroyed before it.
  platform::files::testing::ScopedEnvironment bundle("STILORA_BUNDLE", folder.string());
  const LayoutRecord without = commonMistakesLayout(WidgetFamily::systemSmall, {"rhythm", "rythm"});
  // Equal counts let the two records be compared index by index.
  ASSERT_EQ(with.nodes.size(), without.nodes.size());
  for (size_t i = 0; i < with.nodes.size(); ++i) {
    const LayoutNode& a = with.nodes[i];
    const LayoutNode& b = without.nodes[i];
    EXPECT_EQ(a.name, b.name);
    if (a.kind == ViewNode::Kind::image) {
      EXPECT_FALSE(b.image);
      EXPECT_EQ(b.frame.size, (platform::ui::Size{0, 0}));
      // The image node is the one kind whose frame may differ, since it collapses to zero size.
      // Its WidgetLogoImage parent keeps the 28 by 28 area, which is why the other frames do not
      // move.
      continue;
    }
    EXPECT_EQ(a.frame, b.frame) << i << " " << a.name;
  }
  EXPECT_EQ(without.named("WidgetLogoImage").at(0)->frame, (platform::ui::Rect{14, 10, 28, 28}));
}

}  // namespace
}  // namespace widget
