/*
 * Checks how a single line such as "house [noun]: Haus [n]" is split into a word class, a context
 * and entries with genders. A helper parses the line and writes the meaning as compact JSON,
 * borrowing the names of classes and genders from the result dump. One table then lists lines with
 * the JSON they should give, or null where the line is no meaning.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/Parsing/TextTranslationParser.h"
#include "TranslationKit/Translation/Parsing/testing/ResultDump.h"

namespace translationkit {
namespace {

using nlohmann::json;

// The one-line meaning as {"class", "context", "entries": ["text|gender"]},
// or null.
json readLine(const std::string& line) {
  const TextTranslationParser owner(
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"}));
  const MeaningParser parser(owner);
  const auto meaning = parser.parseCSVContentString(line, Dialect::dialects().at(DialectKey::de));
  if (!meaning) return nullptr;
  json entries = json::array();
  for (const auto& entry : meaning->entries) {
    // The line names no dialect, so each entry has to carry the one passed to the parser.
    EXPECT_EQ(entry.dialect().key(), DialectKey::de);
    // "text|gender", the gender as the dump names it.
    const json side = testing::dump(entry);
    std::string written = side["text"].get<std::string>();
    // Three forms are possible: "Gebäude" without a gender, "Haus|neuter" for a known one, and
    // "sein oder nicht|other:x" for a mark the parser does not know.
    if (!side["gender"].is_null()) {
      written += "|" + (side["gender"].is_string()
                            ? side["gender"].get<std::string>()
                            : "other:" + side["gender"]["other"].get<std::string>());
    }
    entries.push_back(written);
  }
  // The class as the dump writes it, through a side that holds the meaning.
  const TextTranslation holder("x", Dialect::dialects().at(DialectKey::de), std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt,
                               std::vector{TextTranslation::Meaning{meaning->wordClass, "", {}}},
                               std::nullopt, std::nullopt, std::nullopt);
  // The holder's meaning carries the class alone; context and entries are taken from the parsed
  // meaning directly.
  const json wordClass = testing::dump(holder)["meanings"][0]["class"];
  return {{"class", wordClass}, {"context", meaning->context}, {"entries", entries}};
}

TEST(MeaningParserTest, OneLineMeanings) {
  // A line needs exactly one colon and at least one entry that is not empty after trimming; blank
  // entries between semicolons are skipped. A single bracket pair is cut out wherever it stands,
  // so "to be [verb] or not" gives the context "to be or not". With two pairs no class or gender
  // is read and only the bracket at the end is trimmed: "big [a] [b]" becomes "big [a] [b".
  const struct {
    const char* line;
    json expected;
  } rows[] = {
      {"house [noun]: Haus [n]; Gebäude [n]",
       {{"class", "noun"},
        {"context", "house"},
        {"entries", json::array({"Haus|neuter", "Gebäude|neuter"})}}},
      {"house [noun]: Haus [n]; ; Gebäude",
       {{"class", "noun"},
        {"context", "house"},
        {"entries", json::array({"Haus|neuter", "Gebäude"})}}},
      {"a: b: c", nullptr},
      {"house Haus", nullptr},
      {"\thouse\u00a0[ v ]\t:\u00a0gehen [ f ]\u2003",
       {{"class", "verb"}, {"context", "house"}, {"entries", json::array({"gehen|female"})}}},
      // Line breaks are no space: the trim keeps them.
      {"house: Haus\n; Heim",
       {{"class", nullptr}, {"context", "house"}, {"entries", json::array({"Haus\n", "Heim"})}}},
      {"[]: x", {{"class", nullptr}, {"context", ""}, {"entries", json::array({"x"})}}},
      {"house []: x", {{"class", nullptr}, {"context", "house"}, {"entries", json::array({"x"})}}},
      {"house: [] ; []", nullptr},
      {"to be [verb] or not: sein [x] oder nicht",
       {{"class", "verb"},
        {"context", "to be or not"},
        {"entries", json::array({"sein oder nicht|other:x"})}}},
      {"big [a] [b]: groß [m] [n]",
       {{"class", nullptr}, {"context", "big [a] [b"}, {"entries", json::array({"groß [m] [n"})}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // A rejected line compares as JSON null, so accepted and rejected lines share one table.
    EXPECT_EQ(readLine(row.line), row.expected);
  }
}

}  // namespace
}  // namespace translationkit
