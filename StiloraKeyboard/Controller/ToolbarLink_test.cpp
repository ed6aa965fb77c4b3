// The keyboard controller with the real toolbar from its storyboard, on the
// virtual clock: the bars' taps reach the host's text, the main button
// opens the toolbar, and the controller's badge states reach the button.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Translate/TranslationLanguages.h"

namespace stilora {
namespace {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using Type = TextReplacementType;
using Button = StiloraButtonViewController;

TextReplacement atCursor(int64_t lo, int64_t hi, std::string previous, std::string next,
                         Type type) {
  return TextReplacement(Range<CharacterPosition>(lo, hi), TextReplacementAnchor::relativeToCursor,
                         std::move(previous), std::move(next), type, 0.5f);
}

class ToolbarLinkTest : public testing::ControllerTest {
 protected:
  // The harness puts a recording toolbar in; these tests want the real one.
  ToolbarLinkTest() { registerToolbarStoryboard(); }

  KeyboardExtensionViewController& start(std::string text) {
    show(withFullAccess(), std::move(text));
    advance(1.1);
    return *controller;
  }
  std::shared_ptr<StiloraToolbarViewController> realToolbar() const {
    for (const auto& child : controller->children())
      if (auto t = std::dynamic_pointer_cast<StiloraToolbarViewController>(child)) return t;
    return nullptr;
  }

  testing::FakeDetailContainerScope containers;
};

TEST_F(ToolbarLinkTest, APredictionTappedOnTheBarIsWrittenIntoTheHostsText) {
  start("I am hap");
  auto toolbar = realToolbar();
  ASSERT_TRUE(toolbar);
  ASSERT_TRUE(controller->stiloraToolbar());
  ASSERT_TRUE(toolbar->predictions);
  // The bar's taps reach the controller through the link it was given.
  EXPECT_EQ(toolbar->delegate().lock().get(), dynamic_cast<StiloraToolbarViewControllerDelegate*>(
                                                  controller->stiloraToolbar().get()));

  controller->stiloraToolbar()->showPredictions(
      {atCursor(-3, 0, "hap", "happy", Type::localPrediction())}, 0.0);
  advance(0.5);
  auto& bar = *toolbar->predictions;
  ASSERT_TRUE(bar.predictions());
  ASSERT_EQ(bar.predictions()->size(), 1u);
  bar.predictionToolbarButtonTapped(*bar.predictButton1);
  advance(2);
  EXPECT_EQ(app->text(), "I am happy ");
}

TEST_F(ToolbarLinkTest, TheMainButtonOpensTheToolbarWithTheControllersChips) {
  start("teh cat");
  auto toolbar = realToolbar();
  ASSERT_TRUE(toolbar && toolbar->stiloraButton && toolbar->corrections);
  auto& seam = *controller->stiloraToolbar();
  EXPECT_FALSE(seam.toolbarExpanded());
  const TextReplacement error = atCursor(-7, -4, "teh", "the", Type::localCorrection());
  seam.showCorrections({error}, {}, false);
  EXPECT_EQ(toolbar->corrections->errors, std::vector<TextReplacement>{error});

  toolbar->stiloraButton->didTapButton();
  advance(1);
  EXPECT_TRUE(toolbar->toolbarExpanded);
  EXPECT_TRUE(seam.toolbarExpanded());

  // The chip's apply goes through the controller's proxy into the host.
  toolbar->corrections->didApplyCorrection(error);
  advance(2);
  EXPECT_EQ(app->text(), "the cat");
}

TEST_F(ToolbarLinkTest, BadgeStatesReachTheMainButtonAndReadBackUnchanged) {
  start("");
  auto toolbar = realToolbar();
  ASSERT_TRUE(toolbar && toolbar->stiloraButton);
  auto& seam = *controller->stiloraToolbar();
  struct Case {
    TopBadgeState state;
    size_t buttonCase;  // index of the button's own state
  };
  const std::vector<Case> cases{
      {{TopBadgeState::Kind::mistakes, 3, true}, 0},
      {{TopBadgeState::Kind::warnings, 2, false}, 1},
      {{TopBadgeState::Kind::none}, 2},
      {{TopBadgeState::Kind::lockedToolbar}, 3},
      {{TopBadgeState::Kind::allClear}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state.kind));
    seam.setTopBadgeState(c.state);
    EXPECT_EQ(toolbar->stiloraButton->topBadgeState().index(), c.buttonCase);
    EXPECT_EQ(seam.topBadgeState(), c.state);
  }
  // The counts and the animated flag survive, which the button's own
  // equality does not look at.
  seam.setTopBadgeState({TopBadgeState::Kind::mistakes, 7, false});
  const auto* mistakes = std::get_if<Button::Mistakes>(&toolbar->stiloraButton->topBadgeState());
  ASSERT_TRUE(mistakes);
  EXPECT_EQ(mistakes->count, 7);
  EXPECT_FALSE(mistakes->animated);
}

// The translate bar's three requests reach the controller: its picker button
// opens the language picker with the bar as the picker's delegate, the
// language chosen there brings its keys and closes the picker, and an
// applied translation is written into the host's text.
TEST_F(ToolbarLinkTest, TheTranslateBarPicksTheKeysLanguageAndInsertsTheTranslation) {
  start("Hi ");
  auto toolbar = realToolbar();
  ASSERT_TRUE(toolbar && toolbar->corrections);
  const auto bar = toolbar->corrections->translateViewController;
  ASSERT_TRUE(bar);

  bar->didTapLanguagePicker();
  EXPECT_EQ(containers.showing(), "TranslateLanguagePickerViewController");
  const auto picker = std::dynamic_pointer_cast<TranslateLanguagePickerViewController>(
      containers.container->embedded);
  ASSERT_TRUE(picker);
  const auto pickerDelegate = picker->delegate.lock();
  ASSERT_EQ(pickerDelegate.get(), static_cast<TranslateLanguagePickerDelegate*>(bar.get()));

  const auto languages = SupportedLanguageForTranslation::supportedLanguages();
  const auto russian = std::find_if(languages.begin(), languages.end(),
                                    [](const auto& language) { return language.key == "ru"; });
  ASSERT_NE(russian, languages.end());
  pickerDelegate->translateLanguagePickerDidSelect(*picker, *russian);
  pickerDelegate->translateLanguagePickerDidTapDone(*picker);
  advance(1);
  EXPECT_EQ(containers.showing(), "");
  const auto letters = std::dynamic_pointer_cast<keyboardkit::CharKeyLayout>(keys->keyLayout());
  ASSERT_TRUE(letters);
  EXPECT_EQ(letters->language(), "ru");
  EXPECT_EQ(letters->configuration().keyRows.at(0).at(0), "й");  // й
  EXPECT_TRUE(keys->numbersLayout() && keys->symbolsLayout());

  const auto barDelegate = bar->delegate.lock();
  ASSERT_TRUE(barDelegate);
  barDelegate->translateViewControllerApply(*bar, "Hello world");
  advance(2);
  EXPECT_EQ(app->text().rfind("Hi Hello world", 0), 0u) << app->text();
}

}  // namespace
}  // namespace stilora
