/*
 * Holds the text classification functions to tables of named inputs and expected answers, then to
 * properties that must hold on random texts. Each table test walks its rows under a SCOPED_TRACE,
 * so a failed expectation names its row and the remaining rows still run. The last test needs no
 * expected values: it joins split pieces back together and checks each sentence's text, byte range
 * and character range against one another through the conversions in TextPositions. The tests
 * share no mutable state and can run in any order.
 */
#include "KeyboardKit/Text/TextClassification.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/CharClass.h"
#include "platform/text/testing/RandomText.h"

namespace keyboardkit {
namespace {

using Strings = std::vector<std::string>;
using CharRange = Range<CharacterPosition>;

// Several rows separate one byte from one character. The thumbs-up with skin tone is two scalars
// and eight bytes but a single character, so it passes as an emoji, while two separate emoji fail.
// "!" with U+FE0F is four bytes, so the predicates that look up a single byte in a list reject it;
// isPunctuation judges the character by its first scalar and accepts it.
TEST(TextClassificationTest, Predicates) {
  struct Case {
    const char* name;
    std::string text;
    bool sentenceEnding, sentenceEndingOrEmoji, wordEnding, quotation, punctuation;
  };
  const Case cases[] = {
      {"full stop", ".", true, true, true, false, true},
      {"comma", ",", false, false, true, false, true},
      {"space", " ", false, false, true, false, false},
      {"two full stops", "..", false, false, false, false, false},
      {"colon", ":", true, true, true, false, true},
      {"semicolon", ";", true, true, true, false, true},
      {"quotation mark", "\"", false, false, false, true, true},
      {"apostrophe", "'", false, false, false, true, true},
      {"left typographic quote", "\u201C", false, false, false, false, true},
      {"right typographic quote", "\u201D", false, false, false, false, true},
      {"emoji with skin tone", "\U0001F44D\U0001F3FD", false, true, false, false, false},
      {"two emoji", "\U0001F600\U0001F600", false, false, false, false, false},
      {"keycap", "1\uFE0F\u20E3", false, true, false, false, false},
      {"digit", "1", false, false, false, false, false},
      {"bang with selector", "!\uFE0F", false, false, false, false, true},  // "!" is no Emoji
      {"letter", "a", false, false, false, false, false},
      {"empty", "", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSentenceEndingPunctuation(c.text), c.sentenceEnding);
    EXPECT_EQ(isSentenceEndingPunctuationOrEmoji(c.text), c.sentenceEndingOrEmoji);
    EXPECT_EQ(isWordEndingPunctuation(c.text), c.wordEnding);
    EXPECT_EQ(isSentenceEndingQuotation(c.text), c.quotation);
    // Shares the quotation column because the function forwards to isSentenceEndingQuotation; the
    // two must not drift apart.
    EXPECT_EQ(isQuotationMarkEndingPunctuation(c.text), c.quotation);
    EXPECT_EQ(isPunctuation(c.text), c.punctuation);
  }
}

// isEmoji judges the whole string as one character, whereas hasEmoji asks about each character in
// turn. "ok" followed by a thumbs-up is therefore false for the first and true for the second.
TEST(TextClassificationTest, EmojiAndWhiteSpace) {
  struct EmojiCase {
    const char* name;
    std::string text;
    bool isEmojiCharacter, hasEmojiInside;
  };
  const EmojiCase cases[] = {
      {"digit", "1", false, false},
      {"keycap", "1\uFE0F\u20E3", true, true},
      {"grinning", "\U0001F600", true, true},
      {"flag", "\U0001F1E9\U0001F1EA", true, true},
      {"copyright", "\u00A9", false, false},
      {"copyright with selector", "\u00A9\uFE0F", true, true},
      {"watch", "\u231A", false, false},
      {"watch with selector", "\u231A\uFE0F", true, true},
      {"eject symbol", "\u23CF", true, true},
      {"ok thumbs up", "ok\U0001F44D", false, true},
      {"plain words", "ok 1 # *", false, false},
      {"empty", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isEmoji(c.text), c.isEmojiCharacter);
    EXPECT_EQ(hasEmoji(c.text), c.hasEmojiInside);
  }

  struct SpaceCase {
    std::string text;
    bool whitespace;
  };
  const SpaceCase spaces[] = {
      {"", false},      {" \t\r\n\u2029", true}, {" a ", false},
      {"\u00A0", true}, {"\u200B", false},       {" \u0301", true},
  };
  // A space carrying U+0301 counts as white space because the first scalar decides for the whole
  // character. The empty string must be rejected explicitly, since std::all_of is true on an empty
  // sequence.
  for (const auto& c : spaces) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(isWhitespace(c.text), c.whitespace);
  }
  EXPECT_TRUE(sentenceEndingPunctuation().contains("."));
  // CharSet wants all scalars of a character in the set, so the selector after "!" keeps it out,
  // unlike the first-scalar rule of isWhitespace.
  EXPECT_FALSE(sentenceEndingPunctuation().contains("!\uFE0F"));
}

TEST(TextClassificationTest, WordsAndSeparators) {
  // componentsIncludingSeparators cuts this text into eight pieces, six of them single spaces;
  // erasing the separators leaves the two words.
  EXPECT_EQ(splitIntoWords("  two   words "), (Strings{"two", "words"}));
  // The "\r\n" pair arrives as one character and is erased as one piece, so no empty word appears
  // between "new" and "line".
  EXPECT_EQ(splitIntoWords("tab\tnew\r\nline\u2028end\u00A0x"),
            (Strings{"tab", "new", "line", "end", "x"}));
  EXPECT_EQ(splitIntoWords(" \n "), Strings{});

  // The set is held by reference, so it has to outlive the table. sentenceEndingPunctuation()
  // meets this by returning a function-local static.
  struct Case {
    const char* name;
    std::string text;
    const CharSet& set;
    Strings components;
  };
  const Case cases[] = {
      {"sentence ends", "Hi. You!", sentenceEndingPunctuation(), {"Hi", ".", " You", "!"}},
      {"double space", "a  b", CharSet::whitespaces(), {"a", " ", " ", "b"}},
      {"leading and trailing", " a ", CharSet::whitespaces(), {" ", "a", " "}},
      {"space with mark is no separator",
       "a \u0301b c",
       CharSet::whitespaces(),
       {"a \u0301b", " ", "c"}},
      {"crlf is one separator", "a\r\nb", CharSet::whitespacesAndNewlines(), {"a", "\r\n", "b"}},
      {"no separator", "word", CharSet::whitespaces(), {"word"}},
      {"empty", "", CharSet::whitespaces(), {}},
  };
  // In "Hi. You!" the full stop first flushes "Hi" and then becomes its own element. The space is
  // not in that set, so it stays at the front of " You". Between the two spaces of "a  b" the
  // pending piece is empty and is not pushed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(componentsIncludingSeparators(c.text, c.set), c.components);
  }
}

TEST(TextClassificationTest, OverlapAndNextCharacter) {
  struct OverlapCase {
    std::string text, following, overlap;
  };
  const OverlapCase overlaps[] = {
      {"world", "hello wor", "wor"},
      {"abc", "xyz", ""},
      {"aaa", "aa", "aa"},
      {"", "abc", ""},
      {"abc", "", ""},
      {"\u00E9t\u00E9", "caf\u00E9", "\u00E9"},
      {"\u00E9t\u00E9", "cafe\u0301", "\u00E9"},  // canonically equal characters
      {"e\u0301x", "ee", ""},                     // e is not the accented e
  };
  // For "world" and "hello wor" the search starts at five characters, the shorter length, and
  // shrinks: "world" and "worl" fail, "wor" matches. The result is cut from the first argument, so
  // an accented e matched against e + U+0301 comes back as the single scalar U+00E9.
  for (const auto& c : overlaps) {
    SCOPED_TRACE(c.text + " / " + c.following);
    EXPECT_EQ(longestOverlap(c.text, c.following), c.overlap);
  }

  struct NextCase {
    std::string text, content;
    std::optional<std::string> next;
  };
  const NextCase nexts[] = {
      {"cat", "the cat sat", " "},
      {"sat", "the cat sat", std::nullopt},
      {"dog", "the cat sat", std::nullopt},
      {"Cat", "the cat sat", std::nullopt},
      {"", "abc", std::nullopt},
      {"e", "e\u0301 e!", "!"},  // the first e carries a mark: not an occurrence
      {"a", "a\U0001F1E9\U0001F1EA", "\U0001F1E9\U0001F1EA"},
      {"\U0001F1EA", "\U0001F1E9\U0001F1EA\U0001F1EAx", "x"},  // second indicator joins no flag
  };
  // In the "e" row the match at byte 0 ends at byte 1, inside the accented character, so the
  // search moves on to byte 4 and returns "!". In the last row the match at byte 4 starts inside
  // the flag and is skipped; the one at byte 8 stands alone and is followed by "x".
  for (const auto& c : nexts) {
    SCOPED_TRACE(c.text + " in " + c.content);
    EXPECT_EQ(nextCharacterInContent(c.text, c.content), c.next);
  }
}

// The expected values give bytes first and characters second, and they part ways after "\r\n" or a
// non-ASCII character. "Two?" starts at byte 8 but at character 7, because the line break before
// it is two bytes and one character.
TEST(TextClassificationTest, SentenceSplitting) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<SentenceWithRange> sentences;
  };
  const Case cases[] = {
      {"leading spaces", "  Hello.", {{"Hello.", StringIndexRange(2, 8), CharRange(2, 8)}}},
      {"ordinal rejoined",
       "Am 3. Mai.",
       {{"Am 3. Mai.", StringIndexRange(0, 10), CharRange(0, 10)}}},
      {"final ordinal kept",
       "Gut. Am 3. ",
       {{"Gut.", StringIndexRange(0, 4), CharRange(0, 4)},
        {"Am 3.", StringIndexRange(5, 10), CharRange(5, 10)}}},
      {"line breaks trimmed",
       "\n\nOne.\r\nTwo?\n",
       {{"One.", StringIndexRange(2, 6), CharRange(2, 6)},
        {"Two?", StringIndexRange(8, 12), CharRange(7, 11)}}},
      {"no break inside a decimal",
       "I paid 3.50 today. Fine",
       {{"I paid 3.50 today.", StringIndexRange(0, 18), CharRange(0, 18)},
        {"Fine", StringIndexRange(19, 23), CharRange(19, 23)}}},
      {"lower-case letter before the stop keeps one sentence",
       "Hello there.How are you?",
       {{"Hello there.How are you?", StringIndexRange(0, 24), CharRange(0, 24)}}},
      {"exclamation splits",
       "Hello!How are you?",
       {{"Hello!", StringIndexRange(0, 6), CharRange(0, 6)},
        {"How are you?", StringIndexRange(6, 18), CharRange(6, 18)}}},
      {"characters, not bytes",
       "\u00C9t\u00E9 \U0001F600. Oui",
       {{"\u00C9t\u00E9 \U0001F600.", StringIndexRange(0, 11), CharRange(0, 6)},
        {"Oui", StringIndexRange(12, 15), CharRange(7, 10)}}},
      {"empty", "", {}},
      {"all white space", " \t\r\n \u2029", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Equality covers the text and both ranges. In "Gut. Am 3. " the held piece has no successor,
    // so it is appended after the loop and trimmed to 5 ..< 10.
    EXPECT_EQ(splitIntoSentencesWithRanges(c.text), c.sentences);
  }
}

// Chosen so that neighbours interact: "3" before "." forms an ordinal, two regional indicators
// form a flag, and U+0301, U+200D and U+FE0F attach to what precedes them. "\xFF" makes the text
// ill-formed UTF-8.
const std::vector<std::string> kRepertoire = {
    "a",  "Hello", " ",      "  ",         "\n",         "\r\n", ".",      "!",  "?",
    "3.", "3",     ":",      "\u0301",     "\U0001F600", "\t",   "\u00E9", "Am", "\xFF",
    ";",  "\"",    "\u2029", "\U0001F1E9", "\u200D",     "x.Y",  "\uFE0F",
};

TEST(TextClassificationTest, PropertiesOnRandomTexts) {
  // The fixed seed gives the engine the same sequence in each run, so a failure can be repeated.
  std::mt19937 random(61021);
  // round % 25 passes 0 to 24, each twelve times, so small sizes are covered as often as large
  // ones.
  for (int round = 0; round < 300; ++round) {
    const std::string text = platform::text::testing::randomText(
        random, kRepertoire, static_cast<std::size_t>(round % 25));
    SCOPED_TRACE(testing::PrintToString(text));

    for (const CharSet* set : {&CharSet::whitespaces(), &sentenceEndingPunctuation()}) {
      std::string joined;
      for (const auto& piece : componentsIncludingSeparators(text, *set)) {
        EXPECT_FALSE(piece.empty());
        joined += piece;
      }
      EXPECT_EQ(joined, text);
    }

    std::size_t previousEnd = 0;
    for (const auto& sentence : splitIntoSentencesWithRanges(text)) {
      // ASSERT rather than EXPECT, because the range is dereferenced below. The bound check two
      // lines on is fatal too, since substr throws when its start lies past the end.
      ASSERT_TRUE(sentence.range.has_value());
      const auto& bytes = sentence.stringIndexRange;
      ASSERT_LE(bytes.upperBound(), text.size());
      // Equality is allowed: in "Hello!How are you?" the second sentence starts at byte 6, where
      // the first ends.
      EXPECT_GE(bytes.lowerBound(), previousEnd);
      previousEnd = bytes.upperBound();
      const std::string span =
          text.substr(bytes.lowerBound(), bytes.upperBound() - bytes.lowerBound());
      EXPECT_EQ(sentence.text, span);
      EXPECT_EQ(substringAt(text, *sentence.range), sentence.text);
      EXPECT_EQ(stringIndexRange(*sentence.range, text), bytes);
      EXPECT_FALSE(sentence.text.empty());
      EXPECT_FALSE(platform::text::isWhitespaceCharacter(characterAt(sentence.text, 0)));
      EXPECT_FALSE(platform::text::isWhitespaceCharacter(
          characterAt(sentence.text, length(sentence.text) - 1)));
    }
  }
}

}  // namespace
}  // namespace keyboardkit
