/*
 * Turns hex text and packed integers into colours, changes a colour's brightness, and writes a
 * resolved colour back as hex digits. Text passes through scanHex, which yields one number, and
 * safeRgbaColor then cuts that number into channels by the text's character count. The lighter and
 * darker functions all go through colorWithBrightnessFactor. No state is kept between calls.
 */
#include "SharedAppKit/Extensions/ColorExtensions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/text/Graphemes.h"

namespace sharedappkit {

using platform::ui::Color;

namespace {

// The platform scanner's hexadecimal scan: optional leading white space and
// "0x", then the leading hex digits; saturates at the largest 32-bit value.
std::optional<uint32_t> scanHex(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  // The prefix is skipped only when a hex digit follows it, so a bare "0x" still scans as the
  // digit 0 and yields 0 rather than nothing.
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && i + 2 < s.size() &&
      std::isxdigit(static_cast<unsigned char>(s[i + 2])))
    i += 2;
  uint64_t value = 0;
  bool any = false;
  for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    any = true;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    // Clamping after every digit keeps the 64-bit value from overflowing on long input: the next
    // step is at most 0xffffffff * 16 + 15.
    value = std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max());
  }
  // No digit at all is kept apart from the number zero, which is a valid result.
  if (!any) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

Color safeRgbaColor(const std::string& text, bool displayP3) {
  double r = 0, g = 0, b = 0, a = 1;
  if (!text.empty() && text[0] == '#') {
    const std::string rest = text.substr(1);
    if (auto value = scanHex(rest)) {
      const uint32_t v = *value;
      // The count covers all the text after "#", a prefix or stray characters included. "#0xF" has
      // three characters and scans to 0xF, so it is cut as one digit per channel and becomes pure
      // blue.
      switch (platform::text::characterCount(rest)) {
        case 3:
          // Dividing one digit by 15 equals doubling it and dividing by 255: 0x8 / 15 is the same
          // as 0x88 / 255.
          r = ((v >> 8) & 0xf) / 15.0;
          g = ((v >> 4) & 0xf) / 15.0;
          b = (v & 0xf) / 15.0;
          break;
        case 4:
          r = ((v >> 12) & 0xf) / 15.0;
          g = ((v >> 8) & 0xf) / 15.0;
          b = ((v >> 4) & 0xf) / 15.0;
          a = (v & 0xf) / 15.0;
          break;
        case 6:
          r = ((v >> 16) & 0xff) / 255.0;
          g = ((v >> 8) & 0xff) / 255.0;
          b = (v & 0xff) / 255.0;
          break;
        case 8:
          r = ((v >> 24) & 0xff) / 255.0;
          g = ((v >> 16) & 0xff) / 255.0;
          b = ((v >> 8) & 0xff) / 255.0;
          a = (v & 0xff) / 255.0;
          break;
        default:
          break;
      }
    }
  }
  return Color::rgba(
      r, g, b, a, displayP3 ? platform::ui::ColorSpace::displayP3 : platform::ui::ColorSpace::sRGB);
}

Color rgbaColor(uint32_t v) {
  return Color::rgba(((v >> 24) & 0xff) / 255.0, ((v >> 16) & 0xff) / 255.0,
                     ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0);
}

Color colorWithBrightnessFactor(const Color& color, double factor) {
  const auto hsb = color.getHueSaturationBrightnessAlpha();
  if (!hsb) return color;
  return Color::hsba(hsb->hue, hsb->saturation, hsb->brightness * factor, hsb->alpha);
}

Color lighterColor(const Color& color) { return colorWithBrightnessFactor(color, 1.2); }
Color lighterColor(const Color& color, double x) { return colorWithBrightnessFactor(color, 1 + x); }
Color darkerColor(const Color& color) { return colorWithBrightnessFactor(color, 0.8); }
Color darkerColor(const Color& color, double x) { return colorWithBrightnessFactor(color, 1 - x); }

std::optional<std::string> hexColorWithTraitCollection(
    const Color& color, const platform::ui::TraitCollection& traits) {
  const auto c = color.resolvedColor(traits).components();
  auto byte = [](double v) {
    // NaN would pass through the clamp and its conversion to int is undefined, so non-finite
    // values are settled first: positive infinity gives 255, NaN and negative infinity give 0.
    if (!std::isfinite(v)) return v > 0 ? 255 : 0;
    // Halves away from zero, then into 0…255.
    return static_cast<int>(std::clamp(std::round(v * 255), 0.0, 255.0));
  };
  char buf[16];
  if (c.size() == 4) {
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c[0]), byte(c[1]), byte(c[2]),
                  byte(c[3]));
    return std::string(buf);
  }
  // Two components are grey and alpha. Grey 0.2 with alpha 1 gives 0.2 * 255 = 51, hence
  // "333333ff".
  if (c.size() == 2) {
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", byte(c[0]), byte(c[0]), byte(c[0]),
                  byte(c[1]));
    return std::string(buf);
  }
  return std::nullopt;
}

}  // namespace sharedappkit
