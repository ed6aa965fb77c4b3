/*
 * Turns spell checker answers into at most one suggestion record each. Both sources ask the
 * checker they are given for candidates, then pass these through isRealWord, which always asks the
 * shared checker, and keep the first that survives. Ranges handed to the checker count UTF-16
 * units, whereas the cursor place in a record counts characters. The replacement range comes from
 * the caller and is copied unchanged into the record.
 */
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"

#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

using platform::spellcheck::Utf16Range;

// The checker language of the current keyboard language; a code that names
// none is passed on as it is and finds nothing.
std::string checkerLanguageOf(const std::string& code) {
  // For example "de" becomes "de_DE".
  if (auto language = fromString<KeyboardLanguage>(code)) {
    return std::string(textCheckerLanguage(*language));
  }
  return code;
}

}  // namespace

platform::spellcheck::SpellChecker& sharedTextChecker() {
  static platform::spellcheck::SpellChecker checker;
  return checker;
}

bool isRealWord(std::string_view text, std::string_view language) {
  // Measured in UTF-16 units, not bytes: "é" in UTF-8 is two bytes but one unit.
  Utf16Range whole{0, platform::text::utf16Length(text)};
  // The search starts at 0 over the whole text without wrapping, so one misspelled word makes a
  // sentence fail, while an empty text passes.
  return !sharedTextChecker().rangeOfMisspelledWord(text, whole, 0, false, language);
}

std::vector<TextReplacement> textCheckerCompletions(
    const TextEngineContext& context, const platform::spellcheck::SpellChecker& checker,
    const std::optional<std::string>& text, const std::optional<std::string>& word,
    Range<CharacterPosition> range, bool suppressed, bool atSentenceStart) {
  if (!text || !word || suppressed || atSentenceStart) return {};
  const std::size_t textLength = platform::text::utf16Length(*text);
  const std::size_t wordLength = platform::text::utf16Length(*word);
  // The lengths are unsigned: for "he" and "the", 2 - 3 below would wrap round to a huge location.
  if (wordLength > textLength) return {};
  const std::string language = context.currentLanguageCode();
  // The word is taken as the last units of the text. "das 😀 Hau" has 10 units and "Hau" 3, giving
  // location 7 and length 3. Only lengths are compared here, so the caller must pass a word that
  // really ends the text.
  auto completions = checker.completionsForPartialWordRange(
      Utf16Range{textLength - wordLength, wordLength}, *text, checkerLanguageOf(language));
  if (!completions) return {};
  // The checker lists its best answer first.
  std::optional<std::string> kept;
  for (const auto& completion : *completions) {
    // The plain comparisons come first, so the shared checker is asked only about candidates that
    // could be offered.
    if (completion != *word && completion != *text && isRealWord(completion, language)) {
      kept = completion;
      break;
    }
  }
  if (!kept) return {};
  // A trailing space in the completion is kept: "Haus " under caps becomes "HAUS ".
  return {TextReplacement(range, TextReplacementAnchor::relativeToCursor, *word,
                          context.applyShiftState(*kept, /*trimmingWhitespace=*/false),
                          TextReplacementType::textCheckerCompletion(), 1.0f)};
}

std::vector<TextReplacement> textCheckerGuesses(const TextEngineContext& context,
                                                const platform::spellcheck::SpellChecker& checker,
                                                const std::optional<std::string>& word,
                                                Range<CharacterPosition> range, bool suppressed,
                                                TextReplacementAnchor anchor,
                                                std::string_view language) {
  if (!word || suppressed) return {};
  // The word is checked by itself, so its range starts at 0 wherever it stands in the host's text.
  auto guesses = checker.guessesForWordRange(Utf16Range{0, platform::text::utf16Length(*word)},
                                             *word, language);
  if (!guesses) return {};
  const std::string currentLanguage = context.currentLanguageCode();
  // The checker lists its best answer first.
  std::optional<std::string> kept;
  for (const auto& guess : *guesses) {
    // The guesses were made in the language passed in, which may differ from the current one; a
    // German guess is dropped while English is current.
    if (guess != *word && isRealWord(guess, currentLanguage)) {
      kept = guess;
      break;
    }
  }
  if (!kept) return {};
  std::optional<std::string> text = context.currentText();
  std::optional<CursorPosition> cursor;
  if (text) {
    // Counts the characters before the cursor: "Say helo" before it gives 8. Without a text the
    // cursor stays unset too, as it would have nothing to refer to.
    cursor =
        CursorPosition(static_cast<int64_t>(platform::text::characterCount(context.beforeInput())));
  }
  return {TextReplacement(range, anchor, *word,
                          context.applyShiftState(*kept, /*trimmingWhitespace=*/true),
                          TextReplacementType::textCheckerGuess(), 1.0f, std::move(text), cursor)};
}

}  // namespace stilora
