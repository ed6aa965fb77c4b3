/*
 * Checks how a conjugation is split by its pronoun range, and that verbs compare and hash by
 * infinitive and dialect key alone. The split is driven by a table of rows; the identity test
 * builds verbs that differ in one chosen respect.
 */
#include "TranslationKit/Translation/Verb.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TranslationKit/Dialects/DialectTable.h"

namespace translationkit {
namespace {

using platform::text::ByteRange;

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

TEST(VerbTest, ConjugationCutsThePronounOut) {
  // Two code points of four bytes each, so a range counted in characters instead of bytes would
  // cut in the wrong place.
  const std::string flag = "\U0001F1E9\U0001F1EA";  // 8 bytes, one character
  const struct {
    std::string text;
    std::optional<ByteRange> range;
    std::optional<std::string> pronoun;
    std::string verb;
  } rows[] = {
      {"ich gehe", ByteRange{0, 3}, "ich", "gehe"},
      {"gehe ich", ByteRange{5, 8}, "ich", "gehe"},
      {"  ich gehe \n", std::nullopt, std::nullopt, "  ich gehe \n"},
      {flag + " gehe", ByteRange{0, flag.size()}, flag, "gehe"},
      {"er geht\n", ByteRange{0, 2}, "er", "geht"},
      {"ich", ByteRange{0, 3}, "ich", ""},
      // A range past the text is cut at the text's end.
      {"du", ByteRange{0, 9}, "du", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Verb::Conjugation conjugation(row.text, row.range);
    EXPECT_EQ(conjugation.pronoun(), row.pronoun);
    EXPECT_EQ(conjugation.verb(), row.verb);
    EXPECT_EQ(conjugation.text(), row.text);
  }
}

// The table text goes into the participle, the form name and the conjugation, so two verbs made
// with different tables differ in everything but infinitive and dialect.
Verb makeVerb(const std::string& infinitive, DialectKey key, const std::string& table) {
  const Verb::Form present{table,
                           {{"Indikativ", {Verb::Conjugation("ich " + table, ByteRange{0, 3})}}}};
  return Verb(infinitive, dialect(key), table, std::nullopt, present, {present});
}

TEST(VerbTest, EqualityAndHashUseOnlyInfinitiveAndDialectKey) {
  const Verb a = makeVerb("gehen", DialectKey::de, "Präsens");
  const Verb b = makeVerb("gehen", DialectKey::de, "Perfekt");
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Verb>{}(a), std::hash<Verb>{}(b));
  EXPECT_NE(a, makeVerb("gehen", DialectKey::en_us, "Präsens"));
  EXPECT_NE(a, makeVerb("laufen", DialectKey::de, "Präsens"));
  // The table differs here too, but it does not enter the hash; the dialect key alone must make
  // the difference.
  EXPECT_NE(std::hash<Verb>{}(a), std::hash<Verb>{}(makeVerb("gehen", DialectKey::en_us, "x")));
}

}  // namespace
}  // namespace translationkit
