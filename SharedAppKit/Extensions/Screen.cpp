/*
 * Maps heights in points to screen classes and back through one constant table, and asks the
 * platform for the main screen and the device idiom. Both lookups scan the same table, so the two
 * directions agree. Nothing is cached between calls.
 */
#include "SharedAppKit/Extensions/Screen.h"

#include <array>
#include <utility>

#include "platform/ui/Context.h"

namespace sharedappkit {
namespace {

// A new class needs a row here and a larger array count. The last row pairs `unknown` with 0,
// which is why height 0 finds a class.
constexpr std::array<std::pair<Screen, double>, 21> kHeights{{
    {Screen::height568, 568},   {Screen::height667, 667},   {Screen::height736, 736},
    {Screen::height812, 812},   {Screen::height896, 896},   {Screen::height780, 780},
    {Screen::height844, 844},   {Screen::height926, 926},   {Screen::height768, 768},
    {Screen::height834, 834},   {Screen::height1024, 1024}, {Screen::height1080, 1080},
    {Screen::height810, 810},   {Screen::height1112, 1112}, {Screen::height1194, 1194},
    {Screen::height1366, 1366}, {Screen::height1133, 1133}, {Screen::height744, 744},
    {Screen::height1180, 1180}, {Screen::height820, 820},   {Screen::unknown, 0},
}};

}  // namespace

std::optional<Screen> screenFromRawValue(double height) {
  for (const auto& [screen, value] : kHeights)
    if (value == height) return screen;
  return std::nullopt;
}

double rawValue(Screen screen) {
  for (const auto& [candidate, value] : kHeights)
    if (candidate == screen) return value;
  return 0;
}

Screen mainScreenType() {
  // The height follows the orientation: a pad of 810 by 1080 points turned to landscape gives
  // height810.
  return screenFromRawValue(platform::ui::Screen::main().bounds().height())
      .value_or(Screen::unknown);
}

bool deviceIsPhone() {
  return platform::ui::Device::current().userInterfaceIdiom() ==
         platform::ui::UserInterfaceIdiom::phone;
}

bool deviceIsPad() {
  return platform::ui::Device::current().userInterfaceIdiom() ==
         platform::ui::UserInterfaceIdiom::pad;
}

}  // namespace sharedappkit
