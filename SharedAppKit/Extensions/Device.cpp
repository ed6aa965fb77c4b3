/*
 * Classifies the main screen by its height and caches the answer in one process-wide slot behind a
 * mutex; the idiom query bypasses that cache.
 */
#include "SharedAppKit/Extensions/Device.h"

#include <mutex>
#include <optional>

#include "SharedAppKit/Extensions/Screen.h"
#include "platform/ui/Context.h"

namespace sharedappkit {
namespace {

struct SizeSlot {
  std::mutex mutex;
  std::optional<Device::Size> size;
};

SizeSlot& slot() {
  static SizeSlot instance;
  return instance;
}

}  // namespace

Device::Size Device::size() {
  SizeSlot& s = slot();
  std::lock_guard lock(s.mutex);
  // The lock is held while the screen is read, so concurrent first callers compute the size once.
  if (!s.size) {
    const double height = platform::ui::Screen::main().bounds().height();
    s.size = height < 600 ? Size::small : height < 700 ? Size::medium : Size::large;
  }
  return *s.size;
}

bool Device::isPad() { return deviceIsPad(); }

void Device::resetSizeForTesting() {
  SizeSlot& s = slot();
  std::lock_guard lock(s.mutex);
  s.size.reset();
}

}  // namespace sharedappkit
