/*
 * Checks conversion in both directions, and the inputs that must give an absent result.
 */
#include "platform/text/Charset.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(CharsetTest, ConvertsBothWaysAndRefusesWhatCannotBeEncoded) {
  // The literal is split because a hex escape takes in all hex digits that follow; without the
  // break, the "e" would become part of \x9F.
  EXPECT_EQ(fromUtf8("Stra\xC3\x9F"
                     "e",
                     "ISO8859-1"),
            std::string("Stra\xDF"
                        "e"));
  EXPECT_EQ(toUtf8("Stra\xDF"
                   "e",
                   "ISO8859-1"),
            std::string("Stra\xC3\x9F"
                        "e"));
  EXPECT_EQ(fromUtf8("caf\xC3\xA9", "UTF-8"), std::string("caf\xC3\xA9"));
  EXPECT_FALSE(fromUtf8("\xE6\xBC\xA2", "ISO8859-1"));  // 漢 has no Latin-1 byte
  EXPECT_FALSE(fromUtf8("\xFF", "ISO8859-1"));          // not UTF-8
  EXPECT_FALSE(fromUtf8("a", "no-such-charset"));
  EXPECT_FALSE(toUtf8("\xFF", "UTF-8"));
  // Empty text is a success with an empty string, not an absent result.
  EXPECT_EQ(fromUtf8("", "ISO8859-1"), std::string());
}

}  // namespace
}  // namespace platform::text
