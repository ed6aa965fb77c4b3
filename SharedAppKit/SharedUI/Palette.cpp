/*
 * Turns two sets of colour names into colours through constant tables. The brand table is searched
 * by case or by text, and its hex goes to safeRgbaColor. The second table is indexed by enum
 * value: rgba picks the light or dark value, componentsOf reduces it to four components, parsing
 * hex text through rgbaComponents where needed, and colorOf wraps the lookup in a dynamic colour.
 * That lookup runs each time the provider is asked, and nothing is cached here.
 */
#include "SharedAppKit/SharedUI/Palette.h"

#include <array>
#include <cstdint>
#include <utility>

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "platform/core/Hex.h"

namespace sharedappkit {

using platform::ui::Color;

namespace {

// Each entry carries its own case, so the order is free, but the 17 texts must stay distinct:
// tessalyColorFromString returns the first match, and a duplicate would hide the later case.
constexpr std::array<std::pair<TessalyColor, std::string_view>, 17> kTessalyColors{{
    {TessalyColor::blue, "#1A98FF"},
    {TessalyColor::blueGradientStart, "#19A7FF"},
    {TessalyColor::blueGradientEnd, "#008CFF"},
    {TessalyColor::greenGradientStart, "#57D957"},
    {TessalyColor::greenGradientEnd, "#3DCC55"},
    {TessalyColor::pinkGradientStart, "#FF5975"},
    {TessalyColor::pinkGradientEnd, "#FF4C6A"},
    {TessalyColor::orangeGradientStart, "#FFBB33"},
    {TessalyColor::orangeGradientEnd, "#FF8833"},
    {TessalyColor::darkGray, "#242C33"},
    {TessalyColor::mediumGray, "#919699"},
    {TessalyColor::lightGray, "#D2D6D9"},
    {TessalyColor::ultralightGray, "#F2F5F7"},
    {TessalyColor::lightGrayGradientEnd, "#B6BCBF"},
    {TessalyColor::lightGrayShadow, "#D7D8D9"},
    {TessalyColor::purpleGradientStart, "#7F40FF"},
    {TessalyColor::purpleGradientEnd, "#7733FF"},
}};

// A value as the table writes it: hex text with an alpha, or three decimal
// components with an alpha.
struct Value {
  // Empty for decimal values, which is how componentsOf tells the two forms apart. The view does
  // not own its text, so it must point at something lasting, such as a literal.
  std::string_view hex;
  double red, green, blue, alpha;
};
constexpr Value hexValue(std::string_view hex, double alpha) { return {hex, 0, 0, 0, alpha}; }
constexpr Value decimalValue(double r, double g, double b, double a) { return {{}, r, g, b, a}; }

struct Row {
  Value light, dark;
};

// The position is the key: row n belongs to the UIAvailableColors case with value n, so a new case
// needs its row at the same place and a higher kUIAvailableColorsCount. Too many rows fail to
// compile, while missing ones are filled with zeros and become fully transparent black.
constexpr std::array<Row, kUIAvailableColorsCount> kAvailableColors{{
    {hexValue("#1A98FF", 1), hexValue("#1A98FF", 1)},
    {hexValue("#b366ff", 1), hexValue("#b366ff", 1)},
    {hexValue("#FF8E00", 1), hexValue("#FF8E00", 1)},
    {hexValue("#46A4F8", 1), hexValue("#46A4F8", 1)},
    {decimalValue(0.57, 0.59, 0.6, 1), decimalValue(0.28, 0.28, 0.29, 1)},
    {decimalValue(0.82, 0.84, 0.85, 1), decimalValue(0.17, 0.17, 0.18, 1)},
    {decimalValue(0.95, 0.96, 0.97, 1), decimalValue(0.11, 0.11, 0.12, 1)},
    {decimalValue(1, 1, 1, 1), decimalValue(0.1, 0.6, 1, 1)},
    {decimalValue(0.1, 0.6, 1, 1), decimalValue(1, 1, 1, 1)},
    {decimalValue(0.1, 0.6, 1, 1), decimalValue(0, 0, 0, 1)},
    {decimalValue(0.1, 0.6, 1, 0.4), decimalValue(0, 0, 0, 0.4)},
    {decimalValue(0.1, 0.6, 1, 1), decimalValue(0.11, 0.11, 0.12, 1)},
    {decimalValue(1, 1, 1, 1), decimalValue(0.17, 0.17, 0.18, 1)},
    {decimalValue(0.14, 0.17, 0.2, 1), decimalValue(0.56, 0.56, 0.58, 1)},
    {decimalValue(0.98, 0.98, 0.98, 1), decimalValue(0.05, 0.05, 0.06, 1)},
    {decimalValue(0.82, 0.82, 0.82, 1), decimalValue(0.21, 0.21, 0.22, 1)},
    {decimalValue(1, 1, 1, 0.8), decimalValue(0.39, 0.39, 0.4, 0.8)},
    {hexValue("#FFFFFF", 0.25), hexValue("#000000", 0.5)},
    {decimalValue(0, 0, 0, 1), decimalValue(1, 1, 1, 1)},
    {decimalValue(0.1, 0.6, 1, 1), decimalValue(0.11, 0.11, 0.12, 1)},
    {hexValue("#D2D4DA", 1), hexValue("#1A1A1A", 1)},
    {hexValue("#242C33", 0.3), hexValue("#242C33", 0.3)},
    {hexValue("#3C3C43", 0.29), hexValue("#545458", 0.65)},
    {hexValue("#FFFFFF", 1), hexValue("#000000", 0)},
    {hexValue("#000000", 1), hexValue("#242C33", 1)},
    {hexValue("#B6BCBF", 1), hexValue("#272729", 1)},
    {hexValue("#D2D6D9", 1), hexValue("#272729", 1)},
    {hexValue("#919699", 0.5), hexValue("#242C33", 0.3)},
    {hexValue("#242C34", 1), hexValue("#FFFFFF", 1)},
    {hexValue("#FFFFFF", 1), hexValue("#272729", 1)},
    {hexValue("#F2F5F7", 1), hexValue("#38383D", 1)},
    {hexValue("#126AB3", 1), hexValue("#126AB3", 1)},
    {hexValue("#227D31", 1), hexValue("#227D31", 1)},
    {hexValue("#FFFFFF", 0.27), hexValue("#000000", 0.41)},
    {hexValue("#FFFFFF", 0.39), hexValue("#000000", 0.41)},
    {hexValue("#F2F5F7", 1), hexValue("#2C2C2E", 1)},
    {hexValue("#D2D6D9", 1), hexValue("#EBEBF5", 0.3)},
    {hexValue("#D9DCDD", 1), hexValue("#505053", 1)},
    {hexValue("#D9DCDD", 1), hexValue("#38383D", 1)},
    {decimalValue(0.38, 0, 0, 1), decimalValue(0.62, 0, 0, 1)},
    {decimalValue(0.57, 0.59, 0.6, 1), decimalValue(0.92, 0.92, 0.96, 0.6)},
    {decimalValue(0.82, 0.84, 0.85, 1), decimalValue(0.92, 0.92, 0.96, 0.3)},
    {decimalValue(0.95, 0.96, 0.97, 1), decimalValue(0.92, 0.92, 0.96, 0.18)},
    {decimalValue(0.14, 0.17, 0.2, 1), decimalValue(0.92, 0.92, 0.96, 0.6)},
    {hexValue("#000000", 1), hexValue("#FFFFFF", 1)},
    {hexValue("#242C33", 1), hexValue("#242C33", 1)},
    {decimalValue(0.94, 0.94, 0.96, 1), decimalValue(0, 0, 0, 1)},
    {decimalValue(1, 1, 1, 1), decimalValue(0.11, 0.11, 0.12, 1)},
    {decimalValue(0.78, 0.78, 0.78, 1), decimalValue(0.22, 0.22, 0.23, 1)},
    {hexValue("#919699", 1), hexValue("#919699", 1)},
    {decimalValue(0.68, 0.68, 0.7, 1), decimalValue(0.39, 0.39, 0.4, 1)},
    {decimalValue(0.78, 0.78, 0.8, 1), decimalValue(0.28, 0.28, 0.29, 1)},
    {decimalValue(0.82, 0.82, 0.84, 1), decimalValue(0.23, 0.23, 0.24, 1)},
    {decimalValue(0.9, 0.9, 0.92, 1), decimalValue(0.17, 0.17, 0.18, 1)},
    {decimalValue(0.95, 0.95, 0.97, 1), decimalValue(0.11, 0.11, 0.12, 1)},
}};

// A hex value such as "#FFFFFF" with 0.25 becomes 1, 1, 1, 0.25; a decimal one is passed on
// unchanged.
RgbaComponents componentsOf(const Value& value) {
  if (!value.hex.empty()) return rgbaComponents(value.hex, value.alpha);
  return {value.red, value.green, value.blue, value.alpha};
}

}  // namespace

std::optional<TessalyColor> tessalyColorFromString(std::string_view text) {
  for (const auto& [color, raw] : kTessalyColors)
    if (raw == text) return color;
  return std::nullopt;
}

std::string_view rawValue(TessalyColor color) {
  for (const auto& [candidate, raw] : kTessalyColors)
    if (candidate == color) return raw;
  return {};
}

Color colorOf(TessalyColor color) { return safeRgbaColor(std::string(rawValue(color)), true); }

RgbaComponents rgbaComponents(std::string_view hex, double alpha) {
  const RgbaComponents black{0, 0, 0, alpha};
  // The empty test must come first, since it guards the read of hex[0]. Each black fallback in
  // this function keeps the caller's alpha.
  if (hex.empty() || hex[0] != '#') return black;
  const std::string_view digits = hex.substr(1);
  // Like a hexadecimal scanner: optional leading whitespace and "0x", then
  // as many digits as there are; the value saturates as the scanner does.
  size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t' || digits[i] == '\n')) ++i;
  // The prefix is skipped only when a digit follows it; otherwise the 0 is read as a digit and the
  // x ends the scan. The prefix still counts towards the length below, so "#0x12AB" is a
  // six-character text with value 0x12AB: red 0, green 18/255, blue 171/255.
  if (i + 1 < digits.size() && digits[i] == '0' && (digits[i + 1] == 'x' || digits[i + 1] == 'X') &&
      i + 2 < digits.size() && platform::hexDigitValue(digits[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  bool any = false;
  for (; i < digits.size() && platform::hexDigitValue(digits[i]) >= 0; ++i) {
    any = true;
    // True when one more shift by four bits would lose the top digit. That takes at least 17
    // digits, and a text of such a length ends as black below anyway.
    if (value > (UINT64_MAX >> 4)) {
      value = UINT64_MAX;
    } else {
      value = value * 16 + uint64_t(platform::hexDigitValue(digits[i]));
    }
  }
  if (!any) return black;
  // The length counts characters, not digits read: "#12zzzz" has value 0x12, which lands in the
  // low byte and gives blue 18/255 with red and green 0.
  if (digits.size() == 6)
    return {double((value >> 16) & 0xff) / 255, double((value >> 8) & 0xff) / 255,
            double(value & 0xff) / 255, alpha};
  // Dividing by 15 equals doubling the digit: 8 / 15 is the same as 0x88 / 255.
  if (digits.size() == 3)
    return {double((value >> 8) & 0xf) / 15, double((value >> 4) & 0xf) / 15,
            double(value & 0xf) / 15, alpha};
  return black;
}

RgbaComponents rgba(UIAvailableColors color, bool isDark) {
  // at() throws std::out_of_range for a number beyond the table, where [] would read past it.
  const Row& row = kAvailableColors.at(static_cast<size_t>(color));
  return componentsOf(isDark ? row.dark : row.light);
}

Color colorOf(UIAvailableColors color) {
  return Color::dynamic([color](const platform::ui::TraitCollection& traits) {
    const bool isDark = traits.userInterfaceStyle == platform::ui::UserInterfaceStyle::dark;
    const RgbaComponents c = rgba(color, isDark);
    // Hex and decimal rows alike are taken as Display-P3 components, whereas the same hex passed
    // to single or fixed in NamedColors.cpp names an sRGB colour.
    return Color::displayP3(c.red, c.green, c.blue, c.alpha);
  });
}

}  // namespace sharedappkit
