/*
 * Checks the height table in both directions without a device, then the device queries under
 * simulated profiles. The second test swaps the profile in the fixture's context and asks again,
 * so it also shows that no earlier answer is kept.
 */
#include "SharedAppKit/Extensions/Screen.h"

#include <gtest/gtest.h>

#include "platform/ui/Context.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using platform::ui::DeviceProfile;
using ScreenTest = platform::ui::testing::UiTest;

TEST(ScreenClassTest, HeightsMapToTheirClassesAndBack) {
  struct Case {
    double height;
    std::optional<Screen> screen;
  };
  // Near misses such as 845 and 567.5 must find nothing, since heights are neither rounded nor
  // matched to a neighbour.
  for (const Case& c :
       {Case{568, Screen::height568}, Case{667, Screen::height667}, Case{844, Screen::height844},
        Case{1366, Screen::height1366}, Case{820, Screen::height820}, Case{0, Screen::unknown},
        Case{845, std::nullopt}, Case{567.5, std::nullopt}, Case{-568, std::nullopt}}) {
    EXPECT_EQ(screenFromRawValue(c.height), c.screen) << c.height;
    if (c.screen) {
      EXPECT_EQ(rawValue(*c.screen), c.height);
    }
  }
}

TEST_F(ScreenTest, MainScreenTypeAndIdiomFollowTheDeviceProfile) {
  struct Case {
    const char* profile;
    Screen type;
    bool phone;
  };
  for (const Case& c :
       {Case{"320x568@2", Screen::height568, true}, Case{"390x844@3", Screen::height844, true},
        Case{"pad-810x1080@2", Screen::height1080, false},
        Case{"pad-810x1080@2-landscape", Screen::height810, false}}) {
    // Each profile name is a builtin one, because the result is dereferenced unchecked.
    context().setProfile(*DeviceProfile::builtin(c.profile));
    EXPECT_EQ(mainScreenType(), c.type) << c.profile;
    EXPECT_EQ(deviceIsPhone(), c.phone) << c.profile;
    EXPECT_EQ(deviceIsPad(), !c.phone) << c.profile;
  }
  // One point taller than a known phone, so the lookup fails and the fallback shows.
  auto odd = *DeviceProfile::builtin("390x844@3");
  odd.screenSize = {390, 845};
  context().setProfile(odd);
  EXPECT_EQ(mainScreenType(), Screen::unknown);
}

}  // namespace
}  // namespace sharedappkit
