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
  EXPECT_EQ(s.attributes(2, &effective).font, Font::boldSystemFont(12));
  EXPECT_EQ(effective, (TextRange{1, 2}));
  EXPECT_FALSE(s.attributes(3).font);
  EXPECT_EQ(s.substring({1, 2}), "\xF0\x9F\x98\x80");

  std::vector<TextRange> runs;
  s.enumerateRuns([&](const TextAttributes&, TextRange r) { runs.push_back(r); });
  EXPECT_EQ(runs, (std::vector<TextRange>{{0, 1}, {1, 2}, {3, 1}}));

  s.replaceCharacters({1, 2}, "XY");  // takes the replaced text's attributes
  EXPECT_EQ(s.string(), "aXYb");
  EXPECT_EQ(s.attributes(2).font, Font::boldSystemFont(12));
  s.removeAttribute(AttributeKey::font, {0, 4});
  EXPECT_TRUE(s.attributes(1).empty());
  s.append(AttributedString("!", bold()));
  EXPECT_EQ(s.string(), "aXYb!");
  EXPECT_EQ(s.attributedSubstring({3, 2}).attributes(1).font, Font::boldSystemFont(12));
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
  style->alignment = TextAlignment::center;
  style->lineSpacing = 4;
  EXPECT_EQ(s.attributes(0).paragraphStyle->alignment, TextAlignment::center);
  EXPECT_EQ(s.attributes(0).paragraphStyle->lineSpacing, 4);
}

TEST(AttributedStringDeathTest, RangesThatSplitASurrogatePairStop) {
  AttributedString s("\xF0\x9F\x98\x80");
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
  EXPECT_EQ(label->intrinsicContentSize(), (Size{25, 12}));
  label->setAttributedText(AttributedString("bold words", bold()));
  EXPECT_EQ(label->text(), "bold words");
  label->setText(std::nullopt);
  EXPECT_FALSE(label->attributedText());
  label->setText("aa bb cc");
  label->numberOfLines = 0;
  label->setFrame({0, 0, 25, 100});
  EXPECT_EQ(label->layoutLines(), (std::vector<std::string>{"aa bb", "cc"}));
  EXPECT_EQ(label->sizeThatFits({25, 0}), (Size{25, 24}));
}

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
  EXPECT_EQ(field->selectedRange(), (TextField::Selection{2, 0}));
  field->insertText("b");
  EXPECT_EQ(field->text(),
            "a\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(delegate->asked.back().first, (TextRange{3, 0}));
  field->setSelectedRange({1, 1});
  field->deleteBackward();
  EXPECT_EQ(delegate->asked.back().first, (TextRange{1, 2}));
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(changes, 2);
  delegate->allow = false;
  field->insertText("zz");
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(changes, 2);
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
  EXPECT_EQ(view->heightForWidth(25), 36);
  view->textContainerInset = {8, 0, 8, 0};
  EXPECT_EQ(view->heightForWidth(25), 52);
  view->textContainerInset = {0, 0, 0, 0};
  EXPECT_EQ(view->characterIndex({0, 0}), 0u);
  EXPECT_EQ(view->characterIndex({26, 2}), 5u);   // 'b' at x 25…30
  EXPECT_EQ(view->characterIndex({1, 13}), 10u);  // second line starts with "cc"
  EXPECT_EQ(view->characterIndex({500, 500}), 11u);
}

}  // namespace
}  // namespace platform::ui
