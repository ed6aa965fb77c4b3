// Text as it comes out in pixels: decoration lines where the font puts them,
// colour emoji, text that shrinks to fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui::render {
namespace {

using TextDrawingTest = testing::UiTest;

// Red drawn over white must cover more than 60% of a pixel to pass, since green falls to 1 minus
// the coverage. Faint antialiased edges are thus left out, as are black glyphs and the white
// ground.
bool isRed(const std::array<double, 4>& p) { return p[3] > 0.5 && p[0] > 0.6 && p[1] < 0.4; }
// Blue is not tested, so this suits only images without saturated blue near the text.
bool isInk(const std::array<double, 4>& p) { return p[3] > 0.5 && p[0] < 0.5 && p[1] < 0.5; }

// Pixel rows (top, bottom inclusive) where `test` holds anywhere; -1 if none.
std::pair<int, int> rowsWhere(const Image& image, bool (*test)(const std::array<double, 4>&)) {
  // The first matching row sets the top and each later one moves the bottom, so gaps between rows
  // go unnoticed. One hit settles a row, hence the break.
  int top = -1, bottom = -1;
  for (uint32_t y = 0; y < image.pixelHeight(); ++y)
    for (uint32_t x = 0; x < image.pixelWidth(); ++x)
      if (test(image.rgbaAt(x, y))) {
        if (top < 0) top = int(y);
        bottom = int(y);
        break;
      }
  return {top, bottom};
}

// Fixed size, font and colours make the images of different strings comparable row by row at the
// same scale.
std::shared_ptr<Image> renderLine(const AttributedString& text, double scale) {
  auto root = std::make_shared<View>(Rect{0, 0, 200, 60});
  root->setBackgroundColor(Color::whiteColor());
  auto label = std::make_shared<Label>(Rect{0, 0, 200, 60});
  label->setFont(Font::systemFont(30));
  label->setTextColor(Color::black());
  label->setAttributedText(text);
  root->addSubview(label);
  return Renderer::render(*root, {std::nullopt, scale}).resolve();
}

TEST_F(TextDrawingTest, StrikeAndUnderlineSitWhereTheFontPutsThemAtEveryScale) {
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const std::string word = "xxxx";
    // The lower-case letters alone give the x-height band.
    const auto plain = renderLine(AttributedString(word), scale);
    // The letter x has no descender, so its lowest ink row serves as the row just above the
    // baseline.
    const auto [xTop, baseline] = rowsWhere(*plain, isInk);
    // Also stops the test when no ink was found, because both values are then -1.
    ASSERT_GT(baseline, xTop);
    // The rows are inclusive: 20 to 35 makes a height of 16.
    const double xHeight = baseline - xTop + 1;

    TextAttributes struck;
    struck.strikethroughStyle = 1;
    // A colour of its own lets the line be found apart from the black letters it crosses.
    struck.strikethroughColor = Color::red();
    const auto strike = rowsWhere(*renderLine(AttributedString(word, struck), scale), isRed);
    ASSERT_GE(strike.first, 0) << "no strike line";
    const double middle = (strike.first + strike.second) / 2.0;
    // With a baseline row of 35, a height of 16 and a line in rows 27 to 28, the middle is 27.5
    // and the share is (36 - 27.5) / 16, about 0.53. Being a ratio, it holds at each scale.
    const double above = (baseline + 1 - middle) / xHeight;  // share of the x-height
    EXPECT_GT(above, 0.3);
    EXPECT_LT(above, 0.7);

    TextAttributes underlined;
    underlined.underlineStyle = 1;
    underlined.underlineColor = Color::red();
    const auto under = rowsWhere(*renderLine(AttributedString(word, underlined), scale), isRed);
    ASSERT_GE(under.first, 0) << "no underline";
    EXPECT_GT(under.first, baseline) << "below the baseline";
    // The limit is a share of the x-height in pixels, so it grows with the scale.
    EXPECT_LT(under.second, baseline + 0.4 * xHeight) << "and close to it";
  }
}

// Columns of strongly coloured pixels: one run per coloured glyph.
std::vector<std::pair<int, int>> colouredRuns(const Image& image) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  // Runs one column past the image. The inner loop does not execute there and `any` stays false,
  // which closes a run that touches the right edge.
  for (uint32_t x = 0; x <= image.pixelWidth(); ++x) {
    bool any = false;
    for (uint32_t y = 0; x < image.pixelWidth() && y < image.pixelHeight() && !any; ++y) {
      const auto p = image.rgbaAt(x, y);
      // Black, white and grey have equal channels and a spread near 0, so ordinary text does not
      // count, whereas a colour such as (1, 0.8, 0.2) has a spread of 0.8.
      const double hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      any = p[3] > 0.5 && hi - lo > 0.2;
    }
    if (any && start < 0) start = int(x);
    if (!any && start >= 0) {
      runs.push_back({start, int(x) - 1});
      start = -1;
    }
  }
  return runs;
}

TEST_F(TextDrawingTest, EmojiDrawAsOneColouredGlyph) {
  // The second and third strings are each two four-byte UTF-8 sequences that have to combine into
  // a single glyph.
  for (const char* emoji : {"\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                            "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"}) {
    SCOPED_TRACE(emoji);
    const double scale = 2;
    // The letters on both sides are black and add no run, but they make the emoji share its line
    // with an ordinary font.
    const auto image = renderLine(AttributedString(std::string("a ") + emoji + " a"), scale);
    const auto runs = colouredRuns(*image);
    ASSERT_EQ(runs.size(), 1u) << "one coloured region, not boxes or parts";
    // Run ends are inclusive pixel columns, so 1 is added before dividing back to points.
    const double width = (runs[0].second - runs[0].first + 1) / scale;
    EXPECT_GT(width, 15) << "about one glyph of 30 points";
    EXPECT_LT(width, 45);
  }
}

TEST_F(TextDrawingTest, ALabelThatMayShrinkFitsItsBounds) {
  context().setTextMeasurer(std::make_shared<PangoTextMeasurer>());
  struct Case {
    bool shrinks;
    double minimumScale;
    bool whole;  // drawn without an ellipsis
  };
  const std::string text = "Mmmmmmmmmmmmmm";  // about twice the width at 20 points
  // The text needs a factor of about 0.5 to fit. Without shrinking it is cut, a floor of 0.2
  // leaves enough room, and a floor of 0.9 stops at 18 points, which is still too wide.
  for (const Case c : {Case{false, 0, false}, Case{true, 0.2, true}, Case{true, 0.9, false}}) {
    SCOPED_TRACE(std::to_string(c.shrinks) + " " + std::to_string(c.minimumScale));
    // Returns the label along with the image, so it outlives its root and can be measured
    // afterwards.
    auto draw = [&](double width, double pointSize, bool shrinks) {
      auto root = std::make_shared<View>(Rect{0, 0, 400, 40});
      root->setBackgroundColor(Color::whiteColor());
      auto label = std::make_shared<Label>(Rect{0, 0, width, 40});
      label->setFont(Font::systemFont(pointSize));
      label->setTextColor(Color::black());
      label->setText(text);
      label->adjustsFontSizeToFitWidth = shrinks;
      label->minimumScaleFactor = c.minimumScale;
      root->addSubview(label);
      return std::make_pair(label, Renderer::render(*root, {std::nullopt, 2}).resolve());
    };
    auto [label, image] = draw(100, 20, c.shrinks);
    // Uses the same kind of measurer and the same width as the drawing, so the factor can be
    // applied to the reference below.
    const double factor = label->fontScaleToFit(PangoTextMeasurer(), 100);
    EXPECT_EQ(factor < 1, c.shrinks);
    if (c.shrinks) {
      EXPECT_GE(factor, c.minimumScale);
    }
    EXPECT_EQ(label->sizeThatFits({100, 0}).width <= 100, c.whole)
        << "measured at the size it is drawn";
    // The same text at the shrunk size with room to spare.
    auto reference = draw(400, 20 * factor, false).second;
    int lastInk = -1, differing = 0;
    for (uint32_t y = 0; y < image->pixelHeight(); ++y)
      for (uint32_t x = 0; x < image->pixelWidth(); ++x) {
        if (isInk(image->rgbaAt(x, y))) lastInk = std::max(lastInk, int(x));
        differing += image->pixel(x, y) != reference->pixel(x, y);
      }
    // Drawn at scale 2, so the column is halved: 199 becomes 99.5 points.
    EXPECT_LE(lastInk / 2.0, 100) << "inside its bounds";
    EXPECT_EQ(differing == 0, c.whole);
  }
}

// Columns (in points) where the image has pixels of `test`.
std::vector<int> columnsWhere(const Image& image, bool (*test)(const std::array<double, 4>&)) {
  // Entries are pixel column indices, each listed once and in ascending order, so front() and
  // back() are the outermost matches.
  std::vector<int> columns;
  for (uint32_t x = 0; x < image.pixelWidth(); ++x)
    for (uint32_t y = 0; y < image.pixelHeight(); ++y)
      if (test(image.rgbaAt(x, y))) {
        columns.push_back(int(x));
        break;
      }
  return columns;
}

bool isTint(const std::array<double, 4>& p) { return p[3] > 0.5 && p[2] > 0.8 && p[0] < 0.3; }
// Matches a translucent blue over white: a quarter of blue gives (0.75, 0.75, 1). White fails on
// its red of 1, and the solid tint fails on its low red, so a caret is never taken for a
// selection.
bool isPaleTint(const std::array<double, 4>& p) {
  return p[3] > 0.5 && p[2] > 0.9 && p[0] > 0.6 && p[0] < 0.9;
}

TEST_F(TextDrawingTest, EditingFieldsShowTheirCaretOrSelection) {
  auto window = std::make_shared<Window>(Rect{0, 0, 240, 100});
  window->setBackgroundColor(Color::whiteColor());
  auto field = std::make_shared<TextField>(Rect{0, 0, 240, 44});
  field->setTintColor(Color::blue());
  field->textColor = Color::black();
  field->setText("hello");
  window->addSubview(field);
  auto draw = [&] { return Renderer::render(*window, {std::nullopt, 2}).resolve(); };
  EXPECT_TRUE(columnsWhere(*draw(), isTint).empty()) << "no caret while not editing";
  // Taken before editing starts, as the fixed position of the letters against which the caret and
  // the selection are compared.
  const auto ink = columnsWhere(*draw(), isInk);
  ASSERT_FALSE(ink.empty());
  ASSERT_TRUE(field->becomeFirstResponder());
  auto caret = columnsWhere(*draw(), isTint);
  ASSERT_FALSE(caret.empty());
  // Six columns are three points at scale 2.
  EXPECT_LE(caret.size(), 6u) << "a thin bar";
  EXPECT_GT(caret.back(), ink.back()) << "after the last letter";
  EXPECT_GT(caret.front(), ink.back() - 6);
  field->setSelectedRange({0, 0});
  EXPECT_LT(columnsWhere(*draw(), isTint).front(), ink.front()) << "before the first";
  // The range is a start and a length, so {1, 3} covers "ell". The highlight must begin after the
  // h and end before the o, which the next checks test with a margin of two pixels.
  field->setSelectedRange({1, 3});
  const auto pale = columnsWhere(*draw(), isPaleTint);
  ASSERT_FALSE(pale.empty()) << "the selection is highlighted";
  EXPECT_GT(pale.front(), ink.front() + 2);
  EXPECT_LT(pale.back(), ink.back() - 2);
  field->setText("");
  EXPECT_FALSE(columnsWhere(*draw(), isTint).empty()) << "an empty field shows its caret";
}

TEST_F(TextDrawingTest, ATextViewScrollsItsText) {
  auto root = std::make_shared<View>(Rect{0, 0, 200, 60});
  root->setBackgroundColor(Color::whiteColor());
  auto view = std::make_shared<TextView>(Rect{0, 0, 200, 60});
  view->font = Font::systemFont(14);
  view->textColor = Color::black();
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\n";
  view->setText(text);
  root->addSubview(view);
  // The content size is read straight afterwards, so layout has to run first.
  root->layoutIfNeeded();
  EXPECT_GT(view->contentSize().height, 150) << "twelve lines are taller than the view";
  const auto top = rowsWhere(*Renderer::render(*root, {std::nullopt, 1}).resolve(), isInk);
  // Moves the text up by 40 points, so a different row becomes the first one with ink.
  view->setContentOffset({0, 40});
  const auto scrolled = rowsWhere(*Renderer::render(*root, {std::nullopt, 1}).resolve(), isInk);
  EXPECT_NE(top.first, scrolled.first) << "the text moved up under the bounds";
  // The caret at the end brings the last line into view.
  view->selectedRange = {text::utf16Length(text), 0};
  view->scrollSelectionToVisible();
  // The furthest offset is the content height minus the view's 60 points; the caret may stop up to
  // 20 points from it.
  EXPECT_NEAR(view->contentOffset().y, view->contentSize().height - 60, 20);
}

}  // namespace
}  // namespace platform::ui::render
