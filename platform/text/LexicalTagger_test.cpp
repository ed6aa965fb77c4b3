/*
 * Runs the tagger on small English, Spanish and German word lists written to a temporary folder.
 * The cases cover the choice of list, the fallback to English, German capitals, UTF-16 ranges and
 * a folder that does not exist.
 */
#include "platform/text/LexicalTagger.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace platform::text {
namespace {

// Each test gets its own folder, made in SetUp and removed with its contents in TearDown.
class LexicalTaggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexicon-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so the path is known only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    write("en", "happy\tAdjective\nquickly\tAdverb\nbig\tAdjective\nbadline\n");
    write("es", "feliz\tAdjective\nrápidamente\tAdverb\n");
    write("de", "glücklich\tAdjective\nschnell\tAdjective\narm\tAdjective\n");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& language, const std::string& lines) {
    std::ofstream(folder_ / (language + ".tsv")) << lines;
  }
  std::string tagOf(const std::string& text, const std::string& language, std::size_t index) {
    // A new tagger for each lookup, so no list cached by one case can affect the next.
    auto tokens = LexicalTagger(folder_).tag(text, language);
    // An index past the tokens gives a text that no case expects, so the comparison fails instead
    // of reading out of range.
    return index < tokens.size() ? tokens[index].tag : "no token";
  }

  std::filesystem::path folder_;
};

TEST_F(LexicalTaggerTest, ClassesWordsByTheLexiconOfTheLanguage) {
  // `token` counts word tokens from 0. In "A well-known happy day" the word "happy" is 2; if the
  // compound were split, it would be 3.
  struct Case {
    const char* text;
    const char* language;
    std::size_t token;
    const char* tag;
  } cases[] = {
      {"A happy day", "en", 1, "Adjective"},
      {"Happy days", "en-US", 0, "Adjective"},
      {"He ran quickly", "en", 2, "Adverb"},
      {"A HAPPY day", "en", 1, "Adjective"},     // looked up lower-cased
      {"Corre RÁPIDAMENTE", "es", 1, "Adverb"},  // beyond ASCII too
      {"The house", "en", 1, "OtherWord"},
      {"Soy feliz", "es", 1, "Adjective"},
      {"Corre rápidamente", "es-ES", 1, "Adverb"},
      {"Ich bin glücklich", "de", 2, "Adjective"},
      {"Er läuft schnell", "de", 2, "Adjective"},
      {"Schnell lief er", "de", 0, "Adjective"},  // capitalised at a sentence start
      {"Der Arm tut weh", "de", 1, "OtherWord"},  // a noun mid-sentence
      {"Er ist arm. Arm ist er", "de", 3, "Adjective"},
      {"A happy day", "xx", 1, "Adjective"},  // unknown language: English
      {"A happy day", "../en", 1, "Adjective"},
      {"A badline day", "en", 1, "OtherWord"},           // a line without a tag is no entry
      {"A well-known happy day", "en", 2, "Adjective"},  // the compound is one token
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tagOf(c.text, c.language, c.token), c.tag) << c.text << " " << c.language;
  }
}

TEST_F(LexicalTaggerTest, RangesCountUtf16UnitsAndSkipSpacesAndPunctuation) {
  auto tokens = LexicalTagger(folder_).tag("😀 big, é happy!", "en");
  // The emoji takes two units and the space one, so "big" starts at 3. It ends at 6, and the comma
  // and space put "é" at 8, with length 1 although it has two bytes in UTF-8.
  std::vector<LexicalToken> expected = {
      {"Adjective", 3, 3}, {"OtherWord", 8, 1}, {"Adjective", 10, 5}};
  EXPECT_EQ(tokens, expected);
}

TEST_F(LexicalTaggerTest, AMissingFolderTagsEveryWordAsOther) {
  auto tokens = LexicalTagger(folder_ / "nowhere").tag("happy quickly", "en");
  // Stops the test if the count is wrong, since the next lines index the tokens.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].tag, "OtherWord");
  EXPECT_EQ(tokens[1].tag, "OtherWord");
}

}  // namespace
}  // namespace platform::text
