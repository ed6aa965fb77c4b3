// The emoji keyboard hosted by the controller, on the virtual clock, and
// the emoji suggestions made from a pipeline snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/Emoji/EmojiKeyboardViewController.h"
#include "StiloraKeyboard/Controller/EmojiPredictions.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"

namespace stilora {
namespace {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using platform::ui::AnimationKind;

class EmojiTest : public testing::ControllerTest {
 protected:
  // The controller makes its emoji keyboard on demand, so the storyboard has to be known before
  // the first tap on the emoji key.
  EmojiTest() { keyboardkit::EmojiKeyboardViewController::registerStoryboard(); }

  // Runs the clock past the work of opening, so the tests begin with the keyboard at rest.
  KeyboardExtensionViewController& start(std::string text) {
    show(withFullAccess(), std::move(text));
    advance(1.1);
    return *controller;
  }
  void settle() { advance(0.5); }

  // The push transitions on the controller's view since the last call.
  std::vector<std::string> pushes() {
    std::vector<std::string> out;
    for (const auto& r : animationLog().ofKind(AnimationKind::transition)) {
      // Transitions on other layers are passed over, so the result speaks of the controller's own
      // view alone.
      if (r.target != controller->view()->layer().get()) continue;
      // The kind, duration and timing are checked here for each push, which leaves only the
      // direction for the tests to compare.
      EXPECT_EQ(r.transitionType, platform::ui::TransitionType::push);
      EXPECT_DOUBLE_EQ(r.duration, 0.175);
      EXPECT_EQ(r.timingFunction, platform::ui::TimingFunctionName::linear);
      out.push_back(r.transitionSubtype);
    }
    // Empties the whole log, other kinds of animation included, so the next call reports only what
    // came after this one.
    animationLog().clear();
    return out;
  }

  double keysHeight() { return controller->keyContainerHeightConstraint()->constant(); }
  double toolbarHeight() { return controller->toolbarHeightConstrait()->constant(); }
  // The height without a numbers row, taken from the same function the controller uses, so the
  // test does not fix a number that depends on the window.
  double letters() {
    return keyboardkit::KeyboardDimensions::charKeyboardHeight(false, controller->viewWindow());
  }
};

TEST_F(EmojiTest, TheEmojiKeyboardTakesThePlaceOfTheKeysAndGivesItBack) {
  start("Hi");
  // Drops whatever was logged while the keyboard opened, before the first call of pushes().
  animationLog().clear();
  controller->emojiKeyTapped();
  auto emoji = controller->emojiViewController();
  ASSERT_TRUE(emoji);
  EXPECT_FALSE(controller->emojiContainer()->isHidden());
  EXPECT_TRUE(controller->keyboardContainer()->isHidden());
  EXPECT_TRUE(controller->toolbarContainer()->isHidden());
  EXPECT_EQ(emoji->view()->superview(), controller->emojiContainer());
  EXPECT_EQ(keysHeight(), 320);
  EXPECT_EQ(toolbarHeight(), 0);
  EXPECT_EQ(pushes(), std::vector<std::string>{platform::ui::TransitionSubtype::fromLeft});
  // The grid fills a moment later.
  EXPECT_FALSE(emoji->emojisLoaded);
  // Just past the 0.01 s delay. Before this the grid is still empty although the keyboard is
  // already on show.
  advance(0.011);
  EXPECT_TRUE(emoji->emojisLoaded);

  // Called directly, as the emoji keyboard would call its delegate.
  controller->didChangeSearchVisibility(true, *emoji);
  EXPECT_TRUE(controller->isShowingEmojiSearch());
  EXPECT_EQ(keysHeight(), letters());
  EXPECT_EQ(toolbarHeight(), 82);
  controller->didChangeSearchVisibility(false, *emoji);
  EXPECT_FALSE(controller->isShowingEmojiSearch());
  EXPECT_EQ(keysHeight(), 320);
  EXPECT_EQ(toolbarHeight(), 0);

  // The search is left open on purpose, to show that going back to the letters also ends it.
  controller->didChangeSearchVisibility(true, *emoji);
  controller->showLetters(*emoji);
  EXPECT_FALSE(controller->isShowingEmojiSearch());
  EXPECT_TRUE(controller->emojiContainer()->isHidden());
  EXPECT_FALSE(controller->keyboardContainer()->isHidden());
  EXPECT_FALSE(controller->toolbarContainer()->isHidden());
  EXPECT_EQ(keysHeight(), letters());
  EXPECT_EQ(toolbarHeight(), 54);
  EXPECT_EQ(pushes(), std::vector<std::string>{platform::ui::TransitionSubtype::fromRight});

  // Shown again: the same keyboard.
  controller->emojiKeyTapped();
  // The same object as before, since a keyboard still embedded in the container is not made again.
  EXPECT_EQ(controller->emojiViewController(), emoji);

  // Not while the keys type into the translate field.
  controller->showLetters(*emoji);
  // While the toolbar translates, the tap on the emoji key is ignored and the container stays
  // hidden.
  toolbar->translating = true;
  controller->emojiKeyTapped();
  EXPECT_TRUE(controller->emojiContainer()->isHidden());
}

TEST_F(EmojiTest, ItsButtonsEditTheHostsText) {
  start("Hi");
  controller->emojiKeyTapped();
  auto emoji = controller->emojiViewController();
  ASSERT_TRUE(emoji);
  controller->insertText("\U0001F600", *emoji);
  settle();
  EXPECT_EQ(app->text(), "Hi\U0001F600");
  // Set by hand, so the check after the deletion proves that deleteBackward() releases it.
  keys->shift = keyboardkit::ShiftCondition::shift;
  controller->deleteBackward(*emoji);
  settle();
  // One step back takes away the whole emoji and not one of the four bytes it has in UTF-8.
  EXPECT_EQ(app->text(), "Hi");
  EXPECT_EQ(keys->shift, keyboardkit::ShiftCondition::regular);

  // The space button twice: a full stop only after a word, and only when
  // the taps come within 1.5 s.
  struct Case {
    const char* before;
    double apart;
    const char* after;
  };
  // After "Hi", two taps 1.2 s apart give "Hi. ". With 2.0 s between them they are two single taps
  // and give two spaces. "Hi." already ends a sentence, so even quick taps add only spaces.
  const Case cases[] = {
      {"Hi", 1.2, "Hi. "},
      {"Hi", 2.0, "Hi  "},
      {"Hi.", 0.3, "Hi.  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.apart));
    app->setText(c.before);
    settle();
    // Forgets the last tap of the case before. Only about 1 s of the clock has passed since then,
    // so the first tap here would otherwise count as the second of a pair.
    emoji->lastSpaceButtonTouch.reset();
    emoji->spaceButtonPressed(nullptr);
    advance(c.apart);
    emoji->spaceButtonPressed(nullptr);
    settle();
    EXPECT_EQ(app->text(), c.after);
  }

  // Clicks play when the setting was never stored.
  const auto before = app->inputClicks().played;
  // The test stores no value for the click setting, so this checks its default.
  controller->playInputClick();
  EXPECT_EQ(app->inputClicks().played, before + 1);
}

TEST_F(EmojiTest, ATappedSuggestionGainsOneUse) {
  start("");
  // A reference and not a copy, so the lambda below sees each new count.
  const auto& counts = keyboardkit::EmojiUsages::usedEmojis();
  const auto usesOfPizza = [&] {
    // There may be no counts at all before the first use, and that reads as zero.
    if (!counts) return int64_t(0);
    const auto found = counts->find("\U0001F355");
    return found == counts->end() ? int64_t(0) : found->second;
  };
  // The counts are shared and may hold earlier uses, so the test compares with this starting
  // value.
  const int64_t before = usesOfPizza();
  controller->recordEmojiUsage("\U0001F355");
  EXPECT_EQ(usesOfPizza(), before + 1);
  controller->recordEmojiUsage("\U0001F355");
  EXPECT_EQ(usesOfPizza(), before + 2);
  // Something that is no emoji of the list counts nothing.
  controller->recordEmojiUsage("pizza");
  EXPECT_EQ(usesOfPizza(), before + 2);
  // Not even an entry with a count of zero may be left behind.
  EXPECT_FALSE(counts && counts->contains("pizza"));
}

TEST_F(EmojiTest, SuggestionsFollowTheWordBeforeTheCursor) {
  start("");  // loads the English emoji list
  const std::string pizza = "\U0001F355";
  using Anchor = TextReplacementAnchor;
  struct Case {
    const char* name;
    const char* before;
    // The text behind the cursor, which can make the word longer than what stands before it.
    const char* after;
    std::vector<TextReplacement> expected;
    // Runs last on a snapshot that would otherwise give suggestions, so each such case turns off a
    // single condition.
    std::function<void(PipelineSnapshot&)> change = nullptr;
  };
  const auto emoji = [](int64_t lo, int64_t hi, std::string previous, std::string next) {
    return TextReplacement(Range<CharacterPosition>(lo, hi), Anchor::relativeToCursor,
                           std::move(previous), std::move(next),
                           TextReplacementType::emojiSuggestion(), std::nullopt);
  };
  // With "pizza" before the cursor and "s" behind it, the range (1, 1) lies behind that letter,
  // and the new text starts with a space, so the result reads "pizzas" and then the emoji. Right
  // after "pizza" the word itself is replaced, and after its space the emoji is just inserted.
  const std::vector<Case> cases{
      {"replaces the word", "I want pizza", "", {emoji(-5, 0, "pizza", pizza)}},
      {"after a word without emoji of its own",
       "I want pizza",
       "s",
       {emoji(1, 1, "", " " + pizza)}},
      {"after the space that follows the word", "I want pizza ", "", {emoji(0, 0, "", pizza)}},
      {"a word of two letters", "I want pi", "", {}},
      {"no autocorrection",
       "I want pizza",
       "",
       {},
       [](PipelineSnapshot& s) { s.autocorrectionType = platform::host::AutocorrectionType::no; }},
      {"no spell checking",
       "I want pizza",
       "",
       {},
       [](PipelineSnapshot& s) { s.spellCheckingType = platform::host::SpellCheckingType::no; }},
      {"numbers shown",
       "I want pizza",
       "",
       {},
       [](PipelineSnapshot& s) { s.characterLayout = false; }},
      {"an emoji typed already",
       "I want pizza"
       "\U0001F355",
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled in by hand, so the suggestions are tested without the host's text or any timing.
    PipelineSnapshot snapshot;
    snapshot.before = c.before;
    snapshot.after = c.after;
    snapshot.hasText = true;
    snapshot.characterLayout = true;
    if (c.change) c.change(snapshot);
    const auto made = emojiPredictions(snapshot, controller->emojiSource());
    EXPECT_EQ(made, c.expected);
    // The emoji have no score, and their ranges count from the cursor. For a case without
    // suggestions this loop does nothing.
    for (const auto& r : made) {
      EXPECT_EQ(r.replacementAnchor, Anchor::relativeToCursor);
      EXPECT_EQ(r.type, TextReplacementType::emojiSuggestion());
      EXPECT_FALSE(r.score);
    }
  }

  // A word with many emoji gives three, in the source's order.
  PipelineSnapshot cats;
  cats.before = "my cat";
  cats.hasText = true;
  cats.characterLayout = true;
  const auto made = emojiPredictions(cats, controller->emojiSource());
  const auto all = controller->emojiSource().predictedEmojis(std::optional<std::string>("cat"));
  // The source must offer more than three, or the limit of three would not be tested at all.
  ASSERT_GT(all.size(), 3u);
  ASSERT_EQ(made.size(), 3u);
  // Comparing place by place shows that the first three are taken and that their order is kept.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(made[i].newString, all[i].emoji);
}

}  // namespace
}  // namespace stilora
