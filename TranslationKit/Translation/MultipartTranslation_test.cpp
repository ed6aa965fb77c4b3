/*
 * Checks how keyed texts are merged, read and printed. Adding to a single side and merging into a
 * whole result follow one rule: a key already held keeps its text, and only new keys come in. The
 * tests compare complete maps, so an entry that was changed, lost or added by mistake shows up.
 * One helper builds the half-translated result that the merge, lookup and description tests start
 * from.
 */
#include "TranslationKit/Translation/MultipartTranslation.h"

#include <gtest/gtest.h>

#include "TranslationKit/Dialects/DialectTable.h"

namespace translationkit {
namespace {

using Texts = MultipartTranslation::Texts;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

TEST(MultipartTranslationTest, AppendDataAddsOnlyNewKeys) {
  const struct {
    const char* name;
    Texts before;
    Texts appended;
    Texts after;
  } rows[] = {
      {"held key keeps its text", {{"a", "x"}}, {{"a", "y"}}, {{"a", "x"}}},
      {"new key is added", {{"a", "x"}}, {{"b", "y"}}, {{"a", "x"}, {"b", "y"}}},
      {"empty map changes nothing", {{"a", "x"}}, {}, {{"a", "x"}}},
      {"into an empty map", {}, {{"a", "x"}, {"b", ""}}, {{"a", "x"}, {"b", ""}}},
      {"mixed", {{"a", "x"}}, {{"a", "z"}, {"c", "y"}}, {{"a", "x"}, {"c", "y"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MultipartTranslation side(row.before, dialect(DialectKey::de));
    side.appendData(row.appended);
    EXPECT_EQ(side.data(), row.after);
  }
}

// The source holds "a" and "b" but the target only "a", so "b" stands for a part not yet
// translated. Each call builds a new result, because merging changes it in place.
MultipartTranslationResult twoEntries() {
  return MultipartTranslationResult(
      MultipartTranslation({{"a", "house"}, {"b", "tree"}}, dialect(DialectKey::en_us)),
      MultipartTranslation({{"a", "Haus"}}, dialect(DialectKey::de)),
      nlohmann::json{{"answer", 1}});
}

TEST(MultipartTranslationTest, MergeChangesOnlyTheTarget) {
  auto result = twoEntries();
  // "a" is already held as "Haus", so "Gebäude" is dropped; "b" is missing in the target, so
  // "Baum" goes in.
  result.mergeWithTranslated({{"a", "Gebäude"}, {"b", "Baum"}});
  EXPECT_EQ(result.target().data(), (Texts{{"a", "Haus"}, {"b", "Baum"}}));
  EXPECT_EQ(result.source().data(), (Texts{{"a", "house"}, {"b", "tree"}}));
  EXPECT_EQ(result.data(), (nlohmann::json{{"answer", 1}}));
}

TEST(MultipartTranslationTest, SubscriptReadsTheTarget) {
  const auto result = twoEntries();
  EXPECT_EQ(result["a"], "Haus");
  EXPECT_EQ(result["b"], std::nullopt);  // only the source holds it
  EXPECT_EQ(result["c"], std::nullopt);
}

TEST(MultipartTranslationTest, Description) {
  // The JSON data, here {"answer": 1}, is no part of the description.
  EXPECT_EQ(twoEntries().description(),
            R"(en-US -> de : ["a": "house", "b": "tree"] -> ["a": "Haus"])");
  const MultipartTranslationResult empty(MultipartTranslation({}, dialect(DialectKey::auto_)),
                                         MultipartTranslation({}, dialect(DialectKey::de)),
                                         nlohmann::json::object());
  // An empty side prints as "[:]", not as "[]".
  EXPECT_EQ(empty.description(), "auto -> de : [:] -> [:]");
}

}  // namespace
}  // namespace translationkit
