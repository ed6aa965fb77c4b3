#include "platform/text/Normalize.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(NormalizeTest, CanonicalEquivalence) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"\u00E9", "e\u0301", true},
      {"caf\u00E9", "cafe\u0301", true},
      {"\u1100\u1161", "\uAC00", true},  // jamo compose to the syllable
      {"\u212B", "\u00C5", true},        // angstrom sign is a canonical singleton
      {"\uFB01", "fi", false},           // a compatibility ligature is not canonical
      {"e\u0301", "e", false},
      {"a\u0323\u0307", "a\u0307\u0323", true},  // marks reorder by combining class
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(equalsCanonically(c.a, c.b), c.equal);
  }
  EXPECT_EQ(nfc("cafe\u0301"), "caf\u00E9");
  EXPECT_EQ(nfc("a\xFF"), "a\uFFFD");
}

}  // namespace
}  // namespace platform::text
