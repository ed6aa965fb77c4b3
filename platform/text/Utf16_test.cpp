#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::text {
namespace {

TEST(Utf16Test, OffsetsConvertOnScalarBoundariesOnly) {
  // "e" U+0301 (2 bytes) U+1F600 (4 bytes, a surrogate pair) "x"
  const std::string text = "e\u0301\U0001F600x";
  ASSERT_EQ(utf16Length(text), 5u);
  struct Case {
    std::size_t utf16;
    std::optional<std::size_t> byte;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},  // between e and its combining mark: a scalar boundary, so it converts
      {2, 3},
      {3, std::nullopt},  // between the two surrogates
      {4, 7},
      {5, 8},
      {6, std::nullopt},  // past the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf16);
    EXPECT_EQ(byteOffsetOfUtf16(text, c.utf16), c.byte);
    if (c.byte) {
      EXPECT_EQ(utf16OffsetOfByte(text, *c.byte), c.utf16);
    }
  }
  EXPECT_EQ(utf16OffsetOfByte(text, 5), 2u);  // inside the emoji's bytes
  EXPECT_EQ(utf16OffsetOfByte(text, 100), 5u);
}

TEST(Utf16Test, OffsetsBeforeTheEndWalkBackByUnits) {
  // "e" U+0301 U+1F600 "x": units from the end 0 "x" 1 (emoji, 2 units) 3 mark 4 e 5
  const std::string text = "e\u0301\U0001F600x";
  struct Case {
    std::size_t units;
    std::optional<std::size_t> byte;
  };
  const Case cases[] = {
      {0, 8}, {1, 7}, {2, std::nullopt}, {3, 3}, {4, 1}, {5, 0}, {6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(byteOffsetOfUtf16BeforeEnd(text, c.units), c.byte);
  }
  EXPECT_EQ(byteOffsetOfUtf16BeforeEnd("", 0), 0u);
  EXPECT_EQ(byteOffsetOfUtf16BeforeEnd("", 1), std::nullopt);
  // Each ill-formed sequence is one unit, whichever way it is read.
  EXPECT_EQ(byteOffsetOfUtf16BeforeEnd("a\xFF\xFE", 2), 1u);
}

TEST(Utf16Test, HostTextConvertsWithLoneSurrogatesReplaced) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {"plain", u"abc", "abc"},
      {"pair", u"\U0001F600!", "\U0001F600!"},
      {"lone high", std::u16string{u'a', char16_t(0xD83D), u'b'}, "a\uFFFDb"},
      {"lone low at end", std::u16string{u'a', char16_t(0xDE00)}, "a\uFFFD"},
      {"swapped pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\uFFFD\uFFFD"},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fromUtf16(c.utf16), c.utf8);
    EXPECT_EQ(utf16Length(fromUtf16(c.utf16)), c.utf16.size());
  }
  EXPECT_EQ(toUtf16("e\u0301\U0001F600"), u"e\u0301\U0001F600");
  EXPECT_EQ(toUtf16("a\xFF"), u"a\uFFFD");
}

}  // namespace
}  // namespace platform::text
