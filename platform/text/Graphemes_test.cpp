/*
 * Checks grapheme segmentation in three ways: against tables of texts with worked-out characters,
 * offsets and UTF-16 counts, against itself on random texts, and against ICU's own boundaries. The
 * free functions and a prebuilt TextIndex are asked the same questions and must give the same
 * answers, and the walks that start from an offset must match the boundaries of the whole text.
 * The random generators have constant seeds, and the random tests print the text that failed. The
 * last test counts characters in four threads at once.
 */
#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"
#include "platform/text/detail/Icu.h"
#include "platform/text/testing/RandomText.h"

namespace platform::text {
namespace {

// The entries of `characters`, joined, give back `text` byte for byte, and their number is the
// expected count. `utf16` counts one unit for an ill-formed sequence, since it reads as U+FFFD.
struct UnitsCase {
  const char* name;
  std::string text;
  std::vector<std::string> characters;
  std::size_t utf16;
};

const std::vector<UnitsCase>& unitsCases() {
  // The family is three emoji of two units and two joiners of one, 3 * 2 + 2 = 8 units in one
  // character. The invalid text is written in pieces because b and c are hex digits: without the
  // break, "\xFE" followed by "b" would be read as one longer escape.
  static const std::vector<UnitsCase> cases = {
      {"empty", "", {}, 0},
      {"e acute x", "e\u0301x", {"e\u0301", "x"}, 3},
      {"flag", "\U0001F1E9\U0001F1EA", {"\U0001F1E9\U0001F1EA"}, 4},
      {"crlf", "a\r\nb", {"a", "\r\n", "b"}, 4},
      {"zwj family",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467",
       {"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
       8},
      {"three regional indicators",
       "\U0001F1E9\U0001F1EA\U0001F1EB",
       {"\U0001F1E9\U0001F1EA", "\U0001F1EB"},
       6},
      {"keycap", "1\uFE0F\u20E3!", {"1\uFE0F\u20E3", "!"}, 4},
      {"hangul jamo", "\u1100\u1161\u11A8\u1100", {"\u1100\u1161\u11A8", "\u1100"}, 4},
      // ICU 72 joins a virama conjunct into one character (UAX #29 of
      // Unicode 15.1 does the same; older segmenters split it).
      {"devanagari conjunct", "\u0915\u094D\u0937", {"\u0915\u094D\u0937"}, 3},
      {"skin tone", "\U0001F44D\U0001F3FD", {"\U0001F44D\U0001F3FD"}, 4},
      // Each ill-formed sequence is one U+FFFD character; a truncated
      // three-byte sequence is one sequence, a lone surrogate encoding three.
      {"invalid bytes",
       "a\xFF\xFE"
       "b\xE2\x82"
       "c\xED\xA0\x80",
       {"a", "\xFF", "\xFE", "b", "\xE2\x82", "c", "\xED", "\xA0", "\x80"},
       9},
      {"invalid byte takes a mark", "\xFF\u0301", {"\xFF\u0301"}, 2},
  };
  return cases;
}

TEST(GraphemesTest, CharactersAndCountsOfEachUnitKind) {
  for (const auto& c : unitsCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    for (auto character : characters(c.text)) got.emplace_back(character);
    EXPECT_EQ(got, c.characters);
    EXPECT_EQ(characterCount(c.text), c.characters.size());
    EXPECT_EQ(utf16Length(c.text), c.utf16);

    TextIndex index(c.text);
    EXPECT_EQ(index.characterCount(), c.characters.size());
    EXPECT_EQ(index.utf16Length(), c.utf16);
    // Bytes are counted as they stand, not as their replacements: "invalid bytes" has 10 bytes but
    // 9 characters and 9 units, because the truncated sequence E2 82 counts once.
    EXPECT_EQ(index.byteLength(), c.text.size());
  }
}

TEST(GraphemesTest, PositionLookupsWalkWholeCharacters) {
  const std::string text = "e\u0301x\U0001F1E9\U0001F1EA";  // bytes: e(1) U+0301(2) x(1) flag(8)
  struct Case {
    std::size_t n;
    std::optional<std::size_t> offset;
    std::optional<std::string> character;
  };
  // The number of characters, 3, is still a valid position: it gives the end offset 4 + 8 = 12 but
  // no character. Anything beyond it gives neither.
  const Case cases[] = {
      {0, 0, "e\u0301"},
      {1, 3, "x"},
      {2, 4, "\U0001F1E9\U0001F1EA"},
      {3, 12, std::nullopt},
      {4, std::nullopt, std::nullopt},
  };
  TextIndex index(text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(byteOffsetOfCharacter(text, c.n), c.offset);
    EXPECT_EQ(index.byteOffset(c.n), c.offset);
    auto character = characterAt(text, c.n);
    EXPECT_EQ(character ? std::optional<std::string>(*character) : std::nullopt, c.character);
  }

  struct ByteCase {
    std::size_t byte;
    std::size_t characterIndex;
    bool boundary;
  };
  // A byte inside a character belongs to that character. Byte 8 starts the flag's second regional
  // indicator, so it is a scalar start but no boundary. The end, 12, is a boundary with index 3,
  // while 99 is held to index 3 and is no boundary.
  const ByteCase bytes[] = {
      {0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 1, true},
      {4, 2, true}, {8, 2, false}, {12, 3, true}, {99, 3, false},
  };
  for (const auto& c : bytes) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(characterIndexOfByte(text, c.byte), c.characterIndex);
    EXPECT_EQ(index.characterIndexOfByte(c.byte), c.characterIndex);
    EXPECT_EQ(isCharacterBoundary(text, c.byte), c.boundary);
    EXPECT_EQ(index.isBoundary(c.byte), c.boundary);
  }
  // The units before the flag are e, U+0301 and x, so it starts at 3; its two surrogate pairs
  // bring the end to 3 + 4 = 7.
  EXPECT_EQ(index.utf16Offset(2), 3u);
  EXPECT_EQ(index.utf16Offset(3), 7u);
  EXPECT_EQ(index.utf16Offset(4), std::nullopt);
  EXPECT_EQ(index.characterIndexOfUtf16(5), 2u);  // inside the flag
  EXPECT_EQ(index.characterIndexOfUtf16(7), 3u);
}

TEST(GraphemesTest, ScalarsReadIllFormedBytesAsReplacement) {
  EXPECT_EQ(scalars("e\u0301\xFF"), (std::u32string{U'e', U'\u0301', U'\uFFFD'}));
  EXPECT_EQ(firstScalar("\U0001F600x"), U'\U0001F600');
  EXPECT_EQ(firstScalar("\xC0"), U'\uFFFD');
  // Empty text has no scalar at all, which must stay distinct from U+FFFD for bytes that cannot be
  // read.
  EXPECT_EQ(firstScalar(""), std::nullopt);
  EXPECT_EQ(lastScalar("x\U0001F600"), U'\U0001F600');
  EXPECT_EQ(lastScalar("ab\xE2\x82"), U'\uFFFD');
  // The first four bytes already make a whole U+1F600. A backward scan that skips every
  // continuation byte until F0 would wrongly return the emoji.
  EXPECT_EQ(lastScalar("\xF0\x9F\x98\x80\x80"), U'\uFFFD');  // a stray continuation byte
  EXPECT_EQ(lastScalar(""), std::nullopt);
}

// Whether `at` starts a scalar (or is the end) in well-formed UTF-8.
bool isScalarStart(const std::string& text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Pieces that change meaning with their neighbours: CR and LF apart so that they can meet, one
// regional indicator whose repeats pair up, jamo, joiners and marks. Two pieces are ill-formed.
const std::vector<std::string> kRepertoire = {
    "a",      "Z",      " ",          "\r",         "\n",         "\u0301", "\u200D",
    "\uFE0F", "\u20E3", "\U0001F1E9", "\U0001F468", "\U0001F3FD", "\u1100", "\u1161",
    "\u11A8", "\u0E01", "\u0E33",     "\xFF",       "\xE2\x82",   "\u00E9", "\U000E0067",
};

TEST(GraphemesTest, IndexAgreesWithOneOffHelpersOnRandomTexts) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    std::string text = testing::randomText(random, kRepertoire, round % 40);
    SCOPED_TRACE(::testing::PrintToString(text));
    TextIndex index(text);
    std::vector<std::size_t> boundaries = characterBoundaries(text);
    // Boundaries include both the start and the end, so there is one more than there are
    // characters, and empty text has the single boundary 0. A mismatch must stop the test here,
    // before the loop asks the index for boundaries it lacks.
    ASSERT_EQ(index.characterCount() + 1, boundaries.size());
    for (std::size_t k = 0; k < boundaries.size(); ++k) EXPECT_EQ(index.boundary(k), boundaries[k]);
    // The running sum of the lengths of the characters already passed, which is what
    // utf16Offset(n) must return. After the loop it is the total for the whole text.
    std::size_t units = 0;
    std::size_t n = 0;
    for (auto character : characters(text)) {
      EXPECT_EQ(index.utf16Offset(n), units);
      // A round trip from character to byte and back. The dereference is valid because n stays
      // below the character count.
      EXPECT_EQ(index.characterIndexOfByte(*index.byteOffset(n)), n);
      units += utf16Length(character);
      ++n;
    }
    EXPECT_EQ(index.utf16Length(), units);
    EXPECT_EQ(utf16Length(text), units);
  }
}

TEST(GraphemesTest, BoundariesNearAnOffsetAgreeWithTheWholeTextOnRandomTexts) {
  // The local walks must give the same boundaries as segmenting the whole
  // text, however far back a run of flags or a joined sequence reaches.
  std::vector<std::string> wellFormed;  // the offsets below assume well-formed text
  std::copy_if(kRepertoire.begin(), kRepertoire.end(), std::back_inserter(wellFormed),
               [](const std::string& piece) { return isValidUtf8(piece); });
  std::mt19937 random(9041);
  for (int round = 0; round < 300; ++round) {
    std::string text = testing::randomText(random, wellFormed, round % 40);
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::vector<std::size_t> all = characterBoundaries(text);
    const std::size_t count = all.size() - 1;
    // No characters, a few, exactly all, and more than all. The expected lists hold min(n, count)
    // + 1 offsets, as the starting edge is included: for "abc" and n = 1, leading is {0, 1} and
    // trailing is {3, 2}.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, count, count + 2}) {
      std::vector<std::size_t> leading(all.begin(), all.begin() + std::min(n, count) + 1);
      EXPECT_EQ(leadingCharacterBoundaries(text, n), leading) << n;
      std::vector<std::size_t> trailing(all.rbegin(), all.rbegin() + std::min(n, count) + 1);
      EXPECT_EQ(trailingCharacterBoundaries(text, n), trailing) << n;
    }
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (!isScalarStart(text, at)) continue;
      // The first boundary not below `at`, and below it the last one not above. With boundaries 0,
      // 3, 4, offset 1 gives 3 and 0, while offset 3 gives 3 twice. Since 0 and the size are both
      // in the list, neither search runs off it.
      auto after = std::lower_bound(all.begin(), all.end(), at);
      auto before = std::upper_bound(all.begin(), all.end(), at) - 1;
      EXPECT_EQ(characterBoundaryAtOrAfter(text, at), *after) << at;
      EXPECT_EQ(characterBoundaryAtOrBefore(text, at), *before) << at;
    }
  }
  // Offsets past the end are held to the size in both directions.
  EXPECT_EQ(characterBoundaryAtOrAfter("ab", 7), 2u);
  EXPECT_EQ(characterBoundaryAtOrBefore("ab", 7), 2u);
}

TEST(GraphemesTest, ShortcutBetweenPlainScalarsAgreesWithIcu) {
  // Boundaries between two plain scalars are taken without asking ICU; the
  // answer must stay ICU's for every mix of plain and joining scalars.
  static const std::vector<std::string> repertoire = {
      "a",          " ",          "\t",     "\r",     "\n",     "\x7F",   "\u0301",
      "\u094D",     "\u0915",     "\u0937", "\u200D", "\uFE0F", "\u20E3", "\U0001F1E9",
      "\U0001F468", "\U0001F3FD", "\u00A9", "\u1100", "\u1161", "\u11A8", "\uAC00",
      "\uAC01",     "\u0E33",     "\u0600", "\u0903", "\u4ECA", "\uFFFD", "\xFF",
      "\xE2\x82",   "\U000E0067", "\u2028", "\u0085", "1",
  };
  std::mt19937 random(7331);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = testing::randomText(random, repertoire, round % 16);
    std::vector<std::size_t> icu;
    // The callback returns true to keep the walk going, so that the list is complete.
    detail::forEachIcuCharacterBoundary(text, [&](std::size_t at) {
      icu.push_back(at);
      return true;
    });
    ASSERT_EQ(characterBoundaries(text), icu) << ::testing::PrintToString(text);
  }
}

TEST(GraphemesTest, ThreadsSegmentIndependently) {
  // Each thread must get its own break iterator; a shared one would mix the
  // texts of the threads and miscount.
  const std::string texts[] = {"e\u0301x", std::string(500, 'a'), "\U0001F1E9\U0001F1EA\U0001F1EB",
                               "a\r\nb\r\n"};
  std::vector<std::thread> threads;
  // One slot for each thread, so no two threads write the same element and no lock is needed. The
  // slots are read only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run. The rest can be
    // captured by reference, as the joins come before those objects go away.
    threads.emplace_back([&, t] {
      // Three regional indicators make a pair and a single one, hence 2; each CR LF is one
      // character, hence 4 for the last text.
      const std::size_t expected[] = {2, 500, 2, 4};
      for (int i = 0; i < 200; ++i) {
        if (characterCount(texts[t]) != expected[t]) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace platform::text
