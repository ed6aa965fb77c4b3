#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ui/NamedColors.h"

// Any bytes as a colour file: the reader must not crash, and every colour it
// accepts must resolve in both styles to components in 0...1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ui;
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  (void)quiet;
  const auto table =
      parseColorFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  for (const auto& [name, color] : table) {
    if (!color) continue;
    for (auto style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
      for (double c :
           color->resolvedColor(TraitCollection::withUserInterfaceStyle(style)).rgbaComponents())
        if (!(c >= 0 && c <= 1)) __builtin_trap();
    }
  }
  return 0;
}
