/*
 * Builds, resolves, reads and compares colours. A static colour is a space plus four numbers,
 * where grey uses the first two slots for white and alpha; a dynamic one carries a shared provider
 * instead. The component readers resolve a dynamic colour with the current traits first, then read
 * the static result. System colours come from one table, made dynamic on first use and handed out
 * as copies that share a provider.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace platform::ui {
namespace {

Color fromHex(uint32_t rrggbbaa) {
  return Color::rgba(((rrggbbaa >> 24) & 0xff) / 255.0, ((rrggbbaa >> 16) & 0xff) / 255.0,
                     ((rrggbbaa >> 8) & 0xff) / 255.0, (rrggbbaa & 0xff) / 255.0);
}

struct SystemColor {
  const char* name;
  uint32_t light;
  uint32_t dark;
};

// Fixed light and dark values of the system colours, as rrggbbaa in sRGB.
constexpr SystemColor kSystemColors[] = {
    {"label", 0x000000ff, 0xffffffff},
    {"secondaryLabel", 0x3c3c4399, 0xebebf599},
    {"tertiaryLabel", 0x3c3c434d, 0xebebf54d},
    {"quaternaryLabel", 0x3c3c432e, 0xebebf529},
    {"systemBackground", 0xffffffff, 0x000000ff},
    {"secondarySystemBackground", 0xf2f2f7ff, 0x1c1c1eff},
    {"tertiarySystemBackground", 0xffffffff, 0x2c2c2eff},
    {"systemGroupedBackground", 0xf2f2f7ff, 0x000000ff},
    {"secondarySystemGroupedBackground", 0xffffffff, 0x1c1c1eff},
    {"tertiarySystemGroupedBackground", 0xf2f2f7ff, 0x2c2c2eff},
    {"separator", 0x3c3c434a, 0x54545899},
    {"tertiarySystemFill", 0x7676801f, 0x7676803d},
    {"systemGray", 0x8e8e93ff, 0x8e8e93ff},
    {"systemBlue", 0x007affff, 0x0a84ffff},
};

// One shared dynamic colour per system name, so that equality holds between
// two reads of the same system colour.
const Color& systemColor(const char* name) {
  // Built once. Copies carry the same provider pointer, which is what `==` compares; a colour
  // built on each call would differ from the last.
  static const std::map<std::string, Color> colors = [] {
    std::map<std::string, Color> out;
    for (const SystemColor& entry : kSystemColors)
      out.emplace(entry.name, Color::lightDark(fromHex(entry.light), fromHex(entry.dark)));
    return out;
  }();
  return colors.at(name);
}

}  // namespace

Color Color::rgba(double r, double g, double b, double a, ColorSpace space) {
  Color c;
  // Grey keeps its alpha in slot 1, where green goes here, so a grey request is stored as sRGB.
  c.space_ = space == ColorSpace::gray ? ColorSpace::sRGB : space;
  c.c_ = {r, g, b, a};
  return c;
}

Color Color::white(double white, double alpha) {
  Color c;
  c.space_ = ColorSpace::gray;
  c.c_ = {white, alpha, 0, 0};
  return c;
}

Color Color::dynamic(Provider provider) {
  Color c;
  c.provider_ = std::make_shared<const Provider>(std::move(provider));
  return c;
}

// Each call makes a new provider, so two colours built from the same pair are unequal.
Color Color::lightDark(Color light, Color dark) {
  return dynamic([light = std::move(light), dark = std::move(dark)](const TraitCollection& t) {
    return t.userInterfaceStyle == UserInterfaceStyle::dark ? dark : light;
  });
}

// A hue of 0.25 with saturation 1 and brightness 0.8 gives sector 1.5, so i = 1, f = 0.5, p = 0
// and q = 0.4: red 0.4, green 0.8, blue 0.
Color Color::hsba(double h, double s, double v, double a) {
  // Wraps the hue into one turn: -0.25 becomes 0.75, and 1 becomes 0.
  h = h - std::floor(h);
  s = std::clamp(s, 0.0, 1.0);
  const double sector = h * 6;
  // For a tiny negative hue the wrap rounds to exactly 1 and the sector to 6; the remainder brings
  // it back to 0.
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const double f = sector - std::floor(sector);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return rgba(v, t, p, a);
    case 1:
      return rgba(q, v, p, a);
    case 2:
      return rgba(p, v, t, a);
    case 3:
      return rgba(p, q, v, a);
    case 4:
      return rgba(t, p, v, a);
    default:
      return rgba(v, p, q, a);
  }
}

Color Color::label() { return systemColor("label"); }
Color Color::secondaryLabel() { return systemColor("secondaryLabel"); }
Color Color::tertiaryLabel() { return systemColor("tertiaryLabel"); }
Color Color::quaternaryLabel() { return systemColor("quaternaryLabel"); }
Color Color::systemBackground() { return systemColor("systemBackground"); }
Color Color::secondarySystemBackground() { return systemColor("secondarySystemBackground"); }
Color Color::tertiarySystemBackground() { return systemColor("tertiarySystemBackground"); }
Color Color::systemGroupedBackground() { return systemColor("systemGroupedBackground"); }
Color Color::secondarySystemGroupedBackground() {
  return systemColor("secondarySystemGroupedBackground");
}
Color Color::tertiarySystemGroupedBackground() {
  return systemColor("tertiarySystemGroupedBackground");
}
Color Color::separator() { return systemColor("separator"); }
Color Color::tertiarySystemFill() { return systemColor("tertiarySystemFill"); }
Color Color::systemGray() { return systemColor("systemGray"); }
Color Color::systemBlue() { return systemColor("systemBlue"); }

// Searches the table first, so that an unknown name gives none instead of the exception from
// `systemColor`. Case matters.
std::optional<Color> Color::systemNamed(const std::string& name) {
  for (const SystemColor& entry : kSystemColors)
    if (name == entry.name) return systemColor(entry.name);
  return std::nullopt;
}

const std::vector<std::string>& Color::systemColorNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const SystemColor& entry : kSystemColors) out.emplace_back(entry.name);
    return out;
  }();
  return names;
}

// A static colour returns itself. The recursion ends once a provider yields a static colour, so a
// provider must not lead back to itself.
Color Color::resolvedColor(const TraitCollection& traits) const {
  if (!provider_) return *this;
  Color resolved = (*provider_)(traits);
  // A provider may itself hand back a dynamic colour.
  return resolved.isDynamic() ? resolved.resolvedColor(traits) : resolved;
}

std::vector<double> Color::components() const {
  if (provider_) return cgColor().components();
  if (space_ == ColorSpace::gray) return {c_[0], c_[1]};
  return {c_[0], c_[1], c_[2], c_[3]};
}

double Color::alpha() const {
  if (provider_) return cgColor().alpha();
  return space_ == ColorSpace::gray ? c_[1] : c_[3];
}

std::array<double, 4> Color::rgbaComponents() const {
  if (provider_) return cgColor().rgbaComponents();
  if (space_ == ColorSpace::gray) return {c_[0], c_[0], c_[0], c_[1]};
  return c_;
}

std::optional<HSBA> Color::getHueSaturationBrightnessAlpha() const {
  // Every space this layer offers is RGB-compatible, so all of them answer;
  // the optional keeps the platform's contract for callers.
  const auto [r, g, b, a] = rgbaComponents();
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double delta = mx - mn;
  HSBA out;
  out.brightness = mx;
  out.alpha = a;
  out.saturation = mx > 0 ? delta / mx : 0;
  // With equal channels the hue stays 0, which also avoids dividing by zero.
  if (delta > 0) {
    double h;
    // The largest channel picks a third of the circle: (0.4, 0.8, 0) has delta 0.8, so green gives
    // -0.5 + 2 = 1.5, and 1.5 / 6 = 0.25.
    if (mx == r)
      h = std::fmod((g - b) / delta, 6.0);
    else if (mx == g)
      h = (b - r) / delta + 2;
    else
      h = (r - g) / delta + 4;
    h /= 6;
    // Red with more blue than green comes out negative: (1, 0, 0.5) gives -0.5 / 6 ≈ -0.083, moved
    // to 0.917.
    if (h < 0) h += 1;
    out.hue = h;
  }
  return out;
}

Color Color::withAlphaComponent(double alpha) const {
  if (provider_) {
    auto base = provider_;
    return dynamic([base, alpha](const TraitCollection& t) {
      // Resolving first makes the colour static; setting alpha on a dynamic one would only wrap it
      // again.
      return (*base)(t).resolvedColor(t).withAlphaComponent(alpha);
    });
  }
  Color c = *this;
  if (space_ == ColorSpace::gray)
    c.c_[1] = alpha;
  else
    c.c_[3] = alpha;
  return c;
}

bool operator==(const Color& a, const Color& b) {
  // A static and a dynamic colour are never equal, and neither are static ones of different
  // spaces: white(1, 1) differs from rgba(1, 1, 1, 1).
  if (a.provider_ || b.provider_) return a.provider_ == b.provider_;
  return a.space_ == b.space_ && a.c_ == b.c_;
}

std::string toString(const Color& color) {
  if (color.isDynamic()) return "dynamic";
  const auto comps = color.components();
  char buf[160];
  if (comps.size() == 2)
    std::snprintf(buf, sizeof buf, "gray(%g, %g)", comps[0], comps[1]);
  else
    std::snprintf(buf, sizeof buf, "%s(%g, %g, %g, %g)",
                  color.space() == ColorSpace::displayP3 ? "p3" : "srgb", comps[0], comps[1],
                  comps[2], comps[3]);
  return buf;
}

}  // namespace platform::ui
