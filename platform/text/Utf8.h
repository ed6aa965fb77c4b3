#pragma once

// Checks and trimming of UTF-8 bytes that came from outside (HTTP bodies,
// files) before they are treated as text, and the byte-level operations that
// are safe on well-formed UTF-8.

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

// Every occurrence of `target`, left to right and not overlapping, replaced
// by `replacement`; an empty `target` leaves the text as it is. Bytes are
// compared, so a well-formed UTF-8 target only ever matches whole scalars.
std::string replacingOccurrences(std::string_view text, std::string_view target,
                                 std::string_view replacement);

}  // namespace platform::text
