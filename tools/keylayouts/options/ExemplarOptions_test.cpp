#include "tools/keylayouts/options/ExemplarOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keylayouts {
namespace {

using Letters = std::vector<std::string>;

// The shape of a CLDR locale file, with the sets out of order, a range, a
// multi-letter string and an escaped entity.
const char* const kLocale = R"(<ldml>
  <characters>
    <exemplarCharacters>[z ü a-c ä {ch} ß]</exemplarCharacters>
    <exemplarCharacters type="auxiliary">[ā à ç æ ǟ İ]</exemplarCharacters>
    <exemplarCharacters type="punctuation">[\- , \&amp; &quot;]</exemplarCharacters>
  </characters>
</ldml>)";

TEST(ExemplarOptionsTest, ReadsExemplarSetsInCodePointOrder) {
  EXPECT_EQ(exemplarCharacters(kLocale), (Letters{"a", "b", "c", "ch", "z", "ß", "ä", "ü"}));
  EXPECT_EQ(exemplarCharacters(kLocale, "auxiliary"), (Letters{"à", "æ", "ç", "ā", "İ", "ǟ"}));
  EXPECT_EQ(exemplarCharacters(kLocale, "punctuation"), (Letters{"\"", "&", ",", "-"}));
  EXPECT_THROW(exemplarCharacters(kLocale, "index"), GeneratorError);
  EXPECT_THROW(exemplarCharacters("<exemplarCharacters>[a-</exemplarCharacters>"), GeneratorError);
}

// Contributed data marks its sets as drafts, and a file may hold an
// alternative set before the language's own.
TEST(ExemplarOptionsTest, ReadsSetsWithOtherAttributes) {
  const char* const locale = R"(<ldml><characters>
    <exemplarCharactersIndex>[q]</exemplarCharactersIndex>
    <exemplarCharacters alt="variant">[x y]</exemplarCharacters>
    <exemplarCharacters draft="contributed">[a b]</exemplarCharacters>
    <exemplarCharacters draft="contributed" type="auxiliary">[á]</exemplarCharacters>
  </characters></ldml>)";
  EXPECT_EQ(exemplarCharacters(locale), (Letters{"a", "b"}));
  EXPECT_EQ(exemplarCharacters(locale, "auxiliary"), (Letters{"á"}));
  EXPECT_THROW(exemplarCharacters(locale, "index"), GeneratorError);
}

TEST(ExemplarOptionsTest, OptionsAreTheLettersThatDecomposeFromTheKey) {
  const Letters main = exemplarCharacters(kLocale);
  const Letters auxiliary = exemplarCharacters(kLocale, "auxiliary");
  struct Case {
    const char* key;
    Letters expected;
  };
  const std::vector<Case> cases = {
      // Main set first, then auxiliary; "æ" has no decomposition, and "ch"
      // is two letters, not an accented "c".
      {"a", {"ä", "à", "ā", "ǟ"}},
      // A key that is itself decomposed takes the longer decompositions.
      {"ä", {"ǟ"}},
      {"u", {"ü"}},
      {"c", {"ç"}},
      // "İ" decomposes to capital I: not an option of "i".
      {"i", {}},
      {"I", {"İ"}},
      {"s", {}},
      {"1", {}},
      {"shift", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(decomposedOptions(c.key, main, auxiliary), c.expected);
  }
}

TEST(ExemplarOptionsTest, HandWrittenOptionsWinOverGeneratedOnes) {
  const Letters main = exemplarCharacters(kLocale);
  const Letters auxiliary = exemplarCharacters(kLocale, "auxiliary");
  const auto layout = nlohmann::json::parse(R"({
    "key_rows": [["a", "u", "z"], ["c", "."]],
    "options": {"a": ["æ", "à"], "z": ["ž"]},
    "comment": "kept"
  })");
  const auto expected = nlohmann::json::parse(R"({
    "key_rows": [["a", "u", "z"], ["c", "."]],
    "options": {"a": ["æ", "à"], "z": ["ž"], "u": ["ü"], "c": ["ç"]},
    "comment": "kept"
  })");
  EXPECT_EQ(withGeneratedOptions(layout, main, auxiliary), expected);
  const auto withoutOptions = nlohmann::json::parse(R"({"key_rows": [["u"]]})");
  EXPECT_EQ(withGeneratedOptions(withoutOptions, main, auxiliary)["options"],
            nlohmann::json::parse(R"({"u": ["ü"]})"));
}

TEST(ExemplarOptionsTest, MalformedLayoutsStopTheGenerator) {
  for (const char* text : {R"([])", R"({"options": {}})", R"({"key_rows": [["a", 1]]})",
                           R"({"key_rows": ["a"]})", R"({"key_rows": [], "options": []})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(withGeneratedOptions(nlohmann::json::parse(text), {}, {}), GeneratorError);
  }
}

// Letters without a decomposition go beside their base letter by name, else
// beside the nearest key before them in their script, else on the last key;
// capitals and what is typed already are left alone.
TEST(ExemplarOptionsTest, LeftoverLettersBecomeOptionsOfARelatedKey) {
  const nlohmann::json layout = nlohmann::json::parse(
      R"({"key_rows": [["a", "d", "l"], ["s", "д"]], "options": {"a": ["á"]}})");
  const Letters main = {"a", "á", "d", "đ", "æ", "ł", "ß", "Đ", "ж", "þ", "dž", "ʃ"};
  const nlohmann::json out = withLeftoverLetters(layout, main);
  const auto options = [&](const char* key) { return out["options"].value(key, Letters{}); };
  // æ (LETTER AE) beside a, đ (D WITH STROKE) beside d, ł beside l.
  EXPECT_EQ(options("a"), (Letters{"á", "æ"}));
  EXPECT_EQ(options("d"), (Letters{"đ"}));
  EXPECT_EQ(options("l"), (Letters{"ł"}));
  // ж (ZHE) has no Cyrillic key by name; д is the nearest key before it.
  EXPECT_EQ(options("д"), (Letters{"ж"}));
  // ß (SHARP S), þ (THORN) and ʃ (ESH) name no key; they go beside the
  // nearest Latin key before them, as does the ž of the digraph dž.
  for (const char* letter : {"ß", "þ", "ʃ", "ž"}) {
    bool placed = false;
    for (const auto& [key, list] : out["options"].items())
      for (const auto& option : list) placed = placed || option == letter;
    EXPECT_TRUE(placed) << letter;
  }
  // The capital Đ is shift's.
  for (const auto& [key, list] : out["options"].items())
    for (const auto& option : list) EXPECT_NE(option, "Đ");
  EXPECT_EQ(out["key_rows"], layout["key_rows"]);
}

}  // namespace
}  // namespace keylayouts
