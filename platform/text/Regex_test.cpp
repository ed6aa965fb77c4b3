/*
 * Exercises searching, match ranges, options, replacement, malformed patterns and use from several
 * threads. Ranges are compared as byte offsets or through the text they cut out, and the samples
 * hold non-ASCII letters so that offsets counted in other units would show up.
 */
#include "platform/text/Regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform::text {
namespace {

TEST(RegexTest, SearchesWithUnicodeClasses) {
  const Regex heldNumber(R"(\d\.\s*$)");
  struct Case {
    std::string text;
    bool found;
  };
  // U+0663 is a decimal digit outside ASCII. The lone 0xFF byte is not white space, so it keeps
  // `$` from being reached.
  const Case cases[] = {
      {"Am 3. ", true},    {"Am 3.", true},       {"Am 3.\n", true}, {"Am 3. Mai.", false},
      {"Am drei.", false}, {"am \u0663. ", true}, {"", false},       {"3.\xFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(heldNumber.search(c.text), c.found);
  }
}

TEST(RegexTest, MatchesReportByteRangesAndGroups) {
  const Regex word(R"((\p{L}+)(\d)?)");
  const std::string text = "\u00E9t\u00E9 ok7 \U0001F600 x";
  std::vector<RegexMatch> matches = word.allMatches(text);
  ASSERT_EQ(matches.size(), 3u);
  // Each U+00E9 takes two bytes and the t one, so the word ends at 2 + 1 + 2 = 5; in UTF-16 units
  // it would be 3.
  EXPECT_EQ(matches[0].range, (ByteRange{0, 5}));
  EXPECT_EQ(matches[0].groups,
            (std::vector<std::optional<ByteRange>>{ByteRange{0, 5}, std::nullopt}));
  EXPECT_EQ(matches[1].range.of(text), "ok7");
  EXPECT_EQ(matches[1].groups[1]->of(text), "7");
  EXPECT_EQ(matches[2].range.of(text), "x");

  // Offset 6 is just past the five-byte word and the space, exactly where "ok7" starts.
  EXPECT_EQ(word.firstMatch(text, 6)->range.of(text), "ok7");
  EXPECT_EQ(word.firstMatch(text, 100), std::nullopt);
  EXPECT_EQ(word.firstMatch("!!"), std::nullopt);
  EXPECT_TRUE(Regex("[a-z]+").matchesWhole("abc"));
  EXPECT_FALSE(Regex("[a-z]+").matchesWhole("abc1"));
}

TEST(RegexTest, OptionsAndReplacement) {
  EXPECT_TRUE(Regex("hello", {.caseInsensitive = true}).search("HeLLo"));
  EXPECT_FALSE(Regex("^b").search("a\nb"));
  EXPECT_TRUE(Regex("^b", {.anchorsMatchLines = true}).search("a\nb"));
  EXPECT_TRUE(Regex("a.b", {.dotMatchesLineSeparators = true}).search("a\nb"));

  const Regex entity(R"(&#([0-9]+);)");
  EXPECT_EQ(entity.replaceAll("a&#39;b&#34;", "<$1>"), "a<39>b<34>");
  EXPECT_EQ(entity.replaceAll("none", "x"), "none");
  // The pattern has a single group, so $2 makes the whole call absent instead of giving a partly
  // replaced text.
  EXPECT_EQ(entity.replaceAll("a&#39;", "$2"), std::nullopt);
}

TEST(RegexTest, MalformedPatternsAreRejected) {
  EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
  EXPECT_EQ(Regex::make("[z-a]"), std::nullopt);
  ASSERT_TRUE(Regex::make("ok+").has_value());
  EXPECT_EQ(Regex::make("ok+")->pattern(), "ok+");
}

// Thread t puts t * 10 letters before the digits, so the expected starts are 0, 10, 20 and 30 and
// match state mixed up between threads would be noticed.
TEST(RegexTest, OneRegexServesManyThreads) {
  const Regex digits(R"(\d+)");
  std::vector<std::thread> threads;
  // A thread writes only its own element, and the vector is read after the joins, so no lock is
  // needed.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string text = std::string(static_cast<std::size_t>(t) * 10, 'x') + "123";
      for (int i = 0; i < 200; ++i) {
        auto match = digits.firstMatch(text);
        if (!match || match->range.begin != static_cast<std::size_t>(t) * 10) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace platform::text
