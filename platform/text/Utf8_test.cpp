#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::text {
namespace {

TEST(Utf8, Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {std::string("nul\0inside", 10), true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"ok\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, TrimmingWhitespaceAndNewlines) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n x \n", "x"},
      {"\xC2\xA0\xE2\x80\x83x\xE3\x80\x80", "x"},  // no-break, em and ideographic spaces
      {"\xE2\x80\xA8x\xC2\x85", "x"},              // line separator, NEL
      {"   ", ""},
      {"", ""},
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // a zero-width space is not white space
      {" \xFF ", "\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
}

TEST(Utf8, FromScalars) {
  EXPECT_EQ(fromScalars(U""), "");
  EXPECT_EQ(fromScalars(U"a\u00e9\u20ac\U0001F44D"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x91\x8d");
  EXPECT_EQ(fromScalars(std::u32string{0xD800, 0x110000, 0}),
            std::string("\xef\xbf\xbd\xef\xbf\xbd") + std::string(1, '\0'));
}

TEST(Utf8, ReplacingOccurrences) {
  struct Case {
    std::string_view text, target, replacement, expected;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "aa", "b", "ba"},  // left to right, not overlapping
      {"abc", "", "x", "abc"},   // an empty target matches nothing
      {"abc", "z", "x", "abc"},
      {"ab", "ab", "abab", "abab"},  // the replacement is not searched again
      {"caf\xc3\xa9 \xc3\xa9", "\xc3\xa9", "e", "cafe e"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replacingOccurrences(c.text, c.target, c.replacement), c.expected) << c.text;
}

}  // namespace
}  // namespace platform::text
