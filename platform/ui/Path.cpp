/*
 * Records a path as a list of elements and answers geometry questions about it. The adding methods
 * only append, and `flatten` turns the list into polygons. Bounds, hit tests and length all work
 * on those polygons, so results for curves are approximate and each query flattens the path again.
 */
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui {
namespace {
constexpr double kPi = 3.14159265358979323846;

// Angle 0 points to +x and growing angles turn towards +y, which is clockwise where y runs down.
Point arcPoint(const Path::Arc& a, double angle) {
  return {a.center.x + a.radius * std::cos(angle), a.center.y + a.radius * std::sin(angle)};
}

// The signed sweep of an arc: clockwise sweeps grow the angle.
double sweepOf(const Path::Arc& a) {
  double sweep = a.endAngle - a.startAngle;
  if (a.clockwise) {
    // `fmod` keeps the sign, so adding a full turn makes the sweep positive. From 3π/2 to 0 the
    // difference is -3π/2, which becomes π/2.
    if (sweep < 0) sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
    if (sweep > 2 * kPi) sweep = 2 * kPi;
  } else {
    // The mirror case: a difference of π/2 taken anticlockwise becomes -3π/2.
    if (sweep > 0) sweep = std::fmod(sweep, 2 * kPi) - 2 * kPi;
    if (sweep < -2 * kPi) sweep = -2 * kPi;
  }
  return sweep;
}
}  // namespace

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::ellipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

Path Path::roundedRect(const Rect& r, double cornerRadius) {
  return roundedRect(r, allCorners, {cornerRadius, cornerRadius});
}

Path Path::roundedRect(const Rect& r, unsigned corners, Size radii) {
  Path p;
  p.addRoundedRect(r, corners, radii);
  return p;
}

Path Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  Path p;
  p.addArc(center, radius, startAngle, endAngle, clockwise);
  return p;
}

void Path::moveTo(Point p) { elements_.push_back(MoveTo{p}); }
void Path::lineTo(Point p) { elements_.push_back(LineTo{p}); }
void Path::close() { elements_.push_back(Close{}); }

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
  elements_.push_back(Arc{center, radius, startAngle, endAngle, clockwise});
}

void Path::addRect(const Rect& r0) {
  const Rect r = r0.standardized();
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  close();
}

void Path::addEllipse(const Rect& r0) {
  // Kept as arcs of a circle scaled into the rectangle: the flattening
  // samples the ellipse exactly at its chord ends.
  const Rect r = r0.standardized();
  // The curve becomes 64 straight chords here, so the tolerance given to `flatten` has no effect
  // on an ellipse.
  const int steps = 64;
  for (int i = 0; i <= steps; ++i) {
    const double t = 2 * kPi * i / steps;
    const Point q{r.midX() + r.width() / 2 * std::cos(t), r.midY() + r.height() / 2 * std::sin(t)};
    if (i == 0)
      moveTo(q);
    else
      lineTo(q);
  }
  close();
}

void Path::addRoundedRect(const Rect& r0, unsigned corners, Size radii) {
  const Rect r = r0.standardized();
  // One radius per corner, capped at half the shorter side as the platform does.
  const double cap = std::min(r.width(), r.height()) / 2;
  // A rectangle of 100 by 40 has a cap of 20, so radii of 30 and 30 give 20, while 30 and 10 give
  // 10. Negative radii become 0, a sharp corner.
  const double radius = std::clamp(std::min(radii.width, radii.height), 0.0, cap);
  auto rad = [&](unsigned corner) { return (corners & corner) ? radius : 0.0; };
  const double tl = rad(topLeft), tr = rad(topRight), br = rad(bottomRight), bl = rad(bottomLeft);
  moveTo({r.minX() + tl, r.minY()});
  lineTo({r.maxX() - tr, r.minY()});
  // Each arc starts where the line before it ended, here at the top of the corner circle, and ends
  // where the next line begins. With a zero radius the two lines simply meet.
  if (tr > 0) addArc({r.maxX() - tr, r.minY() + tr}, tr, -kPi / 2, 0, true);
  lineTo({r.maxX(), r.maxY() - br});
  if (br > 0) addArc({r.maxX() - br, r.maxY() - br}, br, 0, kPi / 2, true);
  lineTo({r.minX() + bl, r.maxY()});
  if (bl > 0) addArc({r.minX() + bl, r.maxY() - bl}, bl, kPi / 2, kPi, true);
  lineTo({r.minX(), r.minY() + tl});
  if (tl > 0) addArc({r.minX() + tl, r.minY() + tl}, tl, kPi, 3 * kPi / 2, true);
  close();
}

void Path::append(const Path& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

// Turns the elements into one polygon per sub-path. `tolerance` is the largest gap allowed between
// an arc and its chords. Smaller values give more points.
std::vector<Path::Polygon> Path::flatten(double tolerance) const {
  std::vector<Polygon> out;
  Point start{}, current{};
  bool haveCurrent = false;
  auto beginAt = [&](Point p) {
    out.push_back(Polygon{{p}, false});
    start = current = p;
    haveCurrent = true;
  };
  for (const Element& e : elements_) {
    if (const auto* m = std::get_if<MoveTo>(&e)) {
      beginAt(m->p);
    } else if (const auto* l = std::get_if<LineTo>(&e)) {
      // A line with no current point starts the sub-path at its own end. The point is then stored
      // twice, which adds no length.
      if (!haveCurrent) beginAt(l->p);
      out.back().points.push_back(l->p);
      current = l->p;
    } else if (const auto* a = std::get_if<Arc>(&e)) {
      // With a current point, the arc's first point is joined to it by a straight line.
      const Point first = arcPoint(*a, a->startAngle);
      if (!haveCurrent)
        beginAt(first);
      else
        out.back().points.push_back(first);
      const double sweep = sweepOf(*a);
      // Chord count from the sagitta bound r(1 - cos(θ/2)) <= tolerance.
      double step = a->radius > tolerance ? 2 * std::acos(1 - tolerance / a->radius) : kPi / 4;
      // For a very large radius the cosine rounds to 1 and the step to 0, which would make the
      // division below blow up; the negated test also catches NaN. Normally, radius 10 with
      // tolerance 0.1 gives a step of about 0.283, so a quarter turn takes 6 chords.
      if (!(step > 0)) step = kPi / 4;
      const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
      for (int i = 1; i <= n; ++i)
        out.back().points.push_back(arcPoint(*a, a->startAngle + sweep * i / n));
      current = out.back().points.back();
    } else {
      if (haveCurrent) {
        out.back().closed = true;
        current = start;
        haveCurrent = false;
        // A following line starts a new sub-path at the closed one's start.
        out.push_back(Polygon{{start}, false});
        haveCurrent = true;
      }
    }
  }
  // Drops lone points, such as the sub-path opened after each close when nothing follows it.
  // Without this a single rectangle would flatten to two polygons.
  std::erase_if(out, [](const Polygon& poly) { return poly.points.size() < 2 && !poly.closed; });
  return out;
}

Rect Path::bounds() const {
  // The limits start inverted, so the first point sets all four. With no points they would stay
  // infinite, hence the empty rectangle returned below.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  bool any = false;
  for (const Polygon& poly : flatten()) {
    for (const Point& p : poly.points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
      any = true;
    }
  }
  if (!any) return Rect{};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Path::contains(Point p, FillRule rule) const {
  int winding = 0;
  int crossings = 0;
  for (const Polygon& poly : flatten()) {
    // Every sub-path counts as closed for filling.
    const auto& pts = poly.points;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point a = pts[i], b = pts[(i + 1) % pts.size()];
      // An end exactly at the height of `p` counts as above or level for both edges that share it,
      // so a ray through a vertex is not counted twice where the outline passes through. Level
      // edges never pass the test, which also keeps the division below from dividing by zero.
      if ((a.y <= p.y) != (b.y <= p.y)) {
        const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        // Only crossings to the right of the point count, as if a ray ran from it towards +x.
        if (x > p.x) {
          ++crossings;
          winding += b.y > a.y ? 1 : -1;
        }
      }
    }
  }
  // For two nested squares drawn the same way, a point in the inner one has 2 crossings and a
  // winding of 2 or -2: outside by even-odd, inside by the other rule.
  return rule == FillRule::evenOdd ? (crossings % 2) == 1 : winding != 0;
}

double Path::length() const {
  double total = 0;
  for (const Polygon& poly : flatten()) {
    for (size_t i = 1; i < poly.points.size(); ++i)
      total += std::hypot(poly.points[i].x - poly.points[i - 1].x,
                          poly.points[i].y - poly.points[i - 1].y);
    // Unlike the hit test, length counts the closing edge only if the sub-path was closed. A 10 by
    // 10 rectangle has 30 from its three lines and 10 from this edge.
    if (poly.closed && poly.points.size() > 1)
      total += std::hypot(poly.points.front().x - poly.points.back().x,
                          poly.points.front().y - poly.points.back().y);
  }
  return total;
}

}  // namespace platform::ui
