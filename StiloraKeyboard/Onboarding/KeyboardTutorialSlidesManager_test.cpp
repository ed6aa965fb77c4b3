/*
 * Checks the slides that buildSlides produces: their number, order, images and sizes, the colours
 * of key words, and the paragraph style they share. Colours are compared as hex strings resolved
 * for dark appearance, with neighbouring runs of one colour merged, so the tests do not depend on
 * how the HTML reader splits its runs. Each test builds its own manager through Fixture.
 */
#include "StiloraKeyboard/Onboarding/KeyboardTutorialSlidesManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace stilora {
namespace {

using platform::ui::AttributedString;
using platform::ui::ParagraphStyle;
using platform::ui::TextAlignment;
using platform::ui::TextRange;
using platform::ui::TraitCollection;
using platform::ui::UserInterfaceStyle;

// Dark, where every colour of the tutorial texts differs from the others.
const TraitCollection kDark = TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark);

// Resolves the colour for dark appearance first, since a catalogue colour can differ by
// appearance. Components from 0 to 1 are scaled and rounded: 0.5 gives 127.5, which rounds to 128
// and prints as 80.
std::string hex(const platform::ui::Color& color) {
  const auto c = color.resolvedColor(kDark).rgbaComponents();
  // Room for the hash sign, six digits and the closing zero.
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", static_cast<int>(std::lround(c[0] * 255)),
                static_cast<int>(std::lround(c[1] * 255)),
                static_cast<int>(std::lround(c[2] * 255)));
  return out;
}

// Goes through the same conversion as the runs, so expected and actual colours are compared in the
// same form.
std::string assetHex(const std::string& name) { return hex(ColorAsset::named(name).color()); }

// The colour of each run of `text`, merged across runs of the same colour.
std::vector<std::pair<std::string, std::string>> colourRuns(const AttributedString& text) {
  std::vector<std::pair<std::string, std::string>> runs;
  text.enumerateRuns([&](const platform::ui::TextAttributes& attributes, TextRange range) {
    // A run without a colour becomes "-", which can never equal a hex value, so missing colours
    // show up as a mismatch.
    const std::string colour = attributes.foregroundColor ? hex(*attributes.foregroundColor) : "-";
    const std::string part = text.substring(range);
    // Joins a run to the one before it when the colours match; otherwise a new entry starts.
    if (!runs.empty() && runs.back().second == colour)
      runs.back().first += part;
    else
      runs.emplace_back(part, colour);
  });
  return runs;
}

// The style is declared first because members are initialized in that order and the manager takes
// it. The test keeps its own pointer so that it can change the style after the slides are built.
struct Fixture {
  std::shared_ptr<ParagraphStyle> style = std::make_shared<ParagraphStyle>();
  KeyboardTutorialSlidesManager manager{style, kDark};
};

TEST(KeyboardTutorialSlides, EightSlidesWithTheFinishOnTheLast) {
  Fixture f;
  f.manager.buildSlides();
  // Built twice on purpose: if the slides were appended, the list would hold 16.
  f.manager.buildSlides();
  ASSERT_EQ(f.manager.tutorialSlides.size(), 8u);
  struct Case {
    std::string image;
    double width, height;
  };
  const std::vector<Case> cases = {
      {"KeyboardTutorialStep1", 128, 128}, {"KeyboardTutorialStep2", 128, 128},
      {"StiloraTutorialStep3", 265, 98},   {"StiloraTutorialStep4", 156, 156},
      {"StiloraTutorialStep5", 156, 156},  {"StiloraTutorialStep6", 156, 156},
      {"StiloraTutorialStep7", 250, 136},  {"KeyboardTutorialStep1", 156, 156},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TutorialSlideContent& slide = f.manager.tutorialSlides[i];
    // Only index 7, the last slide, may carry the finish flag.
    EXPECT_EQ(slide.isFinishSlide, i == 7) << i;
    EXPECT_EQ(slide.slideImage.name, cases[i].image) << i;
    EXPECT_EQ(slide.slideImageWidth, cases[i].width) << i;
    EXPECT_EQ(slide.slideImageHeight, cases[i].height) << i;
    // Stops the test if the text is absent, since the next check dereferences it.
    ASSERT_TRUE(slide.attributedString) << i;
    // A low bar that catches a text which came out empty or cut short, without tying the test to
    // its wording.
    EXPECT_GT(slide.attributedString->length(), 20u) << i;
  }
}

TEST(KeyboardTutorialSlides, KeyWordsTakeTheirColours) {
  Fixture f;
  f.manager.buildSlides();
  const std::string gray = assetHex("stiloraDarkGray");
  const auto second = colourRuns(*f.manager.tutorialSlides[1].attributedString);
  // Three coloured key words among gray text give seven runs, because neighbours of the same
  // colour have been merged.
  const std::vector<std::pair<std::string, std::string>> expectedSecond = {
      {"The Scribora button in the toolbar helps you correct ", gray},
      {"Mistakes", assetHex("CorrectionRed")},
      {", check ", gray},
      {"Alerts", assetHex("StiloraOrange")},
      {" and  perform ", gray},
      {"Text Improvements", assetHex("StiloraLightBlue")},
      {".", gray},
  };
  // The loop indexes both lists by the same position, so a difference in length has to stop the
  // test here.
  ASSERT_EQ(second.size(), expectedSecond.size());
  for (size_t i = 0; i < second.size(); ++i) {
    // The colour must match exactly, while the text is checked by at most four leading characters,
    // such as "Mist" for "Mistakes" or just "." for the last run.
    EXPECT_EQ(second[i].second, expectedSecond[i].second) << expectedSecond[i].first;
    // Mark-up readers may fold runs of blanks; the words are what matter.
    EXPECT_NE(second[i].first.find(expectedSecond[i].first.substr(0, 4)), std::string::npos)
        << second[i].first;
  }

  // The finish slide has its colours the other way round: the tagged opening is dark gray and the
  // rest takes the base colour.
  const auto last = colourRuns(*f.manager.tutorialSlides[7].attributedString);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].first, "That's it!");
  EXPECT_EQ(last[0].second, gray);
  EXPECT_EQ(last[1].second, assetHex("FeatureLabelColor"));
  EXPECT_NE(last[1].first.find("ready to get started"), std::string::npos);
}

TEST(KeyboardTutorialSlides, TheSharedParagraphStyleChangesEveryTextAfterBuilding) {
  Fixture f;
  f.manager.buildSlides();
  // Changed only after building, so the new values can reach the texts only if their runs point to
  // this very style object.
  f.style->lineSpacing = 2.5;
  f.style->alignment = TextAlignment::center;
  for (const TutorialSlideContent& slide : f.manager.tutorialSlides) {
    const AttributedString& text = *slide.attributedString;
    text.enumerateRuns([&](const platform::ui::TextAttributes& attributes, TextRange) {
      // A failed ASSERT returns from the lambda alone, so the remaining runs are still checked. It
      // also guards the dereferences below it.
      ASSERT_TRUE(attributes.paragraphStyle);
      EXPECT_EQ(attributes.paragraphStyle->lineSpacing, 2.5);
      EXPECT_EQ(attributes.paragraphStyle->alignment, TextAlignment::center);
      ASSERT_TRUE(attributes.font);
      // The size that styled gives the font, which must hold for plain and coloured runs alike.
      EXPECT_EQ(attributes.font->pointSize, 15);
    });
  }
}

}  // namespace
}  // namespace stilora
