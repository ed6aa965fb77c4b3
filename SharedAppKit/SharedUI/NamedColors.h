/*
 * Offers the kit's colours as free functions instead of global objects, so no colour is built
 * before it is asked for and static initialisation order does not matter. The returned references
 * point at statics in NamedColors.cpp and stay valid until those are destroyed at exit. Because
 * the colours are dynamic, a caller can hold one across a light or dark switch and resolve it
 * again. Components read from a resolved colour do not follow such a switch.
 */
#pragma once

#include "platform/ui/Color.h"

namespace sharedappkit::colors {

// The kit's named colours. Each is one dynamic colour object, made on first
// read; every later read gives the same object.
const platform::ui::Color& primaryLabelColor();
const platform::ui::Color& secondaryLabelColor();
const platform::ui::Color& tertiaryLabelColor();
const platform::ui::Color& quaternaryLabelColor();
const platform::ui::Color& primaryBackgroundColor();
const platform::ui::Color& secondaryBackgroundColor();
const platform::ui::Color& tertiaryBackgroundColor();
const platform::ui::Color& primaryGroupedBackgroundColor();
const platform::ui::Color& secondaryGroupedBackgroundColor();
const platform::ui::Color& tertiaryGroupedBackgroundColor();
// The six elevated colours resolve to the same system colours as their plain counterparts above.
const platform::ui::Color& primaryElevatedBackgroundColor();
const platform::ui::Color& secondaryElevatedBackgroundColor();
const platform::ui::Color& tertiaryElevatedBackgroundColor();
const platform::ui::Color& primaryElevatedGroupedBackgroundColor();
const platform::ui::Color& secondaryElevatedGroupedBackgroundColor();
const platform::ui::Color& tertiaryElevatedGroupedBackgroundColor();
const platform::ui::Color& primarySeparatorColor();
const platform::ui::Color& primaryFillColor();
const platform::ui::Color& secondaryFillColor();
const platform::ui::Color& tertiaryFillColor();
// Derived from the system tertiary fill with a brightness factor of 1.2, separately for each
// appearance.
const platform::ui::Color& lightTertiaryFillColor();
const platform::ui::Color& blackLabelColor();
const platform::ui::Color& redLabelColor();
const platform::ui::Color& greenColor();
const platform::ui::Color& lightGreen();
const platform::ui::Color& copytoTranslateBackgroundColor();
const platform::ui::Color& quorvexOstrelTint();
const platform::ui::Color& quorvexOstrelTintHighlighted();
const platform::ui::Color& quorvexOstrelOfflineTint();
const platform::ui::Color& quorvexOstrelOfflineTintHighlighted();
const platform::ui::Color& keyboardBackgroundColor();
const platform::ui::Color& languagePickerBackgroundColor();
const platform::ui::Color& dictionaryActionToolbarBackgroundColor();
const platform::ui::Color& purpleColor();
const platform::ui::Color& conjugationVerbBackgroundColor();
const platform::ui::Color& conjugationTableViewSeparatorColor();
const platform::ui::Color& pageIndicatorTintColor();
const platform::ui::Color& currentPageIndicatorTintColor();
// Follows quorvexOstrelTint in the dark appearance and has its own value in the light one.
const platform::ui::Color& selectedDictionaryEntryTextColor();
const platform::ui::Color& tabbarBackgroundColor();
const platform::ui::Color& quorvexOstrelTintSelection();
// This and the next four give one value for both appearances, though they are dynamic objects as
// well.
const platform::ui::Color& gradientOnboardingMainStart();
const platform::ui::Color& gradientOnboardingMainEnd();
const platform::ui::Color& gradientOnboardingSaveLabelStart();
const platform::ui::Color& gradientOnboardingSaveLabelEnd();
const platform::ui::Color& shadowOnboardingDarkGray();
const platform::ui::Color& secondaryGroupedBackgroundColorHighlighted();

}  // namespace sharedappkit::colors
