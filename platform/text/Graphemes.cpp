/*
 * Finds character boundaries in UTF-8 text and converts between character indices, byte offsets
 * and UTF-16 offsets. Walks from the front go through detail::forEachCharacterBoundary, whose
 * callback returns false to stop early. Lookups near an offset or from the end set the thread's
 * ICU break iterator on the text instead. TextIndex stores the boundaries of one walk, so that
 * repeated conversions become array lookups or binary searches.
 */
#include "platform/text/Graphemes.h"

#include <algorithm>

#include "platform/text/detail/Icu.h"

namespace platform::text {

using detail::BreakKind;

namespace {

// The iterator is shared by the functions below on the same thread, so each use must set its own
// text first.
icu::BreakIterator& characterIterator() { return detail::breakIterator(BreakKind::character); }

// Both offsets must lie on scalar boundaries. nextScalar moves `from` forward; a scalar above
// U+FFFF needs a surrogate pair and counts as two units.
std::size_t utf16Units(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t units = 0;
  while (from < to) units += detail::nextScalar(text, from) > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace

std::vector<std::size_t> characterBoundaries(std::string_view text) {
  std::vector<std::size_t> boundaries;
  boundaries.reserve(text.size() + 1);  // untouched pages cost nothing
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    boundaries.push_back(at);
    return true;
  });
  return boundaries;
}

std::size_t characterCount(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t boundaries = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t) {
    ++boundaries;
    return true;
  });
  // There is one more boundary than there are characters: "ab" has 0, 1 and 2.
  return boundaries - 1;
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t previous = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    // The boundary at 0 ends no character, so it only sets the starting point.
    if (at > previous) result.push_back(text.substr(previous, at - previous));
    previous = at;
    return true;
  });
  return result;
}

std::optional<std::size_t> byteOffsetOfCharacter(std::string_view text, std::size_t n) {
  if (n == 0) return 0;
  std::optional<std::size_t> found;
  std::size_t seen = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    // Boundary number n lies in front of character n. For "ab", n = 2 finds the end of the text,
    // while n = 3 meets no boundary and stays absent.
    if (seen++ == n) {
      found = at;
      return false;
    }
    return true;
  });
  return found;
}

std::vector<std::size_t> leadingCharacterBoundaries(std::string_view text, std::size_t n) {
  std::vector<std::size_t> boundaries;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    boundaries.push_back(at);
    // Stops once n + 1 offsets are stored; for n = 0 that is right after the first.
    return boundaries.size() <= n;
  });
  return boundaries;
}

namespace {

// Runs `use(iterator)` with this thread's character iterator set on `text`;
// false when ICU could not take the text (only on allocation failure).
template <typename Use>
bool withCharacterIterator(std::string_view text, Use&& use) {
  // A default string_view has a null data pointer; this gives ICU a valid address for it.
  static const char empty[] = "";
  // The UText lives on the stack and refers to the caller's bytes, so the iterator is used before
  // the close below.
  UText ut = UTEXT_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&ut, text.empty() ? empty : text.data(), static_cast<int64_t>(text.size()),
                 &status);
  icu::BreakIterator& iterator = characterIterator();
  if (U_SUCCESS(status)) iterator.setText(&ut, status);
  const bool ok = U_SUCCESS(status);
  // ICU's reverse rules find a safe point near the offset and run forwards
  // from there, so none of these calls reads the whole text.
  if (ok) use(iterator);
  utext_close(&ut);
  return ok;
}

}  // namespace

std::vector<std::size_t> trailingCharacterBoundaries(std::string_view text, std::size_t n) {
  std::vector<std::size_t> boundaries{text.size()};
  if (text.empty() || n == 0) return boundaries;
  const bool ok = withCharacterIterator(text, [&](icu::BreakIterator& iterator) {
    iterator.last();
    while (boundaries.size() <= n) {
      // For UTF-8 input the iterator's positions are byte offsets and need no conversion. After
      // offset 0 it reports DONE, which ends the loop when the text has fewer than n characters.
      const int32_t at = iterator.previous();
      if (at == icu::BreakIterator::DONE) break;
      boundaries.push_back(static_cast<std::size_t>(at));
    }
  });
  // Without an iterator the whole text counts as one character, so the result still holds two true
  // boundaries.
  if (!ok) boundaries.push_back(0);
  return boundaries;
}

std::size_t characterBoundaryAtOrBefore(std::string_view text, std::size_t byteOffset) {
  if (byteOffset >= text.size()) return text.size();
  if (byteOffset == 0) return 0;
  // Remains the answer if the iterator cannot be set; the start of the text is a boundary in any
  // case.
  std::size_t found = 0;
  withCharacterIterator(text, [&](icu::BreakIterator& iterator) {
    const int32_t at = static_cast<int32_t>(byteOffset);
    found = iterator.isBoundary(at) ? byteOffset : static_cast<std::size_t>(iterator.preceding(at));
  });
  return found;
}

std::size_t characterBoundaryAtOrAfter(std::string_view text, std::size_t byteOffset) {
  if (byteOffset >= text.size()) return text.size();
  if (byteOffset == 0) return 0;
  // The fallback mirrors the function above: the end of the text is a boundary at or after any
  // offset inside it.
  std::size_t found = text.size();
  withCharacterIterator(text, [&](icu::BreakIterator& iterator) {
    const int32_t at = static_cast<int32_t>(byteOffset);
    found = iterator.isBoundary(at) ? byteOffset : static_cast<std::size_t>(iterator.following(at));
  });
  return found;
}

std::optional<std::string_view> characterAt(std::string_view text, std::size_t n) {
  std::optional<std::string_view> found;
  std::size_t seen = 0;
  std::size_t previous = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    if (at == 0) return true;
    // `seen` counts the characters that ended before this boundary, so a match means that
    // character n runs from `previous` to `at`. For "ab" and n = 1 this is the piece from 1 to 2.
    if (seen++ == n) {
      found = text.substr(previous, at - previous);
      return false;
    }
    previous = at;
    return true;
  });
  return found;
}

std::size_t characterIndexOfByte(std::string_view text, std::size_t byteOffset) {
  std::size_t count = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    // Boundaries come in ascending order, so the first one past the offset ends the count.
    if (at > byteOffset) return false;
    if (at > 0) ++count;
    return true;
  });
  return count;
}

bool isCharacterBoundary(std::string_view text, std::size_t byteOffset) {
  // Both ends are boundaries without asking ICU, which also settles the empty text.
  if (byteOffset == 0 || byteOffset == text.size()) return true;
  if (byteOffset > text.size()) return false;
  UErrorCode status = U_ZERO_ERROR;
  // The pointer keeps the UText open until isBoundary has answered.
  detail::UTextPtr ut = detail::openUtf8(text);
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(ut.get(), status);
  return U_SUCCESS(status) && iterator.isBoundary(static_cast<int32_t>(byteOffset));
}

std::u32string scalars(std::string_view text) {
  std::u32string result;
  for (std::size_t at = 0; at < text.size();) result.push_back(detail::nextScalar(text, at));
  return result;
}

std::optional<char32_t> firstScalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t at = 0;
  return detail::nextScalar(text, at);
}

std::optional<char32_t> lastScalar(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Decoding forwards from a few bytes back reads ill-formed bytes the same
  // way as every forward walk; a scalar is at most four bytes long.
  std::size_t at = text.size() > 4 ? text.size() - 4 : 0;
  // The start may fall inside a scalar, but what its leftover bytes decode to is overwritten by
  // later scalars; the last value stays.
  char32_t last = 0;
  while (at < text.size()) last = detail::nextScalar(text, at);
  return last;
}

TextIndex::TextIndex(std::string_view text) {
  // At most one boundary per byte. Reserving that much spares the copies of
  // growing; pages that stay untouched cost nothing.
  boundaries_.reserve(text.size() + 1);
  utf16Prefix_.reserve(text.size() + 1);
  std::size_t units = 0;
  std::size_t previous = 0;
  detail::forEachCharacterBoundary(text, [&](std::size_t at) {
    // A one-byte character is one UTF-16 unit and needs no decoding. The first boundary, 0, has
    // length 0 and adds nothing. For "é😀" the offsets become 0, 2, 6 and the prefix counts 0, 1,
    // 3.
    units += at - previous == 1 ? 1 : utf16Units(text, previous, at);
    boundaries_.push_back(static_cast<uint32_t>(at));
    utf16Prefix_.push_back(static_cast<uint32_t>(units));
    previous = at;
    return true;
  });
}

std::optional<std::size_t> TextIndex::byteOffset(std::size_t n) const {
  // The vector has count + 1 entries, so n equal to the count is still valid and gives the byte
  // length.
  if (n >= boundaries_.size()) return std::nullopt;
  return boundaries_[n];
}

std::optional<std::size_t> TextIndex::utf16Offset(std::size_t n) const {
  if (n >= utf16Prefix_.size()) return std::nullopt;
  return utf16Prefix_[n];
}

std::size_t TextIndex::characterIndexOfByte(std::size_t byteOffset) const {
  // Finds the first boundary past the offset; the entry before it starts the character that holds
  // the offset. With boundaries 0, 2 and 6, offset 3 gives index 1. As the first entry is 0, at
  // least one entry is not past the offset and the subtraction cannot wrap.
  auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), byteOffset);
  return static_cast<std::size_t>(after - boundaries_.begin()) - 1;
}

std::size_t TextIndex::characterIndexOfUtf16(std::size_t utf16Offset) const {
  // An offset between the two halves of a surrogate pair rounds down: with prefix counts 0, 1 and
  // 3, offset 2 gives index 1.
  auto after = std::upper_bound(utf16Prefix_.begin(), utf16Prefix_.end(), utf16Offset);
  return static_cast<std::size_t>(after - utf16Prefix_.begin()) - 1;
}

bool TextIndex::isBoundary(std::size_t byteOffset) const {
  // Relies on the ascending order in which the constructor stored the boundaries.
  return std::binary_search(boundaries_.begin(), boundaries_.end(), byteOffset);
}

}  // namespace platform::text
