// Reads arbitrary text as a one-line meaning. Nothing may crash; every entry
// text is non-empty and has no space character (space separators, tab) and
// no bracket at either end.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/Parsing/TextTranslationParser.h"

namespace {

// Line breaks are left out on purpose: the parser's trim keeps them, so an entry may begin or end
// with one.
bool trimmedAway(UChar32 c) {
  return c == '\t' || c == '[' || c == ']' || u_charType(c) == U_SPACE_SEPARATOR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and reused for all later ones, which keeps the single run short.
  static const translationkit::TextTranslationParser owner(
      std::make_shared<translationkit::DialectDataSource>(
          nullptr, platform::text::Locale{"en_US", "en", "US"}));
  static const translationkit::MeaningParser parser(owner);
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto meaning = parser.parseCSVContentString(
      line, translationkit::Dialect::dialects().at(translationkit::DialectKey::de));
  // Text that is no meaning is a normal outcome; the checks below apply only to what the parser
  // accepted.
  if (!meaning) return 0;
  if (meaning->entries.empty()) std::abort();
  for (const auto& entry : meaning->entries) {
    const auto& text = entry.text();
    if (text.empty()) std::abort();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // Whole code points are read, not bytes, since a space can take several: U+2003 takes three in
    // UTF-8.
    int32_t at = 0;
    UChar32 first;
    U8_NEXT(bytes, at, length, first);
    at = length;
    UChar32 last;
    U8_PREV(bytes, 0, at, last);
    // A malformed sequence decodes to a negative value and is not held against the parser.
    if ((first >= 0 && trimmedAway(first)) || (last >= 0 && trimmedAway(last))) std::abort();
  }
  return 0;
}
