/*
 * Builds shared colours whose value is chosen when they are resolved, not when they are made. Each
 * accessor owns a function-local static that makeNamed creates from a row number; the provider
 * inside it keeps that number and calls resolve with the traits of the moment. The switch in
 * resolve holds the colour of each row: a system colour, hex text turned into components, or a
 * colour derived from another one. The row numbers are the only link between accessors and switch,
 * so both sides must change together.
 */
#include "SharedAppKit/SharedUI/NamedColors.h"

#include <string_view>

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "platform/core/Hex.h"

namespace sharedappkit::colors {

using platform::ui::Color;
using platform::ui::TraitCollection;

namespace {

// Reads two hex digits from position i, where 0 is the '#': for "#1A98FF", i = 1 gives 1 * 16 + 10
// = 26. There is no range or digit check, so callers must pass full six-digit literals.
unsigned byteAt(std::string_view hex, size_t i) {
  return unsigned(platform::hexDigitValue(hex[i]) * 16 + platform::hexDigitValue(hex[i + 1]));
}

// sRGB from single-precision components, as the brand values are stored.
Color single(std::string_view hex, float alpha) {
  // Divides in float and only then widens, so 0x33 gives about 0.200000003 and not the double 0.2.
  // Dividing in double, as fixed does, would change the components in their low digits.
  auto part = [&](size_t i) { return double(float(byteAt(hex, i)) / 255.0f); };
  return Color::rgba(part(1), part(3), part(5), double(alpha));
}

// sRGB from double-precision components, the same in both appearances.
Color fixed(std::string_view hex) {
  return Color::rgba(byteAt(hex, 1) / 255.0, byteAt(hex, 3) / 255.0, byteAt(hex, 5) / 255.0, 1);
}

// One routine answers every row; the index only selects it.
Color resolve(bool isDark, int index, const TraitCollection& traits) {
  switch (index) {
    case 0:
      // Rows 0 to 3 use the system label colours in dark and a fixed hex value in light.
      return isDark ? Color::label() : single("#242C33", 1);
    case 1:
      return isDark ? Color::secondaryLabel() : single("#919699", 1);
    case 2:
      return isDark ? Color::tertiaryLabel() : single("#D2D6D9", 1);
    case 3:
      return isDark ? Color::quaternaryLabel() : single("#F2F5F7", 1);
    case 4:
      return Color::systemBackground();
    case 5:
      return Color::secondarySystemBackground();
    case 6:
      return Color::tertiarySystemBackground();
    case 7:
      return Color::systemGroupedBackground();
    case 8:
      return Color::secondarySystemGroupedBackground();
    case 9:
      return Color::tertiarySystemGroupedBackground();
    // Rows 10 to 15 return the same system colours as rows 4 to 9, in the same order, but belong
    // to separate colour objects.
    case 10:
      return Color::systemBackground();
    case 11:
      return Color::secondarySystemBackground();
    case 12:
      return Color::tertiarySystemBackground();
    case 13:
      return Color::systemGroupedBackground();
    case 14:
      return Color::secondarySystemGroupedBackground();
    case 15:
      return Color::tertiarySystemGroupedBackground();
    case 16:
      return Color::separator();
    case 17:
      // The alpha passes through float as well, so 0.3 becomes about 0.300000012.
      return isDark ? single("#787880", 0.3) : single("#FFFFFF", 1);
    case 18:
      return isDark ? single("#787880", 0.36) : single("#D2D6D9", 1);
    case 19:
      return Color::tertiarySystemFill();
    case 20:
      // The fill is first resolved with the traits handed to the provider, so the factor 1.2 is
      // applied to the concrete colour of that appearance and not to a dynamic one.
      return colorWithBrightnessFactor(Color::tertiarySystemFill().resolvedColor(traits), 1.2);
    case 21:
      return isDark ? single("#FFFFFF", 1) : single("#000000", 1);
    case 22:
      return isDark ? single("#FF453A", 1) : single("#FF3B30", 1);
    case 23:
      return isDark ? single("#00CE39", 1) : single("#00CE39", 1);
    case 24:
      return isDark ? single("#9FD356", 1) : single("#9FD356", 1);
    case 25:
      return isDark ? single("#1C1C1E", 1) : single("#FEFEFE", 1);
    case 26:
      return isDark ? single("#1A98FF", 1) : single("#1A98FF", 1);
    case 27:
      return isDark ? single("#31A2FF", 1) : single("#1990F2", 1);
    case 28:
      return isDark ? single("#37CA50", 1) : single("#37CA50", 1);
    case 29:
      return isDark ? single("#4BCF61", 1) : single("#34C04C", 1);
    case 30:
      return isDark ? single("#232323", 1) : single("#D1D3D9", 1);
    case 31:
      return isDark ? single("#1C1C1E", 1) : single("#FEFEFE", 1);
    case 32:
      return isDark ? single("#2C2C2E", 1) : single("#FEFEFE", 1);
    case 33:
      return isDark ? single("#7733FF", 1) : single("#7733FF", 1);
    case 34:
      return isDark ? single("#787880", 0.36) : single("#242C33", 1);
    case 35:
      return isDark ? single("#FFFFFF", 0.05) : single("#000000", 0.05);
    case 36:
      return isDark ? single("#FFFFFF", 0.3) : single("#000000", 0.3);
    case 37:
      return isDark ? single("#FFFFFF", 1) : single("#000000", 1);
    case 38:
      // Calls the accessor of row 26, which may create that static during this resolve. Row 26
      // holds plain hex, so the reference does not loop back here.
      return isDark ? quorvexOstrelTint() : single("#0D4C80", 1);
    case 39:
      return isDark ? single("#161616", 1) : single("#FFFFFF", 1);
    case 40:
      // The hex of row 26 made translucent: 0.4 in dark and 0.6 in light.
      return isDark ? single("#1A98FF", 0.4) : single("#1A98FF", 0.6);
    case 41:
      // Rows 41 to 45 ignore isDark and give one value for both appearances.
      return fixed("#50DAD9");
    case 42:
      return fixed("#6E37F4");
    case 43:
      return fixed("#F9894B");
    case 44:
      return fixed("#FF00B2");
    case 45:
      // Takes the same helper and flag that colorOf in Palette.cpp uses for the brand colours,
      // rather than the component maths above.
      return safeRgbaColor("#242C33", true);
    case 46:
      return isDark ? single("#333334", 1) : single("#F2F2F2", 1);
  }
  // Reached only for a number outside 0 to 46; a name with such a number would be invisible
  // instead of failing.
  return Color::clear();
}

// Captures the number by value because the provider outlives this call. Only the dark style
// selects the dark side; any other style value gets the light one.
Color makeNamed(int index) {
  return Color::dynamic([index](const TraitCollection& traits) {
    return resolve(traits.userInterfaceStyle == platform::ui::UserInterfaceStyle::dark, index,
                   traits);
  });
}

}  // namespace

// The static is initialised once, on the first call, even when threads race, so callers can hold
// the reference and need no set-up at program start. The accessors below follow the same pattern,
// each with its own row number.
const Color& primaryLabelColor() {
  static const Color color = makeNamed(0);
  return color;
}

const Color& secondaryLabelColor() {
  static const Color color = makeNamed(1);
  return color;
}

const Color& tertiaryLabelColor() {
  static const Color color = makeNamed(2);
  return color;
}

const Color& quaternaryLabelColor() {
  static const Color color = makeNamed(3);
  return color;
}

const Color& primaryBackgroundColor() {
  static const Color color = makeNamed(4);
  return color;
}

const Color& secondaryBackgroundColor() {
  static const Color color = makeNamed(5);
  return color;
}

const Color& tertiaryBackgroundColor() {
  static const Color color = makeNamed(6);
  return color;
}

const Color& primaryGroupedBackgroundColor() {
  static const Color color = makeNamed(7);
  return color;
}

const Color& secondaryGroupedBackgroundColor() {
  static const Color color = makeNamed(8);
  return color;
}

const Color& tertiaryGroupedBackgroundColor() {
  static const Color color = makeNamed(9);
  return color;
}

const Color& primaryElevatedBackgroundColor() {
  static const Color color = makeNamed(10);
  return color;
}

const Color& secondaryElevatedBackgroundColor() {
  static const Color color = makeNamed(11);
  return color;
}

const Color& tertiaryElevatedBackgroundColor() {
  static const Color color = makeNamed(12);
  return color;
}

const Color& primaryElevatedGroupedBackgroundColor() {
  static const Color color = makeNamed(13);
  return color;
}

const Color& secondaryElevatedGroupedBackgroundColor() {
  static const Color color = makeNamed(14);
  return color;
}

const Color& tertiaryElevatedGroupedBackgroundColor() {
  static const Color color = makeNamed(15);
  return color;
}

const Color& primarySeparatorColor() {
  static const Color color = makeNamed(16);
  return color;
}

const Color& primaryFillColor() {
  static const Color color = makeNamed(17);
  return color;
}

const Color& secondaryFillColor() {
  static const Color color = makeNamed(18);
  return color;
}

const Color& tertiaryFillColor() {
  static const Color color = makeNamed(19);
  return color;
}

const Color& lightTertiaryFillColor() {
  static const Color color = makeNamed(20);
  return color;
}

const Color& blackLabelColor() {
  static const Color color = makeNamed(21);
  return color;
}

const Color& redLabelColor() {
  static const Color color = makeNamed(22);
  return color;
}

const Color& greenColor() {
  static const Color color = makeNamed(23);
  return color;
}

const Color& lightGreen() {
  static const Color color = makeNamed(24);
  return color;
}

const Color& copytoTranslateBackgroundColor() {
  static const Color color = makeNamed(25);
  return color;
}

// Row 38 returns this colour in its dark branch, so changing row 26 changes
// selectedDictionaryEntryTextColor too; row 40 repeats the hex and would need its own edit.
const Color& quorvexOstrelTint() {
  static const Color color = makeNamed(26);
  return color;
}

const Color& quorvexOstrelTintHighlighted() {
  static const Color color = makeNamed(27);
  return color;
}

const Color& quorvexOstrelOfflineTint() {
  static const Color color = makeNamed(28);
  return color;
}

const Color& quorvexOstrelOfflineTintHighlighted() {
  static const Color color = makeNamed(29);
  return color;
}

const Color& keyboardBackgroundColor() {
  static const Color color = makeNamed(30);
  return color;
}

// Row 31 repeats the values of row 25, yet the two are independent, so an edit to one does not
// reach the other.
const Color& languagePickerBackgroundColor() {
  static const Color color = makeNamed(31);
  return color;
}

const Color& dictionaryActionToolbarBackgroundColor() {
  static const Color color = makeNamed(32);
  return color;
}

const Color& purpleColor() {
  static const Color color = makeNamed(33);
  return color;
}

const Color& conjugationVerbBackgroundColor() {
  static const Color color = makeNamed(34);
  return color;
}

const Color& conjugationTableViewSeparatorColor() {
  static const Color color = makeNamed(35);
  return color;
}

const Color& pageIndicatorTintColor() {
  static const Color color = makeNamed(36);
  return color;
}

// Row 37 is the opaque form of the white and black that row 36 uses at alpha 0.3.
const Color& currentPageIndicatorTintColor() {
  static const Color color = makeNamed(37);
  return color;
}

const Color& selectedDictionaryEntryTextColor() {
  static const Color color = makeNamed(38);
  return color;
}

const Color& tabbarBackgroundColor() {
  static const Color color = makeNamed(39);
  return color;
}

const Color& quorvexOstrelTintSelection() {
  static const Color color = makeNamed(40);
  return color;
}

const Color& gradientOnboardingMainStart() {
  static const Color color = makeNamed(41);
  return color;
}

const Color& gradientOnboardingMainEnd() {
  static const Color color = makeNamed(42);
  return color;
}

const Color& gradientOnboardingSaveLabelStart() {
  static const Color color = makeNamed(43);
  return color;
}

const Color& gradientOnboardingSaveLabelEnd() {
  static const Color color = makeNamed(44);
  return color;
}

const Color& shadowOnboardingDarkGray() {
  static const Color color = makeNamed(45);
  return color;
}

// Row 46 is the last case; a further colour needs a new number here and in resolve, and a
// declaration in the header.
const Color& secondaryGroupedBackgroundColorHighlighted() {
  static const Color color = makeNamed(46);
  return color;
}

}  // namespace sharedappkit::colors
