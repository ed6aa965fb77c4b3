/*
 * Checks the integer arithmetic of text positions, the mapping between cursor gaps and characters,
 * and the half-open ranges built on them. The two position kinds share one template and differ
 * only by tag, so several checks are compile-time ones that keep them from mixing. Ranges take
 * over the ordering, shifting and hashing of their bounds.
 */
#include "KeyboardKit/Text/CharacterPosition.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <unordered_set>

#include "KeyboardKit/Text/Range.h"

namespace keyboardkit {
namespace {

TEST(CharacterPositionTest, ArithmeticAndDistance) {
  struct Case {
    int64_t a, b;
    int64_t distance, sum, difference;
    bool less;
  };
  // For {-2, 3} the distance is 5 in both directions, the sum is 1 and the signed difference is
  // -5.
  const Case cases[] = {
      {7, 3, 4, 10, 4, false}, {3, 7, 4, 10, -4, true},  {5, 5, 0, 10, 0, false},
      {-2, 3, 5, 1, -5, true}, {0, -1, 1, -1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    const CharacterPosition a(c.a), b(c.b);
    EXPECT_EQ(a.distance(b), c.distance);
    EXPECT_EQ(b.distance(a), c.distance);
    EXPECT_EQ((a + b).rawValue, c.sum);
    EXPECT_EQ((a - b).rawValue, c.difference);
    EXPECT_EQ(a < b, c.less);
    EXPECT_EQ(a >= b, !c.less);
    EXPECT_EQ((a + c.b).rawValue, c.sum);
    EXPECT_EQ(a.advanced(c.b).rawValue, c.sum);

    const CursorPosition x(c.a), y(c.b);
    EXPECT_EQ(x.distance(y), c.distance);
    EXPECT_EQ((x - y).rawValue, c.difference);
    EXPECT_EQ((x + y).rawValue, c.sum);
    EXPECT_EQ(x < y, c.less);
  }
}

TEST(CharacterPositionTest, RelationsBetweenCursorsAndCharacters) {
  // Nothing is clamped at the start of the text: the gap at 0 yields character -1, and code that
  // meets a real string has to check it.
  EXPECT_EQ(CursorPosition(0).characterPositionBefore(), CharacterPosition(-1));
  EXPECT_EQ(CursorPosition(0).characterPositionAfter(), CharacterPosition(0));
  // Character 4 lies between gaps 4 and 5.
  EXPECT_EQ(CharacterPosition(4).cursorPositionBefore(), CursorPosition(4));
  EXPECT_EQ(CharacterPosition(4).cursorPositionAfter(), CursorPosition(5));
  CharacterPosition literal = 3;
  EXPECT_EQ(literal.rawValue, 3);

  // Character positions are hashable by value; cursor positions are not.
  std::unordered_set<CharacterPosition> seen{1, 2, 2, 3};
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen.contains(CharacterPosition(2)));
  static_assert(std::is_default_constructible_v<std::hash<CharacterPosition>>);
  static_assert(!std::is_default_constructible_v<std::hash<CursorPosition>>);
  // Both kinds convert implicitly from an integer, but not into each other; crossing over takes
  // one of the named relations.
  static_assert(!std::is_convertible_v<CursorPosition, CharacterPosition>);
}

TEST(RangeTest, BoundsAreCheckedAndShifted) {
  // The same reversed bounds throw in the constructor but give nullopt from make; equal bounds are
  // valid and empty.
  EXPECT_THROW(Range<CharacterPosition>(5, 4), std::invalid_argument);
  EXPECT_EQ(Range<CharacterPosition>::make(5, 4), std::nullopt);
  ASSERT_TRUE(Range<CharacterPosition>::make(4, 4).has_value());
  EXPECT_TRUE(Range<CharacterPosition>::make(4, 4)->isEmpty());

  const Range<CharacterPosition> range(2, 5);
  EXPECT_TRUE(range.contains(2));
  EXPECT_FALSE(range.contains(5));
  // A plain integer picks the int64_t overload; the CharacterPosition overload exists only for
  // character ranges.
  EXPECT_EQ(range.rangeOffset(3), Range<CharacterPosition>(5, 8));
  EXPECT_EQ(range.rangeOffset(-4), Range<CharacterPosition>(-2, 1));
  EXPECT_EQ(range.rangeOffset(CharacterPosition(1)), Range<CharacterPosition>(3, 6));
  EXPECT_EQ(Range<CursorPosition>(0, 1).rangeOffset(2), Range<CursorPosition>(2, 3));

  std::unordered_set<Range<CharacterPosition>> ranges{{0, 1}, {0, 1}, {1, 2}};
  EXPECT_EQ(ranges.size(), 2u);
  // A range hashes only if its bound type does, which rules out cursor ranges.
  static_assert(!std::is_default_constructible_v<std::hash<Range<CursorPosition>>>);
}

}  // namespace
}  // namespace keyboardkit
