/*
 * Runs a table of texts through the escape-keeping encoder with the whole-query set, then
 * contrasts one of them with the plain encoder.
 */
#include "platform/net/PercentEncoding.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(PercentEncoding, KeepingEscapesEncodesOnlyWhatIsNotAlreadyAnEscape) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // In "%%41" the first "%" is followed by "%4", which makes no escape, so it is encoded, while
  // "%41" stays.
  const Case cases[] = {
      {"a b", "a%20b"},
      {"a%20b", "a%20b"},
      {"a%2fb%C3%bc", "a%2fb%C3%bc"},
      {"100%", "100%25"},
      {"%", "%25"},
      {"%2", "%252"},
      {"%zz", "%25zz"},
      {"%%41", "%25%41"},
      {"\xC3\xBC", "%C3%BC"},
      {"#", "%23"},
      {"/:?=&", "/:?=&"},
      {"[]{}\"<>\\^`|", "%5B%5D%7B%7D%22%3C%3E%5C%5E%60%7C"},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncodeKeepingEscapes(c.text, CharacterSet::queryAllowed()), c.encoded)
        << c.text;
  }
  // The plain form encodes every "%".
  EXPECT_EQ(percentEncode("a%20b", CharacterSet::queryAllowed()), "a%2520b");
}

}  // namespace
}  // namespace platform::net
