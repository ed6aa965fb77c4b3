/*
 * Checks the word filter against a small lexicon of its own, and the helper functions on bare
 * strings. The filter tests use a fixture that writes the lexicon into a temporary folder and
 * builds the tagger on it, so the results do not depend on the shipped lexicons. Emoji, flags and
 * combining marks are used on purpose: they make byte, UTF-16 and character counts differ.
 */
#include "StiloraKeyboard/Synonyms/SentenceWords.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace stilora {
namespace {

class SentenceWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "words-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so `pattern` must be a writable string
    // and holds the real path only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before the tagger is built.
    std::ofstream(folder_ / "en.tsv") << "big\tAdjective\nquickly\tAdverb\nhappy\tAdjective\n"
                                         "well-known\tAdjective\nknown\tAdjective\n";
    tagger_ = std::make_unique<platform::text::LexicalTagger>(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::string> texts(const std::vector<Word>& words) {
    std::vector<std::string> result;
    for (const auto& word : words) result.push_back(word.text);
    return result;
  }

  std::filesystem::path folder_;
  std::unique_ptr<platform::text::LexicalTagger> tagger_;
  const std::vector<std::string> adjectivesAndAdverbs_ = {"Adjective", "Adverb"};
};

// Both "well-known" and "known" are in the lexicon, so the fourth case shows that the hyphenated
// word is dropped for its punctuation, not for want of a tag, and that its second half does not
// slip in.
TEST_F(SentenceWordsTest, KeepsOnlyTheAllowedClassesAsWholeWords) {
  struct Case {
    const char* text;
    std::vector<std::string> allowed;
    std::vector<std::string> words;
  } cases[] = {
      {"A big dog ran quickly home.", adjectivesAndAdverbs_, {"big", "quickly"}},
      {"A big dog ran quickly home.", {"Adverb"}, {"quickly"}},
      {"A big dog ran quickly home.", {}, {}},
      {"It is well-known and known.", adjectivesAndAdverbs_, {"known"}},
      {"The house stands.", adjectivesAndAdverbs_, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(filterWords(c.text, c.allowed, nullptr, *tagger_, "en")), c.words) << c.text;
  }
}

TEST_F(SentenceWordsTest, WordsCarryTheirTagAndUtf16RangeAndNoSynonymsWithoutAProvider) {
  auto words = filterWords("😀 é happy days, 👨‍👩‍👧 big", adjectivesAndAdverbs_,
                           nullptr, *tagger_, "en");
  ASSERT_EQ(words.size(), 2u);
  // Before "happy" stand the emoji (2 units), a space, "é" and a space, which makes 5.
  EXPECT_EQ(words[0].range, (keyboardkit::Utf16Range{5, 5}));
  EXPECT_EQ(words[0].tag, "Adjective");
  EXPECT_TRUE(words[0].synonyms.empty());
  // The family emoji is three pairs and two joiners, 8 units from 17 to 25; after the space "big"
  // starts at 26.
  EXPECT_EQ(words[1].range, (keyboardkit::Utf16Range{26, 3}));
}

// A digit, half an emoji and a position past the end all count as no letter, while "é" does count
// as one.
TEST(SentenceWordOperations, SuffixAndPunctuationChecks) {
  struct SuffixCase {
    const char* text;
    keyboardkit::Utf16Range range;
    bool continues;
  } suffixes[] = {
      {"big", {0, 3}, false},  {"abig", {1, 3}, true}, {"a big", {2, 3}, false},
      {"1big", {1, 3}, false}, {"ébig", {1, 3}, true}, {"😀big", {2, 3}, false},
      {"big", {9, 1}, false},
  };
  for (const auto& c : suffixes) {
    EXPECT_EQ(checkSuffix(c.text, c.range), c.continues) << c.text << " " << c.range.location;
  }
  struct PunctuationCase {
    const char* text;
    bool punctuated;
  } punctuation[] = {{"well-known", true}, {"don't", true}, {"big", false}, {"", false},
                     {"«a»", true},        {"😀", false},    {"a b", false}};
  for (const auto& c : punctuation) {
    EXPECT_EQ(containsPunctuation(c.text), c.punctuated) << c.text;
  }
}

// Each flag is 4 units but one character: "big" after two flags starts at unit 16 and character
// 10. The last two cases fail at different ends: one starts inside a pair, the other ends at 7 in
// a text of 3.
TEST(SentenceWordOperations, WordRangesBecomeCharacterRangesOfTheWholeText) {
  struct Case {
    const char* sentence;
    keyboardkit::Utf16Range range;
    std::size_t sentenceStart;
    std::optional<CharacterSpan> span;
  } cases[] = {
      // A second sentence at character 13 whose adjective covers 7..<11.
      {"It was good.", {7, 4}, 13, CharacterSpan{20, 24}},
      {"We 🇩🇪🇫🇷 had big plans.", {16, 3}, 0, CharacterSpan{10, 13}},
      {"👨‍👩‍👧 big", {9, 3}, 4, CharacterSpan{6, 9}},
      {"e\u0301 big", {3, 3}, 0, CharacterSpan{2, 5}},
      {"😀 big", {1, 3}, 0, std::nullopt},  // inside a surrogate pair
      {"big", {2, 5}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characterSpanOfWord(c.sentence, c.range, c.sentenceStart), c.span) << c.sentence;
  }
}

}  // namespace
}  // namespace stilora
