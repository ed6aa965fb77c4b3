#pragma once

#include <memory>

#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"

namespace keyboardkit::testing {

// A fresh toolkit context with the given device for one scope.
class ScopedDeviceProfile {
 public:
  explicit ScopedDeviceProfile(platform::ui::DeviceProfile profile)
      : previous_(platform::ui::Context::install(
            std::make_shared<platform::ui::Context>(std::move(profile)))) {}
  ~ScopedDeviceProfile() { platform::ui::Context::install(previous_); }
  ScopedDeviceProfile(const ScopedDeviceProfile&) = delete;
  ScopedDeviceProfile& operator=(const ScopedDeviceProfile&) = delete;

 private:
  std::shared_ptr<platform::ui::Context> previous_;
};

// A device with the screen's portrait size in points, its scale and idiom.
platform::ui::DeviceProfile deviceProfile(
    double width, double height, double scale, bool landscape = false,
    platform::ui::UserInterfaceIdiom idiom = platform::ui::UserInterfaceIdiom::phone);

}  // namespace keyboardkit::testing
