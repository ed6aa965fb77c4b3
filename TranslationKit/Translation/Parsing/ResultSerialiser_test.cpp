/*
 * Checks the written JSON itself, without reading it back. The helpers build a side with one item
 * of interest, serialize it as the source beside a fixed target and hand back the "source" object.
 * Three of the tests walk a table of rows and put the row's name into the trace, so that a failure
 * tells which case it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"

namespace translationkit {
namespace {

using nlohmann::json;
using platform::text::ByteRange;
using Gender = TextTranslation::Gender;
using WordClass = TextTranslation::WordClass;

const Dialect& de() { return Dialect::dialects().at(DialectKey::de); }
const Dialect& enUs() { return Dialect::dialects().at(DialectKey::en_us); }

// The target is filler. The result is a copy, so it outlives the temporary tree it is taken from.
json sideOf(const TextTranslation& side) {
  return TextTranslationResultParser::serialize(side, TextTranslation::plain("x", de()),
                                                std::nullopt, std::nullopt)["source"];
}

// The constructor takes, in order, text, dialect, gender, verbs, transliteration, attribution,
// meanings, contribution, footer and alternatives. The rows below use the same positions, with
// nullopt for what is absent.
TextTranslation withVerbs(std::string text, std::vector<TextTranslation::VerbOccurrences> verbs) {
  return TextTranslation(std::move(text), de(), std::nullopt, std::move(verbs), std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// The present tense gets a name and no table, so the tenses in the output come from `forms` alone.
Verb verbWith(std::vector<Verb::Form> forms, const std::string& present = "P") {
  return Verb("gehen", de(), std::nullopt, std::nullopt, Verb::Form{present, {}}, std::move(forms));
}

TEST(ResultSerialiserTest, TopLevelAndPlainSides) {
  const auto out = TextTranslationResultParser::serialize(TextTranslation::plain("", enUs()),
                                                          TextTranslation::plain("Haus", de()),
                                                          std::nullopt, std::nullopt);
  // Whole objects are compared, so a key too many fails just as a missing one does. The empty
  // source text is written as "" and not as null.
  EXPECT_EQ(out, json::parse(R"({
    "source": {"text": "", "dialect": "en-US", "gender": null, "attribution": null,
               "transliteration": null, "meanings": null, "contribution": null, "verbs": null},
    "target": {"text": "Haus", "dialect": "de", "gender": null, "attribution": null,
               "transliteration": null, "meanings": null, "contribution": null, "verbs": null},
    "did_you_mean": null, "wrong_language": null})"));
  const auto hints = TextTranslationResultParser::serialize(
      TextTranslation::plain("a", enUs()), TextTranslation::plain("b", de()), "hause", de());
  EXPECT_EQ(hints["did_you_mean"], "hause");
  EXPECT_EQ(hints["wrong_language"], "de");
}

// Several rows sit on the line between empty and absent: an empty list of meanings gives [], an
// empty contribution still gives an object with "display", and an attribution without a link keeps
// its object with a null link.
TEST(ResultSerialiserTest, SideItems) {
  const struct {
    const char* name;
    TextTranslation side;
    const char* key;
    // The value expected under `key`; the rest of the side is covered by the size check in the
    // loop.
    json expected;
  } rows[] = {
      {"empty meanings",
       TextTranslation("a", de(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::vector<TextTranslation::Meaning>{}, std::nullopt, std::nullopt,
                       std::nullopt),
       "meanings", json::array()},
      {"maker's attribution",
       TextTranslation(
           "a", de(), std::nullopt, std::nullopt, std::nullopt,
           TextTranslation::Attribution{std::nullopt, TextTranslation::Provider::quorvex},
           std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "attribution", json{{"provider", ""}, {"link", nullptr}}},
      {"outside attribution",
       TextTranslation("a", de(), std::nullopt, std::nullopt, std::nullopt,
                       TextTranslation::Attribution{platform::net::Url::parse("https://e.com/x"),
                                                    TextTranslation::Provider::externalEngineB},
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "attribution", json{{"provider", "microsoft"}, {"link", "https://e.com/x"}}},
      {"gender code",
       TextTranslation("a", de(), Gender::female(), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "gender", "f"},
      {"gender payload",
       TextTranslation("a", de(), Gender::other("x"), std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "gender", "x"},
      {"meaning classes",
       TextTranslation("a", de(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::vector<TextTranslation::Meaning>{
                           {WordClass::noun(), "c", {TextTranslation::plain("e", de())}},
                           {WordClass::other("adverb"), "", {}},
                           {std::nullopt, "d", {}}},
                       std::nullopt, std::nullopt, std::nullopt),
       "meanings", json::parse(R"([
         {"class": "n", "context": "c", "entries": [{"text": "e", "dialect": "de",
          "gender": null, "attribution": null, "transliteration": null, "meanings": null,
          "contribution": null, "verbs": null}]},
         {"class": "adverb", "context": "", "entries": []},
         {"class": null, "context": "d", "entries": []}])")},
      {"contribution",
       TextTranslation("a", de(), std::nullopt, std::nullopt, "ah", std::nullopt, std::nullopt, "",
                       TextTranslation::Footer::rating, TextTranslation::Alternatives{true, {}}),
       "contribution", json{{"display", ""}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto side = sideOf(row.side);
    EXPECT_EQ(side[row.key], row.expected);
    // Footer and alternatives are never written.
    EXPECT_FALSE(side.contains("footer"));
    // The contribution row is the one that sets both footer and alternatives, so there these two
    // checks have something to catch.
    EXPECT_FALSE(side.contains("alternatives"));
    // The keys are text, dialect, gender, attribution, transliteration, meanings, contribution and
    // verbs. A new key in the writer has to be counted here.
    EXPECT_EQ(side.size(), 8u);
  }
}

TEST(ResultSerialiserTest, RangesInUtf16Units) {
  const std::string grin = "\U0001F600";  // 4 bytes, 2 UTF-16 units
  // Ranges are given in bytes and expected in UTF-16 units. In the combining mark row, "e" takes 1
  // byte and the mark 2, so after the space "du" starts at byte 4 but at unit 3, giving 3 to 5.
  // Byte 1 lies between "e" and its mark: a code point starts there, but the cluster is not over,
  // so the range falls back to 0 to 0.
  const struct {
    const char* name;
    std::string text;
    ByteRange range;
    json expected;
  } rows[] = {
      {"ascii", "ich gehe", {0, 3}, {{"start", 0}, {"end", 3}}},
      {"after an astral character", grin + "du", {4, 6}, {{"start", 2}, {"end", 4}}},
      {"combining mark", "e\u0301 du", {4, 6}, {{"start", 3}, {"end", 5}}},
      {"past the text", "du", {0, 3}, {{"start", 0}, {"end", 0}}},
      {"inside a character", grin + "du", {2, 6}, {{"start", 0}, {"end", 0}}},
      {"inside a cluster", "e\u0301 du", {1, 6}, {{"start", 0}, {"end", 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The same text and range serve as a conjugation with its pronoun and as an occurrence in the
    // side, so a row covers both callers of writeRange.
    const Verb verb =
        verbWith({Verb::Form{"P", {Verb::Modus{"I", {Verb::Conjugation(row.text, row.range)}}}}});
    const auto side = sideOf(withVerbs(row.text, {{verb, {{row.range, "ctx"}}}}));
    const auto& written = side["verbs"][0];
    EXPECT_EQ(written["forms"]["tenses"][0]["modi"][0]["conjugations"][0]["pronoun_range"],
              row.expected);
    // An occurrence is the expected range plus its context. The row is const, hence the copy.
    json occurrence = row.expected;
    occurrence["context"] = "ctx";
    EXPECT_EQ(written["ranges_in_text"][0], occurrence);
  }
}

// The second row does have a tense with a conjugation, yet the empty name of its present tense is
// enough to turn the forms into null.
TEST(ResultSerialiserTest, VerbsWithoutTablesWriteNullForms) {
  const struct {
    const char* name;
    Verb verb;
  } rows[] = {
      {"no tenses", verbWith({})},
      {"unnamed present tense",
       verbWith({Verb::Form{"", {Verb::Modus{"I", {Verb::Conjugation("a", std::nullopt)}}}}}, "")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The verb has no occurrences, so "ranges_in_text" is an empty array and not null.
    const auto written = sideOf(withVerbs("a", {{row.verb, {}}}))["verbs"][0];
    EXPECT_EQ(written, json::parse(R"({"infinitive": "gehen", "dialect": "de", "forms": null,
      "participle_1": null, "participle_2": null, "ranges_in_text": []})"));
  }
}

}  // namespace
}  // namespace translationkit
