/*
 * Tests the text field controller on its own, made through its storyboard, placed in a window and
 * given a recording delegate. The cases set states or edit the field and then read back the views,
 * the delegate's record and the animation log. They cover the set-up, the look and flag of the
 * states, the move of the translated text, caret steps, change reports and the loss of focus.
 */
#include "StiloraKeyboard/Translate/TranslateTextFieldViewController.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::Rect;
using State = TranslateTextFieldState;

// Stands in for the translate bar. The flag is optional so that a test can tell "never written"
// from "written as false".
struct Bar : TranslateTextFieldViewControllerDelegate {
  std::vector<std::string> changes;
  std::optional<bool> flag;
  void translateTextFieldDidChange(const std::string& text) override { changes.push_back(text); }
  bool isTranslationInputEnabled() const override { return flag.value_or(false); }
  void setTranslationInputEnabled(bool enabled) override { flag = enabled; }
};

// The default member initializers run before the constructor body, so the window and the delegate
// exist when the body uses them.
class TranslateTextFieldTest : public platform::ui::testing::UiTest {
 protected:
  TranslateTextFieldTest() {
    // Must come before the lookup by name below, which relies on this registration.
    registerTranslateTextFieldStoryboard();
    controller = std::dynamic_pointer_cast<TranslateTextFieldViewController>(
        platform::ui::Storyboard::named("TranslateTextFieldViewController")
            .instantiateInitialViewController());
    controller->delegate = bar;
    // Asking for the view loads it and fills the weak outlets, so the two locks below have to come
    // after it.
    window->addSubview(controller->view());
    field = controller->translateTextField.lock();
    label = controller->translatedLabel.lock();
  }
  static Color named(const char* name) { return ColorAsset::named(name).color(); }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
  std::shared_ptr<TranslateTextFieldViewController> controller;
  std::shared_ptr<Bar> bar = std::make_shared<Bar>();
  std::shared_ptr<platform::ui::TextField> field;
  std::shared_ptr<platform::ui::Label> label;
};

TEST_F(TranslateTextFieldTest, TheFieldIsSetUpForTheKeyboardsOwnKeys) {
  EXPECT_EQ(controller->state(), State::disabled);
  EXPECT_EQ(label->textColor(), named("QuorvexBlue"));
  EXPECT_EQ(field->placeholder, std::optional<std::string>("Type something in your language."));
  EXPECT_EQ(field->backgroundColor(), named("DetailViewBackgroundColor"));
  EXPECT_FALSE(controller->view()->isUserInteractionEnabled());
  ASSERT_NE(field->inputView, nullptr);
  EXPECT_TRUE(field->inputView->subviews().empty());
  // The last subview is the front one, so the field lies over the label.
  EXPECT_EQ(controller->view()->subviews().back(), field);
}

TEST_F(TranslateTextFieldTest, EachStateWritesTheFlagAndColoursTheField) {
  struct Case {
    State state;
    std::optional<bool> flag;          // none: left as it was
    const char* text;                  // nullptr: unchanged
    std::optional<const char*> caret;  // "" for clear
  };
  // The order matters: the error row expects nothing new and is compared with what the translating
  // row before it left behind, a false flag, blue text and a clear caret.
  const std::vector<Case> cases = {
      {State::writing, true, "DetailViewLabelColor", "QuorvexBlue"},
      {State::translating, false, "QuorvexBlue", ""},
      {State::writing, true, "DetailViewLabelColor", "QuorvexBlue"},
      {State::translated, false, "DetailViewLabelColor", ""},
      {State::disabled, false, "DetailViewLabelColor", "QuorvexBlue"},
      {State::translating, false, "QuorvexBlue", ""},
      {State::translationError, std::nullopt, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    // Taken before the state is set, as the expected values for columns that say "unchanged".
    const auto before = bar->flag;
    const auto textBefore = field->textColor;
    const auto caretBefore = field->tintColor();
    bar->flag = before;
    controller->setState(c.state);
    EXPECT_EQ(controller->state(), c.state);
    EXPECT_EQ(bar->flag, c.flag ? c.flag : before);
    EXPECT_EQ(field->textColor, c.text ? std::optional<Color>(named(c.text)) : textBefore);
    if (c.caret)
      EXPECT_EQ(field->tintColor(), **c.caret ? named(*c.caret) : Color::clear());
    else
      EXPECT_EQ(field->tintColor(), caretBefore);
    // Reads 9 right after setState, so this relies on the test base running the animation block at
    // once. The other states must be back at 14, also writing or disabled after translated.
    EXPECT_EQ(field->font.pointSize, c.state == State::translated ? 9 : 14);
  }
  // Without a delegate the look still changes.
  controller->delegate.reset();
  // Emptied first, since the loop left it false and a stray write could otherwise go unseen.
  bar->flag.reset();
  controller->setState(State::writing);
  EXPECT_FALSE(bar->flag.has_value());
  EXPECT_EQ(field->tintColor(), named("QuorvexBlue"));
}

TEST_F(TranslateTextFieldTest, TranslatedMovesTheTextUpAndAnErrorResetsTheMove) {
  controller->setState(State::translating);
  // Drops earlier entries so that the count below covers the one animation of translated.
  animationLog().clear();
  controller->setState(State::translated, std::string("Hello world"), false);
  ASSERT_EQ(animationLog().size(), 1u);
  EXPECT_EQ(animationLog()[0].duration, 0.5);
  EXPECT_EQ(field->transform(), AffineTransform::makeTranslation(0, -10));
  EXPECT_EQ(label->transform(), AffineTransform::makeTranslation(0, 5));
  EXPECT_EQ(field->backgroundColor(), Color::clear());
  EXPECT_EQ(label->text(), std::optional<std::string>("Hello world"));

  // The short setState keeps the label's text; what is checked here is that the move, font and
  // background go back while both colours stay as translated set them.
  controller->setState(State::translationError);
  EXPECT_TRUE(field->transform().isIdentity());
  EXPECT_TRUE(label->transform().isIdentity());
  EXPECT_EQ(field->font.pointSize, 14);
  EXPECT_EQ(field->backgroundColor(), named("DetailViewBackgroundColor"));
  EXPECT_EQ(field->tintColor(), Color::clear());  // the caret colour of translated stays
  EXPECT_EQ(field->textColor, named("DetailViewLabelColor"));

  // Translated without a translation leaves the label empty; clearInput
  // empties the field.
  field->setText("Hallo");
  controller->setState(State::translated, std::nullopt, false);
  EXPECT_EQ(label->text().value_or(""), "");
  EXPECT_EQ(field->text(), "Hallo");
  // Two rules in one call: a translation given with a state other than translated is not shown,
  // and clearInput empties "Hallo".
  controller->setState(State::writing, std::string("ignored"), true);
  EXPECT_EQ(label->text().value_or(""), "");
  EXPECT_EQ(field->text(), "");
}

TEST_F(TranslateTextFieldTest, TheCaretMovesByCharactersInsideTheText) {
  struct Case {
    size_t from;
    int64_t offset;
    size_t to;
  };
  // "a😀b": the emoji is one character.
  const std::vector<Case> cases = {
      {1, 0, 1}, {1, 1, 2}, {2, -1, 1}, {0, -1, 0}, {3, 1, 3}, {0, 3, 3}, {3, -3, 0}, {1, 5, 1},
  };
  // Counts as 3 characters, so carets 0 to 3 are valid. From 1 an offset of 5 gives 6 and from 0
  // an offset of -1 gives -1; both leave the caret where it was, not at the nearest end. From 0 an
  // offset of 3 reaches the end and is allowed.
  field->setText("a\U0001F600b");
  for (const Case& c : cases) {
    field->setSelectedRange({c.from, 0});
    controller->moveCursor(c.offset);
    EXPECT_EQ(field->selectedRange(), (platform::ui::TextField::Selection{c.to, 0}))
        << c.from << " " << c.offset;
  }
}

TEST_F(TranslateTextFieldTest, EveryChangeIsReportedAlsoAnEmptyText) {
  // Edits through the field's own input methods, so the editingChanged action is tested along with
  // the report.
  field->insertText("H");
  field->deleteBackward();
  EXPECT_EQ(bar->changes, (std::vector<std::string>{"H", ""}));
  controller->delegate.reset();
  // With the delegate gone the edit must neither crash nor add a third entry.
  field->insertText("x");
  EXPECT_EQ(bar->changes.size(), 2u);
}

TEST_F(TranslateTextFieldTest, TheFieldResignsWhenTheViewDisappears) {
  // Focus has to be gained first, or the last check would pass without the controller doing
  // anything.
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  controller->viewWillDisappear(false);
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
}  // namespace stilora
