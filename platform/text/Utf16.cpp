/*
 * Maps between UTF-8 byte offsets and UTF-16 offsets, and converts text both ways, by walking
 * scalar by scalar. A scalar above 0xFFFF counts as two units, any other as one. No index is kept,
 * so the cost of a call grows with the length of text it walks.
 */
#include "platform/text/Utf16.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/text/detail/Icu.h"

namespace platform::text {

std::size_t utf16Length(std::string_view text) { return utf16OffsetOfByte(text, text.size()); }

std::optional<std::size_t> byteOffsetOfUtf16(std::string_view text, std::size_t utf16Offset) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (units < utf16Offset && at < text.size()) {
    units += detail::nextScalar(text, at) > 0xFFFF ? 2 : 1;
  }
  // A surrogate pair makes the count jump over an offset inside it: for a lone emoji and offset 1,
  // units goes from 0 to 2 and the result is absent. The same test catches a text that ended too
  // early.
  if (units != utf16Offset) return std::nullopt;
  return at;
}

std::optional<std::size_t> byteOffsetOfUtf16BeforeEnd(std::string_view text,
                                                      std::size_t utf16Units) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t at = text.size();
  std::size_t units = 0;
  while (units < utf16Units && at > 0) {
    // A scalar is at most four bytes: stepping back within a small window
    // keeps ICU's 32-bit offsets valid in texts of any length.
    const std::size_t windowStart = at > 4 ? at - 4 : 0;
    // `i` counts from windowStart, and the macro moves it back to the start of the scalar. With at
    // = 7 and a four-byte emoji before it, the window starts at 3, i goes from 4 to 0 and at
    // becomes 3.
    int32_t i = static_cast<int32_t>(at - windowStart);
    UChar32 c;
    U8_PREV_OR_FFFD(bytes + windowStart, 0, i, c);
    units += c > 0xFFFF ? 2 : 1;
    at = windowStart + static_cast<std::size_t>(i);
  }
  if (units != utf16Units) return std::nullopt;
  return at;
}

std::size_t utf16OffsetOfByte(std::string_view text, std::size_t byteOffset) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    char32_t scalar = detail::nextScalar(text, next);
    // A scalar counts only once its last byte is covered: with one spanning bytes 3 to 7, offset 5
    // stops at 3.
    if (next > byteOffset) break;
    units += scalar > 0xFFFF ? 2 : 1;
    at = next;
  }
  return units;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, length, c);
    uint8_t buffer[4];
    int32_t written = 0;
    // The unsafe form checks neither value nor room. The decoder above yields only scalars or
    // U+FFFD, which fit in four bytes.
    U8_APPEND_UNSAFE(buffer, written, c);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
  }
  return out;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result, as no scalar has more UTF-16 units than UTF-8 bytes.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = detail::nextScalar(text, at);
    if (c > 0xFFFF) {
      // U+1F600, for example, splits into 0xD83D and 0xDE00.
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace platform::text
