#pragma once

// UTF-16 measures of UTF-8 text, for the places where the host speaks in
// UTF-16 code units (cursor moves, ranges handed to the host field), and
// conversion of host UTF-16 text to UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// Number of UTF-16 code units of `text` (an ill-formed byte sequence counts
// as one U+FFFD, one unit).
std::size_t utf16Length(std::string_view text);

// Byte offset at which UTF-16 offset `utf16Offset` lies. Absent when it is
// past the UTF-16 length or falls between the two units of a surrogate pair.
// Scalar boundaries inside a character convert.
std::optional<std::size_t> byteOffsetOfUtf16(std::string_view text, std::size_t utf16Offset);

// Byte offset that lies `utf16Units` units before the end of `text`, found
// by walking back only that far. Absent when it is before the start or falls
// between the two units of a surrogate pair. Ill-formed bytes read as ICU's
// backward decoder reads them, one U+FFFD (one unit) per sequence.
std::optional<std::size_t> byteOffsetOfUtf16BeforeEnd(std::string_view text,
                                                      std::size_t utf16Units);

// UTF-16 units in front of `byteOffset`; an offset inside a scalar counts
// only the scalars that end at or before it, offsets past the end count all.
std::size_t utf16OffsetOfByte(std::string_view text, std::size_t byteOffset);

// Host UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::u16string toUtf16(std::string_view text);

}  // namespace platform::text
