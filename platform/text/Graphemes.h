#pragma once

// Characters of UTF-8 text. A character is an extended grapheme cluster
// (UAX #29, from ICU's character break iterator); positions in the text are
// byte offsets that lie on character boundaries.
//
// Ill-formed UTF-8 never fails: each maximal ill-formed byte sequence (in
// practice usually a single byte) reads as one U+FFFD scalar. Texts are
// limited to 2 GiB, the range of ICU's iterator positions.
//
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Byte offsets of every character boundary in order: 0 first and
// text.size() last ({0} for the empty text).
std::vector<std::size_t> characterBoundaries(std::string_view text);

std::size_t characterCount(std::string_view text);

// The characters of `text` in order, as views into it.
std::vector<std::string_view> characters(std::string_view text);

// Byte offset of the boundary in front of character `n`; `n` equal to the
// count gives text.size(). Absent when `n` exceeds the count. Walks only as
// far as `n`.
std::optional<std::size_t> byteOffsetOfCharacter(std::string_view text, std::size_t n);

// Boundaries counted from either end, for callers that look at a few
// characters next to a position in a long text: each walks only as far as
// the characters it returns. Leading: 0 first, then forwards; trailing:
// text.size() first, then backwards. At most `n` + 1 offsets, fewer when
// the text has fewer than `n` characters.
std::vector<std::size_t> leadingCharacterBoundaries(std::string_view text, std::size_t n);
std::vector<std::size_t> trailingCharacterBoundaries(std::string_view text, std::size_t n);

// The nearest character boundary at or before (after) `byteOffset`, which
// must lie on a scalar boundary; offsets past the end give text.size().
// Reads only the text around the offset.
std::size_t characterBoundaryAtOrBefore(std::string_view text, std::size_t byteOffset);
std::size_t characterBoundaryAtOrAfter(std::string_view text, std::size_t byteOffset);

// The character that starts at character `n`, absent past the last one.
std::optional<std::string_view> characterAt(std::string_view text, std::size_t n);

// Number of characters that end at or before `byteOffset` (an offset inside
// a character rounds down to its start; offsets past the end count all).
std::size_t characterIndexOfByte(std::string_view text, std::size_t byteOffset);

bool isCharacterBoundary(std::string_view text, std::size_t byteOffset);

// The Unicode scalars of `text` (U+FFFD for ill-formed bytes).
std::u32string scalars(std::string_view text);

// The first and the last scalar, absent for the empty text.
std::optional<char32_t> firstScalar(std::string_view text);
std::optional<char32_t> lastScalar(std::string_view text);

// Boundaries of one text with their UTF-16 prefix counts, built in one pass,
// for callers that convert many positions in the same text. Character
// indices, byte offsets and UTF-16 offsets convert in O(1) or O(log n).
// Holds no reference to the text.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text);

  std::size_t characterCount() const { return boundaries_.size() - 1; }
  std::size_t byteLength() const { return boundaries_.back(); }
  std::size_t utf16Length() const { return utf16Prefix_.back(); }

  // Byte offset of the boundary in front of character `n` (n == count gives
  // the byte length); absent when n > count.
  std::optional<std::size_t> byteOffset(std::size_t n) const;
  // UTF-16 units in front of character `n`; absent when n > count.
  std::optional<std::size_t> utf16Offset(std::size_t n) const;

  // Number of characters that end at or before `byteOffset`.
  std::size_t characterIndexOfByte(std::size_t byteOffset) const;
  // Number of characters that end at or before `utf16Offset`.
  std::size_t characterIndexOfUtf16(std::size_t utf16Offset) const;

  bool isBoundary(std::size_t byteOffset) const;

  // Byte offset of the boundary in front of character n, unchecked: n must
  // not exceed the count.
  std::size_t boundary(std::size_t n) const { return boundaries_[n]; }

 private:
  // 32 bits suffice (texts stay below 2 GiB) and halve the memory that a
  // long text's index touches.
  std::vector<uint32_t> boundaries_;
  std::vector<uint32_t> utf16Prefix_;
};

}  // namespace platform::text
