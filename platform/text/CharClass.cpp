/*
 * Classifies Unicode scalars and whole characters using ICU's property data. The scalar tests
 * query ICU directly or, for newlines, compare code points, and the character tests judge by the
 * first scalar. CharSet wraps a frozen icu::UnicodeSet behind a shared_ptr, so copies share one
 * immutable set, and its contains() demands that every scalar be a member.
 */
#include "platform/text/CharClass.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include <new>
#include <optional>

#include "platform/text/detail/Icu.h"

namespace platform::text {

namespace {

bool inCategories(char32_t scalar, uint32_t mask) {
  // U_GET_GC_MASK gives one bit for the scalar's general category. For "7" that is the Nd bit,
  // which lies within U_GC_N_MASK, so isAlphanumeric accepts it.
  return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & mask) != 0;
}

std::optional<char32_t> first(std::string_view character) {
  if (character.empty()) return std::nullopt;
  std::size_t at = 0;
  return detail::nextScalar(character, at);
}

}  // namespace

bool isWhiteSpace(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t scalar) {
  // The same scalars as in CharSet::newlines(), so the two need to change together.
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
         scalar == 0x2029;
}

bool isPunctuation(char32_t scalar) { return inCategories(scalar, U_GC_P_MASK); }

bool isAlphanumeric(char32_t scalar) {
  return inCategories(scalar, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool isLetter(char32_t scalar) { return inCategories(scalar, U_GC_L_MASK); }

bool isDecimalDigit(char32_t scalar) { return inCategories(scalar, U_GC_ND_MASK); }

bool isUppercase(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_UPPERCASE);
}

bool isLowercase(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_LOWERCASE);
}

bool hasEmojiProperty(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI);
}

bool isEastAsianWide(char32_t scalar) {
  const int width = u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_EAST_ASIAN_WIDTH);
  // Ambiguous and halfwidth characters count as not wide.
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
}

bool isWhitespaceCharacter(std::string_view character) {
  auto scalar = first(character);
  return scalar && isWhiteSpace(*scalar);
}

// Differs from CharSet::punctuation().contains() on "!" followed by U+FE0F: the first scalar is
// enough here, but contains() also tests the selector and says no.
bool isPunctuationCharacter(std::string_view character) {
  auto scalar = first(character);
  return scalar && isPunctuation(*scalar);
}

bool isEmoji(std::string_view character) {
  std::size_t at = 0;
  if (character.empty()) return false;
  char32_t scalar = detail::nextScalar(character, at);
  if (!hasEmojiProperty(scalar)) return false;
  // Digits carry the emoji property too, so a low scalar needs company. "1" alone has at == 1 and
  // size 1 and fails, while the keycap "1" U+FE0F U+20E3 has size 7 and passes.
  return scalar > 0x238C || at < character.size();
}

CharSet::CharSet(std::shared_ptr<const icu::UnicodeSet> set) : set_(std::move(set)) {}

CharSet CharSet::fromPattern(const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto set = std::make_shared<icu::UnicodeSet>(icu::UnicodeString(pattern, -1, US_INV), status);
  if (U_FAILURE(status)) throw std::bad_alloc();  // the patterns are fixed and valid
  // A frozen set can't be modified and may be read from several threads at once.
  set->freeze();
  return CharSet(std::move(set));
}

const CharSet& CharSet::whitespaces() {
  // A function-local static, so the pattern is parsed once, on first use, even with concurrent
  // callers.
  static const CharSet set = fromPattern("[[:Zs:]\\u0009]");
  return set;
}

const CharSet& CharSet::whitespacesAndNewlines() {
  // [:Z:] brings in U+2028 and U+2029 beside the spaces, which makes this the union of
  // whitespaces() and newlines().
  static const CharSet set = fromPattern("[[:Z:]\\u0009-\\u000D\\u0085]");
  return set;
}

const CharSet& CharSet::newlines() {
  static const CharSet set = fromPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]");
  return set;
}

const CharSet& CharSet::alphanumerics() {
  static const CharSet set = fromPattern("[[:L:][:M:][:N:]]");
  return set;
}

const CharSet& CharSet::punctuation() {
  static const CharSet set = fromPattern("[[:Pc:][:Pd:][:Ps:][:Pe:][:Pi:][:Pf:][:Po:]]");
  return set;
}

CharSet CharSet::of(std::string_view characters) {
  auto set = std::make_shared<icu::UnicodeSet>();
  for (std::size_t at = 0; at < characters.size();) {
    // nextScalar moves `at` forward. Each scalar joins on its own, so a letter with a combining
    // mark adds two members, and duplicates change nothing.
    set->add(static_cast<UChar32>(detail::nextScalar(characters, at)));
  }
  set->freeze();
  return CharSet(std::move(set));
}

bool CharSet::containsScalar(char32_t scalar) const {
  return set_->contains(static_cast<UChar32>(scalar));
}

bool CharSet::contains(std::string_view character) const {
  // Without this check the loop would accept an empty character for any set.
  if (character.empty()) return false;
  for (std::size_t at = 0; at < character.size();) {
    if (!containsScalar(detail::nextScalar(character, at))) return false;
  }
  return true;
}

CharSet CharSet::united(const CharSet& other) const {
  // A copy of a frozen set stays frozen and ignores additions.
  std::shared_ptr<icu::UnicodeSet> set(set_->cloneAsThawed());
  if (!set) throw std::bad_alloc();
  // Adds to the thawed copy, so neither operand changes.
  set->addAll(*other.set_);
  set->freeze();
  return CharSet(std::move(set));
}

}  // namespace platform::text
