// Key events through the controller's key operations, into the simulated
// host's field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"

namespace stilora {
namespace {

using keyboardkit::ShiftCondition;
using platform::host::AutocapitalizationType;
using platform::host::HostConfig;

class KeyInputTest : public testing::ControllerTest {
 protected:
  // Showing the keyboard may already move the shift, so tests that compare it set keys->shift
  // themselves after this call.
  KeyboardExtensionViewController& start(
      std::string text, AutocapitalizationType type = AutocapitalizationType::sentences) {
    HostConfig host;
    host.traits.autocapitalizationType = type;
    show(host, std::move(text));
    advance(1.1);
    return *controller;
  }
  // Lets the proxy's steps and the host's reports run.
  void settle() { advance(0.3); }
};

TEST_F(KeyInputTest, DoubleSpaceEndsTheSentenceOnlyAfterAWord) {
  struct Case {
    const char* before;
    bool shortcut;
    const char* after;
    ShiftCondition shift;
  };
  // "Hello! " is stopped by the sentence-end check and "Hello, " by the punctuation check, so both
  // gain a second space. The last two rows have fewer than two characters, so no word is found.
  // The shift column follows the resulting text: "Hello. " is a sentence start, "Hello  " is not.
  const std::vector<Case> cases{
      {"Hello ", true, "Hello. ", ShiftCondition::shift},
      {"Hello ", false, "Hello  ", ShiftCondition::regular},
      {"Hello! ", true, "Hello!  ", ShiftCondition::shift},
      {"Hello, ", true, "Hello,  ", ShiftCondition::regular},
      {" ", true, "  ", ShiftCondition::shift},
      {"", true, " ", ShiftCondition::shift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("<") + c.before + ">");
    start(c.before);
    // Each row begins in regular, so that the expected shift comes from the space key and not from
    // showing the keyboard.
    keys->shift = ShiftCondition::regular;
    controller->spaceKeyTapped(c.shortcut);
    settle();
    EXPECT_EQ(app->text(), c.after);
    EXPECT_EQ(keys->shift, c.shift);
    EXPECT_FALSE(controller->autocompletionDisabledFromBackspace());
    app->hideKeyboard();
  }
}

TEST_F(KeyInputTest, ReturnInsertsALineBreakUnlessTheTranslateFieldTakesTheKeys) {
  start("Hi");
  // Expanded beforehand, so that the check below proves that Return collapsed it.
  toolbar->expanded = true;
  controller->returnKeyTapped();
  settle();
  EXPECT_EQ(app->text(), "Hi\n");
  EXPECT_FALSE(toolbar->expanded);

  // From here the keys go to the translate field: "Ho", "Ho " after the space, "Ho" after the
  // backspace, then "Hola". Return is ignored, and the host keeps "Hi\n".
  toolbar->translating = true;
  controller->returnKeyTapped();
  controller->insertKeyText("Ho");
  controller->spaceKeyTapped(false);
  controller->backspaceKeyTapped(false);
  controller->insertKeyText("la");
  controller->spaceBarMovedCursor(-1);
  settle();
  EXPECT_EQ(app->text(), "Hi\n");
  EXPECT_EQ(toolbar->translateField, "Hola");
  EXPECT_EQ(toolbar->translateMoves, std::vector<int64_t>{-1});
}

TEST_F(KeyInputTest, BackspaceDeletesCharactersThenWordsAndNotesALetterLeftBehind) {
  start("Hello big world");
  controller->backspaceKeyTapped(false);
  settle();
  EXPECT_EQ(app->text(), "Hello big worl");
  EXPECT_TRUE(controller->autocompletionDisabledFromBackspace());
  // The accelerated delete takes "worl" but leaves the space before it. A space is no letter, so
  // the flag clears.
  controller->backspaceKeyTapped(true);
  settle();
  EXPECT_EQ(app->text(), "Hello big ");
  EXPECT_FALSE(controller->autocompletionDisabledFromBackspace());
  controller->backspaceKeyTapped(true);
  settle();
  EXPECT_EQ(app->text(), "Hello ");
  // A letter is deleted here, yet the flag stays false: what counts is the space that remains, not
  // the character removed.
  controller->insertKeyText("x");
  settle();
  controller->backspaceKeyTapped(false);
  settle();
  EXPECT_FALSE(controller->autocompletionDisabledFromBackspace());
  controller->insertKeyText("ab");
  controller->spaceKeyTapped(false);
  settle();
  EXPECT_FALSE(controller->autocompletionDisabledFromBackspace());
}

TEST_F(KeyInputTest, AutoCapitalisationFollowsTheFieldsType) {
  struct Case {
    AutocapitalizationType type;
    const char* text;
    ShiftCondition from;
    ShiftCondition to;
  };
  using A = AutocapitalizationType;
  using S = ShiftCondition;
  const std::vector<Case> cases{
      {A::none, "", S::regular, S::regular},
      {A::words, "one ", S::regular, S::shift},
      {A::words, "one t", S::shift, S::regular},
      {A::sentences, "One. ", S::regular, S::shift},
      {A::sentences, "One t", S::shift, S::regular},
      {A::sentences, "One, ", S::regular, S::regular},
      {A::allCharacters, "ONE", S::regular, S::shift},
      {A::allCharacters, "ONE", S::caps, S::regular},
      {A::allCharacters, "1", S::numbers, S::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("<") + c.text + "> " + std::to_string(int(c.type)));
    start(c.text, c.type);
    // Set after start(), so that the single update below is what leads from one state to the
    // other.
    keys->shift = c.from;
    controller->updateAutoCapitalization(false);
    EXPECT_EQ(keys->shift, c.to);
    app->hideKeyboard();
  }
}

TEST_F(KeyInputTest, WithAutoCapitalisationOffTheShiftStaysAsItIs) {
  start("One. ");
  shared().setStiloraAutoCapitalization(false);
  keys->shift = ShiftCondition::regular;
  // Even a forced update changes nothing, because the setting is tested before force.
  controller->updateAutoCapitalization(true);
  controller->updateAutoCapitalization(false);
  EXPECT_EQ(keys->shift, ShiftCondition::regular);
  shared().setStiloraAutoCapitalization(true);
  controller->updateAutoCapitalization(true);
  EXPECT_EQ(keys->shift, ShiftCondition::shift);
}

TEST_F(KeyInputTest, ClicksPlayUnlessTheSettingTurnsThemOff) {
  start("");
  // Clears the counts, so that the numbers below come from this test's clicks alone.
  app->resetInputClicks();
  controller->playKeyClick();
  EXPECT_EQ(app->inputClicks().played, 1);
  shared().setStiloraClickSounds(false);
  controller->playKeyClick();
  EXPECT_EQ(app->inputClicks().played, 1);
  // With the setting off, the method returns before it asks the device for a click, so none is
  // counted as dropped either.
  EXPECT_EQ(app->inputClicks().dropped, 0);
}

TEST_F(KeyInputTest, KeyEditsCollapseTheToolbarButSpaceBarMovesDoNot) {
  start("Hello world");
  toolbar->expanded = true;
  controller->spaceBarMovedCursor(-2);
  settle();
  EXPECT_TRUE(toolbar->expanded);
  // The text has 11 characters and the cursor started at its end, so -2 leaves it at 9, between
  // the r and the l.
  EXPECT_EQ(app->cursor(), 9u);
  for (int edit = 0; edit < 3; ++edit) {
    // Expanded again in each round, since the edit before has collapsed it.
    toolbar->expanded = true;
    if (edit == 0) controller->insertKeyText("x");
    if (edit == 1) controller->backspaceKeyTapped(false);
    if (edit == 2) controller->spaceKeyTapped(false);
    settle();
    EXPECT_FALSE(toolbar->expanded) << edit;
  }
  // The three edits act at position 9: the x goes in, the backspace takes it out, and the space
  // stays.
  EXPECT_EQ(app->text(), "Hello wor ld");
  // The shift key re-runs the pipeline; the switch key asks the system.
  controller->shiftKeyTapped(false);
  EXPECT_TRUE(PredictionScheduling::shared().predictionTimer.isValid());
  controller->switchKeyTapped();
  EXPECT_EQ(controller->advanceToNextInputModeCount(), 1);
}

}  // namespace
}  // namespace stilora
