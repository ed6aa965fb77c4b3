/*
 * Compares segments as strings cut from the sample texts, and line breaks as offsets with their
 * mandatory flag.
 */
#include "platform/text/Segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::text {
namespace {

std::vector<std::string> texts(std::string_view text, const std::vector<ByteRange>& ranges) {
  std::vector<std::string> out;
  for (const auto& range : ranges) out.emplace_back(range.of(text));
  return out;
}

TEST(SegmentsTest, SentencesOfTheRootLocale) {
  struct Case {
    std::string text;
    std::vector<std::string> sentences;
  };
  // The root rules know no dates, so "3. " ends a sentence. A full stop directly between letters
  // does not end one, while an exclamation mark does even without a space after it.
  const std::vector<Case> cases = {
      {"", {}},
      {"Am 3. Mai.", {"Am 3. ", "Mai."}},
      {"Hello there.How are you?", {"Hello there.How are you?"}},
      {"Hello!How are you?", {"Hello!", "How are you?"}},
      {"I paid 3.50 today. Fine", {"I paid 3.50 today. ", "Fine"}},
      {"One.\n\nTwo", {"One.\n", "\n", "Two"}},  // every paragraph separator ends one
      {"  Hello.", {"  Hello."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts(c.text, sentenceRanges(c.text)), c.sentences);
  }
}

TEST(SegmentsTest, WordTokensHoldALetterOrDigit) {
  const std::string text = "Don't pay 3.50\u20AC \u2014 caf\u00E9, ok?";
  EXPECT_EQ(texts(text, wordTokenRanges(text)),
            (std::vector<std::string>{"Don't", "pay", "3.50", "caf\u00E9", "ok"}));
  // Joining the segments gives back the text only if they leave no gap and do not overlap; this
  // also covers the spaces and signs that the token list drops.
  std::string joined;
  for (const auto& segment : texts(text, wordSegmentRanges(text))) joined += segment;
  EXPECT_EQ(joined, text);
  EXPECT_TRUE(wordTokenRanges(" \t!? ").empty());
}

TEST(SegmentsTest, LineBreakOpportunities) {
  const std::string text = "go home\nnow";
  // The breaks lie after "go " at 3, after the newline at 8 and at the end of the text at 11,
  // where nothing forces a break.
  EXPECT_EQ(lineBreakOpportunities(text),
            (std::vector<LineBreak>{{3, false}, {8, true}, {11, false}}));
  EXPECT_TRUE(lineBreakOpportunities("").empty());
}

}  // namespace
}  // namespace platform::text
