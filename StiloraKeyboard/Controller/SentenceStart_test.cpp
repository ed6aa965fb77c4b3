/*
 * Table test of isAtSentenceStart: each row pairs the text before the cursor with the expected
 * answer, and one loop runs through them all.
 */
#include "StiloraKeyboard/Controller/SentenceStart.h"

#include <gtest/gtest.h>

#include <string>

namespace stilora {
namespace {

TEST(SentenceStartTest, TextBeforeTheCursor) {
  const struct {
    std::string before;
    bool expected;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"\t ", true},
      {"Hi", false},
      {"Hi.", false},
      {"Hi. ", true},
      {"Hi.  ", true},
      {"Hi.    ", true},
      {"Hi! ", true},
      {"Hi?\t", true},
      {"Hi;", false},
      {"Hi\n", true},
      {"Hi\r\n", true},
      {"Hi.\n  ", true},
      {"Hi \n", true},
      {"\u2028", true},
      // Closing quotation marks.
      {"\"", true},
      {"'", true},
      {"\"   ", false},
      {"Hi.\" ", false},
      {"Hi. \"", true},
      {"Hi \"", false},
      // Typographic quotation marks are no closing quotation marks here.
      {"Hi. \u201D", false},
      {"Hi.\"", false},
      {"word ", false},
      {"a, ", false},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the text itself
  // is printed, since the rows carry no names.
  for (const auto& c : cases) EXPECT_EQ(isAtSentenceStart(c.before), c.expected) << c.before;
}

}  // namespace
}  // namespace stilora
