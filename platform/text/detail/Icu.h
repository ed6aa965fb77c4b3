#pragma once

// Shared plumbing of the text layer; not part of its API.

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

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
  static const char empty[] = "";
  UText ut = UTEXT_INITIALIZER;  // on the stack: no allocation per call
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&ut, text.empty() ? empty : text.data(), static_cast<int64_t>(text.size()),
                 &status);
  if (U_SUCCESS(status)) iterator.setText(&ut, status);
  if (U_FAILURE(status)) {
    utext_close(&ut);
    // Only an allocation failure gets here; fall back to one segment.
    if (visit(std::size_t{0}) && !text.empty()) visit(text.size());
    return;
  }
  for (int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next()) {
    if (!visit(static_cast<std::size_t>(at))) break;
  }
  utext_close(&ut);
}

// Whether a boundary always lies between two adjacent scalars that both
// pass this test: Grapheme_Cluster_Break Other, LV or LVT and not
// Extended_Pictographic (U+FFFD, which stands for ill-formed bytes, never
// passes). No rule of UAX #29, nor ICU's conjunct rule, joins such a pair:
// every joining rule needs a control, an extender, a spacing mark, a
// prepended mark, a jamo L, V or T, a joiner, a regional indicator or a
// pictograph on one side.
bool isPlainNonAsciiScalar(char32_t scalar);
inline bool isPlainScalar(char32_t scalar) {
  if (scalar < 0x80) return scalar >= 0x20 && scalar != 0x7F;
  return isPlainNonAsciiScalar(scalar);
}

// Runs `visit(byteOffset)` for every character boundary of `text`, 0 and
// text.size() included; `visit` returns false to stop early.
//
// ICU's character iterator costs tens of nanoseconds per boundary, so
// boundaries between two plain scalars are taken here and the iterator runs
// only over the stretches between them. The result is the iterator's.
template <typename Visit>
void forEachCharacterBoundary(std::string_view text, Visit&& visit);

// The boundaries exactly as ICU's iterator gives them, with no shortcut;
// for tests that hold the shortcut against it.
template <typename Visit>
void forEachIcuCharacterBoundary(std::string_view text, Visit&& visit) {
  forEachBoundary(breakIterator(BreakKind::character), text, std::forward<Visit>(visit));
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

template <typename Visit>
void forEachCharacterBoundary(std::string_view text, Visit&& visit) {
  if (!visit(std::size_t{0}) || text.empty()) return;
  const std::size_t size = text.size();
  // `position` is always a boundary and `first` the scalar that starts there.
  std::size_t position = 0;
  std::size_t afterFirst = 0;
  char32_t first = nextScalar(text, afterFirst);
  while (position < size) {
    if (afterFirst == size) {
      visit(size);
      return;
    }
    std::size_t afterSecond = afterFirst;
    const char32_t second = nextScalar(text, afterSecond);
    if (isPlainScalar(first) && isPlainScalar(second)) {
      if (!visit(afterFirst)) return;
      position = afterFirst;
      first = second;
      afterFirst = afterSecond;
      continue;
    }
    // Hand ICU the stretch up to the next plain pair, a boundary where it
    // may start afresh: grapheme boundaries after a boundary depend only on
    // the text after it. Seeking ICU's iterator to an offset would cost far
    // more than a fresh pass over the stretch.
    std::size_t end = afterSecond;
    char32_t last = second;
    while (end < size) {
      std::size_t afterNext = end;
      const char32_t next = nextScalar(text, afterNext);
      if (isPlainScalar(last) && isPlainScalar(next)) {
        first = next;
        afterFirst = afterNext;
        break;
      }
      last = next;
      end = afterNext;
    }
    bool more = true;
    forEachBoundary(breakIterator(BreakKind::character), text.substr(position, end - position),
                    [&](std::size_t at) {
                      if (at == 0) return true;
                      more = visit(position + at);
                      return more;
                    });
    if (!more) return;
    position = end;
  }
}

}  // namespace platform::text::detail
