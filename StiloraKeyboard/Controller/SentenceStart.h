#pragma once
#include <string_view>

namespace stilora {

// Whether the text before the cursor leaves the cursor at the start of a
// sentence, for automatic capitals: after a line break, after sentence-
// ending punctuation and white space (also past a closing quotation mark),
// in an empty field or after white space only; not after a letter or right
// after a full stop.
bool isAtSentenceStart(std::string_view before);

}  // namespace stilora
