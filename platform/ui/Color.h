#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TraitCollection.h"

namespace platform::files {
class Bundle;
}

namespace platform::ui {

enum class ColorSpace { sRGB, displayP3, gray };

struct HSBA {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;
  double alpha = 0;
  friend bool operator==(const HSBA&, const HSBA&) = default;
};

// A colour: static in sRGB, Display P3 or grey (white + alpha), or dynamic,
// resolved per trait collection by a provider. Dynamic colours compare equal
// only to the same provider.
class Color {
 public:
  using Provider = std::function<Color(const TraitCollection&)>;

  Color() = default;  // clear
  static Color rgba(double r, double g, double b, double a, ColorSpace space = ColorSpace::sRGB);
  static Color displayP3(double r, double g, double b, double a) {
    return rgba(r, g, b, a, ColorSpace::displayP3);
  }
  static Color white(double white, double alpha);
  static Color dynamic(Provider provider);
  // A dynamic colour with a light and a dark value (dark for style dark only).
  static Color lightDark(Color light, Color dark);
  // The colour with the same hue, saturation and brightness; components other
  // than alpha are kept.
  static Color hsba(double hue, double saturation, double brightness, double alpha);

  static Color clear() { return white(0, 0); }
  static Color black() { return white(0, 1); }
  static Color whiteColor() { return white(1, 1); }
  static Color lightGray() { return white(2.0 / 3.0, 1); }
  static Color darkGray() { return white(1.0 / 3.0, 1); }
  static Color gray() { return white(0.5, 1); }
  static Color red() { return rgba(1, 0, 0, 1); }
  static Color green() { return rgba(0, 1, 0, 1); }
  static Color blue() { return rgba(0, 0, 1, 1); }

  // System colours with fixed light and dark values.
  static Color label();
  static Color secondaryLabel();
  static Color tertiaryLabel();
  static Color quaternaryLabel();
  static Color systemBackground();
  static Color secondarySystemBackground();
  static Color tertiarySystemBackground();
  static Color systemGroupedBackground();
  static Color secondarySystemGroupedBackground();
  static Color tertiarySystemGroupedBackground();
  static Color separator();
  static Color tertiarySystemFill();
  static Color systemGray();
  static Color systemBlue();
  // The named system colours, by the names the getters above carry.
  static std::optional<Color> systemNamed(const std::string& name);
  static const std::vector<std::string>& systemColorNames();

  // A colour of a bundle's colour file: `colors.json` in `subdirectory`,
  // {"Name": {"light": "#rrggbbaa", "dark": "#rrggbbaa", "space": "srgb" |
  // "display-p3"}} ("dark" and "space" optional, "#rrggbb" reads as opaque).
  // The colour is dynamic: the dark value for the dark style only. A missing
  // file, a missing or unsafe name, or a malformed entry gives none; each
  // file is read once per process, and its malformed entries are reported on
  // standard error then.
  static std::optional<Color> named(const std::string& name, const files::Bundle& bundle,
                                    const std::string& subdirectory = "");

  bool isDynamic() const { return provider_ != nullptr; }
  Color resolvedColor(const TraitCollection& traits) const;
  // Resolved with the current trait collection, as reading `cgColor` does.
  Color cgColor() const { return resolvedColor(TraitCollection::current()); }
  ColorSpace space() const { return space_; }
  // The static colour's components in its own space: 4 for RGB spaces
  // (r, g, b, a), 2 for grey (white, alpha). A dynamic colour resolves first.
  std::vector<double> components() const;
  double alpha() const;
  // Red, green, blue, alpha in the colour's own space (grey spreads white).
  std::array<double, 4> rgbaComponents() const;
  // Absent when the colour is not in an RGB-compatible space.
  std::optional<HSBA> getHueSaturationBrightnessAlpha() const;
  Color withAlphaComponent(double alpha) const;

  friend bool operator==(const Color& a, const Color& b);

 private:
  ColorSpace space_ = ColorSpace::gray;
  std::array<double, 4> c_{0, 0, 0, 0};
  std::shared_ptr<const Provider> provider_;
};

std::string toString(const Color& color);

}  // namespace platform::ui
