#pragma once

#include <cmath>
#include <optional>
#include <string>

namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct AffineTransform;

// A rectangle with its origin at the top left, y growing downwards. Sizes
// may be negative as written; the accessors read the standardized form.
struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  static Rect zero() { return {}; }

  double minX() const { return std::fmin(origin.x, origin.x + size.width); }
  double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
  double minY() const { return std::fmin(origin.y, origin.y + size.height); }
  double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return std::fabs(size.width); }
  double height() const { return std::fabs(size.height); }
  Point center() const { return {midX(), midY()}; }

  bool isEmpty() const { return size.width == 0 || size.height == 0; }
  Rect standardized() const { return {minX(), minY(), width(), height()}; }
  // Half-open on the far edges, as on the platform.
  bool contains(Point p) const {
    return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool contains(const Rect& other) const;
  bool intersects(const Rect& other) const;
  // The overlap; absent when the two do not overlap.
  std::optional<Rect> intersection(const Rect& other) const;
  Rect unionWith(const Rect& other) const;
  Rect insetBy(double dx, double dy) const;
  Rect insetBy(const EdgeInsets& insets) const;
  Rect offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
  }
  // The bounding box of the four transformed corners.
  Rect applying(const AffineTransform& t) const;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// The 2-D affine transform [a b 0; c d 0; tx ty 1] acting on row vectors:
// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform makeRotation(double angle);

  bool isIdentity() const { return *this == AffineTransform{}; }
  // `this` first, then `other`.
  AffineTransform concatenating(const AffineTransform& other) const;
  // Scale, translate and rotate applied before the current transform, as
  // the platform's CGAffineTransformScale and friends do.
  AffineTransform scaledBy(double sx, double sy) const;
  AffineTransform translatedBy(double x, double y) const;
  AffineTransform rotated(double angle) const;
  // Absent when the transform is singular.
  std::optional<AffineTransform> inverted() const;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

std::string toString(const Point& p);
std::string toString(const Size& s);
std::string toString(const Rect& r);
std::string toString(const AffineTransform& t);

}  // namespace platform::ui
