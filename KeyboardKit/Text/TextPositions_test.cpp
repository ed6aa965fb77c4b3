/*
 * Checks how the library converts between three ways of addressing text: whole characters, byte
 * indices into a UTF-8 std::string, and UTF-16 units. Fixed strings whose three counts differ are
 * run through tables of positions and ranges, both inside and outside the text. Some functions
 * reject a bad position and others clamp it, and the tables pin down which does which. The last
 * test drops fixed answers and compares the conversions with each other on generated texts,
 * keeping a running UTF-16 total as the reference.
 */
#include "KeyboardKit/Text/TextPositions.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/testing/RandomText.h"

namespace keyboardkit {
namespace {

using CharRange = Range<CharacterPosition>;

const std::string kAccented = "e\u0301x";            // 2 characters, 3 UTF-16 units
const std::string kFlag = "\U0001F1E9\U0001F1EA";    // 1 character, 4 units
// It takes 10 bytes, 7 UTF-16 units and 5 characters, so a conversion that mixes up two of the
// units gives a wrong number here.
const std::string kFive = "a\u00E9\U0001F600\r\nz";  // 5 characters

TEST(TextPositionsTest, UnitsAndCounts) {
  struct Case {
    const char* name;
    std::string text;
    int64_t length;
    std::size_t utf16;
  };
  // Regional indicators pair up from the left, so three of them make one flag and one leftover: 2
  // characters, 3 × 2 = 6 units. The family is three two-unit emoji and two joiners, 8 units in 1
  // character. A byte that is not valid UTF-8 counts as one character and one unit.
  const Case cases[] = {
      {"e acute x", kAccented, 2, 3},
      {"flag", kFlag, 1, 4},
      {"crlf is one character", "a\r\n", 2, 3},
      {"zwj family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, 8},
      {"three regional indicators", "\U0001F1E9\U0001F1EA\U0001F1EB", 2, 6},
      {"keycap", "1\uFE0F\u20E3", 1, 3},
      {"hangul jamo", "\u1100\u1161\u11A8", 1, 3},
      {"devanagari conjunct", "\u0915\u094D\u0937", 1, 3},
      {"invalid bytes", "a\xFF\xC0z", 4, 4},
      {"lone surrogate from the host", platform::text::fromUtf16(std::u16string{u'a', 0xD800}), 2,
       2},
      {"empty", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(length(c.text), c.length);
    EXPECT_EQ(utf16Length(c.text), c.utf16);
  }
  EXPECT_EQ(*character(kAccented, 0), "e\u0301");
  EXPECT_EQ(*character(kAccented, 1), "x");
  // Character 0 takes two units (the letter and its mark), so the range holding just "x" starts at
  // unit 2 with length 1.
  EXPECT_EQ(nsRange(CharRange(1, 2), kAccented), (Utf16Range{2, 1}));
  EXPECT_EQ(*substringAt(kFlag, CharRange(0, 1)), kFlag);
  // The argument counts characters while the result counts UTF-16 units: one flag is two surrogate
  // pairs, hence 4.
  EXPECT_EQ(characterPosition(1, kFlag), CharacterPosition(4));
  EXPECT_TRUE(platform::text::isCharacterBoundary(kFive, *index(kFive, 3)));
}

TEST(TextPositionsTest, ConversionsToStringIndices) {
  // kFive: a(0) é(1..3) 😀(3..7) CRLF(7..9) z(9..10)
  struct Case {
    int64_t position;
    std::optional<StringIndex> forRange, forCharacter;
    std::optional<std::string> character;
  };
  // Position 5 is the end of the text. It can bound a range, so forRange is byte 10, but no
  // character starts there, so forCharacter is absent.
  const Case cases[] = {
      {-1, std::nullopt, std::nullopt, std::nullopt},
      {0, 0, 0, "a"},
      {2, 3, 3, "\U0001F600"},
      {3, 7, 7, "\r\n"},
      {4, 9, 9, "z"},
      {5, 10, std::nullopt, std::nullopt},
      {6, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(stringIndexForRange(c.position, kFive), c.forRange);
    EXPECT_EQ(stringIndexForCharacter(c.position, kFive), c.forCharacter);
    EXPECT_EQ(character(kFive, c.position), c.character);
    EXPECT_EQ(index(kFive, c.position), c.forCharacter);
  }
  // In an empty text position 0 is already the end, so there is no character to index.
  EXPECT_EQ(index("", 0), std::nullopt);
}

TEST(TextPositionsTest, RangeConversions) {
  struct Case {
    int64_t lower, upper;
    std::optional<StringIndexRange> indices;
    Utf16Range utf16;
    std::optional<std::string> substring;
  };
  const Utf16Range notFound{Utf16Range::kNotFound, 0};
  // Either bound outside 0 to 5 makes the whole range fail; nothing is clamped. For {3, 5} the
  // three characters before take 7 bytes and 1 + 1 + 2 = 4 units, which gives bytes 7 to 10 and
  // the UTF-16 range {4, 3}.
  const Case cases[] = {
      {0, 5, StringIndexRange(0, 10), {0, 7}, kFive},
      {0, 6, std::nullopt, notFound, std::nullopt},
      {3, 5, StringIndexRange(7, 10), {4, 3}, "\r\nz"},
      {3, 6, std::nullopt, notFound, std::nullopt},
      {2, 2, StringIndexRange(3, 3), {2, 0}, std::nullopt},  // empty: converts, no substring
      {5, 5, StringIndexRange(10, 10), {7, 0}, std::nullopt},
      {7, 9, std::nullopt, notFound, std::nullopt},
      {-1, 2, std::nullopt, notFound, std::nullopt},
      {2, 3, StringIndexRange(3, 7), {2, 2}, "\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << " ..< " << c.upper);
    const CharRange range(c.lower, c.upper);
    EXPECT_EQ(stringIndexRange(range, kFive), c.indices);
    EXPECT_EQ(nsRange(range, kFive), c.utf16);
    EXPECT_EQ(substringAt(kFive, range), c.substring);
    // Converting back is checked only for ranges that had a string range; it must return the same
    // character range, also for empty ones.
    if (c.indices) {
      EXPECT_EQ(fromStringIndexRange(c.indices, kFive), range);
    }
  }
  EXPECT_EQ(fromStringIndexRange(std::nullopt, kFive), std::nullopt);
  // An index inside a character counts the characters before it.
  EXPECT_EQ(integerIndex(5, kFive), 2);
  EXPECT_EQ(integerIndex(10, kFive), 5);
}

TEST(TextPositionsTest, Utf16CountsAndRanges) {
  struct CountCase {
    int64_t n;
    int64_t units;
  };
  // Counts outside the text are clamped: -3 gives 0 and 99 gives the full 7 units. Three
  // characters give 1 + 1 + 2 = 4.
  for (const auto& c : std::array<CountCase, 5>{{{-3, 0}, {0, 0}, {2, 2}, {3, 4}, {99, 7}}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(characterPosition(c.n, kFive).rawValue, c.units);
  }

  // "e" U+0301 U+1F600: units e(0) mark(1) high(2) low(3), length 4.
  const std::string text = "e\u0301\U0001F600";
  struct RangeCase {
    Utf16Range range;
    bool has;
  };
  // A bound may split a character but not a surrogate pair: {2, 1} ends at unit 3, between the two
  // halves. In the last row location plus length exceeds int64_t, so the end cannot be found by a
  // plain addition.
  const RangeCase cases[] = {
      {{0, 4}, true},
      {{1, 1}, true},   // starts between e and its mark: a scalar boundary
      {{4, 0}, true},   // empty at the end
      {{3, 1}, false},  // starts inside the surrogate pair
      {{2, 1}, false},  // ends inside it
      {{0, 5}, false},
      {{5, 0}, false},
      {{Utf16Range::kNotFound, 0}, false},
      {{-1, 1}, false},
      {{1, Utf16Range::kNotFound}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.location << "+" << c.range.length);
    EXPECT_EQ(hasRange(text, c.range), c.has);
  }
}

TEST(TextPositionsTest, ClampedIntegerSubscripts) {
  const std::string text = "ab\u00E9\U0001F600e";  // 5 characters
  struct Case {
    int64_t lo, hi;
    std::string slice;
  };
  // Both bounds are clamped to 0 to 5, so {4, 9} gives the last character. Bounds in reverse
  // order, such as {3, 1}, give an empty string.
  const Case slices[] = {
      {-3, 100, text}, {0, 0, ""}, {1, 3, "b\u00E9"}, {4, 9, "e"},
      {5, 6, ""},      {3, 1, ""}, {-5, -1, ""},      {2, 4, "\u00E9\U0001F600"},
  };
  for (const auto& c : slices) {
    SCOPED_TRACE(testing::Message() << c.lo << " ..< " << c.hi);
    EXPECT_EQ(slice(text, c.lo, c.hi), c.slice);
  }

  struct IndexCase {
    int64_t i;
    std::string at, from, to;
  };
  // For any i the "to" part followed by the "from" part gives back the whole text, since both
  // clamp i in the same way. The single character is empty when i is out of range.
  const IndexCase cases[] = {
      {-2, "", text, ""},
      {-1, "", text, ""},
      {0, "a", text, ""},
      {3, "\U0001F600", "\U0001F600e", "ab\u00E9"},
      {4, "e", "e", "ab\u00E9\U0001F600"},
      {5, "", "", text},
      {50, "", "", text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(characterAt(text, c.i), c.at);
    EXPECT_EQ(substringFromIndex(text, c.i), c.from);
    EXPECT_EQ(substringToIndex(text, c.i), c.to);
  }
  // The characters before it take 1 + 1 + 2 + 4 = 8 bytes. Unlike the slices above, index does not
  // clamp and has no value at the end or below zero.
  EXPECT_EQ(index(text, 4), 8u);
  EXPECT_EQ(index(text, 5), std::nullopt);
  EXPECT_EQ(index(text, -1), std::nullopt);
}

TEST(TextPositionsTest, SafeSubscript) {
  // A negative index does not count from the back; it has no value, just like one past the end.
  const std::vector<int> values{10, 20};
  EXPECT_EQ(safeAt(values, 0), 10);
  EXPECT_EQ(safeAt(values, 1), 20);
  EXPECT_EQ(safeAt(values, 2), std::nullopt);
  EXPECT_EQ(safeAt(values, -1), std::nullopt);
  EXPECT_EQ(safeAt(std::string(), 0), std::nullopt);
}

// Many of these pieces join with a neighbour: carriage return with line feed, marks, joiners and
// skin tones with what precedes them, regional indicators in pairs, and a Hangul syllable with a
// trailing consonant. Character boundaries therefore depend on the random order.
const std::vector<std::string> kRepertoire = {
    "a",      "B",      " ",      "\r",         "\n",         "\u0301",
    "\u200D", "\uFE0F", "\u20E3", "\U0001F1E9", "\U0001F469", "\U0001F3FD",
    "\uAC00", "\u11A8", "\xFF",   ".",          "\u00E9",     "3",
};

TEST(TextPositionsTest, ConversionsRoundTripOnRandomTexts) {
  // The fixed seed starts the generator in the same state on each run, so a failure can be
  // repeated.
  std::mt19937 random(61011);
  for (int round = 0; round < 200; ++round) {
    const std::string text = platform::text::testing::randomText(
        random, kRepertoire, static_cast<std::size_t>(round % 30));
    SCOPED_TRACE(testing::PrintToString(text));
    const int64_t count = length(text);
    std::size_t units = 0;
    // The loop includes n == count, because the end of the text is a valid range bound.
    for (int64_t n = 0; n <= count; ++n) {
      auto at = stringIndexForRange(n, text);
      ASSERT_TRUE(at.has_value());
      EXPECT_EQ(integerIndex(*at, text), n);
      EXPECT_EQ(characterPosition(n, text).rawValue, static_cast<int64_t>(units));
      // Added after the checks, so that at the top of each pass units is the UTF-16 length of the
      // first n characters. At n == count there is no character left to add.
      if (n < count) units += utf16Length(characterAt(text, n));
    }
    EXPECT_EQ(utf16Length(text), units);
    EXPECT_EQ(stringIndexForRange(count + 1, text), std::nullopt);
  }
}

}  // namespace
}  // namespace keyboardkit
