#pragma once

// Character classes: Unicode properties of scalars, the same classes of a
// character judged by its first scalar, the emoji rule, and character sets.
// Every function may be called from any thread.

#include <unicode/uversion.h>

#include <memory>
#include <string_view>

U_NAMESPACE_BEGIN
class UnicodeSet;
U_NAMESPACE_END

namespace platform::text {

// Properties of one scalar.
bool isWhiteSpace(char32_t scalar);      // Unicode White_Space
bool isNewline(char32_t scalar);         // U+000A–U+000D, U+0085, U+2028, U+2029
bool isPunctuation(char32_t scalar);     // general category Pc, Pd, Ps, Pe, Pi, Pf or Po
bool isAlphanumeric(char32_t scalar);    // general category L, M or N
bool isLetter(char32_t scalar);          // general category L
bool isDecimalDigit(char32_t scalar);    // general category Nd
bool isUppercase(char32_t scalar);       // Unicode Uppercase
bool isLowercase(char32_t scalar);       // Unicode Lowercase
bool hasEmojiProperty(char32_t scalar);  // Unicode Emoji
// East Asian Width W or F: the scalar takes two cells in a terminal or a
// fixed-advance layout.
bool isEastAsianWide(char32_t scalar);

// Classes of a character (a grapheme cluster) by its first scalar; false for
// the empty string. A CR LF pair is one white-space character.
bool isWhitespaceCharacter(std::string_view character);
bool isPunctuationCharacter(std::string_view character);

// The emoji rule: a character is an emoji when its first scalar has the
// Emoji property and lies above U+238C, or when it has more than one scalar
// and the first has the Emoji property. So "1", "#" and U+00A9 alone are no
// emoji, while a keycap sequence or U+00A9 U+FE0F are.
bool isEmoji(std::string_view character);

// A set of scalars. Cheap to copy (the set itself is shared and immutable).
class CharSet {
 public:
  // Zs plus U+0009.
  static const CharSet& whitespaces();
  // Z, U+0009–U+000D and U+0085: every white space above plus the line
  // breaks, so that a tab also separates words.
  static const CharSet& whitespacesAndNewlines();
  // U+000A–U+000D, U+0085, U+2028, U+2029.
  static const CharSet& newlines();
  // General categories L, M and N.
  static const CharSet& alphanumerics();
  // General categories Pc, Pd, Ps, Pe, Pi, Pf and Po.
  static const CharSet& punctuation();

  // The set of every scalar of `characters`, e.g. CharSet::of("!.?:;").
  static CharSet of(std::string_view characters);

  bool containsScalar(char32_t scalar) const;
  // True when `character` is not empty and every one of its scalars is a
  // member: "!" followed by U+FE0F is not in a set that lacks U+FE0F.
  bool contains(std::string_view character) const;

  CharSet united(const CharSet& other) const;

 private:
  explicit CharSet(std::shared_ptr<const icu::UnicodeSet> set);
  static CharSet fromPattern(const char* pattern);
  std::shared_ptr<const icu::UnicodeSet> set_;
};

}  // namespace platform::text
