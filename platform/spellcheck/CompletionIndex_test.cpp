#include "platform/spellcheck/CompletionIndex.h"

#include <gtest/gtest.h>

namespace platform::spellcheck {
namespace {

using Words = std::vector<std::string>;

TEST(CompletionIndex, OrderCapitalisationAndFolding) {
  const CompletionIndex index = CompletionIndex::parse(
      "thank\r\nthe\nThames\nthat\n\nthan\nTHC\nstraße\nStrasbourg\nHaus\nhaus\ntheatre\n");
  EXPECT_EQ(index.size(), 11u);
  struct Case {
    std::string prefix;
    std::size_t limit;
    Words expected;
  };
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(index.completions(c.prefix, c.limit), c.expected);
  }
}

TEST(CompletionIndex, CanonicallyEquivalentPrefixes) {
  const CompletionIndex index(Words{"café", "cafeteria"});
  // "cafe" + U+0301 is "café".
  EXPECT_EQ(index.completions("cafe\xCC\x81", 10), (Words{"café"}));
  EXPECT_EQ(index.completions("cafe", 10), (Words{"cafeteria"}));
}

}  // namespace
}  // namespace platform::spellcheck
