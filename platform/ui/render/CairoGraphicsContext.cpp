/*
 * Implements the toolkit's drawing calls on a borrowed cairo context. The drawing methods work
 * between a cairo_save and cairo_restore pair, so colour, line width, cap, fill rule and operator
 * do not leak into later calls. The static helpers take the context as an argument, which lets the
 * renderer use them on its own contexts too. Image pixels are wrapped rather than copied, so the
 * image has to outlive its surface.
 */
#include "platform/ui/render/CairoGraphicsContext.h"

namespace platform::ui::render {

void CairoGraphicsContext::setColor(cairo_t* cr, const Color& color) {
  const auto c = color.cgColor().rgbaComponents();
  cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
}

// Adds to the context's current path without clearing it or drawing. Callers start from an empty
// path, which cairo_fill and cairo_stroke leave behind them. Curves arrive from flatten as runs of
// points, hence the plain line segments.
void CairoGraphicsContext::appendPath(cairo_t* cr, const Path& path) {
  for (const auto& poly : path.flatten(0.1)) {
    // Without this check, points[0] would be read from an empty list.
    if (poly.points.empty()) continue;
    cairo_move_to(cr, poly.points[0].x, poly.points[0].y);
    for (size_t i = 1; i < poly.points.size(); ++i)
      cairo_line_to(cr, poly.points[i].x, poly.points[i].y);
    // Closing makes a join where the last point meets the first; an equal end point alone would
    // leave two caps there.
    if (poly.closed) cairo_close_path(cr);
  }
}

void CairoGraphicsContext::setCap(cairo_t* cr, LineCap cap) {
  cairo_set_line_cap(cr, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                         : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
}

cairo_surface_t* CairoGraphicsContext::surfaceFor(const Image& image) {
  // cairo only reads a source surface.
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.data())), CAIRO_FORMAT_ARGB32,
      static_cast<int>(image.pixelWidth()), static_cast<int>(image.pixelHeight()),
      static_cast<int>(image.stride()));
}

void CairoGraphicsContext::clear(const Rect& rect) {
  cairo_save(cr_);
  // CLEAR turns the covered pixels transparent whatever the source is. The restore brings the
  // former operator back, otherwise later drawing would erase too.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::fillRect(const Rect& rect, const Color& color) {
  cairo_save(cr_);
  setColor(cr_, color);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::strokeLine(Point from, Point to, const Color& color, double width,
                                      LineCap cap) {
  cairo_save(cr_);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  setCap(cr_, cap);
  cairo_move_to(cr_, from.x, from.y);
  cairo_line_to(cr_, to.x, to.y);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::fillPath(const Path& path, const Color& color, FillRule rule) {
  cairo_save(cr_);
  setColor(cr_, color);
  cairo_set_fill_rule(
      cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  appendPath(cr_, path);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::strokePath(const Path& path, const Color& color, double width,
                                      LineCap cap) {
  cairo_save(cr_);
  setColor(cr_, color);
  cairo_set_line_width(cr_, width);
  setCap(cr_, cap);
  appendPath(cr_, path);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoGraphicsContext::drawImage(const Image& image, const Rect& rect) {
  // A zero pixel size would divide by zero in the scale below.
  if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || rect.isEmpty()) return;
  cairo_surface_t* surface = surfaceFor(image);
  cairo_save(cr_);
  cairo_translate(cr_, rect.minX(), rect.minY());
  // Maps pixels to user units: an image 200 pixels wide in a rect 50 wide is scaled by 0.25.
  cairo_scale(cr_, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
  cairo_restore(cr_);
  // The restore has already dropped the context's use of this surface as its source, so this
  // releases the reference taken above.
  cairo_surface_destroy(surface);
}

}  // namespace platform::ui::render
