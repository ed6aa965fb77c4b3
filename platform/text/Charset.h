#pragma once

// Conversion between UTF-8 and legacy character sets by name (ICU
// converter names: "ISO8859-1", "UTF-8", "windows-1252", ...), for files
// that declare their own charset.

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// `text` in `charset`; absent when the charset is unknown, `text` is not
// well-formed UTF-8, or a character has no encoding in the charset.
std::optional<std::string> fromUtf8(std::string_view text, std::string_view charset);
// Bytes in `charset` as UTF-8; absent for an unknown charset or bytes that
// are not valid in it.
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset);

}  // namespace platform::text
