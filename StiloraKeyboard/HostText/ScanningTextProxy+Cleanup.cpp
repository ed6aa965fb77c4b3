// Removing a space next to punctuation while the user types.
#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {

namespace text = platform::text;

// Acts only when nothing follows the cursor, and takes away at most one whitespace character.
void ScanningTextProxy::removeTrailingSpace() {
  if (!text_.afterInput().empty()) return;
  const std::string before = text_.beforeInput();
  const auto last = text::trailingCharacterBoundaries(before, 1);
  // Fewer than two boundaries mean that there is no character before the cursor.
  if (last.size() < 2 || !text::isWhitespaceCharacter(std::string_view(before).substr(last[1]))) {
    return;
  }
  appendState(States::DeleteBackward{1});
  performNextStep("Direct Delete backward");
  text_.invalidateCachedContext();
}

// Looks at the last three characters. For "word ." they are "d", " " and ".", so the cursor steps
// back over the full stop, deletes the space and steps forward again, leaving "word.".
void ScanningTextProxy::removeSpaceBeforePunctuation() {
  if (!text_.afterInput().empty()) return;
  const std::string before = text_.beforeInput();
  const auto bounds = text::trailingCharacterBoundaries(before, 3);
  // Three characters need four boundaries; shorter texts stay untouched.
  if (bounds.size() < 4) return;
  const std::string_view s = before;
  const std::string_view punctuation = s.substr(bounds[1], bounds[0] - bounds[1]);
  const std::string_view space = s.substr(bounds[2], bounds[1] - bounds[2]);
  const std::string_view word = s.substr(bounds[3], bounds[2] - bounds[3]);
  const auto first = text::firstScalar(word);
  // Requiring a letter or digit in front keeps a space that follows other punctuation.
  if (!first || !text::isAlphanumeric(*first) || !text::isWhitespaceCharacter(space) ||
      !keyboardkit::isPunctuation(punctuation)) {
    return;
  }
  // One job in order, so that the way back waits for the deletion.
  appendStatesInOrder(
      {States::MoveCursorBy{-1, false}, States::DeleteBackward{1}, States::MoveCursorBy{1, false}});
  text_.invalidateCachedContext();
}

}  // namespace stilora
