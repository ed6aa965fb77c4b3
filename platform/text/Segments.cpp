/*
 * Turns the boundaries that ICU finds into byte ranges and line breaks. Sentences and words share
 * one helper that pairs neighbouring boundaries, and word tokens are a filtered form of the word
 * segments. Line breaks walk the iterator themselves, because they also need its status at each
 * boundary.
 */
#include "platform/text/Segments.h"

#include <unicode/ubrk.h>

#include "platform/text/CharClass.h"
#include "platform/text/detail/Icu.h"

namespace platform::text {

using detail::BreakKind;

namespace {

std::vector<ByteRange> segments(BreakKind kind, std::string_view text, std::string_view locale) {
  std::vector<ByteRange> result;
  std::size_t previous = 0;
  detail::forEachBoundary(detail::breakIterator(kind, locale), text, [&](std::size_t at) {
    // A boundary at 0 makes no empty range. For "Am 3. Mai." the boundaries 6 and 10 give {0, 6}
    // and {6, 10}.
    if (at > previous) result.push_back({previous, at});
    previous = at;
    return true;
  });
  return result;
}

bool holdsLetterOrDigit(std::string_view segment) {
  for (std::size_t at = 0; at < segment.size();) {
    // nextScalar moves `at` forward, which is why the loop has no step of its own.
    char32_t scalar = detail::nextScalar(segment, at);
    if (isLetter(scalar) || isDecimalDigit(scalar)) return true;
  }
  return false;
}

}  // namespace

std::vector<ByteRange> sentenceRanges(std::string_view text, std::string_view locale) {
  return segments(BreakKind::sentence, text, locale);
}

std::vector<ByteRange> wordSegmentRanges(std::string_view text, std::string_view locale) {
  return segments(BreakKind::word, text, locale);
}

std::vector<ByteRange> wordTokenRanges(std::string_view text, std::string_view locale) {
  std::vector<ByteRange> tokens = segments(BreakKind::word, text, locale);
  std::erase_if(tokens, [&](const ByteRange& r) { return !holdsLetterOrDigit(r.of(text)); });
  return tokens;
}

std::vector<LineBreak> lineBreakOpportunities(std::string_view text, std::string_view locale) {
  std::vector<LineBreak> result;
  icu::BreakIterator& iterator = detail::breakIterator(BreakKind::line, locale);
  detail::forEachBoundary(iterator, text, [&](std::size_t at) {
    if (at == 0) return true;
    // The status belongs to the iterator's current position, so it has to be read before the walk
    // moves on.
    int32_t status = iterator.getRuleStatus();
    result.push_back({at, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
    return true;
  });
  return result;
}

}  // namespace platform::text
