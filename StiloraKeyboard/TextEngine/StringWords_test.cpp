#include "StiloraKeyboard/TextEngine/StringWords.h"

#include <gtest/gtest.h>

namespace stilora {
namespace {

struct Case {
  const char* text;
  int64_t index;
  std::optional<std::string> expected;
};

TEST(StringWordsTest, WordBefore) {
  const Case cases[] = {
      {"hello world", 8, "wo"},
      {"hello  world", 7, "hello  "},
      {"hello world", 6, "hello "},
      {"hello world", 0, ""},
      // The end of the text, and outside it.
      {"hello world", 11, std::nullopt},
      {"hello world", -1, std::nullopt},
      {"", 0, std::nullopt},
      // Only white space before the position.
      {"   x", 2, std::nullopt},
      {"a\nb c", 2, "a\n"},
      // Characters, not bytes: the accented e and the flag are one each.
      {"cafe\u0301 \U0001F1E9\U0001F1EA ok", 7, "\U0001F1E9\U0001F1EA "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @ " + std::to_string(c.index));
    EXPECT_EQ(wordBefore(c.text, c.index), c.expected);
  }
}

TEST(StringWordsTest, WordAfter) {
  const Case cases[] = {
      {"hello world", 6, "world"},         {"hello world", 5, " world"},
      {"hello world", 2, "llo"},           {"hello world again", 5, " world"},
      {"one  two  ", 3, "  two"},          {"a   ", 1, "   "},
      {"hello world", 11, std::nullopt},   {"hello world", -3, std::nullopt},
      {"x cafe\u0301 y", 2, "cafe\u0301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @ " + std::to_string(c.index));
    EXPECT_EQ(wordAfter(c.text, c.index), c.expected);
  }
}

}  // namespace
}  // namespace stilora
