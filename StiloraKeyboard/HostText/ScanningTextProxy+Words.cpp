// The text around the cursor: the whole visible text, the word at the
// cursor, the word ending there, the sentence around it.
#include <algorithm>
#include <string>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "StiloraKeyboard/TextEngine/HostTextWords.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

namespace text = platform::text;

}  // namespace

// An empty string and no value mean different things here. No value is returned only when the
// contents are empty and the host also reports no text; if the host reports text but shows none of
// it, the result is an empty string.
std::optional<std::string> ScanningTextProxy::currentText() const {
  std::string contents = text_.contents();
  if (contents.empty() && !text_.proxy().hasText()) return std::nullopt;
  return contents;
}

// Shifts the cursor-relative range by the number of characters before the cursor, so that it
// indexes `currentText()`. With "ab cd" before the cursor the shift is 5, and the range -2 to 0
// becomes 3 to 5, which is "cd".
std::optional<std::string> ScanningTextProxy::substring(const RangeFinder& relativeToCursor) const {
  const auto range = relativeToCursor();
  if (!range) return std::nullopt;
  const auto shift = static_cast<int64_t>(text::characterCount(text_.beforeInput()));
  const auto text = currentText();
  if (!text) return std::nullopt;
  return keyboardkit::substringAt(
      *text, Range<CharacterPosition>(range->lowerBound() + shift, range->upperBound() + shift));
}

std::optional<keyboardkit::Range<int64_t>> ScanningTextProxy::currentWordRange(
    std::string_view allowedPunctuation) const {
  // The `stilora::` is needed: inside the class the bare name would find this one-argument member
  // and not the free function.
  return stilora::currentWordRange(text_.beforeInput(), text_.selectedInput(), text_.afterInput(),
                                   allowedPunctuation);
}

// The two sides follow different rules. Forwards, only the selection is read, up to the first
// character that is no word character; backwards, only whitespace stops the walk, so punctuation
// is kept. With "say (hel" before the cursor and nothing selected, the range is -4 to 0, "(hel".
// With no text on either side it is 0 to 0, never absent.
std::optional<keyboardkit::Range<int64_t>> ScanningTextProxy::wordEndingAtCursorRange(
    std::string_view allowedPunctuation) const {
  int64_t hi = 0;
  const std::string selected = text_.selectedInput();
  for (std::string_view c : text::characters(selected)) {
    if (!isWordCharacter(c, allowedPunctuation)) break;
    ++hi;
  }
  int64_t lo = 0;
  const std::string before = text_.beforeInput();
  const auto characters = text::characters(before);
  if (!characters.empty() && !text::isWhitespaceCharacter(characters.back())) {
    for (std::size_t i = characters.size(); i > 0; --i) {
      if (text::isWhitespaceCharacter(characters[i - 1])) break;
      --lo;
    }
  }
  return keyboardkit::Range<int64_t>(lo, hi);
}

std::optional<CurrentWord> ScanningTextProxy::currentWord(
    std::string_view allowedPunctuation) const {
  // Computed once and handed to `substring` through the lambda, so word and range belong together.
  // The returned range stays relative to the cursor.
  const auto range = currentWordRange(allowedPunctuation);
  auto word = substring([&] { return range; });
  if (!word || !range) return std::nullopt;
  return CurrentWord{std::move(*word),
                     Range<CharacterPosition>(range->lowerBound(), range->upperBound())};
}

std::optional<std::string> ScanningTextProxy::wordEndingAtCursor(
    std::string_view allowedPunctuation) const {
  return substring([&] { return wordEndingAtCursorRange(allowedPunctuation); });
}

// True when no letter-like character stands directly on either side of the cursor and `word` holds
// word characters only. `allowedPunctuation` matters only for `word`; punctuation beside the
// cursor never counts as touching. An empty `word` passes the last test.
bool ScanningTextProxy::cursorIsOutsideWord(std::string_view word,
                                            std::string_view allowedPunctuation) const {
  const auto touches = [](std::string_view c) {
    return !c.empty() && !text::isWhitespaceCharacter(c) && !text::isPunctuationCharacter(c);
  };
  const std::string after = text_.afterInput();
  if (touches(text::characterAt(after, 0).value_or(std::string_view()))) return false;
  const std::string before = text_.beforeInput();
  const auto last = text::trailingCharacterBoundaries(before, 1);
  // Two boundaries mean there is a character before the cursor, and the second is where it begins.
  if (last.size() == 2 && touches(std::string_view(before).substr(last[1]))) return false;
  const auto characters = text::characters(word);
  return std::all_of(characters.begin(), characters.end(),
                     [&](std::string_view c) { return isWordCharacter(c, allowedPunctuation); });
}

// With "Hi. How a" before the cursor and "re you? Ok" after it, the start walks back from 9 to 3,
// skips the space to 4, and the end runs to 16: "How are you?", closing mark included.
std::optional<Range<CharacterPosition>> ScanningTextProxy::currentSentenceRange() const {
  const auto text = currentText();
  if (!text) return std::nullopt;
  const std::string before = text_.beforeInput();
  const auto beforeCharacters = text::characters(before);
  auto start = static_cast<int64_t>(beforeCharacters.size());
  while (start > 0 && !keyboardkit::isSentenceEndingPunctuationOrEmoji(
                          beforeCharacters[static_cast<std::size_t>(start - 1)])) {
    --start;
  }
  const auto all = text::characters(*text);
  const auto length = static_cast<int64_t>(all.size());
  while (start < length && text::isWhitespaceCharacter(all[static_cast<std::size_t>(start)])) {
    ++start;
  }
  int64_t end = static_cast<int64_t>(beforeCharacters.size());
  const std::string after = text_.afterInput();
  for (std::string_view c : text::characters(after)) {
    ++end;
    if (keyboardkit::isSentenceEndingPunctuationOrEmoji(c)) break;
  }
  // Characters counted on each side separately can exceed those of the joined text, for example
  // when a combining mark follows the cursor.
  end = std::min(end, length);
  return Range<CharacterPosition>::make(start, end);
}

}  // namespace stilora
