#pragma once

#include <optional>
#include <string>

namespace platform::ui {

// Weights carry the platform's numeric values so that they order and
// compare as there.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
double weightValue(FontWeight weight);
std::string toString(FontWeight weight);
std::optional<FontWeight> fontWeightFromString(const std::string& text);

enum class FontDesign { defaultDesign, rounded };

// A font is data: the renderer and the text measurer map it to glyphs.
struct Font {
  std::string family = "system";
  double pointSize = 17;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::defaultDesign;
  bool italic = false;

  static Font systemFont(double size, FontWeight weight = FontWeight::regular) {
    return Font{"system", size, weight, FontDesign::defaultDesign, false};
  }
  static Font boldSystemFont(double size) { return systemFont(size, FontWeight::bold); }
  // The same font in the rounded design; absent when the current device's
  // profile offers no rounded system font.
  std::optional<Font> withDesign(FontDesign design) const;
  Font withSize(double size) const {
    Font f = *this;
    f.pointSize = size;
    return f;
  }
  double lineHeight() const { return pointSize * 1.2; }

  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace platform::ui
