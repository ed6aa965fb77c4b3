#pragma once

// Checks and trimming of UTF-8 bytes that came from outside (HTTP bodies,
// files) before they are treated as text.

#include <string>
#include <string_view>

namespace platform::text {

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// `text` without the white space and newline scalars (Unicode White_Space,
// and the newline set) at its start and end. Ill-formed bytes are kept.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// The UTF-8 form of Unicode scalars; a surrogate or a value past U+10FFFF
// becomes U+FFFD.
std::string fromScalars(std::u32string_view scalars);

}  // namespace platform::text
