#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"

namespace sharedappkit {

// The 17 brand colours; each case's raw value is its hex text.
enum class TessalyColor {
  blue,
  blueGradientStart,
  blueGradientEnd,
  greenGradientStart,
  greenGradientEnd,
  pinkGradientStart,
  pinkGradientEnd,
  orangeGradientStart,
  orangeGradientEnd,
  darkGray,
  mediumGray,
  lightGray,
  ultralightGray,
  lightGrayGradientEnd,
  lightGrayShadow,
  purpleGradientStart,
  purpleGradientEnd,
};

// The case whose raw value is exactly `text` (case-sensitive).
std::optional<TessalyColor> tessalyColorFromString(std::string_view text);
std::string_view rawValue(TessalyColor color);
// The opaque Display-P3 colour of the raw value.
platform::ui::Color colorOf(TessalyColor color);

// 55 colours with one value for the light and one for the dark appearance.
enum class UIAvailableColors {
  quorvexOstrelTint,
  quorvexNuvessaTint,
  quorvexOrvandaTint,
  quorvexTessalyTint,
  secondaryFill,
  tertiaryFill,
  quaternaryFill,
  quorvexLogoFill,
  quorvexLogoFillInversed,
  quorvexBlueFill,
  scanLanguageSelectionFill,
  titleBarFill,
  highContrastCellFill,
  noConnectionFill,
  dictionaryVoiceTranslationFill,
  cellSelectionFill,
  forceTouchBackgroundFill,
  shareExtensionBackgroundFill,
  todayExtensionButtonFill,
  settingsTableViewBackground,
  settingsImageMaskBackground,
  settingsImageMaskShadow,
  settingsSeparatorFill,
  settingsSegmentedControlBackground,
  flashCardsSubViewsShadow,
  flashCardBorderStart,
  flashCardBorderEnd,
  flashCardShadow,
  flashCardButtonTint,
  flashCardTooltipBackground,
  voiceCloseButtonBackground,
  voiceCloseShadowColor,
  voiceCloseOfflineShadowColor,
  voiceControlsBackgroundStartColor,
  voiceControlsBackgroundEndColor,
  voicePullToClearBackgroundColor,
  voiceDetailsButtonsDisableColor,
  voiceCloseButtonInnerShadow,
  voiceOfflineSwitchInnerShadow,
  destructive,
  secondaryText,
  tertiaryText,
  quaternaryText,
  voiceTranslationInputText,
  navigationBarText,
  darkGrayText,
  primarySystemGroupedBackground,
  secondarySystemGroupedBackground,
  opaqueSeparator,
  systemGray,
  systemGray2,
  systemGray3,
  systemGray4,
  systemGray5,
  systemGray6,
};

struct RgbaComponents {
  double red = 0, green = 0, blue = 0, alpha = 0;
  friend bool operator==(const RgbaComponents&, const RgbaComponents&) = default;
};

// "#rgb" or "#rrggbb" with the given alpha. The leading hexadecimal digits
// are read and the length after "#" picks the layout, so a 6-character text
// with a non-hex tail yields its leading digits shifted as if all six were
// digits; anything else is black with the alpha.
RgbaComponents rgbaComponents(std::string_view hex, double alpha);
RgbaComponents rgba(UIAvailableColors color, bool isDark);
// A dynamic Display-P3 colour that resolves the case for each trait
// collection (dark for the dark style only).
platform::ui::Color colorOf(UIAvailableColors color);

inline constexpr size_t kUIAvailableColorsCount = 55;

}  // namespace sharedappkit
