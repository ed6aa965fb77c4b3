/*
 * Runs one table of prefix cases over an index parsed from text and over the same words built into
 * a file and mapped, so both must give the same answers. It then watches the mapped file's
 * resident pages across repeated look-ups and checks which files open() refuses. A second test
 * covers accents written in composed and decomposed form.
 */
#include "platform/spellcheck/CompletionIndex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/files/testing/ResidentPages.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::spellcheck {
namespace {

using Words = std::vector<std::string>;

TEST(CompletionIndex, OrderCapitalisationAndFoldingOfTheListAndOfItsMappedFile) {
  // CR LF, LF and an empty line are mixed here; the 11 words left are those given to build()
  // below.
  const CompletionIndex parsed = CompletionIndex::parse(
      "thank\r\nthe\nThames\nthat\n\nthan\nTHC\nstraße\nStrasbourg\nHaus\nhaus\ntheatre\n");
  platform::files::testing::TemporaryHome home;
  const auto file = home.path() / "completions.table";
  // The stream is a temporary, so the file is flushed and closed before open() maps it.
  std::ofstream(file, std::ios::binary)
      << CompletionIndex::build({"thank", "the", "Thames", "that", "than", "THC", "straße",
                                 "Strasbourg", "Haus", "haus", "theatre"});
  const auto mapped = CompletionIndex::open(file);
  ASSERT_TRUE(mapped);
  struct Case {
    std::string prefix;
    std::size_t limit;
    Words expected;
  };
  // "Hau" gives "Haus" twice: the listed "haus" is capitalised after the search, and equal results
  // are not merged.
  const std::vector<Case> cases = {
      // Shortest first, then by folded spelling; lower-case words follow
      // the prefix's capitals, the others stay as listed.
      {"th", 10, {"THC", "the", "than", "that", "thank", "Thames", "theatre"}},
      {"Th", 10, {"THC", "The", "Than", "That", "Thank", "Thames", "Theatre"}},
      {"THA", 10, {"THAN", "THAT", "THANK", "Thames"}},
      {"T", 10, {"THC", "The", "Than", "That", "Thank", "Thames", "Theatre"}},
      {"th", 3, {"THC", "the", "than"}},
      {"tha", 0, {}},
      {"", 10, {}},
      {"xyz", 10, {}},
      // Case folding: "STRASS" matches "straße" (folded "strasse").
      {"STRASS", 10, {"STRASSE"}},
      {"stras", 10, {"straße", "Strasbourg"}},
      {"hau", 10, {"Haus", "haus"}},
      {"Hau", 10, {"Haus", "Haus"}},
  };
  for (const CompletionIndex* index : {&parsed, &*mapped}) {
    EXPECT_EQ(index->size(), 11u);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.prefix);
      EXPECT_EQ(index->completions(c.prefix, c.limit), c.expected);
    }
  }
  // Look-ups keep the file's pages for a while, then let them go.
  std::set<std::size_t> resident;
  // Pages are released at every 32nd counted look-up, so 64 in a row include two releases wherever
  // the cases above left the counter.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(mapped->completions("th", 2), (Words{"THC", "the"}));
    // A failed measurement becomes the largest unsigned value, so it cannot pass for a release.
    resident.insert(platform::files::testing::residentKiBOfMappedFile(file).value_or(~0u));
  }
  EXPECT_TRUE(resident.contains(0)) << "never released";
  // The set is ordered, so its last element is the largest size seen.
  EXPECT_GT(*resident.rbegin(), 0u) << "released after every look-up";
  std::ofstream(home.path() / "list.txt") << "the\nthan\n";
  EXPECT_FALSE(CompletionIndex::open(home.path() / "list.txt"));
  EXPECT_FALSE(CompletionIndex::open(home.path() / "absent.table"));
}

TEST(CompletionIndex, CanonicallyEquivalentPrefixes) {
  const CompletionIndex index(Words{"café", "cafeteria"});
  // "cafe" + U+0301 is "café".
  EXPECT_EQ(index.completions("cafe\xCC\x81", 10), (Words{"café"}));
  // The composed "é" is one scalar, so "cafe" is no prefix of "café": folding removes case, not
  // accents.
  EXPECT_EQ(index.completions("cafe", 10), (Words{"cafeteria"}));
}

}  // namespace
}  // namespace platform::spellcheck
