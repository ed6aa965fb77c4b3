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

TEST(StringWordsTest, AbbreviatingTextInParentheses) {
  const struct {
    std::string label;
    std::string expected;
  } cases[] = {
      {"English (United States)", "English (US)"},
      {"Portuguese (BR)", "Portuguese (BR)"},
      {"Empty ()", "Empty ()"},
      {"no parentheses", "no parentheses"},
      {"lower (united states)", "lower (US)"},
      // From the first "(" to the last ")": the inner pair is part of it.
      {"a (b (c) d) e", "a (B(D) e"},
      // A ")" before the "(" and a "(" with no ")" after it are no part.
      {") x (", ") x ("},
      // The part stays on one line: the pair on the second line is found.
      {"a (b\nc (de fg)", "a (b\nc (DF)"},
      // Doubled spaces give an empty part, which adds nothing.
      {"x (ab  cd)", "x (AC)"},
      {"Deutsch (\u00f6sterreich)", "Deutsch (\u00d6)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(abbreviatingTextInParentheses(c.label), c.expected) << c.label;
  }
}

TEST(StringWordsTest, AbbreviatingManyOpeningParenthesesStaysLinear) {
  // 100,000 "(" and no ")": each line is read once.
  const std::string label(100'000, '(');
  EXPECT_EQ(abbreviatingTextInParentheses(label), label);
  const std::string closed = label + ")";
  // Inside is one part of "(" characters, which have no capital form: its
  // initial is a "(".
  EXPECT_EQ(abbreviatingTextInParentheses(closed), "(()");
}

}  // namespace
}  // namespace stilora
