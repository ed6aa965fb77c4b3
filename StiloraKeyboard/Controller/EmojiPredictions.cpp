/*
 * Builds the emoji suggestions from two readings of the snapshot. The word at the cursor decides
 * where an emoji goes and what it replaces, while the last word of the last sentence piece decides
 * which emoji are offered. All the refusals come before the source is first asked.
 */
#include "StiloraKeyboard/Controller/EmojiPredictions.h"

#include <algorithm>
#include <string>

#include "KeyboardKit/Text/TextClassification.h"
#include "platform/text/Graphemes.h"

namespace stilora {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;

std::vector<TextReplacement> emojiPredictions(const PipelineSnapshot& snapshot,
                                              const keyboardkit::EmojiSource& source) {
  const SnapshotText text(snapshot);
  auto word = text.currentWord("");
  const std::string& before = snapshot.before;
  // An empty text before the cursor counts as white space, so an emoji there gets no space in
  // front.
  bool afterWhitespace = before.empty();
  if (!before.empty()) {
    // Boundaries count back from the end: bounds[0] is the end of the text and bounds[1] the start
    // of its last character, which keeps a character of several bytes whole.
    const auto bounds = platform::text::trailingCharacterBoundaries(before, 1);
    afterWhitespace = keyboardkit::isWhitespace(before.substr(bounds[1], bounds[0] - bounds[1]));
  }
  const auto pieces =
      keyboardkit::componentsIncludingSeparators(before, keyboardkit::sentenceEndingPunctuation());
  std::vector<std::string> last;
  if (!pieces.empty()) {
    const auto words = keyboardkit::splitIntoWords(pieces.back());
    if (!words.empty()) last.push_back(words.back());
  }
  // Right after white space the word at the cursor is the empty one there,
  // so that the emoji of the word before can be inserted.
  if (!word && afterWhitespace && !before.empty())
    word = CurrentWord{"", Range<CharacterPosition>(0, 0)};
  using platform::host::AutocorrectionType;
  using platform::host::SpellCheckingType;
  // With nothing before the cursor and no word at it, `word` is still absent here, so an empty
  // field gets no suggestions.
  if (!word || snapshot.autocorrectionType == AutocorrectionType::no ||
      snapshot.spellCheckingType == SpellCheckingType::no || !snapshot.characterLayout)
    return {};
  if (std::any_of(last.begin(), last.end(), [](const auto& w) { return keyboardkit::hasEmoji(w); }))
    return {};
  const bool wordHasEmoji = !source.predictedEmojis(std::optional(word->word)).empty();
  std::vector<std::string> longEnough;
  // Counted in characters, not bytes: "ok" is dropped and "tea" is kept.
  for (const auto& w : last)
    if (platform::text::characterCount(w) >= 3) longEnough.push_back(w);
  const auto emoji = source.predictedEmojis(std::optional(longEnough));
  std::vector<TextReplacement> out;
  const auto lower = word->range.lowerBound();
  const auto upper = word->range.upperBound();
  for (size_t i = 0; i < std::min<size_t>(3, emoji.size()); ++i) {
    const std::string& e = emoji[i].emoji;
    if (afterWhitespace) {
      // The range is empty, so nothing is replaced.
      out.emplace_back(Range<CharacterPosition>(lower, lower),
                       TextReplacementAnchor::relativeToCursor, "", e,
                       TextReplacementType::emojiSuggestion(), std::nullopt);
    } else if (wordHasEmoji) {
      out.emplace_back(word->range, TextReplacementAnchor::relativeToCursor, word->word, e,
                       TextReplacementType::emojiSuggestion(), std::nullopt);
    } else {
      // An insertion at the word's end: "coffee" stays, followed by a space and the emoji.
      out.emplace_back(Range<CharacterPosition>(upper, upper),
                       TextReplacementAnchor::relativeToCursor, "", " " + e,
                       TextReplacementType::emojiSuggestion(), std::nullopt);
    }
  }
  return out;
}

}  // namespace stilora
