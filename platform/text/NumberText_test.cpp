/*
 * Runs toFloat over a table of accepted and rejected texts; NaN is checked apart, since it equals
 * nothing, itself included.
 */
#include "platform/text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace platform::text {
namespace {

TEST(NumberTextTest, WholeTextInCNotationOnly) {
  struct Case {
    std::string text;
    std::optional<float> value;
  };
  // The explicit length of 3 carries the NUL byte into the last text, and splitting the literal
  // keeps \0 and 2 from joining into one octal escape.
  const Case cases[] = {
      {"2.5", 2.5f},
      {"-1e3", -1000.0f},
      {"+.5", 0.5f},
      {"0x1p-2", 0.25f},
      {"7", 7.0f},
      {"", std::nullopt},
      {" 2.5", std::nullopt},
      {"2.5 ", std::nullopt},
      {"2,5", std::nullopt},
      {"2.5abc", std::nullopt},
      {"abc", std::nullopt},
      {std::string("1\0"
                   "2",
                   3),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toFloat(c.text), c.value);
  }
  EXPECT_TRUE(std::isnan(*toFloat("nan")));
  EXPECT_TRUE(std::isinf(*toFloat("1e50")));
}

}  // namespace
}  // namespace platform::text
