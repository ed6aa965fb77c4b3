/*
 * Tests the spell checker sources in two ways: with a scripted checker, which fixes the candidates
 * and records the questions, and with the shared checker, whose own ranking is then on trial. Even
 * in the scripted tests the real-word filter asks the shared checker, so made-up candidates must
 * be misspelled for it as well. Most rules are tables of cases run through one loop, and
 * expectOffered compares the resulting records field by field.
 */
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/spellcheck/testing/ScriptedSpellChecker.h"

namespace stilora {
namespace {

using platform::spellcheck::testing::ScriptedSpellChecker;
using Words = std::vector<std::string>;
using Shift = testing::FakeTextEngineContext::Shift;

// The sources copy the range without looking at it, so one value serves words of every length.
const Range<CharacterPosition> kRange(-3, 0);

// The one record a source may give: none when nothing is offered, else its
// fields.
void expectOffered(const std::vector<TextReplacement>& records,
                   const std::optional<std::string>& offered, const std::string& word,
                   TextReplacementAnchor anchor, const TextReplacementType& type,
                   const std::optional<std::string>& context) {
  if (!offered) {
    EXPECT_TRUE(records.empty());
    return;
  }
  // A failed ASSERT leaves only this helper, not the calling test, so a caller that goes on to
  // read the records must check for itself that there is one.
  ASSERT_EQ(records.size(), 1u);
  const TextReplacement& r = records[0];
  EXPECT_EQ(r.previousRange, kRange);
  EXPECT_EQ(r.replacementAnchor, anchor);
  EXPECT_EQ(r.previousString, word);
  EXPECT_EQ(r.newString, *offered);
  EXPECT_EQ(r.type, type);
  EXPECT_EQ(r.score, 1.0f);
  EXPECT_EQ(r.context, context);
}

TEST(TextCheckerSources, IsRealWord) {
  EXPECT_TRUE(isRealWord("house", "en"));
  EXPECT_FALSE(isRealWord("hoose", "en"));
  EXPECT_TRUE(isRealWord("a whole sentence, spelled right.", "en"));
  // The error is in the last word, which shows that the check goes on to the end of the text.
  EXPECT_FALSE(isRealWord("a whole sentense", "en"));
  EXPECT_TRUE(isRealWord("Haus", "de"));
  // The same word passes in German and fails in English, so the answer depends on the language
  // given.
  EXPECT_FALSE(isRealWord("Haus", "en"));
  // There is nothing in an empty text to flag.
  EXPECT_TRUE(isRealWord("", "en"));
}

TEST(TextCheckerSources, CompletionRules) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
    std::optional<std::string> word;
    Words completions;  // what the checker answers for the word
    bool suppressed = false;
    bool atSentenceStart = false;
    std::optional<std::string> offered;
  };
  // Each case that expects nothing because of its arguments still scripts the valid "then", so an
  // empty result can only come from the rule under test. In the whole-text case the word and the
  // text are equal, so "the" is ruled out by both comparisons.
  const std::vector<Case> cases = {
      {"of two valid ones the first", "say the", "the", {"then", "there"}, false, false, "then"},
      {"the word itself never", "say the", "the", {"the", "then"}, false, false, "then"},
      {"the whole text never", "the", "the", {"the", "then"}, false, false, "then"},
      {"a misspelled completion is dropped",
       "say the",
       "the",
       {"thexq", "then"},
       false,
       false,
       "then"},
      {"none valid", "say the", "the", {"the", "thexq"}, false, false, std::nullopt},
      {"at the start of a sentence", "the", "the", {"then"}, false, true, std::nullopt},
      {"suppressed", "say the", "the", {"then"}, true, false, std::nullopt},
      {"no text", std::nullopt, "the", {"then"}, false, false, std::nullopt},
      {"no word", "say the", std::nullopt, {"then"}, false, false, std::nullopt},
      {"a word longer than the text", "he", "the", {"then"}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSpellChecker checker;
    // The script is keyed by the word; a case without a word has nothing to key and must return
    // before any question matters.
    if (c.word) checker.completions[*c.word] = c.completions;
    testing::FakeTextEngineContext context;
    // "thexq" is dropped by the shared checker's verdict, not by the scripted one passed here.
    auto records = textCheckerCompletions(context, checker, c.text, c.word, kRange, c.suppressed,
                                          c.atSentenceStart);
    // Completions carry no host text, so the expected context is absent in every case.
    expectOffered(records, c.offered, c.word.value_or(""), TextReplacementAnchor::relativeToCursor,
                  TextReplacementType::textCheckerCompletion(), std::nullopt);
  }
}

TEST(TextCheckerSources, CompletionsAskForTheEndOfTheTextInTheCheckerLanguage) {
  ScriptedSpellChecker checker;
  // The trailing space in "Haus " is deliberate: it must survive into the record.
  checker.completions["Hau"] = {"Haus ", "Hauch"};
  testing::FakeTextEngineContext context;
  context.languageCode = "de";
  context.shift = Shift::caps;
  auto records = textCheckerCompletions(context, checker, std::string("das 😀 Hau"),
                                        std::string("Hau"), kRange, false, false);
  // "das 😀 " is 7 UTF-16 units.
  ASSERT_EQ(checker.completionQuestions.size(), 1u);
  // The location 7 would be 5 + 1 = 6 if the emoji counted as one character, and 9 if UTF-8 bytes
  // were counted. The language is the checker's "de_DE", not the keyboard's "de".
  EXPECT_EQ(checker.completionQuestions[0],
            (ScriptedSpellChecker::Question{{7, 3}, "das 😀 Hau", "de_DE"}));
  // "Haus " is a real word; the shift state applies without trimming.
  ASSERT_EQ(records.size(), 1u);
  // Caps makes "HAUS " of it, the space still in place.
  EXPECT_EQ(records[0].newString, "HAUS ");
}

TEST(TextCheckerSources, GuessRules) {
  struct Case {
    std::string name;
    std::optional<std::string> word;
    Words guesses;
    bool suppressed = false;
    std::optional<std::string> offered;
  };
  // The suppressed case and the one without a word both list the valid "hello", so only the early
  // return can explain their empty results.
  const std::vector<Case> cases = {
      {"of two valid ones the first", "helo", {"hello", "help"}, false, "hello"},
      {"the word itself never", "helo", {"helo", "hello"}, false, "hello"},
      {"a guess the checker flags is dropped", "helo", {"hxllo", "help"}, false, "help"},
      {"none valid", "helo", {"hxllo"}, false, std::nullopt},
      {"suppressed", "helo", {"hello"}, true, std::nullopt},
      {"no word", std::nullopt, {"hello"}, false, std::nullopt},
      {"no answer", "qqq", {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSpellChecker checker;
    // An empty list is not scripted at all, so "qqq" has no entry in the checker.
    if (c.word && !c.guesses.empty()) checker.guesses[*c.word] = c.guesses;
    testing::FakeTextEngineContext context;
    // The text is split around the cursor: "Say " and "helo" make 8 characters before it, and with
    // " there" the whole context reads "Say helo there".
    context.before = "Say helo";
    context.after = " there";
    // The anchor differs from the one used for completions, which shows that the caller's choice
    // reaches the record.
    auto records = textCheckerGuesses(context, checker, c.word, kRange, c.suppressed,
                                      TextReplacementAnchor::relativeToKnownText, "en_US");
    expectOffered(records, c.offered, c.word.value_or(""),
                  TextReplacementAnchor::relativeToKnownText,
                  TextReplacementType::textCheckerGuess(), "Say helo there");
    // The second condition guards the index below when expectOffered has already failed on an
    // empty result.
    if (c.offered && !records.empty()) {
      EXPECT_EQ(records[0].cursorInContext, CursorPosition(8));
    }
  }
}

TEST(TextCheckerSources, GuessesAreCheckedInTheCurrentLanguage) {
  ScriptedSpellChecker checker;
  // Asked in German while English is current: the German word is not an
  // English one and is dropped.
  checker.guesses["Hauss"] = {"Haus", "house"};
  testing::FakeTextEngineContext context;
  context.shift = Shift::shift;
  auto records = textCheckerGuesses(context, checker, std::string("Hauss"), kRange, false,
                                    TextReplacementAnchor::relativeToCursor, "de_DE");
  ASSERT_EQ(checker.guessQuestions.size(), 1u);
  // The word is asked about alone, from 0 over its 5 units, in the language passed in and not the
  // current one.
  EXPECT_EQ(checker.guessQuestions[0], (ScriptedSpellChecker::Question{{0, 5}, "Hauss", "de_DE"}));
  ASSERT_EQ(records.size(), 1u);
  // "Haus" is dropped as no English word, and shift capitalises the "house" that is left.
  EXPECT_EQ(records[0].newString, "House");
  // An empty host without text: no context, no cursor place.
  EXPECT_EQ(records[0].context, std::nullopt);
  EXPECT_EQ(records[0].cursorInContext, std::nullopt);
}

// The system checker's lists come best first: the kept guess of an
// everyday typo is the word meant, and the kept completion a common word.
TEST(TextCheckerSources, WithTheSystemCheckerTheBestIsKept) {
  // The expected words depend on the ranking of the system checker, so a changed dictionary can
  // make these cases fail without a change in the sources.
  const struct {
    std::string language;  // keyboard language
    std::string word;
    std::string meant;
  } guessCases[] = {
      {"en", "teh", "the"},      {"en", "dont", "don't"},     {"en", "recieve", "receive"},
      {"en", "realy", "really"}, {"de", "Strasse", "Straße"}, {"de", "nciht", "nicht"},
      {"de", "shcon", "schon"},  {"es", "porqe", "porque"},   {"es", "tambien", "también"},
      {"es", "qeu", "que"},
  };
  for (const auto& c : guessCases) {
    SCOPED_TRACE(c.word);
    testing::FakeTextEngineContext context;
    context.languageCode = c.language;
    context.before = "say " + c.word;
    auto guesses =
        textCheckerGuesses(context, sharedTextChecker(), c.word, kRange, false,
                           TextReplacementAnchor::relativeToCursor,
                           textCheckerLanguage(*fromString<KeyboardLanguage>(c.language)));
    ASSERT_EQ(guesses.size(), 1u);
    EXPECT_EQ(guesses[0].newString, c.meant);
  }
  // These rows give the completion that remains after the filter, which need not be the checker's
  // very first answer.
  const struct {
    std::string language;
    std::string word;
    std::string kept;
  } completionCases[] = {
      {"en", "becau", "because"},
      {"en", "tomor", "tomorrow"},
      {"de", "zeit", "Zeiten"},
      {"es", "porq", "porque"},
  };
  for (const auto& c : completionCases) {
    SCOPED_TRACE(c.word);
    testing::FakeTextEngineContext context;
    context.languageCode = c.language;
    context.before = "say " + c.word;
    // The text must end in the partial word: "say becau" has 9 units and "becau" 5, so the checker
    // is asked about location 4, length 5. The checker language is not passed, as it is for
    // guesses, but derived from the context.
    auto completions = textCheckerCompletions(context, sharedTextChecker(), context.before, c.word,
                                              kRange, false, false);
    // Stops before the index below when nothing was offered.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].newString, c.kept);
  }
}

}  // namespace
}  // namespace stilora
