#pragma once

// Conversions between character positions and a concrete UTF-8 text, and the
// string operations that take integer character offsets.
//
// A string index is a byte offset into the text that lies on a character
// boundary. Every count is in characters (extended grapheme clusters) unless
// a function says UTF-16. A position outside the text is reported by an
// absent result, by Utf16Range::kNotFound or by clamping, never by failing.
//
// Each call walks the text from its start, so its cost is linear in the
// position. Callers that convert many positions in one text build a
// platform::text::TextIndex once instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "KeyboardKit/Text/Utf16Range.h"
#include "platform/text/Utf16.h"

namespace keyboardkit {

using StringIndex = std::size_t;
using StringIndexRange = Range<StringIndex>;

// The boundary in front of character `position`, for use as a range bound:
// present for 0 ≤ raw ≤ count (count gives the end index, text.size()).
std::optional<StringIndex> stringIndexForRange(CharacterPosition position, std::string_view text);

// The start of character `position`: present only for 0 ≤ raw < count.
std::optional<StringIndex> stringIndexForCharacter(CharacterPosition position,
                                                   std::string_view text);

// The string-index range with the same bounds; present when both bounds lie
// in 0…count. An empty range converts, also at the end of the text.
std::optional<StringIndexRange> stringIndexRange(const Range<CharacterPosition>& range,
                                                 std::string_view text);

// The UTF-16 range that covers the same characters; {kNotFound, 0} when
// stringIndexRange is absent.
Utf16Range nsRange(const Range<CharacterPosition>& range, std::string_view text);

// The character range of a string-index range of `text`; absent when
// `range` is.
std::optional<Range<CharacterPosition>> fromStringIndexRange(
    const std::optional<StringIndexRange>& range, std::string_view text);

// The number of characters from the start of `text` to `index`. An index
// inside a character counts only the characters before it; one past the end
// counts all.
int64_t integerIndex(StringIndex index, std::string_view text);

// The number of UTF-16 code units that the first `n` characters of `text`
// occupy (all of it when n ≥ count; a negative n counts none), returned as a
// CharacterPosition: the one position whose number counts UTF-16 units.
CharacterPosition characterPosition(int64_t n, std::string_view text);

// The characters lower ..< upper when 0 ≤ lower < upper ≤ count; absent
// otherwise, also for an empty range.
std::optional<std::string> substringAt(std::string_view text, const Range<CharacterPosition>& at);

// Character `at` when 0 ≤ raw < count.
std::optional<std::string> character(std::string_view text, CharacterPosition at);

// The number of characters.
int64_t length(std::string_view text);

using platform::text::utf16Length;

// True when `range` converts to string indices of `text`: false for
// kNotFound, negative values, a range past the UTF-16 length, and a bound
// between the two units of a surrogate pair. A bound inside a character but
// on a scalar boundary converts.
bool hasRange(std::string_view text, Utf16Range range);

// Character i as a one-character string, or "" when i is outside 0 ..< count.
std::string characterAt(std::string_view text, int64_t i);

// The characters between lo and hi after clamping both into 0…count; ""
// when the clamped hi lies below the clamped lo. Never fails.
std::string slice(std::string_view text, int64_t lo, int64_t hi);

// The characters from max(0, min(i, count)) to the end.
std::string substringFromIndex(std::string_view text, int64_t i);

// The first min(count, max(0, i)) characters.
std::string substringToIndex(std::string_view text, int64_t i);

// The start of character `from` when 0 ≤ from < count; absent otherwise
// (the end index is not a character's index).
std::optional<StringIndex> index(std::string_view text, int64_t from);

// The element at `i` when it is one of the container's element indices.
template <typename Container>
auto safeAt(const Container& container, int64_t i)
    -> std::optional<typename Container::value_type> {
  if (i < 0 || static_cast<std::size_t>(i) >= container.size()) return std::nullopt;
  return container[static_cast<std::size_t>(i)];
}

}  // namespace keyboardkit
