#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/spellcheck/testing/ScriptedSpellChecker.h"

namespace stilora {
namespace {

using platform::spellcheck::testing::ScriptedSpellChecker;
using Words = std::vector<std::string>;
using Shift = testing::FakeTextEngineContext::Shift;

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
  EXPECT_FALSE(isRealWord("a whole sentense", "en"));
  EXPECT_TRUE(isRealWord("Haus", "de"));
  EXPECT_FALSE(isRealWord("Haus", "en"));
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
  const std::vector<Case> cases = {
      {"of two valid ones the second", "say the", "the", {"then", "there"}, false, false, "there"},
      {"the word itself never", "say the", "the", {"then", "the"}, false, false, "then"},
      {"the whole text never", "the", "the", {"then", "the"}, false, false, "then"},
      {"a misspelled completion is dropped",
       "say the",
       "the",
       {"then", "thexq"},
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
    if (c.word) checker.completions[*c.word] = c.completions;
    testing::FakeTextEngineContext context;
    auto records = textCheckerCompletions(context, checker, c.text, c.word, kRange, c.suppressed,
                                          c.atSentenceStart);
    expectOffered(records, c.offered, c.word.value_or(""), TextReplacementAnchor::relativeToCursor,
                  TextReplacementType::textCheckerCompletion(), std::nullopt);
  }
}

TEST(TextCheckerSources, CompletionsAskForTheEndOfTheTextInTheCheckerLanguage) {
  ScriptedSpellChecker checker;
  checker.completions["Hau"] = {"Hauch", "Haus "};
  testing::FakeTextEngineContext context;
  context.languageCode = "de";
  context.shift = Shift::caps;
  auto records = textCheckerCompletions(context, checker, std::string("das 😀 Hau"),
                                        std::string("Hau"), kRange, false, false);
  // "das 😀 " is 7 UTF-16 units.
  ASSERT_EQ(checker.completionQuestions.size(), 1u);
  EXPECT_EQ(checker.completionQuestions[0],
            (ScriptedSpellChecker::Question{{7, 3}, "das 😀 Hau", "de_DE"}));
  // "Haus " is a real word; the shift state applies without trimming.
  ASSERT_EQ(records.size(), 1u);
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
  const std::vector<Case> cases = {
      {"of two valid ones the second", "helo", {"hello", "help"}, false, "help"},
      {"the word itself never", "helo", {"hello", "helo"}, false, "hello"},
      {"a guess the checker flags is dropped", "helo", {"help", "hxllo"}, false, "help"},
      {"none valid", "helo", {"hxllo"}, false, std::nullopt},
      {"suppressed", "helo", {"hello"}, true, std::nullopt},
      {"no word", std::nullopt, {"hello"}, false, std::nullopt},
      {"no answer", "qqq", {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSpellChecker checker;
    if (c.word && !c.guesses.empty()) checker.guesses[*c.word] = c.guesses;
    testing::FakeTextEngineContext context;
    context.before = "Say helo";
    context.after = " there";
    auto records = textCheckerGuesses(context, checker, c.word, kRange, c.suppressed,
                                      TextReplacementAnchor::relativeToKnownText, "en_US");
    expectOffered(records, c.offered, c.word.value_or(""),
                  TextReplacementAnchor::relativeToKnownText,
                  TextReplacementType::textCheckerGuess(), "Say helo there");
    if (c.offered && !records.empty()) {
      EXPECT_EQ(records[0].cursorInContext, CursorPosition(8));
    }
  }
}

TEST(TextCheckerSources, GuessesAreCheckedInTheCurrentLanguage) {
  ScriptedSpellChecker checker;
  // Asked in German while English is current: the German word is not an
  // English one and is dropped.
  checker.guesses["Hauss"] = {"house", "Haus"};
  testing::FakeTextEngineContext context;
  context.shift = Shift::shift;
  auto records = textCheckerGuesses(context, checker, std::string("Hauss"), kRange, false,
                                    TextReplacementAnchor::relativeToCursor, "de_DE");
  ASSERT_EQ(checker.guessQuestions.size(), 1u);
  EXPECT_EQ(checker.guessQuestions[0], (ScriptedSpellChecker::Question{{0, 5}, "Hauss", "de_DE"}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].newString, "House");
  // An empty host without text: no context, no cursor place.
  EXPECT_EQ(records[0].context, std::nullopt);
  EXPECT_EQ(records[0].cursorInContext, std::nullopt);
}

TEST(TextCheckerSources, WithTheSystemChecker) {
  testing::FakeTextEngineContext context;
  context.before = "say Tha";
  auto completions = textCheckerCompletions(context, sharedTextChecker(), std::string("say Tha"),
                                            std::string("Tha"), kRange, false, false);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].newString, "Thant");  // the last of the ten
  auto guesses = textCheckerGuesses(context, sharedTextChecker(), std::string("helo"), kRange,
                                    false, TextReplacementAnchor::relativeToCursor, "en_US");
  ASSERT_EQ(guesses.size(), 1u);
  EXPECT_TRUE(isRealWord(guesses[0].newString, "en"));
}

}  // namespace
}  // namespace stilora
