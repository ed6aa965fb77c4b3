/*
 * Fills a device profile from plain numbers for tests, with the safe area insets left at their
 * default value.
 */
#include "KeyboardKit/testing/ScopedDeviceProfile.h"

namespace keyboardkit::testing {

platform::ui::DeviceProfile deviceProfile(double width, double height, double scale, bool landscape,
                                          platform::ui::UserInterfaceIdiom idiom) {
  platform::ui::DeviceProfile profile;
  profile.screenSize = {width, height};
  profile.scale = scale;
  profile.idiom = idiom;
  profile.safeAreaInsets = {};
  profile.landscape = landscape;
  return profile;
}

}  // namespace keyboardkit::testing
