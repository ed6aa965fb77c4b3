// Reads arbitrary bytes as a simulator device profile (a file the user
// passes on the command line): a profile that reads must have a usable
// screen, in both orientations.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/DeviceProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::ui::DeviceProfile;
  auto profile =
      DeviceProfile::fromJson(std::string(reinterpret_cast<const char*>(data), size)).value();
  if (!profile) return 0;
  for (const DeviceProfile& p : {*profile, profile->inLandscape()}) {
    const auto screen = p.orientedScreenSize();
    if (!std::isfinite(screen.width) || !std::isfinite(screen.height)) std::abort();
  }
  return 0;
}
