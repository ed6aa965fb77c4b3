// make-widget-logo DIR: the widget's 28-point mark, a rounded square with a
// white "S", drawn with cairo and Pango at 1, 2 and 3 pixels per point into
// DIR/widget_logo.png, widget_logo@2x.png and widget_logo@3x.png.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr double kPoints = 28;
constexpr double kRadius = 7;

// Draws the mark at one scale and returns whether the PNG was written. After cairo_scale the
// coordinates are in points, so the same numbers serve every size: at scale 3 the side is 84
// pixels.
bool draw(int scale, const std::string& path) {
  const int side = static_cast<int>(kPoints) * scale;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);

  const double pi = 3.141592653589793;
  cairo_new_sub_path(cr);
  // The arcs go clockwise from the top right corner. cairo joins each arc to the end of the one
  // before with a straight line, which makes three sides; closing the path draws the top one, from
  // (7, 0) to (21, 0).
  cairo_arc(cr, kPoints - kRadius, kRadius, kRadius, -pi / 2, 0);
  cairo_arc(cr, kPoints - kRadius, kPoints - kRadius, kRadius, 0, pi / 2);
  cairo_arc(cr, kRadius, kPoints - kRadius, kRadius, pi / 2, pi);
  cairo_arc(cr, kRadius, kRadius, kRadius, pi, 3 * pi / 2);
  cairo_close_path(cr);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, kPoints, kPoints);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0x5b / 255.0, 0x3f / 255.0, 0xd9 / 255.0);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0x1f / 255.0, 0xa8 / 255.0, 0x6b / 255.0);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up only the local one.
  cairo_pattern_destroy(fill);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold 20px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "S", -1);
  PangoRectangle ink;
  // Extents in Pango units keep fractions of a point. Whole-unit extents could be off by part of a
  // point, which scale 3 would triple.
  pango_layout_get_extents(layout, &ink, nullptr);
  const double inkX = static_cast<double>(ink.x) / PANGO_SCALE;
  const double inkY = static_cast<double>(ink.y) / PANGO_SCALE;
  const double inkW = static_cast<double>(ink.width) / PANGO_SCALE;
  const double inkH = static_cast<double>(ink.height) / PANGO_SCALE;
  cairo_set_source_rgb(cr, 1, 1, 1);
  // With an ink width of 14 and an ink.x of 1 point, the origin goes to 7 - 1 = 6 and the ink
  // starts at 7, leaving 7 points on either side.
  cairo_move_to(cr, (kPoints - inkW) / 2 - inkX, (kPoints - inkH) / 2 - inkY);
  pango_cairo_show_layout(cr, layout);

  cairo_surface_flush(surface);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace

// DIR must already exist, as nothing here creates it. The first failure ends the run with 1, and
// sizes written before it stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-widget-logo DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Each pair deduces to int and const char*; the braced list needs this one common type.
  for (const auto& [scale, suffix] : {std::pair{1, ""}, std::pair{2, "@2x"}, std::pair{3, "@3x"}}) {
    const std::string path = dir + "/widget_logo" + suffix + ".png";
    if (!draw(scale, path)) {
      std::fprintf(stderr, "make-widget-logo: %s could not be written\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
