/*
 * Wraps the ICU services the text code builds on: opening UTF-8 text, making locales, lending
 * break iterators and testing for plain scalars. Break iterators carry a position, so each thread
 * caches its own and callers borrow them by reference. The scalar table is built once, on first
 * use, and only read afterwards, so all threads share it. Failure to open a text or make an
 * iterator is thrown as std::bad_alloc.
 */
#include "platform/text/detail/Icu.h"

#include <unicode/uniset.h>

#include <new>
#include <string>
#include <vector>

namespace platform::text::detail {

UTextPtr openUtf8(std::string_view text) {
  static const char empty[] = "";
  UErrorCode status = U_ZERO_ERROR;
  // A null first argument makes ICU allocate the UText, which the returned pointer then owns. The
  // text's bytes are not copied and must outlive it.
  UText* ut = utext_openUTF8(nullptr, text.empty() ? empty : text.data(),
                             static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || ut == nullptr) throw std::bad_alloc();
  return UTextPtr(ut);
}

icu::Locale icuLocale(std::string_view identifier) {
  if (identifier.empty()) return icu::Locale::getRoot();
  // A string_view need not end in NUL, so ICU gets a terminated copy that lives until the
  // constructor is done.
  return icu::Locale(std::string(identifier).c_str());
}

namespace {

struct CachedIterator {
  BreakKind kind;
  std::string locale;
  std::unique_ptr<icu::BreakIterator> iterator;
};

std::unique_ptr<icu::BreakIterator> makeIterator(BreakKind kind, std::string_view locale) {
  icu::Locale where = icuLocale(locale);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> made;
  switch (kind) {
    case BreakKind::character:
      made.reset(icu::BreakIterator::createCharacterInstance(where, status));
      break;
    case BreakKind::word:
      made.reset(icu::BreakIterator::createWordInstance(where, status));
      break;
    case BreakKind::sentence:
      made.reset(icu::BreakIterator::createSentenceInstance(where, status));
      break;
    case BreakKind::line:
      made.reset(icu::BreakIterator::createLineInstance(where, status));
      break;
  }
  // ICU falls back to the root rules for unknown locales, so a failure here
  // means its data could not be loaded or memory ran out.
  if (U_FAILURE(status) || !made) throw std::bad_alloc();
  return made;
}

}  // namespace

// Entries stay for the life of the thread, one per kind and locale spelling. The reference
// survives growth of the vector because the iterator itself is on the heap. Asking again for the
// same pair returns the same object, so two walks with it must not be interleaved.
icu::BreakIterator& breakIterator(BreakKind kind, std::string_view locale) {
  thread_local std::vector<CachedIterator> cache;
  for (auto& entry : cache) {
    if (entry.kind == kind && entry.locale == locale) return *entry.iterator;
  }
  cache.push_back({kind, std::string(locale), makeIterator(kind, locale)});
  return *cache.back().iterator;
}

namespace {

struct PlainScalars {
  PlainScalars() {
    UErrorCode status = U_ZERO_ERROR;
    // Pictographs also have the break class Other, yet can join a neighbour through a zero-width
    // joiner, so they are taken out explicitly.
    set = std::make_unique<icu::UnicodeSet>(
        icu::UnicodeString("[[[:GCB=Other:][:GCB=LV:][:GCB=LVT:]] - [:Extended_Pictographic:] - "
                           "[\\uFFFD]]",
                           -1, US_INV),
        status);
    if (U_FAILURE(status)) set->clear();  // no shortcut: every pair goes to ICU
    // A frozen set can no longer change and may be read from several threads at once.
    set->freeze();
    // A bit per BMP scalar: the test runs once per character of every text.
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
      // The upper bits pick the 64-bit word and the low six the bit: U+00E9 is 233, so word 3, bit
      // 41.
      if (set->contains(c)) bmp[static_cast<std::size_t>(c) >> 6] |= uint64_t{1} << (c & 63);
    }
  }
  std::unique_ptr<icu::UnicodeSet> set;
  uint64_t bmp[0x10000 / 64] = {};
};

}  // namespace

bool isPlainNonAsciiScalar(char32_t scalar) {
  // Initialisation of a local static is thread-safe, so the first caller builds the table while
  // others wait.
  static const PlainScalars plain;
  if (scalar <= 0xFFFF) return (plain.bmp[scalar >> 6] >> (scalar & 63)) & 1;
  return plain.set->contains(static_cast<UChar32>(scalar));
}

}  // namespace platform::text::detail
