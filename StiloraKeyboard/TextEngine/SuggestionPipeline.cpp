/*
 * Turns a snapshot of the text around the cursor into a short, ranked list of replacements. The
 * main function wraps the snapshot as host text, works out the sentence and the word at the
 * cursor, then asks the sources one after another and appends their answers to one list. That
 * order is the ranking, because removing duplicates keeps the earlier record and the final cut
 * keeps the front. The lexicon lookup is reached through the sources, while the shift helper
 * stands apart. Nothing here writes shared state, but the wrapper refers to the snapshot, which
 * must outlive it.
 */
#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"

#include <algorithm>
#include <string>
#include <utility>

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/HostTextWords.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/TextEngine/ModelInference.h"
#include "StiloraKeyboard/TextEngine/PredictionInput.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {

std::optional<TextReplacement> systemLexiconReplacement(const LexiconShortcutInput& input) {
  if (!input.word || !input.range) return std::nullopt;
  // An absent trait does not compare equal to `no`, so a host that gives no answer does not block
  // the shortcut.
  if (input.autocorrectionType == platform::host::AutocorrectionType::no) return std::nullopt;
  if (input.spellCheckingType == platform::host::SpellCheckingType::no) return std::nullopt;
  if (!input.characterLayout || !input.lexicon) return std::nullopt;
  for (const auto& entry : input.lexicon->entries) {
    // The match is exact, including letter case. An entry mapped to itself is passed over without
    // ending the search, so with omw to omw followed by omw to "On my way!" the second one is
    // returned.
    if (entry.userInput == *input.word && entry.userInput != entry.documentText) {
      return TextReplacement(*input.range, TextReplacementAnchor::relativeToCursor, *input.word,
                             entry.documentText, TextReplacementType::systemPrediction(), 0.5f);
    }
  }
  return std::nullopt;
}

}  // namespace stilora

namespace stilora {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using keyboardkit::ShiftCondition;

// One field set to `no` or marked secure is enough. Absent answers count as permission, including
// an absent secure flag.
bool PipelineSnapshot::hostForbidsChecking() const {
  return autocorrectionType == platform::host::AutocorrectionType::no ||
         spellCheckingType == platform::host::SpellCheckingType::no ||
         isSecureTextEntry.value_or(false);
}

std::optional<std::string> PipelineSnapshot::currentText() const {
  std::string text = before + selected + after;
  // Empty text from a host that does report text is returned as an empty string, so callers can
  // tell an empty field from a silent host.
  if (text.empty() && !hasText) return std::nullopt;
  return text;
}

// Worked out afresh from the three parts on each call, since each set of allowed characters may
// cut a different word at the same cursor.
std::optional<CurrentWord> SnapshotText::currentWord(std::string_view allowedCharacters) const {
  return currentWordIn(snapshot_.before, snapshot_.selected, snapshot_.after, snapshot_.hasText,
                       allowedCharacters);
}

std::string applyShiftCondition(std::string_view text, std::optional<ShiftCondition> condition,
                                bool trimmingWhitespace) {
  std::string out(text);
  if (trimmingWhitespace) {
    const auto first = out.find_first_not_of(" \t");
    const auto last = out.find_last_not_of(" \t");
    // Text of nothing but spaces and tabs has no first kept character and becomes empty; the test
    // also keeps substr from being given npos, which would throw. Line feeds are not trimmed.
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
  }
  if (condition == ShiftCondition::caps) return platform::text::uppercased(out);
  if (condition == ShiftCondition::shift) {
    // For "hELLO wORLD" the end is 5, which gives "Hello" followed by the untouched " wORLD". If
    // untrimmed text starts with a space the end is 0, so the first piece is empty and the rest is
    // returned as it was.
    const auto end = out.find_first_of(" \t\n");
    return platform::text::capitalized(out.substr(0, end)) +
           (end == std::string::npos ? std::string() : out.substr(end));
  }
  return out;
}

std::vector<TextReplacement> removeDuplicateSuggestions(std::vector<TextReplacement> records) {
  std::vector<TextReplacement> kept;
  for (auto& record : records) {
    // Type, score and anchor are not compared, so when two sources offer the same change the
    // record of the one asked first survives with its own type.
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const TextReplacement& earlier) {
      return earlier.previousString == record.previousString &&
             earlier.newString == record.newString &&
             earlier.previousRange.lowerBound().distance(record.previousRange.lowerBound()) == 0 &&
             earlier.previousRange.upperBound().distance(record.previousRange.upperBound()) == 0;
    });
    if (!seen) kept.push_back(std::move(record));
  }
  return kept;
}

std::vector<TextReplacement> collectSuggestions(const PipelineSnapshot& snapshot,
                                                const SuggestionSources& sources) {
  using Records = std::vector<TextReplacement>;
  const SnapshotText host(snapshot);
  const std::optional<std::string> text = host.currentText();
  std::optional<std::string> sentence;
  if (text) {
    if (const auto range = sentenceBeforeCursorRange(host))
      sentence = keyboardkit::substringAt(*text, *range);
  }
  const std::optional<std::string> input =
      predictionInput(host, sources.predictionAllowedCharacters);
  // Looks at the last whole character, not the last byte, so a character of several bytes is
  // classified correctly. The second boundary is where that character starts.
  const auto lastCharacters = platform::text::trailingCharacterBoundaries(snapshot.before, 1);
  const bool afterWhitespace =
      snapshot.before.empty() || (lastCharacters.size() == 2 &&
                                  platform::text::isWhitespaceCharacter(
                                      std::string_view(snapshot.before).substr(lastCharacters[1])));

  // Must come before the initial predictions, or a secure or unchecked field would still be
  // offered them while empty.
  if (snapshot.hostForbidsChecking()) return {};
  // Text after the cursor does not matter here. This return also bypasses the duplicate removal
  // and the limit of three.
  if (snapshot.before.empty()) return sources.initialPredictions();

  // The same cursor is read three times because the dictionary and lexicon, the corrections and
  // the predictions each allow different extra characters inside a word.
  const auto plain = host.currentWord("");
  const auto forCorrection = host.currentWord(sources.correctionAllowedCharacters);
  const auto forPrediction = host.currentWord(sources.predictionAllowedCharacters);
  const auto wordOf = [](const std::optional<CurrentWord>& w) {
    return w ? std::optional<std::string>(w->word) : std::nullopt;
  };
  const auto rangeOf = [](const std::optional<CurrentWord>& w) {
    return w ? std::optional<Range<CharacterPosition>>(w->range) : std::nullopt;
  };
  const bool startsSentence = lastWordStartsSentence(snapshot.before);

  Records all;
  std::vector<std::string> offered;
  // Compares the new text alone, so it hides a record even when its range differs, which the
  // duplicate removal at the end would not do.
  const auto isOffered = [&](const TextReplacement& r) {
    return std::find(offered.begin(), offered.end(), r.newString) != offered.end();
  };
  if (auto r = sources.userDictionaryCorrection(wordOf(plain), rangeOf(plain)))
    all.push_back(std::move(*r));
  LexiconShortcutInput shortcut{wordOf(plain),
                                rangeOf(plain),
                                snapshot.autocorrectionType,
                                snapshot.spellCheckingType,
                                snapshot.characterLayout,
                                snapshot.lexicon};
  if (auto r = sources.systemLexiconReplacement(shortcut)) all.push_back(std::move(*r));
  // An unknown language code falls back to English for the text checker.
  const auto language = fromString<KeyboardLanguage>(snapshot.languageCode);
  const std::string_view checkerLanguage =
      textCheckerLanguage(language.value_or(KeyboardLanguage::english));
  if (!afterWhitespace) {
    if (forCorrection) {
      if (auto r = sources.correctionsList(forCorrection->word, forCorrection->range))
        all.push_back(std::move(*r));
    }
    Records corrections =
        sources.modelCorrections(sentence, wordOf(forCorrection), rangeOf(forCorrection),
                                 TextReplacementAnchor::relativeToCursor, startsSentence);
    if (!corrections.empty()) {
      // The text is copied before the record is moved from on the next line; the other way round
      // an emptied string could be remembered. Further corrections from the model are discarded.
      offered.push_back(corrections.front().newString);
      all.push_back(std::move(corrections.front()));
    }
  }
  const Range<CharacterPosition> atCursor(0, 0);
  // Right after white space the word at the cursor is empty, but its range
  // (the cursor itself) is still there: without it the model would never
  // offer the next word, which is what it is for.
  std::optional<Range<CharacterPosition>> predictionRange = rangeOf(forPrediction);
  if (!predictionRange && text) {
    const auto span = currentWordRange(snapshot.before, snapshot.selected, snapshot.after,
                                       sources.predictionAllowedCharacters);
    predictionRange = Range<CharacterPosition>(span.lowerBound(), span.upperBound());
  }
  for (auto& r : sources.modelPredictions(input, wordOf(forPrediction), predictionRange, atCursor,
                                          startsSentence)) {
    // Predictions are not added to the offered texts, so a completion equal to one of them is left
    // to the duplicate removal, which also wants the same previous text and range.
    if (!isOffered(r)) all.push_back(std::move(r));
  }
  std::vector<std::string> completed;
  // Without a word the source is still called, but told to suppress its answer and given the
  // cursor as a stand-by range.
  for (auto& r : sources.textCheckerCompletions(input, wordOf(forPrediction),
                                                rangeOf(forPrediction).value_or(atCursor),
                                                !forPrediction, startsSentence)) {
    if (isOffered(r)) continue;
    completed.push_back(r.newString);
    all.push_back(std::move(r));
  }
  offered.insert(offered.end(), completed.begin(), completed.end());
  // Guesses skip the test against offered texts: one that repeats the model correction over
  // another range stays in the list.
  for (auto& r : sources.textCheckerGuesses(
           wordOf(forCorrection), rangeOf(forCorrection).value_or(atCursor), !forCorrection,
           TextReplacementAnchor::relativeToCursor, checkerLanguage))
    all.push_back(std::move(r));
  // Asked last, so placeholders fill just the places that the other sources leave free.
  for (auto& r : sources.predictionPlaceholders(std::string(), atCursor, false))
    all.push_back(std::move(r));

  // Duplicates go before the cut so that they do not use up places. With "On my way!" twice, then
  // "omg" and "own", cutting first would leave two suggestions in place of three.
  Records kept = removeDuplicateSuggestions(std::move(all));
  if (kept.size() > 3) kept.erase(kept.begin() + 3, kept.end());
  return kept;
}

}  // namespace stilora
