/*
 * Finds the part of the host text that the models read by walking back from the cursor, one
 * character at a time, until a stop rule matches. The prediction input and the sentence share this
 * walk and differ only in their rule. Positions count whole characters, not bytes.
 */
#include "StiloraKeyboard/TextEngine/PredictionInput.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/TextEngine/HostTextAccess.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using Stop = std::function<bool(std::string_view character)>;

// Compares whole characters, so part of a multi-byte one never matches; an empty list matches
// nothing.
bool isOneOf(std::string_view character, std::string_view characters) {
  const auto list = platform::text::characters(characters);
  return std::find(list.begin(), list.end(), character) != list.end();
}

std::optional<Range<CharacterPosition>> rangeBeforeCursor(const HostTextAccess& context,
                                                          const Stop& stop) {
  const auto text = context.currentText();
  if (!text) return std::nullopt;
  const std::string beforeCursor = context.beforeInput() + context.selectedInput();
  const auto walked = platform::text::characters(beforeCursor);
  const auto cursor = static_cast<int64_t>(walked.size());
  int64_t start = cursor;
  // The stopping character stays outside: in "Hello, world" the comma at 5 leaves start at 6.
  for (size_t i = walked.size(); i > 0 && !stop(walked[i - 1]); --i) --start;
  const auto characters = platform::text::characters(*text);
  const auto length = static_cast<int64_t>(characters.size());
  // This looks at the whole text, so it can pass the cursor. With "Hi," before it and " there"
  // after it, start becomes 4 and end 3, and there is no range.
  while (start < length && keyboardkit::isWhitespace(characters[static_cast<size_t>(start)]))
    ++start;
  const int64_t end = std::min(length, cursor);
  return Range<CharacterPosition>::make(start, end);
}

}  // namespace

bool isPredictionInputEndingCharacter(std::string_view text, std::string_view allowedCharacters) {
  auto first = platform::text::characterAt(text, 0);
  return first && keyboardkit::isPunctuation(*first) && !isOneOf(*first, allowedCharacters);
}

std::optional<Range<CharacterPosition>> predictionInputRange(const HostTextAccess& context,
                                                             std::string_view allowedCharacters) {
  // The same rule as in isPredictionInputEndingCharacter; the two must change together.
  return rangeBeforeCursor(context, [&](std::string_view character) {
    return keyboardkit::isPunctuation(character) && !isOneOf(character, allowedCharacters);
  });
}

std::optional<Range<CharacterPosition>> sentenceBeforeCursorRange(const HostTextAccess& context) {
  // An emoji ends a sentence but not a prediction input.
  return rangeBeforeCursor(context, [](std::string_view character) {
    return keyboardkit::isSentenceEndingPunctuationOrEmoji(character);
  });
}

std::optional<std::string> predictionInput(const HostTextAccess& context,
                                           std::string_view allowedCharacters) {
  const auto text = context.currentText();
  const auto range = predictionInputRange(context, allowedCharacters);
  if (!text || !range) return std::nullopt;
  auto input = keyboardkit::substringAt(*text, *range);
  if (!input) return std::nullopt;
  std::string out;
  // One character replaces one, so positions in the input still match the range.
  for (std::string_view character : platform::text::characters(*input))
    out += keyboardkit::isEmoji(character) ? std::string_view("$") : character;
  return out;
}

keyboardkit::CursorPosition cursorInCurrentText(const HostTextAccess& context) {
  return static_cast<int64_t>(platform::text::characterCount(context.beforeInput()));
}

}  // namespace stilora
