// make-transcript-logo OUT.cpp: the 148 × 32 name mark "Stilora", drawn
// with cairo and Pango, as a source file holding its PNG in Base64.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FoundationKit/Utilities/Base64.h"

// Draws in memory, saves a PNG, reads it back and writes it out as a C++ string literal. Exits
// with 2 for a wrong argument count and 1 when the image or the output fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-transcript-logo OUT.cpp\n");
    return 2;
  }
  constexpr int width = 148;
  constexpr int height = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Nimbus Sans Bold 19px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "Stilora", -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  // A rounded mark before the word, the word beside it, both centred.
  const double mark = 22;
  const double gap = 6;
  const double total = mark + gap + ink.width;
  // With an ink width of 70, say, total is 22 + 6 + 70 = 98 and left is (148 - 98) / 2 = 25.
  const double left = (width - total) / 2;
  cairo_set_source_rgb(cr, 0x26 / 255.0, 0x8b / 255.0, 0xd2 / 255.0);
  cairo_new_sub_path(cr);
  cairo_arc(cr, left + mark / 2, height / 2.0, mark / 2, 0, 2 * 3.141592653589793);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2.5);
  // The tick runs through y = 17, 21 and 11. Since y grows downwards, it dips first and then
  // rises, within the circle of radius 11 around y = 16.
  cairo_move_to(cr, left + 6, height / 2.0 + 1);
  cairo_line_to(cr, left + 10, height / 2.0 + 5);
  cairo_line_to(cr, left + 17, height / 2.0 - 5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0x26 / 255.0, 0x26 / 255.0, 0x26 / 255.0);
  // Pango draws from the layout's origin, not from the edge of the ink. Subtracting ink.x and
  // ink.y puts the visible letters exactly 28 pixels right of left and centres them vertically.
  cairo_move_to(cr, left + mark + gap - ink.x, (height - ink.height) / 2.0 - ink.y);
  pango_cairo_show_layout(cr, layout);

  // Through a file beside the output, so that the PNG is cairo's own.
  const std::string pngPath = std::string(argv[1]) + ".png";
  cairo_surface_flush(surface);
  const bool written = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  std::ifstream in(pngPath, std::ios::binary);
  // The empty braces make the end-of-stream iterator. A file that did not open gives an empty
  // vector, which the check below catches.
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  std::remove(pngPath.c_str());
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Checked after the cairo and Pango objects are released, so both outcomes free them, and before
  // the output is opened, so a failure leaves an existing OUT.cpp untouched.
  if (!written || png.empty()) {
    std::fprintf(stderr, "make-transcript-logo: the PNG could not be made\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  // Base64 uses only letters, digits, +, / and =, so the text needs no escaping inside the
  // literal.
  out << "// Made by tools/make-transcript-logo.\n"
         "#include \"SharedAppKit/Transcripts/TranscriptLogo.h\"\n\n"
         "namespace sharedappkit {\n\n"
         "const char* transcriptLogoBase64() {\n"
         "  return \""
      << foundationkit::base64Encode(png)
      << "\";\n"
         "}\n\n"
         "}  // namespace sharedappkit\n";
  return out.good() ? 0 : 1;
}
