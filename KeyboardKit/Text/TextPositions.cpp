/*
 * Converts character positions to byte offsets in a UTF-8 text and back, and cuts strings at the
 * offsets found. Two private helpers settle what happens outside the text: one reports an absent
 * offset, the other clamps to the nearest end. Functions that return an optional or kNotFound
 * build on the first, the slicing ones on the second. Nothing is kept between calls, so an offset
 * is meaningful only for the text it was computed from.
 */
#include "KeyboardKit/Text/TextPositions.h"

#include <algorithm>

#include "platform/text/Graphemes.h"

namespace keyboardkit {

namespace text = platform::text;

namespace {

// The boundary in front of character n, absent for n < 0 or n > count.
std::optional<StringIndex> boundary(std::string_view text, int64_t n) {
  // Tested before the cast, which would turn -1 into the largest size_t. An n above the count is
  // left to byteOffsetOfCharacter.
  if (n < 0) return std::nullopt;
  return text::byteOffsetOfCharacter(text, static_cast<std::size_t>(n));
}

// The boundary in front of character n with n clamped into 0…count.
StringIndex clampedBoundary(std::string_view text, int64_t n) {
  if (n <= 0) return 0;
  // Negative n is already handled, so an absent boundary here can only mean n is past the count,
  // and the end of the text is the right clamp.
  return boundary(text, n).value_or(text.size());
}

}  // namespace

std::optional<StringIndex> stringIndexForRange(CharacterPosition position, std::string_view text) {
  return boundary(text, position.rawValue);
}

std::optional<StringIndex> stringIndexForCharacter(CharacterPosition position,
                                                   std::string_view text) {
  auto at = boundary(text, position.rawValue);
  // The boundary after the last character equals text.size(), but no character starts there. In
  // "ab" position 2 is absent, and in an empty text so is position 0.
  if (!at || *at == text.size()) return std::nullopt;
  return at;
}

std::optional<StringIndexRange> stringIndexRange(const Range<CharacterPosition>& range,
                                                 std::string_view text) {
  // Both bounds must convert. A range 1 ..< 9 over three characters is absent as a whole, not
  // shortened to fit.
  auto lower = boundary(text, range.lowerBound().rawValue);
  if (!lower) return std::nullopt;
  auto upper = boundary(text, range.upperBound().rawValue);
  if (!upper) return std::nullopt;
  return StringIndexRange(*lower, *upper);
}

Utf16Range nsRange(const Range<CharacterPosition>& range, std::string_view text) {
  auto indices = stringIndexRange(range, text);
  if (!indices) return {Utf16Range::kNotFound, 0};
  auto location = text::utf16OffsetOfByte(text, indices->lowerBound());
  auto end = text::utf16OffsetOfByte(text, indices->upperBound());
  // The length is the difference of two prefix lengths. In "a\U0001F600b" the range 1 ..< 2 spans
  // bytes 1 to 5 and UTF-16 offsets 1 to 3, giving {1, 2}.
  return {static_cast<int64_t>(location), static_cast<int64_t>(end - location)};
}

std::optional<Range<CharacterPosition>> fromStringIndexRange(
    const std::optional<StringIndexRange>& range, std::string_view text) {
  if (!range) return std::nullopt;
  return Range<CharacterPosition>(integerIndex(range->lowerBound(), text),
                                  integerIndex(range->upperBound(), text));
}

int64_t integerIndex(StringIndex index, std::string_view text) {
  return static_cast<int64_t>(text::characterIndexOfByte(text, index));
}

CharacterPosition characterPosition(int64_t n, std::string_view text) {
  return static_cast<int64_t>(text::utf16OffsetOfByte(text, clampedBoundary(text, n)));
}

std::optional<std::string> substringAt(std::string_view text, const Range<CharacterPosition>& at) {
  // stringIndexRange accepts an empty range, so it has to be turned away here.
  if (at.lowerBound().rawValue < 0 || at.isEmpty()) return std::nullopt;
  auto indices = stringIndexRange(at, text);
  if (!indices) return std::nullopt;
  return std::string(
      text.substr(indices->lowerBound(), indices->upperBound() - indices->lowerBound()));
}

std::optional<std::string> character(std::string_view text, CharacterPosition at) {
  if (at.rawValue < 0) return std::nullopt;
  auto found = text::characterAt(text, static_cast<std::size_t>(at.rawValue));
  if (!found) return std::nullopt;
  return std::string(*found);
}

int64_t length(std::string_view text) { return static_cast<int64_t>(text::characterCount(text)); }

bool hasRange(std::string_view text, Utf16Range range) {
  if (range.location == Utf16Range::kNotFound || range.location < 0 || range.length < 0) {
    return false;
  }
  // Compared by subtraction so that the sum below is formed only once it is known not to exceed
  // kNotFound.
  if (range.length > Utf16Range::kNotFound - range.location) return false;
  const auto location = static_cast<std::size_t>(range.location);
  const auto end = static_cast<std::size_t>(range.location + range.length);
  // Each end is tested alone. In "a\U0001F600" {1, 2} passes, while {1, 1} ends between the
  // surrogates and fails.
  return text::byteOffsetOfUtf16(text, location) && text::byteOffsetOfUtf16(text, end);
}

std::string characterAt(std::string_view text, int64_t i) {
  // A real character has at least one byte, so "" can only mean out of range.
  return character(text, i).value_or(std::string());
}

std::string slice(std::string_view text, int64_t lo, int64_t hi) {
  StringIndex lower = clampedBoundary(text, lo);
  StringIndex upper = clampedBoundary(text, hi);
  // With lo above hi the unsigned difference below would wrap to a huge length.
  if (upper <= lower) return {};
  return std::string(text.substr(lower, upper - lower));
}

std::string substringFromIndex(std::string_view text, int64_t i) {
  return std::string(text.substr(clampedBoundary(text, i)));
}

std::string substringToIndex(std::string_view text, int64_t i) {
  // Uses the same clamp as substringFromIndex, so the two results joined give back the text for
  // any i.
  return std::string(text.substr(0, clampedBoundary(text, i)));
}

std::optional<StringIndex> index(std::string_view text, int64_t from) {
  return stringIndexForCharacter(from, text);
}

}  // namespace keyboardkit
