/*
 * Checks the ranges before the cursor, the input text cut from them and the test for ending
 * characters, using tables of host texts. A fake context supplies the text before, inside and
 * after the selection.
 */
#include "StiloraKeyboard/TextEngine/PredictionInput.h"

#include <gtest/gtest.h>

#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"

namespace stilora {
namespace {

using keyboardkit::CharacterPosition;
using keyboardkit::Range;
using Span = std::optional<Range<CharacterPosition>>;

// An empty span such as 3 to 3 is still present and differs from an absent one.
Span span(int64_t lower, int64_t upper) { return Range<CharacterPosition>(lower, upper); }

TEST(PredictionInput, RangesBeforeTheCursor) {
  struct Case {
    const char* name;
    std::string before, selected, after, allowed;
    Span input;
    std::optional<std::string> text;
    Span sentence;
  };
  // An emoji is one character whatever its bytes: "Nice" with a space and an emoji counts 6. In
  // "don't st" a disallowed apostrophe at 3 makes the input start at 4, giving "t st". The emoji
  // literal inside the input is split because the "b" after it would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"a comma not allowed ends the input", "Hello, world", "", "", "", span(7, 12), "world",
       span(0, 12)},
      {"an allowed comma does not", "Hello, world", "", "", ",", span(0, 12), "Hello, world",
       span(0, 12)},
      {"cursor right after disallowed punctuation", "Hi,", "", "", "", span(3, 3), std::nullopt,
       span(0, 3)},
      {"white space after the punctuation is skipped", "Hi,   ", "", "", "", span(6, 6),
       std::nullopt, span(0, 6)},
      {"skipping may pass the cursor", "Hi,", "", " there", "", std::nullopt, std::nullopt,
       span(0, 3)},
      {"a selection counts as text before the cursor", "I like ", "red", " cars", "", span(0, 10),
       "I like red", span(0, 10)},
      {"a sentence ends at its punctuation", "Hi. How are", "", "", "", span(4, 11), "How are",
       span(4, 11)},
      {"an emoji before the cursor", "Nice \xf0\x9f\x91\x8d", "", "", "", span(0, 6), "Nice $",
       span(6, 6)},
      {"an emoji inside the input",
       "a\xf0\x9f\x98\x80"
       "b c",
       "", "", "", span(0, 5), "a$b c", span(2, 5)},
      {"a typed dollar sign is no punctuation", "costs $", "", "", "", span(0, 7), "costs $",
       span(0, 7)},
      {"an apostrophe allowed", "don't st", "", "", "'-", span(0, 8), "don't st", span(0, 8)},
      {"an apostrophe not allowed", "don't st", "", "", "", span(4, 8), "t st", span(0, 8)},
      {"empty text", "", "", "", "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, so no text is left over from the one before.
    testing::FakeTextEngineContext context;
    context.before = c.before;
    context.selected = c.selected;
    context.after = c.after;
    EXPECT_EQ(predictionInputRange(context, c.allowed), c.input);
    EXPECT_EQ(predictionInput(context, c.allowed), c.text);
    EXPECT_EQ(sentenceBeforeCursorRange(context), c.sentence);
  }
}

TEST(PredictionInput, EndingCharacters) {
  struct Case {
    std::string text, allowed;
    bool ends;
  };
  // Only the first character decides, so "!x" ends an input. "$" does not, which lets it stand for
  // an emoji inside one.
  const Case cases[] = {
      {",", "", true}, {",", ",", false}, {"a", "", false}, {"", "", false},  {"'", "'-", false},
      {"'", "", true}, {"!x", "", true},  {" ", "", false}, {"$", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isPredictionInputEndingCharacter(c.text, c.allowed), c.ends) << c.text << c.allowed;
}

}  // namespace
}  // namespace stilora
