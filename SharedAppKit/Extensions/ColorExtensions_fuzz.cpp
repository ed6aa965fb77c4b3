/*
 * Feeds arbitrary bytes to safeRgbaColor, traps when a component leaves 0 to 1, then runs the hex
 * conversion on the result.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "SharedAppKit/Extensions/ColorExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto color = sharedappkit::safeRgbaColor(text, size % 2 == 0);
  // The negated range test traps on NaN too.
  for (double c : color.components())
    if (!(c >= 0 && c <= 1)) __builtin_trap();
  (void)sharedappkit::hexColorWithTraitCollection(color, {});
  return 0;
}
