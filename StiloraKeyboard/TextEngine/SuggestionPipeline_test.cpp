/*
 * Checks the suggestion steps on hand-made input, without a host, a model or a text checker. The
 * lexicon lookup, the shift helper and the duplicate removal are called directly with small tables
 * of cases. For the whole pipeline, a recorder supplies sources that log each call as a line of
 * text and return scripted records, so a test can compare both the calls made and the suggestions
 * that come out. The lexicon source is the exception: it logs the call and then runs the real
 * lookup. Answers must be scripted before the pipeline runs, and the log grows until a test clears
 * it.
 */
#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace stilora {
namespace {

using platform::host::AutocorrectionType;
using platform::host::Lexicon;
using platform::host::SpellCheckingType;

// Builds input that meets each precondition of the lookup, so a test can break one at a time. The
// range is fixed at three characters before the cursor, which fits the three-letter words used
// here.
LexiconShortcutInput input(std::optional<std::string> word) {
  LexiconShortcutInput in;
  in.word = std::move(word);
  in.range = keyboardkit::Range<keyboardkit::CharacterPosition>(-3, 0);
  in.autocorrectionType = AutocorrectionType::defaultType;
  in.spellCheckingType = SpellCheckingType::defaultType;
  in.characterLayout = true;
  // The first two entries share their typed text, and the first maps to itself, so a lookup that
  // stopped at the first match would find nothing for "omw".
  in.lexicon = std::make_shared<const Lexicon>(Lexicon{{
      {"omw", "omw"},
      {"omw", "On my way!"},
      {"brb", "be right back"},
  }});
  return in;
}

TEST(SystemLexiconReplacementTest, TheFirstEntryTypedAsTheWordAndNotMappedToItself) {
  const auto found = systemLexiconReplacement(input("omw"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->newString, "On my way!");
  EXPECT_EQ(found->previousString, "omw");
  EXPECT_EQ(found->previousRange, (keyboardkit::Range<keyboardkit::CharacterPosition>(-3, 0)));
  EXPECT_EQ(found->replacementAnchor, TextReplacementAnchor::relativeToCursor);
  EXPECT_EQ(found->type, TextReplacementType::systemPrediction());
  EXPECT_EQ(found->score, 0.5f);
  // The lookup leaves the context of the replacement unset.
  EXPECT_FALSE(found->context);
}

// Each case spoils a single field of input that would otherwise succeed, so a failure points at
// the one check named in the message.
TEST(SystemLexiconReplacementTest, EveryMissingPreconditionGivesNone) {
  const struct {
    const char* name;
    void (*change)(LexiconShortcutInput&);
  } cases[] = {
      {"letter case differs", [](LexiconShortcutInput& in) { in.word = "OMW"; }},
      {"no word", [](LexiconShortcutInput& in) { in.word.reset(); }},
      {"no range", [](LexiconShortcutInput& in) { in.range.reset(); }},
      {"autocorrection off",
       [](LexiconShortcutInput& in) { in.autocorrectionType = AutocorrectionType::no; }},
      {"spell checking off",
       [](LexiconShortcutInput& in) { in.spellCheckingType = SpellCheckingType::no; }},
      {"number pad", [](LexiconShortcutInput& in) { in.characterLayout = false; }},
      {"no lexicon yet", [](LexiconShortcutInput& in) { in.lexicon.reset(); }},
      {"no entry", [](LexiconShortcutInput& in) { in.word = "idk"; }},
  };
  for (const auto& c : cases) {
    // Built anew for each case so that the changes do not add up, which would let one broken field
    // hide a missing check for another.
    LexiconShortcutInput in = input("omw");
    c.change(in);
    EXPECT_FALSE(systemLexiconReplacement(in)) << c.name;
  }
  // Traits the host does not answer allow the shortcut.
  LexiconShortcutInput unanswered = input("brb");
  unanswered.autocorrectionType.reset();
  unanswered.spellCheckingType.reset();
  EXPECT_TRUE(systemLexiconReplacement(unanswered));
}

// Sources that record each call and answer what the test scripted.
struct RecordingSources {
  using Records = std::vector<TextReplacement>;
  using WordRange = SuggestionSources::WordRange;

  // The default range matches a three-letter word that ends at the cursor, as in "teh" or "omw".
  // Anchor and score are the same for each record, so tests tell records apart by text, type and
  // range.
  static TextReplacement record(std::string previous, std::string next, TextReplacementType type,
                                WordRange range = WordRange(-3, 0)) {
    return TextReplacement(range, TextReplacementAnchor::relativeToCursor, std::move(previous),
                           std::move(next), type, 1);
  }

  // The functions capture this recorder by address, so it must outlive the returned sources and
  // stay where it is. They read the scripted answers when called and hand out copies, which leaves
  // the script intact for a second run.
  SuggestionSources sources() {
    SuggestionSources s;
    // The two sets differ, as the two models' configurations may, and neither is empty.
    s.correctionAllowedCharacters = "'";
    s.predictionAllowedCharacters = "'-";
    s.initialPredictions = [this] {
      calls.push_back("initial");
      return initial;
    };
    s.userDictionaryCorrection = [this](const auto& word, const auto&) {
      // A dash in the log stands for an absent value, which keeps it distinct from an empty
      // string.
      calls.push_back("dictionary " + word.value_or("-"));
      return dictionary;
    };
    s.systemLexiconReplacement = [this](const LexiconShortcutInput& in) {
      calls.push_back("lexicon " + in.word.value_or("-"));
      // Runs the real lookup, so the lexicon, traits and layout of the snapshot decide the answer
      // here, not the script.
      return systemLexiconReplacement(in);
    };
    s.correctionsList = [this](const std::string& word, WordRange) {
      calls.push_back("list " + word);
      return list;
    };
    s.modelCorrections = [this](const auto& sentence, const auto& word, const auto&,
                                TextReplacementAnchor, bool startsSentence) {
      calls.push_back("correction " + word.value_or("-") + " in <" + sentence.value_or("-") + ">" +
                      (startsSentence ? " starts" : ""));
      return corrections;
    };
    s.modelPredictions = [this](const auto& input, const auto& word, const auto& range, WordRange,
                                bool) {
      // Logs the bounds of the range, or a dash without one, because the model needs a range even
      // where there is no word.
      const std::string span = range ? std::to_string(range->lowerBound().rawValue) + ".." +
                                           std::to_string(range->upperBound().rawValue)
                                     : std::string("-");
      calls.push_back("prediction " + word.value_or("-") + " at " + span + " for <" +
                      input.value_or("-") + ">");
      return predictions;
    };
    s.textCheckerCompletions = [this](const auto&, const auto& word, WordRange, bool suppressed,
                                      bool) {
      calls.push_back("completion " + word.value_or("-") + (suppressed ? " suppressed" : ""));
      return completions;
    };
    s.textCheckerGuesses = [this](const auto& word, WordRange, bool, TextReplacementAnchor,
                                  std::string_view language) {
      calls.push_back("guess " + word.value_or("-") + " " + std::string(language));
      return guesses;
    };
    s.predictionPlaceholders = [this](const auto& previous, WordRange range, bool) {
      calls.push_back("placeholders <" + previous.value_or("-") + "> " +
                      std::to_string(range.lowerBound().rawValue));
      return placeholders;
    };
    return s;
  }

  std::vector<std::string> calls;
  Records initial, corrections, predictions, completions, guesses, placeholders;
  std::optional<TextReplacement> dictionary, list;
};

// The host's traits are left absent, which permits checking, and the language stays at its default
// of "en". A test changes just the fields it is about.
PipelineSnapshot snapshot(std::string before, std::string after = "") {
  PipelineSnapshot s;
  s.before = std::move(before);
  s.after = std::move(after);
  // Mirrors a host that reports text exactly when there is some on either side of the cursor.
  s.hasText = !s.before.empty() || !s.after.empty();
  s.characterLayout = true;
  s.shiftCondition = keyboardkit::ShiftCondition::regular;
  return s;
}

std::vector<std::string> newStrings(const std::vector<TextReplacement>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.newString);
  return out;
}

// Five predictions go in and five come out, so the limit of three does not apply on this path. The
// text after the cursor shows that the part before it alone decides, and the log shows that no
// other source is asked.
TEST(CollectSuggestionsTest, AnEmptyTextBeforeTheCursorGivesEveryInitialPrediction) {
  RecordingSources sources;
  for (const char* word : {"I", "The", "Hi", "Thanks", "Hello"})
    sources.initial.push_back(
        RecordingSources::record("", word, TextReplacementType::localPrediction(), {0, 0}));
  const auto out = collectSuggestions(snapshot("", "after"), sources.sources());
  EXPECT_EQ(newStrings(out), (std::vector<std::string>{"I", "The", "Hi", "Thanks", "Hello"}));
  EXPECT_EQ(sources.calls, std::vector<std::string>{"initial"});
}

TEST(CollectSuggestionsTest, TheSourcesAreAskedInOrderWithTheirOwnWords) {
  RecordingSources sources;
  const auto out = collectSuggestions(snapshot("Yes. I don't kno"), sources.sources());
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(sources.calls, (std::vector<std::string>{
                               "dictionary kno",
                               "lexicon kno",
                               "list kno",
                               "correction kno in <I don't kno>",
                               "prediction kno at -3..0 for <I don't kno>",
                               "completion kno",
                               "guess kno en_US",
                               "placeholders <> 0",
                           }));
  // After a space the corrections list and the model correction are
  // skipped and the word is absent, but the model still gets the cursor as
  // the word's range, so that it can offer the next word.
  sources.calls.clear();
  auto german = snapshot("Ich bin ");
  // The checker is asked with the full name "de_DE", derived from this short code, as "en" gave
  // "en_US" above.
  german.languageCode = "de";
  collectSuggestions(german, sources.sources());
  EXPECT_EQ(sources.calls, (std::vector<std::string>{
                               "dictionary -",
                               "lexicon -",
                               "prediction - at 0..0 for <Ich bin >",
                               "completion - suppressed",
                               "guess - de_DE",
                               "placeholders <> 0",
                           }));
}

// Of the two corrections just "the" is used and "ten" is dropped. "the" then hides the equal
// prediction and the equal completion, while "then" passes. The guess "the" is not filtered by
// text, which gives "the", "then", "the".
TEST(CollectSuggestionsTest, TheModelCorrectionHidesEqualPredictionsButNotGuesses) {
  using T = TextReplacementType;
  RecordingSources sources;
  sources.corrections = {RecordingSources::record("teh", "the", T::localCorrection()),
                         RecordingSources::record("teh", "ten", T::localCorrection())};
  sources.predictions = {RecordingSources::record("teh", "the", T::localPrediction()),
                         RecordingSources::record("teh", "then", T::localPrediction())};
  sources.completions = {RecordingSources::record("teh", "the", T::textCheckerCompletion())};
  // The range ends one character later than that of the correction. With the default range the
  // guess would count as a duplicate and two suggestions would be left.
  sources.guesses = {RecordingSources::record("teh", "the", T::textCheckerGuess(), {-3, 1})};
  const auto out = collectSuggestions(snapshot("teh"), sources.sources());
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(newStrings(out), (std::vector<std::string>{"the", "then", "the"}));
  EXPECT_EQ(out[0].type, T::localCorrection());
  // The guess differs from the correction in its range, so it stays.
  EXPECT_EQ(out[2].type, T::textCheckerGuess());
}

// Five records are collected: "On my way!" from the dictionary and again from the lexicon, "omg",
// "own" and the placeholder "and". Removing the repeat leaves four, and the cut to three then
// drops the placeholder, which came last.
TEST(CollectSuggestionsTest, EqualEntriesAppearOnceAndAtMostThreeLeave) {
  using T = TextReplacementType;
  RecordingSources sources;
  sources.dictionary = RecordingSources::record("omw", "On my way!", T::userDictionaryEntry());
  auto in = snapshot("omw");
  // With the traits absent and a character layout set, the real lookup finds this entry and
  // repeats the dictionary's text over the same range.
  in.lexicon = std::make_shared<const Lexicon>(Lexicon{{{"omw", "On my way!"}}});
  sources.predictions = {RecordingSources::record("omw", "omg", T::localPrediction()),
                         RecordingSources::record("omw", "own", T::localPrediction())};
  sources.placeholders = {RecordingSources::record("", "and", T::predictionPlaceholder(), {0, 0})};
  const auto out = collectSuggestions(in, sources.sources());
  EXPECT_EQ(newStrings(out), (std::vector<std::string>{"On my way!", "omg", "own"}));
  // The dictionary is asked before the lexicon, so its record is the one of the pair that stays.
  EXPECT_EQ(out[0].type, T::userDictionaryEntry());
}

TEST(CollectSuggestionsTest, AHostThatForbidsCheckingGetsNothing) {
  const struct {
    const char* name;
    void (*change)(PipelineSnapshot&);
  } cases[] = {
      {"autocorrection off",
       [](PipelineSnapshot& s) { s.autocorrectionType = AutocorrectionType::no; }},
      {"spell checking off",
       [](PipelineSnapshot& s) { s.spellCheckingType = SpellCheckingType::no; }},
      {"secure entry", [](PipelineSnapshot& s) { s.isSecureTextEntry = true; }},
  };
  for (const auto& c : cases) {
    // The empty text matters because it would otherwise take the early path to the initial
    // predictions. With one scripted below, an empty result shows that the host's refusal is
    // tested first.
    for (const char* before : {"", "hunter"}) {
      RecordingSources sources;
      sources.initial = {RecordingSources::record("", "I", TextReplacementType::localPrediction())};
      auto in = snapshot(before);
      c.change(in);
      EXPECT_TRUE(collectSuggestions(in, sources.sources()).empty()) << c.name;
      // No source may even be asked: an empty result alone would not show that the field's text
      // was kept from them.
      EXPECT_TRUE(sources.calls.empty()) << c.name;
    }
  }
}

// Upper-casing may lengthen the text, as ß becomes SS. Shift also lowers the rest of the first
// piece, so "hELLO" becomes "Hello" while "wORLD" stays. The other conditions, and no condition,
// leave the letters alone, and trimming depends on its own flag in each case.
TEST(ApplyShiftConditionTest, CapsLockUpperCasesAndShiftCapitalisesTheFirstPiece) {
  using keyboardkit::ShiftCondition;
  const struct {
    std::optional<ShiftCondition> condition;
    bool trim;
    const char* in;
    const char* out;
  } cases[] = {
      {ShiftCondition::caps, true, "  straße du ", "STRASSE DU"},
      {ShiftCondition::shift, true, " hELLO wORLD\t", "Hello wORLD"},
      {ShiftCondition::shift, false, "élan vital", "Élan vital"},
      {ShiftCondition::regular, false, " as is ", " as is "},
      {ShiftCondition::numbers, true, " as is ", "as is"},
      {std::nullopt, true, "\tno keys ", "no keys"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applyShiftCondition(c.in, c.condition, c.trim), c.out) << c.in;
}

TEST(RemoveDuplicateSuggestionsTest, KeepsTheFirstOfEqualTextsAndRanges) {
  using T = TextReplacementType;
  // The upper bound is fixed at 0, so the lower bound alone sets the range apart.
  const auto r = [](const char* from, const char* to, int lo, T type) {
    return RecordingSources::record(from, to, type, {lo, 0});
  };
  // The second record differs from the first in type alone and is dropped. The other three differ
  // from it in range, previous text or new text, one each, so four of five remain.
  const auto out = removeDuplicateSuggestions(
      {r("a", "b", -1, T::localPrediction()), r("a", "b", -1, T::textCheckerGuess()),
       r("a", "b", -2, T::localPrediction()), r("x", "b", -1, T::localPrediction()),
       r("a", "c", -1, T::localPrediction())});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].type, T::localPrediction());
  // The second place goes to the record that starts at -2, which shows that the order is kept once
  // the duplicate before it has gone.
  EXPECT_EQ(out[1].previousRange.lowerBound().rawValue, -2);
}

}  // namespace
}  // namespace stilora
