/*
 * Checks transforms and rectangles against hand-worked values. The transform cases share one
 * table, and each maps a point forward and then back through the inverse, so a row tests
 * composition and inversion together. The rectangle test compares exactly except where a rotation
 * brings in rounding.
 */
#include "platform/ui/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::ui {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The tolerance absorbs rounding from sine, cosine and factors such as 0.9.
void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(AffineTransform, AppliesComposesAndInverts) {
  struct Case {
    const char* name;
    AffineTransform t;
    Point in, out;
  };
  // Each row must be invertible, because the loop also maps out back to in.
  const Case cases[] = {
      {"identity", AffineTransform::identity(), {3, 4}, {3, 4}},
      {"scale", AffineTransform::makeScale(2, 3), {1, 1}, {2, 3}},
      {"translate", AffineTransform::makeTranslation(5, -2), {1, 1}, {6, -1}},
      {"quarter turn is clockwise on screen",
       AffineTransform::makeRotation(kPi / 2),
       {1, 0},
       {0, 1}},
      // scale first, then move down 80: the move is not scaled
      {"scale then translate",
       AffineTransform::makeScale(0.9, 0.9).concatenating(AffineTransform::makeTranslation(0, 80)),
       {10, 10},
       {9, 89}},
      // translatedBy prepends: the move is scaled
      {"translatedBy on a scale",
       AffineTransform::makeScale(0.9, 0.9).translatedBy(0, 80),
       {0, 0},
       {0, 72}},
      {"scaledBy on a translation",
       AffineTransform::makeTranslation(10, 0).scaledBy(2, 2),
       {1, 1},
       {12, 2}},
      {"rotated on identity", AffineTransform::identity().rotated(kPi), {1, 2}, {-1, -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(c.t.apply(c.in), c.out);
    auto inverse = c.t.inverted();
    // Stops the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(inverse);
    expectNear(inverse->apply(c.out), c.in);
  }
  // The determinant is 0 * 1 = 0, so there is no inverse.
  EXPECT_FALSE(AffineTransform::makeScale(0, 1).inverted());
  EXPECT_TRUE(AffineTransform().isIdentity());
}

TEST(Rect, IntersectsUnitesInsetsAndBoundsTransformedCorners) {
  const Rect a{0, 0, 10, 10};
  EXPECT_TRUE(a.contains(Point{0, 0}));
  EXPECT_FALSE(a.contains(Point{10, 5}));  // far edges are outside
  EXPECT_EQ(a.intersection({5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_FALSE(a.intersection({10, 0, 5, 5}));
  // The union covers the gap as well: its far corner is 20 + 1 = 21.
  EXPECT_EQ(a.unionWith({20, 20, 1, 1}), (Rect{0, 0, 21, 21}));
  EXPECT_EQ(a.insetBy(2, 3), (Rect{2, 3, 6, 4}));
  // The insets are top, left, bottom, right: width is 10 - 2 - 4 = 4 and height 10 - 1 - 3 = 6.
  EXPECT_EQ(a.insetBy(EdgeInsets{1, 2, 3, 4}), (Rect{2, 1, 4, 6}));
  EXPECT_EQ((Rect{10, 10, -4, -2}).standardized(), (Rect{6, 8, 4, 2}));
  // A quarter turn swaps the sides, so 10 by 2 becomes 2 by 10.
  const Rect rotated = Rect{-5, -1, 10, 2}.applying(AffineTransform::makeRotation(kPi / 2));
  EXPECT_NEAR(rotated.width(), 2, 1e-9);
  EXPECT_NEAR(rotated.height(), 10, 1e-9);
}

}  // namespace
}  // namespace platform::ui
