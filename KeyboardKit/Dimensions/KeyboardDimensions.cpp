/*
 * Works out the keyboard's heights, gaps, margins and fonts from the device at hand. The idiom,
 * the longer screen side and, for larger phones, the scale select a device class; the class
 * selects a row of tuned values; the orientation selects one value of each pair. The height with a
 * number row is derived from that row's gaps and margins, so all of these must be read for the
 * same device and orientation. No measurement is stored between calls.
 */
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"

#include <algorithm>

#include "platform/ui/Context.h"
#include "platform/ui/Window.h"

namespace keyboardkit {
namespace {

namespace ui = platform::ui;

// The numbers in the names are the longer screen side in points, as currentDeviceClass compares
// it. otherDevice is the fallback and shares its metrics with the two smallest phone classes.
enum class DeviceClass {
  phoneSmall,
  phone568,
  phone667,
  phone736,
  phone812,
  phone896At2x,
  phone896At3x,
  phone926,
  phone844,
  pad1080,
  pad1180,
  pad1024,
  pad1194,
  pad1366,
  padOther,
  otherDevice,
};

// Going by the longer side keeps the class the same when the device turns: 375 x 667 and 667 x 375
// are both phone667. Apart from phoneSmall the sizes are compared exactly, so one that is not
// listed takes a fallback: a pad of 1133 points is padOther, a phone of 1000 is otherDevice.
DeviceClass currentDeviceClass() {
  const ui::UserInterfaceIdiom idiom = ui::Device::current().userInterfaceIdiom();
  const ui::Rect bounds = ui::Screen::main().bounds();
  const double longer = std::max(bounds.width(), bounds.height());
  const double scale = ui::Screen::main().scale();
  // Tested before any size, so that an unspecified idiom does not pick up a phone class through
  // its screen.
  if (idiom == ui::UserInterfaceIdiom::unspecified) return DeviceClass::otherDevice;
  // This branch returns in every case, so a pad 667 points long is padOther and not phone667.
  if (idiom == ui::UserInterfaceIdiom::pad) {
    if (longer == 1080) return DeviceClass::pad1080;
    if (longer == 1180) return DeviceClass::pad1180;
    if (longer == 1024) return DeviceClass::pad1024;
    if (longer == 1194) return DeviceClass::pad1194;
    if (longer == 1366) return DeviceClass::pad1366;
    return DeviceClass::padOther;
  }
  if (longer < 568) return DeviceClass::phoneSmall;
  if (longer == 568) return DeviceClass::phone568;
  if (longer == 667) return DeviceClass::phone667;
  if (longer == 736) return DeviceClass::phone736;
  // From here on the scale counts too. At 896 points it separates two classes, and 812 points at
  // scale 2 matches nothing and ends as otherDevice.
  if (longer == 812 && scale == 3) return DeviceClass::phone812;
  if (longer == 896 && scale == 2) return DeviceClass::phone896At2x;
  if (longer == 896 && scale == 3) return DeviceClass::phone896At3x;
  if (longer == 926 && scale == 3) return DeviceClass::phone926;
  if (longer == 844 && scale == 3) return DeviceClass::phone844;
  return DeviceClass::otherDevice;
}

// The comparison is strict, so a square screen counts as portrait.
bool isLandscape() {
  const ui::Rect bounds = ui::Screen::main().bounds();
  return bounds.width() > bounds.height();
}

// One value per orientation.
struct Pair {
  double portrait;
  double landscape;
  // The underscore keeps the parameter from hiding the field `landscape`, which is read here as
  // well.
  double current(bool landscape_) const { return landscape_ ? landscape : portrait; }
};

// One row of the table below. The rows are positional lists, so changing the order of these fields
// would change their meaning.
struct Metrics {
  Pair height;  // without the number row; pad1366 without a notch
  Pair horizontalGap;
  Pair verticalGap;
  ui::EdgeInsets insetsPortrait;
  ui::EdgeInsets insetsLandscape;
  Pair specialFontSize;
};

ui::EdgeInsets sides(double top, double side, double bottom) { return {top, side, bottom, side}; }

// The tuned values. 5.333333333 and 7.666666667 are those decimals, not
// thirds: frames computed from them must come out as they always have.
Metrics metrics(DeviceClass device) {
  // There is no default label, so a compiler that checks switches over enums can report a class
  // without a row.
  switch (device) {
    case DeviceClass::phoneSmall:
    case DeviceClass::phone568:
    case DeviceClass::otherDevice:
      // Each inner pair is portrait, then landscape: here the keys are 216 points high upright and
      // 162 sideways.
      return {{216, 162}, {6, 6}, {12, 8}, sides(8, 3, 4), sides(0, 72.5, 4), {17, 15}};
    case DeviceClass::phone667:
      return {{216, 156}, {6, 6}, {12, 8}, sides(8, 3, 4), sides(0, 72.5, 4), {17, 15}};
    case DeviceClass::phone736:
      return {{227, 156}, {6, 6}, {11, 8}, sides(8.666666667, 4, 5), sides(0, 76, 4), {16, 16}};
    case DeviceClass::phone812:
      return {{217, 144},     {6, 5.333333333}, {12, 7.666666667},
              sides(9, 3, 4), sides(0, 3, 2),   {16, 15}};
    case DeviceClass::phone896At2x:
      return {{227, 144}, {6, 5}, {11, 6}, sides(9, 4, 5), sides(0, 2, 1), {16, 15}};
    case DeviceClass::phone896At3x:
      return {{227, 144}, {6, 5.333333333}, {11, 9}, sides(9, 4, 5), sides(0, 3, 2), {15, 16}};
    case DeviceClass::phone844:
      return {{217, 154}, {6, 5.333333333}, {12, 8}, sides(9, 3, 4), sides(0, 3, 2), {16, 15}};
    case DeviceClass::phone926:
      return {{227, 154}, {6, 5.333333333}, {11, 8}, sides(9, 4, 5), sides(0, 3, 2), {15, 15}};
    case DeviceClass::pad1080:
    case DeviceClass::pad1194:
      return {{265, 353}, {6, 6}, {9, 12}, sides(8, 3, 8), sides(11, 8, 10), {17, 15}};
    case DeviceClass::pad1024:
      return {{265, 353}, {6, 6}, {9, 12}, sides(8, 3, 8), sides(11, 8, 8), {17, 15}};
    case DeviceClass::pad1180:
      return {{262, 347}, {6, 6}, {8.5, 12}, sides(8, 3, 4), sides(11, 8, 10), {17, 15}};
    case DeviceClass::pad1366:
      return {{328, 423}, {6, 6}, {7, 9}, sides(6, 3, 4), sides(8, 8, 4), {17, 15}};
    case DeviceClass::padOther:
      return {{264, 348}, {6, 6}, {12, 10}, sides(8, 3, 4), sides(4, 8, 8), {17, 15}};
  }
  // Reached only for a value outside the enumerators. The call goes one level deep, because
  // otherDevice has a row above.
  return metrics(DeviceClass::otherDevice);
}

}  // namespace

// Only the bottom inset counts; a window with room at the top alone has no notch.
bool hasNotch(const ui::Window& window) { return window.safeAreaInsets().bottom > 0; }

double KeyboardDimensions::toolbarHeight(foundationkit::TranslationApp app) {
  return app == foundationkit::TranslationApp::keyboard ? 52 : 54;
}

double KeyboardDimensions::totalKeyboardHeight(const ui::Window* window,
                                               foundationkit::TranslationApp app) {
  return toolbarHeight(app) + charKeyboardHeight(false, window);
}

double KeyboardDimensions::charKeyboardHeight(bool hasNumberRow, const ui::Window* window) {
  const DeviceClass device = currentDeviceClass();
  const bool landscape = isLandscape();
  double height = metrics(device).height.current(landscape);
  // The largest pads with a home indicator give the keys 20 points more.
  if (device == DeviceClass::pad1366 && window != nullptr && hasNotch(*window)) height += 20;
  // The extra 20 points are already in `height`, so they enlarge the number row too: on pad1366 in
  // portrait a row is 79.25 points high instead of 74.25.
  if (!hasNumberRow) return height;
  // One more row of the height the others have.
  const double vs = charKeyboardSpacing(window).height;
  const ui::EdgeInsets insets = charKeyboardInsets(window);
  // The area holds four rows with three gaps between them, so what remains after gaps and margins
  // is divided by four. For phone667 in landscape that is (156 - 24 - 0 - 4) / 4 = 32, and the
  // result is 156 + 8 + 32 = 196.
  return height + vs + (height - 3 * vs - insets.top - insets.bottom) / 4;
}

ui::Size KeyboardDimensions::charKeyboardSpacing(const ui::Window*) {
  const Metrics m = metrics(currentDeviceClass());
  const bool landscape = isLandscape();
  return {m.horizontalGap.current(landscape), m.verticalGap.current(landscape)};
}

ui::EdgeInsets KeyboardDimensions::charKeyboardInsets(const ui::Window*) {
  const Metrics m = metrics(currentDeviceClass());
  return isLandscape() ? m.insetsLandscape : m.insetsPortrait;
}

ui::Font KeyboardDimensions::defaultKeyFont(ShiftCondition shiftCondition, bool forNumberRow) {
  const bool landscape = isLandscape();
  // The number row takes the second font even while the shift condition is regular.
  if (shiftCondition == ShiftCondition::regular && !forNumberRow)
    return ui::Font::systemFont(landscape ? 23 : 26, ui::FontWeight::light);
  return ui::Font::systemFont(landscape ? 20 : 22, ui::FontWeight::regular);
}

ui::Font KeyboardDimensions::specialKeyFont() {
  return ui::Font::systemFont(metrics(currentDeviceClass()).specialFontSize.current(isLandscape()),
                              ui::FontWeight::regular);
}

ui::DeviceOrientation KeyboardDimensions::getDeviceOrientation() {
  // The bounds cannot tell the two landscape directions apart, so landscapeLeft stands for both.
  return isLandscape() ? ui::DeviceOrientation::landscapeLeft : ui::DeviceOrientation::portrait;
}

}  // namespace keyboardkit
