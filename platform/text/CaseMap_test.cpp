/*
 * Table-driven checks of mapping per locale and of comparison after folding.
 */
#include "platform/text/CaseMap.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(CaseMapTest, MappingsFollowTheLocale) {
  struct Case {
    std::string text;
    std::string locale;
    std::string upper, lower, capital;
  };
  const Case cases[] = {
      {"hello wORLD", "", "HELLO WORLD", "hello world", "Hello World"},
      {"straße", "de", "STRASSE", "straße", "Straße"},
      {"istanbul", "tr", "\u0130STANBUL", "istanbul", "\u0130stanbul"},
      {"istanbul", "en", "ISTANBUL", "istanbul", "Istanbul"},
      {"\u00C9COLE d'\u00E9t\u00E9", "fr", "\u00C9COLE D'\u00C9T\u00C9",
       "\u00E9cole d'\u00E9t\u00E9", "\u00C9cole D'\u00e9t\u00e9"},
      {"don't stop", "en", "DON'T STOP", "don't stop", "Don't Stop"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.locale);
    EXPECT_EQ(uppercased(c.text, c.locale), c.upper);
    EXPECT_EQ(lowercased(c.text, c.locale), c.lower);
    EXPECT_EQ(capitalized(c.text, c.locale), c.capital);
  }
}

TEST(CaseMapTest, CaseInsensitiveComparisonFoldsFully) {
  struct Case {
    std::string a, b;
    int order;
  };
  // "apple" must sort before "Banana" although "B" (0x42) is below "a" (0x61) as a byte. Both
  // sigmas fold to the same small letter.
  const Case cases[] = {
      {"Hello", "hELLO", 0}, {"Straße", "STRASSE", 0}, {"apple", "Banana", -1}, {"b", "A", 1},
      {"", "", 0},           {"\u03A3", "\u03C2", 0},  // sigma forms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    // Compares the exact value, so the function has to keep returning -1, 0 or 1 and not just a
    // sign.
    EXPECT_EQ(caseInsensitiveCompare(c.a, c.b), c.order);
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.order == 0);
  }
  EXPECT_EQ(caseFolded("Straße"), "strasse");
}

}  // namespace
}  // namespace platform::text
