// Draws the key icons and the popup images of the keyboard resources at @2x
// and @3x, each with its sidecar, into the folder given:
//   keyimages-gen <KeyboardResources.bundle folder>
// The drawing is plain cairo on image surfaces written with the same
// settings every time, so two runs give identical bytes.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>

namespace {

namespace fs = std::filesystem;
using Draw = std::function<void(cairo_t*)>;

constexpr double kPi = std::numbers::pi;

bool writeImage(const fs::path& folder, const std::string& name, double width, double height,
                const Draw& draw, const std::string& sidecar) {
  for (int scale : {2, 3}) {
    const int pw = int(std::lround(width * scale)), ph = int(std::lround(height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);  // template images: only the shape counts
    draw(cr);
    cairo_destroy(cr);
    const fs::path file = folder / (name + "@" + std::to_string(scale) + "x.png");
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) {
      std::fprintf(stderr, "keyimages-gen: cannot write %s\n", file.c_str());
      return false;
    }
  }
  std::ofstream(folder / (name + ".json"), std::ios::binary) << sidecar << "\n";
  return true;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// The shift arrow inside the 32-point icon square.
void arrow(cairo_t* cr) {
  cairo_move_to(cr, 16, 6);
  cairo_line_to(cr, 26, 17);
  cairo_line_to(cr, 20.5, 17);
  cairo_line_to(cr, 20.5, 24);
  cairo_line_to(cr, 11.5, 24);
  cairo_line_to(cr, 11.5, 17);
  cairo_line_to(cr, 6, 17);
  cairo_close_path(cr);
}

// A bubble: a head `headWidth` wide above a foot as wide as the key, the foot
// `footX` points from the left edge.
Draw bubble(double headWidth, double keyWidth, double footX, double headHeight, double footHeight) {
  return [=](cairo_t* cr) {
    roundedRect(cr, 0, 0, headWidth, headHeight, 10);
    cairo_fill(cr);
    roundedRect(cr, footX, headHeight - 10, keyWidth, footHeight + 10, 6);
    cairo_fill(cr);
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keyimages-gen <KeyboardResources.bundle folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string iconSidecar = R"({"renderingMode": "template"})";
  const double side = 32;
  bool ok = true;
  ok &= writeImage(
      folder, "icn_shift", side, side,
      [](cairo_t* cr) {
        arrow(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
      },
      iconSidecar);
  ok &= writeImage(
      folder, "icn_shift_pressed", side, side,
      [](cairo_t* cr) {
        arrow(cr);
        cairo_fill(cr);
      },
      iconSidecar);
  ok &= writeImage(
      folder, "icn_shift_locked", side, side,
      [](cairo_t* cr) {
        arrow(cr);
        cairo_fill(cr);
        cairo_rectangle(cr, 11.5, 26, 9, 2);
        cairo_fill(cr);
      },
      iconSidecar);
  ok &= writeImage(
      folder, "icn_delete", side, side,
      [](cairo_t* cr) {
        cairo_move_to(cr, 4, 16);
        cairo_line_to(cr, 11, 8);
        cairo_line_to(cr, 28, 8);
        cairo_line_to(cr, 28, 24);
        cairo_line_to(cr, 11, 24);
        cairo_close_path(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 15, 12);
        cairo_line_to(cr, 23, 20);
        cairo_move_to(cr, 23, 12);
        cairo_line_to(cr, 15, 20);
        cairo_stroke(cr);
      },
      iconSidecar);
  ok &= writeImage(
      folder, "icn_globe", side, side,
      [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, 16, 16, 10, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, 16, 16);
        cairo_scale(cr, 0.45, 1);
        cairo_arc(cr, 0, 0, 10, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_move_to(cr, 6, 16);
        cairo_line_to(cr, 26, 16);
        cairo_stroke(cr);
      },
      iconSidecar);
  ok &= writeImage(
      folder, "icn_emoji", side, side,
      [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, 16, 16, 10, 0, 2 * kPi);
        cairo_stroke(cr);
        cairo_arc(cr, 12.5, 13.5, 1.5, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, 19.5, 13.5, 1.5, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_arc(cr, 16, 17, 5, 0.15 * kPi, 0.85 * kPi);
        cairo_stroke(cr);
      },
      iconSidecar);

  // The emoji strip's category icons: simple 24-point line drawings.
  const double cat = 24;
  const auto line = [](cairo_t* cr) {
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  };
  const std::pair<const char*, Draw> categories[] = {
      {"icon_emoji_category_recents",
       [&](cairo_t* cr) {  // a clock
         line(cr);
         cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
         cairo_move_to(cr, 12, 6.5);
         cairo_line_to(cr, 12, 12);
         cairo_line_to(cr, 16, 14);
         cairo_stroke(cr);
       }},
      {"icon_emoji_category_smileys_people",
       [&](cairo_t* cr) {  // a smiley
         line(cr);
         cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
         cairo_stroke(cr);
         cairo_arc(cr, 12, 12, 5, 0.2 * kPi, 0.8 * kPi);
         cairo_stroke(cr);
         cairo_arc(cr, 9, 10, 1.2, 0, 2 * kPi);
         cairo_fill(cr);
         cairo_arc(cr, 15, 10, 1.2, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"icon_emoji_category_animals_nature",
       [&](cairo_t* cr) {  // a paw
         cairo_arc(cr, 12, 15.5, 4.5, 0, 2 * kPi);
         cairo_fill(cr);
         for (auto [x, y] : {std::pair{6.0, 10.0}, std::pair{9.5, 6.0}, std::pair{14.5, 6.0},
                             std::pair{18.0, 10.0}}) {
           cairo_arc(cr, x, y, 2, 0, 2 * kPi);
           cairo_fill(cr);
         }
       }},
      {"icon_emoji_category_food_drink",
       [&](cairo_t* cr) {  // a cup
         line(cr);
         cairo_move_to(cr, 5, 8);
         cairo_line_to(cr, 7, 19);
         cairo_line_to(cr, 15, 19);
         cairo_line_to(cr, 17, 8);
         cairo_close_path(cr);
         cairo_move_to(cr, 16.5, 10.5);
         cairo_curve_to(cr, 21, 10.5, 21, 16, 15.5, 16);
         cairo_stroke(cr);
       }},
      {"icon_emoji_category_travel_places",
       [&](cairo_t* cr) {  // a car
         line(cr);
         cairo_move_to(cr, 3, 16);
         cairo_line_to(cr, 3, 12);
         cairo_line_to(cr, 7, 7);
         cairo_line_to(cr, 17, 7);
         cairo_line_to(cr, 21, 12);
         cairo_line_to(cr, 21, 16);
         cairo_close_path(cr);
         cairo_stroke(cr);
         cairo_arc(cr, 7.5, 17, 2, 0, 2 * kPi);
         cairo_fill(cr);
         cairo_arc(cr, 16.5, 17, 2, 0, 2 * kPi);
         cairo_fill(cr);
       }},
      {"icon_emoji_category_activity",
       [&](cairo_t* cr) {  // a ball
         line(cr);
         cairo_arc(cr, 12, 12, 9, 0, 2 * kPi);
         cairo_move_to(cr, 3, 12);
         cairo_line_to(cr, 21, 12);
         cairo_move_to(cr, 12, 3);
         cairo_curve_to(cr, 8, 8, 8, 16, 12, 21);
         cairo_move_to(cr, 12, 3);
         cairo_curve_to(cr, 16, 8, 16, 16, 12, 21);
         cairo_stroke(cr);
       }},
      {"icon_emoji_category_objects",
       [&](cairo_t* cr) {  // a bulb
         line(cr);
         cairo_arc(cr, 12, 10, 6, 0.8 * kPi, 2.2 * kPi);
         cairo_line_to(cr, 14.5, 17);
         cairo_line_to(cr, 9.5, 17);
         cairo_close_path(cr);
         cairo_move_to(cr, 10, 20);
         cairo_line_to(cr, 14, 20);
         cairo_stroke(cr);
       }},
      {"icon_emoji_category_symbols",
       [&](cairo_t* cr) {  // "&%", drawn as strokes
         line(cr);
         cairo_move_to(cr, 10, 19);
         cairo_curve_to(cr, 4, 13, 3, 11, 5, 8);
         cairo_curve_to(cr, 7, 5, 10, 7, 8, 10);
         cairo_curve_to(cr, 6, 13, 2, 15, 4, 18);
         cairo_curve_to(cr, 6, 20, 9, 18, 10.5, 15);
         cairo_stroke(cr);
         cairo_arc(cr, 15, 8, 1.8, 0, 2 * kPi);
         cairo_stroke(cr);
         cairo_arc(cr, 20, 17, 1.8, 0, 2 * kPi);
         cairo_stroke(cr);
         cairo_move_to(cr, 21, 6);
         cairo_line_to(cr, 14, 19);
         cairo_stroke(cr);
       }},
      {"icon_emoji_category_flags",
       [&](cairo_t* cr) {  // a flag
         line(cr);
         cairo_move_to(cr, 6, 21);
         cairo_line_to(cr, 6, 4);
         cairo_stroke(cr);
         cairo_move_to(cr, 6, 5);
         cairo_line_to(cr, 18, 5);
         cairo_line_to(cr, 15, 9);
         cairo_line_to(cr, 18, 13);
         cairo_line_to(cr, 6, 13);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
  };
  for (const auto& [name, draw] : categories)
    ok &= writeImage(folder, name, cat, cat, draw, iconSidecar);
  // The search's back button, in the main bundle beside the keyboard
  // resources.
  ok &= writeImage(
      folder.parent_path(), "back", cat, cat,
      [&](cairo_t* cr) {
        line(cr);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 15, 5);
        cairo_line_to(cr, 8, 12);
        cairo_line_to(cr, 15, 19);
        cairo_stroke(cr);
      },
      iconSidecar);

  // Preview bubbles for a 30-point key: head 74 wide; the stretch keeps the
  // rounded corners through the cap insets.
  const double key = 30, head = key + 44, headHeight = 52, footHeight = 42;
  const std::string bubbleSidecar =
      R"({"capInsets": [12, 12, 12, 12], "renderingMode": "template"})";
  for (auto [name, footX] :
       {std::pair{"inputViewLeftImage", 9.0}, std::pair{"inputViewCenterImage", 22.0},
        std::pair{"inputViewRightImage", 35.0}})
    ok &= writeImage(folder, name, head, headHeight + footHeight,
                     bubble(head, key, footX, headHeight, footHeight), bubbleSidecar);

  // Option-popup pieces. The upper pieces together are one head, rounded
  // only on its outer corners (the shape runs past the joining edge, where
  // the surface clips it square). Below the head only the key's own foot is
  // drawn, so the neighbouring keys stay visible beside it: the popup opening
  // right has the key 25 points into its "Key" piece, the one opening left
  // 12 points.
  const std::string pieceSidecar =
      R"({"capInsets": [10, 10, 10, 10], "renderingMode": "template"})";
  for (const char* direction : {"Left", "Right"}) {
    const bool opensRight = std::string(direction) == "Right";
    for (const char* part : {"Key", "Extension"}) {
      const bool keyPart = std::string(part) == "Key";
      // Which side of the piece is outside: the key piece's own side.
      const bool roundLeft = keyPart == opensRight;
      for (const char* half : {"Top", "Bottom"}) {
        const bool top = std::string(half) == "Top";
        const std::string name = std::string("inputViewExpanded") + direction + part + half;
        const double width = keyPart ? key + 37 : 60;
        const double height = top ? 58 : 42;
        const double footX = opensRight ? 25 : 12;
        ok &= writeImage(
            folder, name, width, height,
            [=](cairo_t* cr) {
              if (top) {
                roundedRect(cr, roundLeft ? 0 : -10, 0, width + 10, height, 10);
                cairo_fill(cr);
              } else if (keyPart) {
                roundedRect(cr, footX, -10, key, height + 10, 6);
                cairo_fill(cr);
              }
            },
            pieceSidecar);
      }
    }
  }
  return ok ? 0 : 1;
}
