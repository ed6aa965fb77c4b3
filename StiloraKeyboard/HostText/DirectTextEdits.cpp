/*
 * Turns key presses into edits of the host's text. Deletions and insertions first make the proxy
 * forget its known text and note the time of the key, then append steps to the proxy and have them
 * performed. The context supplies predictions and flags and is usually refreshed at the end, but
 * two early returns skip that.
 */
#include "StiloraKeyboard/HostText/DirectTextEdits.h"

#include <algorithm>

#include "KeyboardKit/Text/TextClassification.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Segments.h"

namespace stilora {
namespace {

namespace text = platform::text;

// Empty when there is no character. The result points into `s`, so it must not outlive that text.
std::string_view lastCharacter(std::string_view s) {
  const auto bounds = text::trailingCharacterBoundaries(s, 1);
  return bounds.size() < 2 ? std::string_view() : s.substr(bounds[1]);
}

bool spaceAfterPunctuation() {
  return sharedappkit::Environment::hasCurrent() &&
         sharedappkit::Environment::current()->settings().local().stiloraSpaceAfterPunctuation();
}

bool autoRemoveSpaces() {
  return sharedappkit::Environment::hasCurrent() &&
         sharedappkit::Environment::current()->settings().shared().stiloraAutoRemoveSpaces();
}

// An empty range at the cursor with no old text makes this replacement a pure insertion.
TextReplacement typed(std::string_view t) {
  return TextReplacement(Range<CharacterPosition>(0, 0), TextReplacementAnchor::relativeToCursor,
                         "", std::string(t), TextReplacementType::userInteraction(), std::nullopt);
}

}  // namespace

bool DirectTextEdits::isWordEnding(std::string_view c) {
  return c == " " || c == "\n" || c == "." || c == "!" || c == "?" || c == ":";
}

bool DirectTextEdits::isSpacingPunctuation(std::string_view c) { return c == "," || c == "."; }

void DirectTextEdits::deleteCharacterBackward() {
  proxy_.forgetKnownText();
  context_.setLastKeyTypeDate(platform::dispatch::Clock::current().wallNow());
  // Read before the deletion, because afterwards the character is gone and its case could not be
  // passed to the refresh.
  const auto last = text::firstScalar(lastCharacter(proxy_.beforeInput()));
  const bool uppercase = last && text::isUppercase(*last) && text::isLetter(*last);
  proxy_.appendState(deleteBackwardStep(1));
  proxy_.performNextStep("Direct Delete backward");
  context_.setLastAppliedTextReplacement(std::nullopt);
  context_.refreshAfterEdit(uppercase);
}

void DirectTextEdits::deleteWordBackward() {
  proxy_.forgetKnownText();
  context_.setLastKeyTypeDate(platform::dispatch::Clock::current().wallNow());
  const std::string before = proxy_.beforeInput();
  // One step is still sent when no text is visible before the cursor; the server check is then
  // rearmed in place of the usual refresh.
  if (before.empty()) {
    proxy_.appendState(deleteBackwardStep(1));
    proxy_.performNextStep("Direct Delete backward");
    context_.rearmServerCheck();
    return;
  }
  const auto words = text::wordTokenRanges(before);
  int64_t n = 0;
  if (!words.empty()) {
    // Counts from the start of the last word to the cursor, so what follows the word goes too: for
    // "one two " the word starts at 4 and "two " gives 4 deletions.
    n = static_cast<int64_t>(
        text::characterCount(std::string_view(before).substr(words.back().begin)));
  }
  // Text without a word, such as only spaces, leaves `n` at 0, and the minimum of 1 still deletes
  // one character.
  for (int64_t i = 0; i < std::max<int64_t>(n, 1); ++i) {
    proxy_.appendState(deleteBackwardStep(1));
    proxy_.performNextStep("Direct Delete backward");
  }
  context_.setLastAppliedTextReplacement(std::nullopt);
  context_.refreshAfterEdit(std::nullopt);
}

void DirectTextEdits::insertTypedText(std::string_view t, bool applySpacePredictionFirst) {
  proxy_.forgetKnownText();
  context_.setLastKeyTypeDate(platform::dispatch::Clock::current().wallNow());
  if (context_.spaceInsertedByPrediction() && t == " ") {
    // The prediction's space stands for this one.
    context_.updateLastSpaceTap();
    // Cleared so that only one typed space is absorbed; the next is inserted as usual.
    context_.setSpaceInsertedByPrediction(false);
    return;
  }
  context_.setLastAppliedTextReplacement(std::nullopt);
  context_.setSpaceInsertedByPrediction(false);
  // Must follow the clearing above, since it may store a new last replacement that would otherwise
  // be lost.
  if (applySpacePredictionFirst) applySpacePrediction(t);
  if (keyboardkit::isSentenceEndingPunctuationOrEmoji(t)) {
    context_.updateCorrections(std::nullopt, false);
    context_.updatePredictions(std::nullopt);
  }
  removeSpacesAutomatically(t);
  // The character the typed text follows: a full stop after a digit is a
  // decimal point and gets no space.
  const auto previous = text::firstScalar(lastCharacter(proxy_.beforeInput()));
  proxy_.appendState(applyReplacementStep(typed(t)));
  proxy_.performNextStep("Direct Insert Text");
  if (keyboardkit::isPunctuation(t) && spaceAfterPunctuation()) {
    // Only the full stop is exempt: "." after "3" gets no cleaning step, while "," after "3" does.
    const bool decimalPoint = t == "." && previous && text::isDecimalDigit(*previous);
    if (!decimalPoint) proxy_.appendState(cleanSpacesStep(true));
  }
  context_.refreshAfterEdit(std::nullopt);
}

void DirectTextEdits::applySpacePrediction(std::string_view t) {
  // Only the first character of the typed text decides, and empty text applies nothing.
  const auto first = text::characterAt(t, 0);
  if (!first || !isWordEnding(*first)) return;
  auto correction = context_.spacePrediction();
  if (!correction) return;
  if (context_.autocompletionDisabledFromBackspace() || context_.keyboardDebugMode() ||
      context_.isSpecialMailHost()) {
    return;
  }
  proxy_.appendStatesInOrder({applyReplacementStep(*correction)});
  context_.clearHighlightPredictionIndex();
  context_.setLastAppliedTextReplacement(*correction);
  context_.trackSpacePredictionApplied();
}

void DirectTextEdits::removeSpacesAutomatically(std::string_view t) {
  if (!autoRemoveSpaces()) return;
  // A typed "," or "." concerns the space before the cursor; white space typed right after one
  // concerns the space before that mark. Other punctuation, such as "!", matches neither case.
  if (keyboardkit::isPunctuation(t) && isSpacingPunctuation(t)) {
    proxy_.removeTrailingSpace();
  } else if (keyboardkit::isWhitespace(t) &&
             isSpacingPunctuation(lastCharacter(proxy_.beforeInput()))) {
    proxy_.removeSpaceBeforePunctuation();
  }
}

}  // namespace stilora
