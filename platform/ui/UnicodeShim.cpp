/*
 * Wraps ICU's break iterators and character properties behind functions that take and return UTF-8
 * and byte offsets. ICU reports positions in UTF-16 units, so breaks translates each one through a
 * table built by utf16ToByteTable. Graphemes and line breaks are cut from those translated
 * positions, and the length and offset conversions read the same kind of table.
 */
#include "platform/ui/UnicodeShim.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace platform::ui::unicode {
namespace {

// Byte offsets of each UTF-16 index of `text` (one past the end included).
std::vector<size_t> utf16ToByteTable(const std::string& utf8) {
  // For "a😀b" the table is 0, 1, a marker, 5, 6: the emoji takes four bytes and two units, and its
  // second unit has no byte offset of its own.
  std::vector<size_t> table;
  size_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t n = static_cast<int32_t>(utf8.size());
  int32_t pos = 0;
  while (pos < n) {
    const int32_t start = pos;
    UChar32 c;
    U8_NEXT(s, pos, n, c);
    // Ill-formed input counts as one replacement character, as in ICU's own conversion, which
    // keeps table indices aligned with its positions.
    if (c < 0) c = 0xfffd;
    table.push_back(static_cast<size_t>(start));
    if (c > 0xffff) table.push_back(static_cast<size_t>(-1));  // inside a pair
    ++i;
  }
  table.push_back(utf8.size());
  return table;
}

std::vector<std::pair<size_t, int32_t>> breaks(const std::string& utf8, bool lines) {
  std::vector<std::pair<size_t, int32_t>> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      lines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
            : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // If ICU cannot supply an iterator the result is empty, so graphemes and lineBreaks return
  // nothing.
  if (U_FAILURE(status) || !it) return out;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  it->setText(text);
  const auto table = utf16ToByteTable(utf8);
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
    size_t byte =
        static_cast<size_t>(p) < table.size() ? table[static_cast<size_t>(p)] : utf8.size();
    out.emplace_back(byte, it->getRuleStatus());
  }
  return out;
}

}  // namespace

std::vector<std::string> graphemes(const std::string& utf8) {
  std::vector<std::string> out;
  const auto b = breaks(utf8, false);
  // The first boundary is the start of the text, so each grapheme spans from one boundary to the
  // next.
  for (size_t i = 1; i < b.size(); ++i)
    out.push_back(utf8.substr(b[i - 1].first, b[i].first - b[i - 1].first));
  return out;
}

bool isWide(const std::string& grapheme) {
  const auto* s = reinterpret_cast<const uint8_t*>(grapheme.data());
  const int32_t n = static_cast<int32_t>(grapheme.size());
  int32_t pos = 0;
  while (pos < n) {
    UChar32 c;
    U8_NEXT(s, pos, n, c);
    // Ill-formed bytes are skipped and cannot make the grapheme wide.
    if (c < 0) continue;
    const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return true;
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
    if (c == 0xfe0f) return true;  // emoji presentation selector
  }
  return false;
}

std::vector<BreakOpportunity> lineBreaks(const std::string& utf8) {
  std::vector<BreakOpportunity> out;
  for (const auto& [offset, status] : breaks(utf8, true)) {
    // The start of the text is a boundary but not a place to begin another line.
    if (offset == 0) continue;
    out.push_back({offset, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
  }
  return out;
}

// The table has one extra entry for the end, hence the subtraction.
size_t utf16Length(const std::string& utf8) { return utf16ToByteTable(utf8).size() - 1; }

size_t byteToUtf16(const std::string& utf8, size_t byteOffset) {
  const auto table = utf16ToByteTable(utf8);
  // Takes the first unit at or after the byte, so an offset inside a character rounds up: byte 3
  // of "a😀b" gives unit 3. Offsets past the end give the length.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] != static_cast<size_t>(-1) && table[i] >= byteOffset) return i;
  return table.size() - 1;
}

size_t utf16ToByte(const std::string& utf8, size_t utf16Offset) {
  const auto table = utf16ToByteTable(utf8);
  if (utf16Offset >= table.size()) return std::string::npos;
  return table[utf16Offset] == static_cast<size_t>(-1) ? std::string::npos : table[utf16Offset];
}

bool isValidUtf8(const std::string& utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t n = static_cast<int32_t>(utf8.size());
  int32_t pos = 0;
  while (pos < n) {
    UChar32 c;
    U8_NEXT(s, pos, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace platform::ui::unicode
