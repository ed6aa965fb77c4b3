// Draws the flag pictures of the dialects: each dialect's flag emoji in Noto
// Color Emoji, centred in a square of 27, 30, 60 and 100 points at @1x, @2x
// and @3x, as "<dialect key>_<size>[@Nx].png" in the output folder. "es-US"
// and "fr-CA" get mixed flags split on the diagonal from the bottom-left to
// the top-right corner: the upper-left triangle from the United States' or
// Canada's flag, the lower-right one from Spain's or France's.
//
// Fails when the font is missing (the glyphs would come from a fallback
// font) or when a flag comes out without colour.
//
//   gen-flag-images OUTPUT_FOLDER
//
// The second mode draws named emoji, one "<name><TAB><emoji>" line of LIST
// each, in a square of SIZE points as "<name>.png", "<name>@2x.png" and
// "<name>@3x.png"; a picture that the colour font did not draw (no pixel
// coloured or light) fails it.
//
//   gen-flag-images --pairs LIST SIZE OUTPUT_FOLDER

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TranslationKit/Dialects/DialectKey.h"

namespace {

using translationkit::DialectKey;

constexpr const char* kFamily = "Noto Color Emoji";
constexpr int kSizes[] = {27, 30, 60, 100};
constexpr int kScales[] = {1, 2, 3};

struct Surface {
  cairo_surface_t* surface;
  explicit Surface(int side)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side)) {}
  ~Surface() { cairo_surface_destroy(surface); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  uint32_t* pixels() {
    cairo_surface_flush(surface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  }
  int stride() const { return cairo_image_surface_get_stride(surface) / 4; }
};

// The emoji drawn as large as fits the square, centred on its ink.
bool draw(Surface& target, int side, const std::string& emoji) {
  cairo_t* cr = cairo_create(target.surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFamily);
  pango_font_description_set_absolute_size(font, 100 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, emoji.c_str(), -1);

  // The family that draws the text must be the emoji font itself.
  PangoFont* loaded = pango_context_load_font(pango_layout_get_context(layout), font);
  bool ok = false;
  if (loaded) {
    PangoFontDescription* described = pango_font_describe(loaded);
    ok = std::string(pango_font_description_get_family(described)) == kFamily;
    pango_font_description_free(described);
    g_object_unref(loaded);
  }
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  if (ok && ink.width > 0 && ink.height > 0) {
    const double scale = 0.96 * side / std::max(ink.width, ink.height);
    cairo_translate(cr, side / 2.0, side / 2.0);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -(ink.x + ink.width / 2.0), -(ink.y + ink.height / 2.0));
    pango_cairo_show_layout(cr, layout);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  return ok;
}

bool hasColour(Surface& surface, int side) {
  const uint32_t* pixels = surface.pixels();
  int coloured = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint32_t p = pixels[y * surface.stride() + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, a = p >> 24;
      if (a > 128 && std::max({r, g, b}) - std::min({r, g, b}) > 60) ++coloured;
    }
  }
  return coloured * 20 > side * side;  // at least 5 % clearly coloured
}

std::string flagOf(const char* region) {
  // Two regional indicator symbols.
  std::string emoji;
  for (const char* c = region; *c; ++c) {
    const char32_t scalar = 0x1F1E6 + (*c - 'A');
    emoji += static_cast<char>(0xF0 | (scalar >> 18));
    emoji += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    emoji += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    emoji += static_cast<char>(0x80 | (scalar & 0x3F));
  }
  return emoji;
}

bool write(Surface& surface, const std::filesystem::path& file) {
  return cairo_surface_write_to_png(surface.surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

// A pixel the colour font drew: opaque enough and either clearly coloured
// or light (the grey ornaments). A text font standing in draws black.
bool hasAnyColour(Surface& surface, int side) {
  const uint32_t* pixels = surface.pixels();
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint32_t p = pixels[y * surface.stride() + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, a = p >> 24;
      if (a > 128 && (std::max({r, g, b}) - std::min({r, g, b}) > 60 || std::min({r, g, b}) > 100))
        return true;
    }
  }
  return false;
}

int drawPairs(const std::filesystem::path& list, int size, const std::filesystem::path& out) {
  std::ifstream in(list);
  if (!in || size <= 0) {
    std::fprintf(stderr, "gen-flag-images: cannot read %s\n", list.c_str());
    return 1;
  }
  std::filesystem::create_directories(out);
  int written = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    // Names become file names: no folder, nothing hidden.
    if (tab == std::string::npos || name.empty() || name[0] == '.' ||
        name.find('/') != std::string::npos) {
      std::fprintf(stderr, "gen-flag-images: bad line in %s: %s\n", list.c_str(), line.c_str());
      return 1;
    }
    const std::string emoji = line.substr(tab + 1);
    for (int scale : kScales) {
      const int side = size * scale;
      Surface surface(side);
      if (!draw(surface, side, emoji)) {
        std::fprintf(stderr, "gen-flag-images: the font \"%s\" is missing\n", kFamily);
        return 1;
      }
      if (!hasAnyColour(surface, side)) {
        std::fprintf(stderr, "gen-flag-images: %s came out without colour\n", name.c_str());
        return 1;
      }
      const std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
      const auto file = out / (name + suffix + ".png");
      if (!write(surface, file)) {
        std::fprintf(stderr, "gen-flag-images: cannot write %s\n", file.c_str());
        return 1;
      }
      ++written;
    }
  }
  std::ofstream(out / (list.stem().string() + ".stamp")) << written << "\n";
  std::printf("gen-flag-images: %d pictures\n", written);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--pairs")
    return drawPairs(argv[2], std::atoi(argv[3]), argv[4]);
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: gen-flag-images OUTPUT_FOLDER\n"
                 "       gen-flag-images --pairs LIST SIZE OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  int written = 0;
  for (DialectKey key : translationkit::allCases<DialectKey>()) {
    const auto icon = translationkit::flagIcon(key);
    if (!icon) continue;
    const std::string name(translationkit::rawValue(key));
    const char* mixed[2] = {nullptr, nullptr};
    if (key == DialectKey::es_us) mixed[0] = "US", mixed[1] = "ES";
    if (key == DialectKey::fr_ca) mixed[0] = "CA", mixed[1] = "FR";
    for (int size : kSizes) {
      for (int scale : kScales) {
        const int side = size * scale;
        Surface surface(side);
        if (mixed[0]) {
          Surface upper(side), lower(side);
          if (!draw(upper, side, flagOf(mixed[0])) || !draw(lower, side, flagOf(mixed[1]))) {
            std::fprintf(stderr, "gen-flag-images: the font \"%s\" is missing\n", kFamily);
            return 1;
          }
          uint32_t* target = surface.pixels();
          const uint32_t* a = upper.pixels();
          const uint32_t* b = lower.pixels();
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
              const int at = y * surface.stride() + x;
              target[at] = (x + y + 1 < side) ? a[at] : b[at];
            }
          cairo_surface_mark_dirty(surface.surface);
        } else if (!draw(surface, side, std::string(*icon))) {
          std::fprintf(stderr, "gen-flag-images: the font \"%s\" is missing\n", kFamily);
          return 1;
        }
        if (!hasColour(surface, side)) {
          std::fprintf(stderr, "gen-flag-images: %s came out without colour (a fallback glyph)\n",
                       name.c_str());
          return 1;
        }
        const std::string suffix = scale == 1 ? "" : "@" + std::to_string(scale) + "x";
        const auto file = out / (name + "_" + std::to_string(size) + suffix + ".png");
        if (!write(surface, file)) {
          std::fprintf(stderr, "gen-flag-images: cannot write %s\n", file.c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  std::ofstream(out / ".stamp") << written << "\n";
  std::printf("gen-flag-images: %d pictures\n", written);
  return 0;
}
