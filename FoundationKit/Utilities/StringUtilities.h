#pragma once

// Operations on texts (UTF-8); none changes its argument. A character is a
// grapheme cluster.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundationkit {

// The first character as a text of its own; empty for the empty text.
std::string firstLetter(std::string_view text);
// The last character in the same way.
std::string lastLetter(std::string_view text);

// True when the last character holds a newline (LF, VT, FF, CR, U+0085,
// U+2028, U+2029); CR LF is one character and counts. A newline followed by
// a combining mark does not count: the mark stands alone as the last
// character.
bool endsWithNewLine(std::string_view text);

// True when the whole text is an e-mail address of the simple form
// "local@domain.tld" with a final part of two or more letters.
bool isValidEmail(std::string_view text);

// The text, with "http://" in front unless it starts with "http://" or
// "https://" in any case.
std::string stringByPrependingHTTPScheme(std::string_view text);

// `text`, then `separator` and `other` when `other` is present and not
// empty; `text` alone otherwise.
std::string withAppended(std::string_view text, const std::optional<std::string>& other,
                         std::string_view separator);
// `text`, then `separator` and the element for each element of `others`
// that is not empty.
std::string withAppended(std::string_view text,
                         const std::optional<std::vector<std::string>>& others,
                         std::string_view separator);

// Every occurrence of `replace` replaced by `with` for a user in China
// (`ChinaChecks::isChineseUser`); the text unchanged otherwise.
std::string replacingForChinaIfNeeded(std::string_view text, std::string_view replace,
                                      std::string_view with);

}  // namespace foundationkit
