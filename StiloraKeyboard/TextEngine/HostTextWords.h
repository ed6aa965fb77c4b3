#pragma once
// The word at the cursor, found in the three parts of the host's text
// window. Shared by the scanning proxy, which reads the window from the
// host, and by the pipeline's snapshot, which carries a copy of it.
#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/TextEngine/HostTextAccess.h"

namespace stilora {

// Not white space, not an emoji, and not punctuation other than
// `allowedPunctuation`.
bool isWordCharacter(std::string_view character, std::string_view allowedPunctuation);

// The span of the word at the cursor relative to it: backwards over word
// characters (stopping after one that white space precedes), forwards over
// the selection and the text after it up to white space.
keyboardkit::Range<int64_t> currentWordRange(std::string_view before, std::string_view selected,
                                             std::string_view after,
                                             std::string_view allowedPunctuation);

// The word of `currentWordRange` with its range; absent when the span is
// empty or there is no text (`hasText` false and the window empty).
std::optional<CurrentWord> currentWordIn(std::string_view before, std::string_view selected,
                                         std::string_view after, bool hasText,
                                         std::string_view allowedPunctuation);

}  // namespace stilora
