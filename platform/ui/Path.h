#pragma once

#include <variant>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

// Corners by the platform's bits, used by rounded paths and layers.
enum RectCorner : unsigned {
  topLeft = 1 << 0,
  topRight = 1 << 1,
  bottomLeft = 1 << 2,
  bottomRight = 1 << 3,
  allCorners = 0xf,
};

enum class FillRule { nonZero, evenOdd };
enum class LineCap { butt, round, square };

// A recorded vector path. Elements keep what the caller asked for, so tests
// can compare paths; `flatten` turns them into polygons for geometry and
// drawing.
class Path {
 public:
  struct MoveTo {
    Point p;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
  };
  struct LineTo {
    Point p;
    friend bool operator==(const LineTo&, const LineTo&) = default;
  };
  // Angles in radians; y grows downwards, so clockwise means growing angles.
  struct Arc {
    Point center;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    bool clockwise = true;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Close {
    friend bool operator==(const Close&, const Close&) = default;
  };
  using Element = std::variant<MoveTo, LineTo, Arc, Close>;

  Path() = default;
  static Path rect(const Rect& r);
  static Path ellipse(const Rect& r);
  static Path roundedRect(const Rect& r, double cornerRadius);
  static Path roundedRect(const Rect& r, unsigned corners, Size cornerRadii);
  static Path arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

  void moveTo(Point p);
  void lineTo(Point p);
  // Joins the current point to the arc's start with a line, as the platform
  // does, then sweeps the arc.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addRect(const Rect& r);
  void addEllipse(const Rect& r);
  void addRoundedRect(const Rect& r, unsigned corners, Size cornerRadii);
  void close();
  void append(const Path& other);

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  // The bounding box of the flattened path (arcs contribute their extent).
  Rect bounds() const;
  bool contains(Point p, FillRule rule = FillRule::nonZero) const;
  // Polygons, one per sub-path, with arcs cut into short chords; `closed`
  // tells whether the sub-path was closed.
  struct Polygon {
    std::vector<Point> points;
    bool closed = false;
  };
  std::vector<Polygon> flatten(double tolerance = 0.25) const;
  // Total length of the flattened outline, for partial strokes.
  double length() const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<Element> elements_;
};

}  // namespace platform::ui
