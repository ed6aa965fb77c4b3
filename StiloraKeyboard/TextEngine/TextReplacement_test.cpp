/*
 * Checks TextReplacement, an edit that puts new text in place of the characters in a range, as a
 * plain value: nothing here touches a real text field. Most tests walk a table of cases, build or
 * take a replacement per row and compare what its methods derive from the range, the anchor, the
 * context and the cursor's place in that context. The tests share no state, only the record
 * helper, so they can run in any order. Ranges are half-open and counted in characters, and an
 * empty optional stands for an answer that cannot be given, which is kept apart from an empty
 * string.
 */
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "KeyboardKit/Text/TextPositions.h"

namespace stilora {
namespace {

using Anchor = TextReplacementAnchor;
using Type = TextReplacementType;

// Fixes the type to a local prediction and the score to 0.5, so tests that use it must not depend
// on either. Nothing here ties the previous text to the context; some rows pass texts that do not
// match on purpose, since only the range counts there.
TextReplacement record(int64_t lower, int64_t upper, std::string previous, std::string replacement,
                       std::optional<std::string> context = std::nullopt,
                       Anchor anchor = Anchor::relativeToKnownText,
                       std::optional<CursorPosition> cursor = std::nullopt) {
  return TextReplacement(Range<CharacterPosition>(lower, upper), anchor, std::move(previous),
                         std::move(replacement), Type::localPrediction(), 0.5f, std::move(context),
                         cursor);
}

// Every replacement is either a prediction or a correction, never both. One without a type counts
// as a correction, as the last row shows.
TEST(TextReplacementTest, TypesClassifyThemselves) {
  struct Case {
    std::optional<Type> type;
    const char* debugCode;
    bool prediction;
  };
  const Case cases[] = {
      {Type::serverCorrection(), "SC:", false},
      {Type::serverCorrection("R:VERB:TENSE"), "SC:R:VERB:TENSE", false},
      {Type::localPrediction(), "LP", true},
      {Type::predictionPlaceholder(), "LPH", true},
      {Type::localCorrection(), "LC", false},
      {Type::systemPrediction(), "SYS", true},
      {Type::emojiSuggestion(), "ES", true},
      {Type::userInteraction(), "UI", true},
      {Type::synonym(), "SYN", true},
      {Type::userDictionaryEntry(), "UDE", true},
      {Type::textCheckerCompletion(), "TCHC", true},
      {Type::textCheckerGuess(), "TCHG", false},
      {std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debugCode);
    // The row without a type has no code to compare; its empty string only feeds the trace.
    if (c.type) {
      EXPECT_EQ(c.type->debugCode(), c.debugCode);
    }
    // Range, anchor, texts and score are the same for each row, so only the type can change the
    // outcome.
    const TextReplacement r(Range<CharacterPosition>(0, 0), Anchor::relativeToCursor, "", "x",
                            c.type, std::nullopt);
    EXPECT_EQ(r.isPrediction(), c.prediction);
    EXPECT_EQ(r.isCorrection(), !c.prediction);
  }
  EXPECT_EQ(Type::serverCorrection(), Type::serverCorrection());
  // A server correction with no category is not equal to one whose category is the empty string,
  // so the two must not be folded together.
  EXPECT_NE(Type::serverCorrection(), Type::serverCorrection(""));
  EXPECT_NE(Type::serverCorrection("R:SPELL"), Type::serverCorrection("R:VERB"));
  EXPECT_NE(Type::localPrediction(), Type::localCorrection());
}

TEST(TextReplacementTest, NewRangeAndInverted) {
  const TextReplacement r = record(4, 7, "teh", "there");
  // The lower bound stays at 4 and the upper is 4 plus the five characters of "there", giving 9;
  // the length of "teh" plays no part.
  EXPECT_EQ(r.newRange(), Range<CharacterPosition>(4, 9));

  // The inverse covers what the application left, the new text and the
  // space after it, in the coordinates after it.
  struct Case {
    const char* name;
    TextReplacement applied;
    Range<CharacterPosition> range;
    std::optional<std::string> context;
    // Counted in the context as it stands after the replacement, not before it.
    std::optional<CursorPosition> cursor;
  };
  // In the first row the space after "teh" is reused, so the context gets no second one, yet the
  // range still counts it: 6 + 3 + 1 = 10. In the third row "hello " is six characters ending at
  // the cursor, hence -6..<0, and the cursor moves from 6 to 6 - 3 + 6 = 9. With the local context
  // anchor the cursor offset stays as it was.
  const Case cases[] = {
      {"local context, a space already after",
       TextReplacement(Range<CharacterPosition>(6, 9), Anchor::relativeToLocalContext, "teh", "the",
                       Type::serverCorrection("R:SPELL"), 0.25f, "I saw teh cat",
                       CursorPosition(2)),
       Range<CharacterPosition>(6, 10), "I saw the cat", CursorPosition(2)},
      {"known text at the end, the space added",
       TextReplacement(Range<CharacterPosition>(7, 12), Anchor::relativeToKnownText, "helo",
                       "hello", Type::localPrediction(), 0.5f, "Say hi helo"),
       Range<CharacterPosition>(7, 13), "Say hi hello ", std::nullopt},
      {"the cursor, with its context",
       TextReplacement(Range<CharacterPosition>(-3, 0), Anchor::relativeToCursor, "hel", "hello",
                       Type::localPrediction(), 0.5f, "oh hel", CursorPosition(6)),
       Range<CharacterPosition>(-6, 0), "oh hello ", CursorPosition(9)},
      {"the cursor, no context",
       TextReplacement(Range<CharacterPosition>(-3, 0), Anchor::relativeToCursor, "teh", "the",
                       Type::localCorrection(), 0.5f),
       Range<CharacterPosition>(-4, 0), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextReplacement undo = c.applied.inverted();
    EXPECT_EQ(undo.previousRange, c.range);
    // The space belongs to the text being removed whether the application added it or found it
    // there.
    EXPECT_EQ(undo.previousString, c.applied.newString + " ");
    EXPECT_EQ(undo.newString, c.applied.previousString);
    EXPECT_EQ(undo.replacementAnchor, c.applied.replacementAnchor);
    EXPECT_EQ(undo.type, c.applied.type);
    EXPECT_EQ(undo.score, c.applied.score);
    // Fatal on a mismatch, because the context is dereferenced just below.
    ASSERT_EQ(undo.context.has_value(), c.context.has_value());
    if (c.context) {
      EXPECT_EQ(undo.context->str(), *c.context);
    }
    EXPECT_EQ(undo.cursorInContext, c.cursor);
    // Where a context is kept, the text to remove stands in it.
    if (undo.context) {
      // Ties range, cursor and context of the inverse together. For the cursor row, -6..<0 with
      // the cursor at 9 becomes 3..<9, which is "hello " in "oh hello ".
      const auto r = undo.rangeInContext();
      ASSERT_TRUE(r);
      EXPECT_EQ(keyboardkit::substringAt(undo.context->str(), *r), undo.previousString);
    }
  }
  // Counted in characters: an emoji with a skin tone is one.
  EXPECT_EQ(record(0, 1, "x", "\U0001F44D\U0001F3FD").newRange(), Range<CharacterPosition>(0, 1));
}

TEST(TextReplacementTest, ContextAroundTheRange) {
  struct Case {
    const char* name;
    TextReplacement r;
    // Empty when the range cannot be placed in a context or starts before it; an empty string
    // means the range starts right at the beginning.
    std::optional<std::string> before;
    std::optional<std::string> after;
    // Keeps the space that separates the word from the range, as in "few ". With nothing before
    // the range it is an empty string, unlike wordAfter, which is then absent.
    std::optional<std::string> wordBefore;
    // Keeps the leading space, as in " words", and is absent when no text follows the range.
    std::optional<std::string> wordAfter;
  };
  const Case cases[] = {
      {"at the end", record(6, 11, "world", "earth", "Hello world"), "Hello ", "", "Hello ",
       std::nullopt},
      {"past the end", record(0, 20, "x", "y", "Hello world"), "", "", "", std::nullopt},
      {"in the middle", record(6, 9, "big", "large", "a few big words here"), "a few ",
       " words here", "few ", " words"},
      {"no context", record(6, 11, "world", "earth"), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      // Cursor-anchored with the whole text as context: the range is found
      // through the cursor's place in it.
      {"cursor-anchored", record(-3, 0, "teh", "the", "I saw teh cat", Anchor::relativeToCursor, 9),
       "I saw ", " cat", "saw ", " cat"},
      {"cursor-anchored without offset",
       record(-3, 0, "teh", "the", "I saw teh cat", Anchor::relativeToCursor), std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"selection", record(0, 3, "teh", "the", "teh cat", Anchor::replaceSelection, 0),
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      // A range starting before the context has no text before it.
      {"negative lower bound", record(-2, 1, "xx", "y", "abc", Anchor::relativeToLocalContext),
       std::nullopt, "bc", std::nullopt, "bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.r.contextBefore(), c.before);
    EXPECT_EQ(c.r.contextAfter(), c.after);
    EXPECT_EQ(c.r.wordBefore(), c.wordBefore);
    EXPECT_EQ(c.r.wordAfter(), c.wordAfter);
  }
}

// Turns the range into context coordinates for each anchor. Only the cursor anchor uses the
// cursor: -2..<1 with the cursor at 5 becomes 3..<6. The local context and known text anchors
// return the range untouched, even with its negative lower bound, so callers cannot take the
// result to lie within the context. A selection has no range in the context, with or without a
// cursor.
TEST(TextReplacementTest, RangeInContextPerAnchor) {
  struct Case {
    Anchor anchor;
    std::optional<CursorPosition> cursor;
    std::optional<Range<CharacterPosition>> expected;
  };
  const Case cases[] = {
      {Anchor::relativeToLocalContext, std::nullopt, Range<CharacterPosition>(-2, 1)},
      {Anchor::relativeToLocalContext, 5, Range<CharacterPosition>(-2, 1)},
      {Anchor::relativeToKnownText, std::nullopt, Range<CharacterPosition>(-2, 1)},
      {Anchor::relativeToKnownText, 5, Range<CharacterPosition>(-2, 1)},
      {Anchor::relativeToCursor, std::nullopt, std::nullopt},
      {Anchor::relativeToCursor, 5, Range<CharacterPosition>(3, 6)},
      {Anchor::replaceSelection, std::nullopt, std::nullopt},
      {Anchor::replaceSelection, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    // Two rows share each anchor, so a failure's trace names the anchor but not whether a cursor
    // was given.
    SCOPED_TRACE(static_cast<int>(c.anchor));
    EXPECT_EQ(record(-2, 1, "ab", "c", "context", c.anchor, c.cursor).rangeInContext(), c.expected);
  }
}

TEST(TextReplacementTest, ButtonTitle) {
  struct Case {
    const char* name;
    std::optional<std::string> typed;
    const char* replacement;
    const char* title;
  };
  const Case cases[] = {
      {"nothing typed", std::nullopt, " going ", "going"},
      {"nothing typed keeps line breaks", std::nullopt, "\tgo\n", "go\n"},
      {"completion", "I am go", "I am going", "going"},
      {"word for word equal", " I am going ", " I am going ", "I am going"},
      {"differs at the first word", "Teh", "The", "The"},
      // The typed text runs on after the new text ends: nothing is left.
      {"typed text longer", "I am going home", "I am going", ""},
      {"typed text longer by a space", "going ", "going", ""},
      {"new text longer", "I am", "I am going there", " going there"},
      {"canonically equal words match", "cafe\u0301 au", "caf\u00e9 au lait", " lait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record(0, 0, "", c.replacement).buttonTitle(c.typed), c.title);
  }
}

TEST(TextReplacementTest, SameReplacementIgnoresEverythingButTextsAndBounds) {
  const TextReplacement base(Range<CharacterPosition>(2, 5), Anchor::relativeToKnownText, "teh",
                             "the", Type::serverCorrection("R:SPELL"), 0.9f, "a teh");
  // Between them these differ from the base in anchor, type, score, context and cursor, while
  // range and both texts stay the same.
  const TextReplacement others[] = {
      TextReplacement(Range<CharacterPosition>(2, 5), Anchor::relativeToCursor, "teh", "the",
                      Type::localCorrection(), std::nullopt, std::nullopt, CursorPosition(3)),
      TextReplacement(Range<CharacterPosition>(2, 5), Anchor::replaceSelection, "teh", "the",
                      std::nullopt, 0.1f, "other context"),
  };
  const std::hash<TextReplacement> hash;
  for (const TextReplacement& other : others) {
    EXPECT_EQ(base, other);
    // Equal values must hash alike, or unordered containers would keep both.
    EXPECT_EQ(hash(base), hash(other));
  }
  // Each row changes one thing that counts: the lower bound, the upper bound, the previous text,
  // then the new text. Hashes are not compared, as unequal values may share one.
  const TextReplacement different[] = {
      TextReplacement(Range<CharacterPosition>(1, 5), Anchor::relativeToKnownText, "teh", "the",
                      std::nullopt, std::nullopt),
      TextReplacement(Range<CharacterPosition>(2, 6), Anchor::relativeToKnownText, "teh", "the",
                      std::nullopt, std::nullopt),
      TextReplacement(Range<CharacterPosition>(2, 5), Anchor::relativeToKnownText, "tex", "the",
                      std::nullopt, std::nullopt),
      TextReplacement(Range<CharacterPosition>(2, 5), Anchor::relativeToKnownText, "teh", "then",
                      std::nullopt, std::nullopt),
  };
  for (const TextReplacement& other : different) EXPECT_NE(base, other);

  // Canonically equal texts are the same replacement, and hash alike.
  const TextReplacement composed(Range<CharacterPosition>(0, 4), Anchor::relativeToKnownText,
                                 "cafe", "caf\u00e9", std::nullopt, std::nullopt);
  const TextReplacement decomposed(Range<CharacterPosition>(0, 4), Anchor::relativeToKnownText,
                                   "cafe", "cafe\u0301", std::nullopt, std::nullopt);
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(hash(composed), hash(decomposed));
  // Five values collapse to two: base with both others, and the composed with the decomposed
  // spelling.
  EXPECT_EQ((std::unordered_set<TextReplacement>{base, others[0], others[1], composed, decomposed})
                .size(),
            2u);
}

TEST(TextReplacementTest, NotANumberScoreIsAbsent) {
  // NaN is unequal even to itself, so a stored one would break any comparison of scores; the
  // constructor turns it into no score.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TextReplacement(Range<CharacterPosition>(0, 0), Anchor::relativeToCursor, "", "x",
                            std::nullopt, nan)
                .score,
            std::nullopt);
  // Zero is a real score and must survive, so absence cannot be tested by treating the score as
  // true or false.
  EXPECT_EQ(TextReplacement(Range<CharacterPosition>(0, 0), Anchor::relativeToCursor, "", "x",
                            std::nullopt, 0.0f)
                .score,
            0.0f);
}

TEST(TextReplacementTest, DebugDescription) {
  // Shows the derived new range, 4 + 5 = 9, beside the stored one. The type and score that the
  // helper sets do not appear in the text.
  EXPECT_EQ(record(4, 7, "teh", "there").debugDescription(),
            "<TextReplacement: previousRange=4..<7 previousString=teh newRange=4..<9 "
            "newString=there>");
}

}  // namespace
}  // namespace stilora
