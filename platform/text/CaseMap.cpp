/*
 * Maps and compares case through ICU. The mapping functions share mapped(), which supplies the
 * output sink and error status and runs the ICU call it is handed. Comparison takes another path:
 * both texts become UTF-16 and ICU folds them while comparing.
 */
#include "platform/text/CaseMap.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/ustring.h>

#include <string>

#include "platform/text/Utf16.h"
#include "platform/text/detail/Icu.h"

namespace platform::text {

namespace {

icu::StringPiece piece(std::string_view text) {
  // ICU lengths are int32_t, so a text has to stay below 2^31 bytes.
  return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

// ICU's UTF-8 case mappers take a NUL-terminated locale identifier, where
// nullptr means the default locale and "" the root rules.
std::string localeId(std::string_view locale) {
  return std::string(detail::icuLocale(locale).getName());
}

template <typename Map>
std::string mapped(std::string_view text, Map&& map) {
  std::string out;
  // Just a first guess, as mapping can change the length: "istanbul" is 8 bytes, but its Turkish
  // upper case is 9.
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  map(sink, status);
  // Only an allocation failure can fail here; keep the text as it was then.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

std::string uppercased(std::string_view text, std::string_view locale) {
  // Held in a local because the ICU call receives a bare pointer into it.
  std::string id = localeId(locale);
  return mapped(text, [&](icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper(id.c_str(), 0, piece(text), sink, nullptr, status);
  });
}

std::string lowercased(std::string_view text, std::string_view locale) {
  std::string id = localeId(locale);
  return mapped(text, [&](icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8ToLower(id.c_str(), 0, piece(text), sink, nullptr, status);
  });
}

std::string capitalized(std::string_view text, std::string_view locale) {
  std::string id = localeId(locale);
  icu::BreakIterator& words = detail::breakIterator(detail::BreakKind::word, locale);
  return mapped(text, [&](icu::ByteSink& sink, UErrorCode& status) {
    // ICU sets the iterator to the text itself. With options 0 it also lowers the rest of each
    // word, so "wORLD" becomes "World".
    icu::CaseMap::utf8ToTitle(id.c_str(), 0, &words, piece(text), sink, nullptr, status);
  });
}

std::string caseFolded(std::string_view text) {
  return mapped(text, [&](icu::ByteSink& sink, UErrorCode& status) {
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text), sink, nullptr, status);
  });
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  std::u16string left = toUtf16(a);
  std::u16string right = toUtf16(b);
  UErrorCode status = U_ZERO_ERROR;
  // Without U_COMPARE_CODE_POINT_ORDER, UTF-16 units would decide: U+1F600 begins with the
  // surrogate D83D and would sort before U+FF5E, although its code point is higher.
  int32_t order = u_strCaseCompare(left.data(), static_cast<int32_t>(left.size()), right.data(),
                                   static_cast<int32_t>(right.size()),
                                   U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
  // The fallback compares UTF-16 units with case intact, and only the sign of its result has
  // meaning.
  if (U_FAILURE(status)) return left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return caseInsensitiveCompare(a, b) == 0;
}

}  // namespace platform::text
