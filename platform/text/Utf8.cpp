/*
 * Validates, trims, builds and edits UTF-8 text. Validation and trimming share ICU's decoding
 * macros, which give a negative value for an ill-formed sequence: validation fails on it, trimming
 * stops there. Trimming returns a view into the caller's bytes, which must outlive it, while the
 * building and replacing functions return new strings.
 */
#include "platform/text/Utf8.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "platform/text/CharClass.h"

namespace platform::text {
namespace {

bool isBlank(UChar32 c) {
  // The sign test comes first because a negative value cast to char32_t would turn into a huge
  // number.
  return c >= 0 && (isWhiteSpace(static_cast<char32_t>(c)) || isNewline(static_cast<char32_t>(c)));
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t length = static_cast<int64_t>(bytes.size());
  for (int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int64_t start = 0;
  int64_t end = static_cast<int64_t>(text.size());
  while (start < end) {
    int64_t next = start;
    UChar32 c;
    // Decodes with a copy of the position, so that the first scalar to keep is still in front of
    // `start` when the loop breaks.
    U8_NEXT(s, next, end, c);
    if (!isBlank(c)) break;
    start = next;
  }
  // Bounded by `start`, so a text of blanks only, already consumed above, ends as an empty view.
  while (end > start) {
    // A scalar is at most 4 bytes: step back within a small window so that
    // ICU's 32-bit offsets suffice for texts of any length.
    const int64_t windowStart = end - start > 4 ? end - 4 : start;
    int32_t previous = static_cast<int32_t>(end - windowStart);
    UChar32 c;
    U8_PREV(s + windowStart, 0, previous, c);
    if (!isBlank(c)) break;
    end = windowStart + previous;
  }
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t scalar : scalars) {
    // Has to precede the append below, which does not check its value.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0xFFFD;
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t written = 0;
    U8_APPEND_UNSAFE(buffer, written, scalar);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
  }
  return out;
}

std::string replacingOccurrences(std::string_view text, std::string_view target,
                                 std::string_view replacement) {
  // An empty target would be found at `from` again and again without moving it, and the loop would
  // not end.
  if (target.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search resumes behind the replaced target: in "aaa" with target "aa" the match at 0 sets
  // from to 2, and the single "a" left is copied as it is.
  for (size_t at = text.find(target); at != std::string_view::npos; at = text.find(target, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + target.size();
  }
  out.append(text, from);
  return out;
}

}  // namespace platform::text
