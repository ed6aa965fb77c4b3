#pragma once

// The word on either side of a cursor position, for showing the text around
// a suggestion. Positions count characters; white space is any character
// whose first scalar has the White_Space property (line breaks included).

#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/CharacterPosition.h"

namespace stilora {

// The text from the start of the last word that ends before `index` up to
// `index`, the white space between that word and `index` included: in
// "hello world" at 8 it is "wo", in "hello  world" at 7 it is "hello  ".
// Absent when `index` lies outside 0 ..< count (so the end of the text
// gives none) or only white space stands before it; "" at index 0.
std::optional<std::string> wordBefore(std::string_view text, keyboardkit::CursorPosition index);

// The text from `index` through the end of the next word: white space before
// the word included, white space after it not. In "hello world" at 6 it is
// "world". Absent when `index` lies outside 0 ..< count.
std::optional<std::string> wordAfter(std::string_view text, keyboardkit::CursorPosition index);

// A label with its parenthesised part shortened to capital initials:
// "English (United States)" gives "English (US)". The part runs from the
// first "(" that a ")" follows on the same line to the last ")" of that
// line. Left as it is when there is no such part, when the part is empty,
// and when it is all capital letters already ("Portuguese (BR)").
std::string abbreviatingTextInParentheses(std::string_view text);

}  // namespace stilora
