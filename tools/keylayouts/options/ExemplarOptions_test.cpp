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

}  // namespace
}  // namespace keylayouts
