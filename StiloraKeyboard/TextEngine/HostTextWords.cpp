/*
 * Finds the word at the cursor in the three parts of the host's text. currentWordRange counts
 * characters, not bytes, outwards from the cursor, which is position 0 at the end of `before`.
 * currentWordIn then shifts that range to the start of the joined text and cuts the word out. The
 * two directions differ: isWordCharacter limits the way back, while white space alone ends the way
 * forward.
 */
#include "StiloraKeyboard/TextEngine/HostTextWords.h"

#include <string>

#include "KeyboardKit/Text/TextPositions.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {

namespace text = platform::text;

bool isWordCharacter(std::string_view character, std::string_view allowedPunctuation) {
  if (text::isWhitespaceCharacter(character)) return false;
  if (text::isPunctuationCharacter(character)) {
    bool allowed = false;
    for (std::string_view c : text::characters(allowedPunctuation)) allowed |= c == character;
    if (!allowed) return false;
  }
  return !text::isEmoji(character);
}

keyboardkit::Range<int64_t> currentWordRange(std::string_view before, std::string_view selected,
                                             std::string_view after,
                                             std::string_view allowedPunctuation) {
  int64_t hi = 0;
  const std::string forward = std::string(selected) + std::string(after);
  for (std::string_view c : text::characters(forward)) {
    if (text::isWhitespaceCharacter(c)) break;
    ++hi;
  }
  int64_t lo = 0;
  const auto characters = text::characters(before);
  if (!characters.empty() && !text::isWhitespaceCharacter(characters.back())) {
    // With "say don't" before the cursor and the apostrophe allowed, this counts back to -5 and
    // stops at the "d", which a space precedes. Without the apostrophe allowed it stops at -1,
    // leaving "t".
    for (std::size_t i = characters.size(); i > 0; --i) {
      if (!isWordCharacter(characters[i - 1], allowedPunctuation)) break;
      --lo;
      if (i >= 2 && text::isWhitespaceCharacter(characters[i - 2])) break;
    }
  }
  return keyboardkit::Range<int64_t>(lo, hi);
}

std::optional<CurrentWord> currentWordIn(std::string_view before, std::string_view selected,
                                         std::string_view after, bool hasText,
                                         std::string_view allowedPunctuation) {
  const std::string whole = std::string(before) + std::string(selected) + std::string(after);
  if (whole.empty() && !hasText) return std::nullopt;
  const auto range = currentWordRange(before, selected, after, allowedPunctuation);
  // Moves the origin from the cursor to the start of the text: with "say don't" before it, the
  // shift is 9 and -5..0 becomes 4..9.
  const auto shift = static_cast<int64_t>(text::characterCount(before));
  auto word = keyboardkit::substringAt(
      whole, Range<CharacterPosition>(range.lowerBound() + shift, range.upperBound() + shift));
  if (!word) return std::nullopt;
  return CurrentWord{std::move(*word),
                     Range<CharacterPosition>(range.lowerBound(), range.upperBound())};
}

}  // namespace stilora
