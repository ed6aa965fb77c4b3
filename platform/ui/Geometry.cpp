/*
 * Implements rectangle set operations, affine composition and inversion, and text forms for the
 * geometry values. The set operations compare min and max edges, so negative sizes need no special
 * case. scaledBy, translatedBy and rotated all go through concatenating, where the order of the
 * operands decides whether an existing scale affects a new move.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {

bool Rect::contains(const Rect& other) const {
  // Unlike the point test, shared far edges count as inside, so a non-empty rectangle contains
  // itself.
  if (isEmpty() || other.isEmpty()) return false;
  return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
         other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const { return intersection(other).has_value(); }

std::optional<Rect> Rect::intersection(const Rect& other) const {
  const double x0 = std::max(minX(), other.minX());
  const double y0 = std::max(minY(), other.minY());
  const double x1 = std::min(maxX(), other.maxX());
  const double y1 = std::min(maxY(), other.maxY());
  // Touching is not overlapping: {0, 0, 10, 10} and {10, 0, 5, 5} give x0 = x1 = 10 and no result.
  if (isEmpty() || other.isEmpty() || x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
  // An empty side is ignored, so a zero rectangle does not stretch the union towards the origin.
  if (isEmpty()) return other.standardized();
  if (other.isEmpty()) return standardized();
  const double x0 = std::min(minX(), other.minX());
  const double y0 = std::min(minY(), other.minY());
  return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
}

Rect Rect::insetBy(double dx, double dy) const {
  Rect r = standardized();
  // Nothing is clamped: width 10 with dx 6 leaves -2, and negative insets grow the rectangle.
  return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect Rect::insetBy(const EdgeInsets& in) const {
  Rect r = standardized();
  return {r.origin.x + in.left, r.origin.y + in.top, r.size.width - in.left - in.right,
          r.size.height - in.top - in.bottom};
}

Rect Rect::applying(const AffineTransform& t) const {
  // The identity returns the rectangle as written, negative sizes included; other transforms yield
  // a standardized box.
  if (t.isIdentity()) return *this;
  const Point corners[4] = {t.apply(Point{minX(), minY()}), t.apply(Point{maxX(), minY()}),
                            t.apply(Point{minX(), maxY()}), t.apply(Point{maxX(), maxY()})};
  double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::makeRotation(double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  return {cs, sn, -sn, cs, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& o) const {
  return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
          c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const {
  return makeScale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
  // The new move goes first and passes through the current transform: on a scale of 0.9, a y move
  // of 80 becomes ty = 80 * 0.9 = 72.
  return makeTranslation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::rotated(double angle) const {
  return makeRotation(angle).concatenating(*this);
}

std::optional<AffineTransform> AffineTransform::inverted() const {
  const double det = a * d - b * c;
  // NaN does not equal 0, so the finite check is what catches it.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The move is undone in inverted coordinates: scale 2 with tx 10 gives ia = 0.5 and a new tx of
  // -5, which takes 12 back to 1.
  return AffineTransform{ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

std::string toString(const Point& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%g, %g)", p.x, p.y);
  return buf;
}

std::string toString(const Size& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%g × %g)", s.width, s.height);
  return buf;
}

std::string toString(const Rect& r) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width,
                r.size.height);
  return buf;
}

std::string toString(const AffineTransform& t) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "[%g %g %g %g %g %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
  return buf;
}

}  // namespace platform::ui
