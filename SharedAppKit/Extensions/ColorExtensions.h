#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/TraitCollection.h"

namespace sharedappkit {

// A colour from "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa". The digits after
// "#" are scanned as one hexadecimal number (leading hex digits only); the
// count of characters after "#" picks the layout. Anything else is opaque
// black. Never fails.
platform::ui::Color safeRgbaColor(const std::string& text, bool displayP3 = false);
// 0xRRGGBBAA in sRGB.
platform::ui::Color rgbaColor(uint32_t value);

// Same hue, saturation and alpha with the brightness × factor; the colour
// itself when it cannot give those.
platform::ui::Color colorWithBrightnessFactor(const platform::ui::Color& color, double factor);
platform::ui::Color lighterColor(const platform::ui::Color& color);
platform::ui::Color lighterColor(const platform::ui::Color& color, double amount);
platform::ui::Color darkerColor(const platform::ui::Color& color);
platform::ui::Color darkerColor(const platform::ui::Color& color, double amount);

// "rrggbbaa" of the colour resolved for the traits (white spread for grey);
// absent for another number of components.
std::optional<std::string> hexColorWithTraitCollection(const platform::ui::Color& color,
                                                       const platform::ui::TraitCollection& traits);

}  // namespace sharedappkit
