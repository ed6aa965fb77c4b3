#pragma once

// Shared plumbing of the text layer; not part of its API.

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::text::detail {

struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// A UText over UTF-8 bytes in place: indices that ICU reports through it are
// byte offsets into `text`. The bytes must outlive the UText.
UTextPtr openUtf8(std::string_view text);

// "" is the root locale (ICU would otherwise read "" as the process default).
icu::Locale icuLocale(std::string_view identifier);

enum class BreakKind { character, word, sentence, line };

// This thread's break iterator of the kind for the locale. ICU iterators keep
// position state, so each thread owns its own; callers must finish with the
// iterator before calling anything else that may take the same one.
icu::BreakIterator& breakIterator(BreakKind kind, std::string_view locale = {});

// Runs `visit(byteOffset)` for every boundary of the iterator over `text`,
// 0 and text.size() included. `visit` returns false to stop early.
template <typename Visit>
void forEachBoundary(icu::BreakIterator& iterator, std::string_view text, Visit&& visit) {
  UTextPtr ut = openUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  iterator.setText(ut.get(), status);
  if (U_FAILURE(status)) {
    // Only an allocation failure gets here; fall back to one character.
    if (visit(std::size_t{0}) && !text.empty()) visit(text.size());
    return;
  }
  for (int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next()) {
    if (!visit(static_cast<std::size_t>(at))) break;
  }
}

// Decodes the scalar at `offset` and moves `offset` past it. Ill-formed
// bytes decode as U+FFFD, one per maximal ill-formed subsequence, the same
// way the UTF-8 UText reads them.
inline char32_t nextScalar(std::string_view text, std::size_t& offset) {
  auto bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = static_cast<int32_t>(offset);
  UChar32 c;
  U8_NEXT_OR_FFFD(bytes, i, static_cast<int32_t>(text.size()), c);
  offset = static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

}  // namespace platform::text::detail
