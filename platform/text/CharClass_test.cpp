/*
 * Checks the Unicode classes of single scalars, the emoji rule and the character sets against
 * literal examples. Where a test has a table, its loop puts the row's scalar or name into the
 * failure message through SCOPED_TRACE and compares the result with the row's flags. The rows sit
 * at the edges of the rules: neighbouring general categories, combining marks, variation
 * selectors, ill-formed bytes and the empty string. Two ways of judging a character meet here, by
 * its first scalar alone and by all its scalars.
 */
#include "platform/text/CharClass.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(CharClassTest, ScalarProperties) {
  struct Case {
    char32_t scalar;
    // One expected result for each of the five properties, in the order in which the loop checks
    // them. They are independent: '#' is both punctuation and emoji, and '\n' is both white space
    // and newline.
    bool whiteSpace, newline, punctuation, alphanumeric, emoji;
  };
  const Case cases[] = {
      {U' ', true, false, false, false, false},
      {U'\t', true, false, false, false, false},
      {U'\n', true, true, false, false, false},
      {U'\u0085', true, true, false, false, false},
      {U'\u2028', true, true, false, false, false},
      {U'\u00A0', true, false, false, false, false},
      {U'a', false, false, false, true, false},
      {U'\u0301', false, false, false, true, false},  // M counts as alphanumeric
      {U'\u0663', false, false, false, true, false},  // Arabic-Indic three
      {U'1', false, false, false, true, true},        // digits carry Emoji
      {U'#', false, false, true, false, true},
      {U'_', false, false, true, false, false},       // Pc
      {U'\u201C', false, false, true, false, false},  // Pi
      {U'$', false, false, false, false, false},      // Sc is no punctuation
      {U'\U0001F600', false, false, false, false, true},
  };
  for (const auto& c : cases) {
    // The cast makes the trace show the code point as a number; C++20 deletes the stream operator
    // of char for char32_t.
    SCOPED_TRACE(static_cast<uint32_t>(c.scalar));
    EXPECT_EQ(isWhiteSpace(c.scalar), c.whiteSpace);
    EXPECT_EQ(isNewline(c.scalar), c.newline);
    EXPECT_EQ(isPunctuation(c.scalar), c.punctuation);
    EXPECT_EQ(isAlphanumeric(c.scalar), c.alphanumeric);
    EXPECT_EQ(hasEmojiProperty(c.scalar), c.emoji);
  }
}

TEST(CharClassTest, EastAsianWidth) {
  // Han, Hiragana, fullwidth Latin, Hangul and an emoji stand for the W and F classes.
  for (char32_t wide : {U'漢', U'あ', U'Ａ', U'가', U'😀'})
    EXPECT_TRUE(isEastAsianWide(wide)) << int(wide);
  // The halfwidth katakana has class H and the Greek alpha class A (ambiguous), and both must
  // count as narrow. A rule that goes by script alone would get the katakana wrong.
  for (char32_t narrow : {U'a', U'Ä', U'ｱ', U'α', U'1'})
    EXPECT_FALSE(isEastAsianWide(narrow)) << int(narrow);
}

TEST(CharClassTest, EmojiRule) {
  struct Case {
    const char* name;
    std::string character;
    bool emoji;
  };
  // The rows cover both ways into the rule. U+1F600 passes alone because it lies above U+238C,
  // while "1" followed by U+FE0F and U+20E3 passes because it has several scalars and the first
  // has the Emoji property. "e" with U+0301 has two scalars but fails, since "e" lacks the
  // property.
  const Case cases[] = {
      {"digit", "1", false},
      {"hash", "#", false},
      {"keycap", "1\uFE0F\u20E3", true},
      {"grinning face", "\U0001F600", true},
      {"flag", "\U0001F1E9\U0001F1EA", true},
      {"copyright alone", "\u00A9", false},
      {"copyright presentation", "\u00A9\uFE0F", true},
      {"watch alone lies below U+238C", "\u231A", false},
      {"watch presentation", "\u231A\uFE0F", true},
      {"U+238C itself", "\u238C", false},
      {"eject symbol above U+238C", "\u23CF", true},
      {"skin tone", "\U0001F44D\U0001F3FD", true},
      {"letter with mark", "e\u0301", false},
      {"empty", "", false},
      {"ill-formed", "\xF0\x9F", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isEmoji(c.character), c.emoji);
  }
}

TEST(CharClassTest, CharacterClassesGoByFirstScalar) {
  EXPECT_TRUE(isWhitespaceCharacter("\r\n"));
  // The mark after the space is ignored here, whereas the set test below expects the same string
  // not to be contained.
  EXPECT_TRUE(isWhitespaceCharacter(" \u0301"));
  EXPECT_FALSE(isWhitespaceCharacter(""));
  EXPECT_TRUE(isPunctuationCharacter("!\uFE0F"));
  EXPECT_FALSE(isPunctuationCharacter("a"));
}

TEST(CharClassTest, SetsContainCharactersWhenEveryScalarIsMember) {
  const CharSet ending = CharSet::of("!.?:;");
  struct Case {
    const char* name;
    // A reference, so the set named in a row must outlive the table; `ending` is declared before
    // it for that reason.
    const CharSet& set;
    std::string character;
    bool contained;
  };
  // The accented letter is contained because "e" is in L and U+0301 in M, both part of the
  // alphanumerics. The plus sign is a symbol (Sm), so the punctuation set must refuse it.
  const Case cases[] = {
      {"full stop", ending, ".", true},
      {"comma", ending, ",", false},
      {"bang with selector", ending, "!\uFE0F", false},
      {"empty", ending, "", false},
      {"tab is white space", CharSet::whitespaces(), "\t", true},
      {"newline is not", CharSet::whitespaces(), "\n", false},
      {"no-break space", CharSet::whitespaces(), "\u00A0", true},
      {"crlf", CharSet::whitespacesAndNewlines(), "\r\n", true},
      {"tab also separates", CharSet::whitespacesAndNewlines(), "\t", true},
      {"next line", CharSet::whitespacesAndNewlines(), "\u0085", true},
      {"paragraph separator", CharSet::whitespacesAndNewlines(), "\u2029", true},
      {"space with mark", CharSet::whitespacesAndNewlines(), " \u0301", false},
      {"line separator", CharSet::newlines(), "\u2028", true},
      {"space", CharSet::newlines(), " ", false},
      {"accented letter", CharSet::alphanumerics(), "e\u0301", true},
      {"digit", CharSet::alphanumerics(), "\u0663", true},
      {"dash", CharSet::punctuation(), "\u2014", true},
      {"plus", CharSet::punctuation(), "+", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set.contains(c.character), c.contained);
  }
  const CharSet both = CharSet::whitespaces().united(ending);
  EXPECT_TRUE(both.contains(" "));
  EXPECT_TRUE(both.contains(";"));
  EXPECT_FALSE(ending.contains(" "));  // the union left its parts alone
}

}  // namespace
}  // namespace platform::text
