/*
 * Exercises attributed strings, labels, text fields, search bars and text views, chiefly where
 * character counts and UTF-16 offsets differ. An emoji serves as the probe, being one character
 * but two UTF-16 units. Layout expectations use a 10-point font, whose narrow characters are 5
 * points wide and whose lines are 12 points tall, so the rectangles can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using TextTest = testing::UiTest;

TextAttributes bold() {
  TextAttributes a;
  a.font = Font::boldSystemFont(12);
  return a;
}

TEST(AttributedString, RunsInUtf16UnitsSurviveEdits) {
  // "a😀b": the emoji is two UTF-16 units.
  AttributedString s(
      "a\xF0\x9F\x98\x80"
      "b");
  EXPECT_EQ(s.length(), 4u);
  s.addAttributes(bold(), {1, 2});
  TextRange effective;
  // Index 2 is the second half of the emoji, yet the lookup reports the whole run that starts at
  // 1.
  EXPECT_EQ(s.attributes(2, &effective).font, Font::boldSystemFont(12));
  EXPECT_EQ(effective, (TextRange{1, 2}));
  EXPECT_FALSE(s.attributes(3).font);
  EXPECT_EQ(s.substring({1, 2}), "\xF0\x9F\x98\x80");

  std::vector<TextRange> runs;
  s.enumerateRuns([&](const TextAttributes&, TextRange r) { runs.push_back(r); });
  // Bolding the middle splits the single run into three that cover all four units without gaps.
  EXPECT_EQ(runs, (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 1}}));

  s.replaceCharacters({1, 2}, "XY");  // takes the replaced text's attributes
  EXPECT_EQ(s.string(), "aXYb");
  EXPECT_EQ(s.attributes(2).font, Font::boldSystemFont(12));
  // "XY" took the place of two units, so the length is still 4 and this range covers the whole
  // string.
  s.removeAttribute(AttributeKey::font, {0, 4});
  EXPECT_TRUE(s.attributes(1).empty());
  s.append(AttributedString("!", bold()));
  EXPECT_EQ(s.string(), "aXYb!");
  // The piece is "b!", so its index 1 is the appended bold "!"; attributes are renumbered with the
  // text.
  EXPECT_EQ(s.attributedSubstring({3, 2}).attributes(1).font, Font::boldSystemFont(12));
  // Once the attributes are equal everywhere, the enumeration yields one run instead of the
  // earlier pieces.
  s.setAttributes({}, {0, 5});
  runs.clear();
  s.enumerateRuns([&](const TextAttributes&, TextRange r) { runs.push_back(r); });
  EXPECT_EQ(runs, (std::vector<TextRange>{{0, 5}}));
}

TEST(AttributedString, ParagraphStyleChangesAfterBuildingShow) {
  auto style = std::make_shared<ParagraphStyle>();
  TextAttributes a;
  a.paragraphStyle = style;
  const AttributedString s("Slide text", a);
  // The string holds the style through a shared pointer, so changes made after construction are
  // seen when it is read back.
  style->alignment = TextAlignment::center;
  style->lineSpacing = 4;
  EXPECT_EQ(s.attributes(0).paragraphStyle->alignment, TextAlignment::center);
  EXPECT_EQ(s.attributes(0).paragraphStyle->lineSpacing, 4);
}

TEST(AttributedStringDeathTest, RangesThatSplitASurrogatePairStop) {
  AttributedString s("\xF0\x9F\x98\x80");
  // The emoji fills units 0 and 1, so a range starting at 1 cuts the pair; the next one asks for 5
  // units of a string of 2.
  EXPECT_DEATH(s.addAttributes(bold(), {1, 1}), "surrogate");
  EXPECT_DEATH(s.addAttributes(bold(), {0, 5}), "out of bounds");
}

TEST_F(TextTest, LabelKeepsTextAndAttributedTextInStepAndMeasures) {
  auto label = std::make_shared<Label>();
  label->setFont(Font::systemFont(10));
  label->setText("hello");
  ASSERT_TRUE(label->attributedText());
  EXPECT_EQ(label->attributedText()->string(), "hello");
  EXPECT_EQ(label->attributedText()->attributes(0).font, Font::systemFont(10));
  // Five characters at 5 points make 25, on one 12-point line.
  EXPECT_EQ(label->intrinsicContentSize(), (Size{25, 12}));
  label->setAttributedText(AttributedString("bold words", bold()));
  EXPECT_EQ(label->text(), "bold words");
  // Clearing the plain text clears the attributed text as well.
  label->setText(std::nullopt);
  EXPECT_FALSE(label->attributedText());
  label->setText("aa bb cc");
  // With 0 as the line count both wrapped lines are kept.
  label->numberOfLines = 0;
  label->setFrame({0, 0, 25, 100});
  EXPECT_EQ(label->layoutLines(), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(label->sizeThatFits({25, 0}), (Size{25, 24}));
}

// Records each proposed edit and answers with `allow`; it counts return presses and refuses them.
class FieldDelegate : public TextFieldDelegate {
 public:
  std::vector<std::pair<TextRange, std::string>> asked;
  bool allow = true;
  int returns = 0;
  bool shouldChangeCharactersIn(TextField&, TextRange range, const std::string& text) override {
    asked.emplace_back(range, text);
    return allow;
  }
  bool textFieldShouldReturn(TextField&) override {
    ++returns;
    return false;
  }
};

TEST_F(TextTest, TextFieldEditsByCharacterAndAsksWithUtf16Ranges) {
  auto field = std::make_shared<TextField>(Rect{0, 0, 200, 30});
  auto delegate = std::make_shared<FieldDelegate>();
  field->delegate = delegate;
  int changes = 0;
  field->addTarget(
      {}, [&](Control&, const Event*) { ++changes; }, ControlEvents::editingChanged);
  field->setText("a\xF0\x9F\x98\x80");  // "a😀": two characters, three UTF-16 units
  // Setting the text leaves the cursor after the last character, counted in characters.
  EXPECT_EQ(field->selectedRange(), (TextField::Selection{2, 0}));
  field->insertText("b");
  EXPECT_EQ(field->text(),
            "a\xF0\x9F\x98\x80"
            "b");
  // The cursor at character 2 is reported as UTF-16 offset 3, because the emoji before it takes
  // two units.
  EXPECT_EQ(delegate->asked.back().first, (TextRange{3, 0}));
  // One selected character, the emoji, becomes a two-unit range for the delegate.
  field->setSelectedRange({1, 1});
  field->deleteBackward();
  EXPECT_EQ(delegate->asked.back().first, (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "ab");
  // The insertion and the deletion each sent one event; setText sent none.
  EXPECT_EQ(changes, 2);
  // A refused edit must leave the text alone and send no event.
  delegate->allow = false;
  field->insertText("zz");
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(changes, 2);
  // A line feed reaches the delegate as a return press and leaves the text as it was.
  field->insertText("\n");
  EXPECT_EQ(delegate->returns, 1);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_TRUE(field->hasText());
  field->isSecureTextEntry = true;
  EXPECT_EQ(field->displayText(), "\u2022\u2022");
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
}

// Keeps every reported text so that the order of changes can be checked.
class BarDelegate : public SearchBarDelegate {
 public:
  std::vector<std::string> texts;
  void textDidChange(SearchBar&, const std::string& text) override { texts.push_back(text); }
};

TEST_F(TextTest, SearchBarOffersItsFieldAndReportsChanges) {
  auto bar = std::make_shared<SearchBar>();
  auto delegate = std::make_shared<BarDelegate>();
  bar->delegate = delegate;
  EXPECT_EQ(bar->valueForKey("searchField"), bar->searchTextField());
  EXPECT_EQ(bar->valueForKey("other"), nullptr);
  EXPECT_EQ(bar->searchTextField()->subviews().front(), bar->searchTextField()->backgroundView());
  bar->setPlaceholder("Search");
  EXPECT_EQ(bar->searchTextField()->placeholder, "Search");
  bar->searchTextField()->insertText("c");
  bar->searchTextField()->insertText("a");
  // Each report carries the whole text after the edit, not just the typed character.
  EXPECT_EQ(delegate->texts, (std::vector<std::string>{"c", "ca"}));
}

TEST_F(TextTest, TextViewMeasuresHeightAndFindsTheCharacterAtAPoint) {
  auto view = std::make_shared<TextView>(Rect{0, 0, 55, 100});
  view->textContainerInset = {0, 0, 0, 0};
  view->lineFragmentPadding = 0;
  TextAttributes a;
  a.font = Font::systemFont(10);  // 5 points per character, 12-point lines
  view->setAttributedText(AttributedString("aaaa bbbb cc", a));
  EXPECT_EQ(view->heightForWidth(55), 24);  // "aaaa bbbb" / "cc"
  // At 25 points only five characters fit, so each of the three words has its own 12-point line.
  EXPECT_EQ(view->heightForWidth(25), 36);
  view->textContainerInset = {8, 0, 8, 0};
  // The top and bottom insets of 8 add 16 to the 36 points of text.
  EXPECT_EQ(view->heightForWidth(25), 52);
  view->textContainerInset = {0, 0, 0, 0};
  EXPECT_EQ(view->characterIndex({0, 0}), 0u);
  EXPECT_EQ(view->characterIndex({26, 2}), 5u);   // 'b' at x 25…30
  EXPECT_EQ(view->characterIndex({1, 13}), 10u);  // second line starts with "cc"
  // A point beyond the text gives the last character, index 11, rather than the length 12.
  EXPECT_EQ(view->characterIndex({500, 500}), 11u);
}

TEST_F(TextTest, TextViewLocatesTheRectangleOfACharacterRange) {
  auto view = std::make_shared<TextView>(Rect{0, 0, 55, 100});
  view->textContainerInset = {4, 3, 0, 0};
  // The left inset of 3 and this padding put the first character at x 5; the top inset puts it at
  // y 4. "bbbb" begins five characters later, at 5 + 25 = 30.
  view->lineFragmentPadding = 2;
  TextAttributes a;
  a.font = Font::systemFont(10);  // 5 points per character, 12-point lines
  // "aaaa bbbb" / "c😀 dd": the emoji is two units.
  view->setAttributedText(AttributedString("aaaa bbbb c\xF0\x9F\x98\x80 dd", a));
  // The emoji's width is read from the view, and the rectangles after it are expressed relative to
  // it.
  const double emoji = view->firstRect({11, 2}).width();
  ASSERT_GT(emoji, 0);
  struct Case {
    TextRange range;
    Rect rect;
  } cases[] = {
      {{5, 4}, {30, 4, 20, 12}},            // "bbbb"
      {{5, 8}, {30, 4, 20, 12}},            // across the wrap: its first line only
      {{2, 0}, {15, 4, 0, 12}},             // a caret
      {{10, 1}, {5, 16, 5, 12}},            // "c" opens the second line
      {{12, 1}, {10, 16, emoji, 12}},       // the second unit of the emoji: all of it
      {{14, 2}, {15 + emoji, 16, 10, 12}},  // "dd"
      {{16, 0}, {25 + emoji, 16, 0, 12}},   // the end of the text
      {{40, 3}, {25 + emoji, 16, 0, 12}},   // past the end: clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view->firstRect(c.range), c.rect) << c.range.location << "+" << c.range.length;
  }
  // Tapping the middle of each character's rectangle finds that character.
  for (size_t unit : {0u, 3u, 5u, 8u, 10u, 11u, 13u, 14u, 15u}) {
    const Rect r = view->firstRect({unit, 1});
    const size_t found = view->characterIndex({r.midX(), r.midY()});
    EXPECT_EQ(found, unit) << unit;
  }
  // Both units of the emoji share one rectangle, so a hit there gives its first unit, 11.
  EXPECT_EQ(view->characterIndex({view->firstRect({12, 1}).midX(), 20}), 11u);

  auto empty = std::make_shared<TextView>(Rect{0, 0, 55, 100});
  const Rect caret = empty->firstRect({0, 3});  // an empty text: a caret where it would start
  // The default padding of 5 and top inset of 8 place the caret.
  EXPECT_EQ(caret.origin, (Point{5, 8}));
  EXPECT_EQ(caret.width(), 0);
  EXPECT_GT(caret.height(), 0);
}

}  // namespace
}  // namespace platform::ui
