#pragma once

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"

namespace platform::ui::render {

// Draws on a cairo context whose user space is the view's own coordinates.
class CairoGraphicsContext : public GraphicsContext {
 public:
  explicit CairoGraphicsContext(cairo_t* cr) : cr_(cr) {}
  void clear(const Rect& rect) override;
  void fillRect(const Rect& rect, const Color& color) override;
  void strokeLine(Point from, Point to, const Color& color, double width, LineCap cap) override;
  void fillPath(const Path& path, const Color& color, FillRule rule) override;
  void strokePath(const Path& path, const Color& color, double width, LineCap cap) override;
  void drawImage(const Image& image, const Rect& rect) override;

  // Shared with the renderer.
  static void setColor(cairo_t* cr, const Color& color);
  static void appendPath(cairo_t* cr, const Path& path);
  static void setCap(cairo_t* cr, LineCap cap);
  // A cairo surface over the image's pixels (read only); release with
  // cairo_surface_destroy.
  static cairo_surface_t* surfaceFor(const Image& image);

 private:
  cairo_t* cr_;
};

}  // namespace platform::ui::render
