#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SharedAppKit/SharedUI/Palette.h"

// Any text as a hex colour: never a crash, components always in 0...1 and
// the alpha always the one given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto c = sharedappkit::rgbaComponents(text, 0.25);
  for (double v : {c.red, c.green, c.blue})
    if (!(v >= 0 && v <= 1)) __builtin_trap();
  if (c.alpha != 0.25) __builtin_trap();
  return 0;
}
