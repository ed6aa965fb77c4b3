#pragma once
// The parts of the host text before the cursor that the model code reads:
// the prediction input (from the last punctuation that may not stand inside
// an input up to the cursor) and the sentence before the cursor. Positions
// count characters of the context's current text; a selection counts as
// text before the cursor.

#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"

namespace stilora {

class HostTextAccess;

std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>> predictionInputRange(
    const HostTextAccess& context, std::string_view allowedCharacters);

std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>> sentenceBeforeCursorRange(
    const HostTextAccess& context);

// The characters of the prediction-input range with every emoji as "$";
// absent without text or for an empty range.
std::optional<std::string> predictionInput(const HostTextAccess& context,
                                           std::string_view allowedCharacters);

// The text's first character is punctuation and none of `allowedCharacters`.
bool isPredictionInputEndingCharacter(std::string_view text, std::string_view allowedCharacters);

// The cursor's character position in the current text: after the text
// before it, in front of any selection.
keyboardkit::CursorPosition cursorInCurrentText(const HostTextAccess& context);

}  // namespace stilora
