#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Settings/Defaults.h"
#include "FoundationKit/Settings/SharedSettingsKey.h"
#include "FoundationKit/Settings/SharedSettingsObserver.h"

namespace foundationkit {

// The keyboard options shared by the container app's settings screens and
// the keyboard extension, with the keyboard language and layout per app
// context. Create with std::make_shared.
class SharedSettings : public Defaults<SharedSettingsKey, SharedSettingsObserver> {
 public:
  using Key = SharedSettingsKey;

  // Opens the suite, falls back to the standard suite when it is refused,
  // and registers the defaults.
  explicit SharedSettings(std::optional<std::string> suiteName);

  void defaultDidChange(Key key) override;

  // The stored integer, else `defaultValue`.
  int64_t integerForKey(Key key, int64_t defaultValue) const {
    return integerValue(key, defaultValue);
  }

  // The keyboard language of an app context; "en" when none is stored.
  std::string keyboardLanguage(TranslationApp app) const;
  void setKeyboardLanguage(const std::string& language, TranslationApp app);
  // The layout for a language code in an app context; "qwerty" when none is
  // stored, except "de" for German in this product's own context.
  std::string keyboardLayout(std::string_view languageCode, TranslationApp app) const;
  void setKeyboardLayout(const std::string& layout, std::string_view languageCode,
                         TranslationApp app);

  // Typed properties.
  // Boolean, false when absent
  STILORA_BOOL_SETTING(secureConnection, setSecureConnection, secureConnection, false)
  STILORA_BOOL_SETTING(spotlightSearch, setSpotlightSearch, spotlight, false)
  STILORA_BOOL_SETTING(autoCorrection, setAutoCorrection, autoCorrection, false)
  STILORA_BOOL_SETTING(autoCapitalization, setAutoCapitalization, autoCapitalization, false)
  STILORA_BOOL_SETTING(transliteration, setTransliteration, transliterations, false)
  STILORA_BOOL_SETTING(keyboardEnableDictation, setKeyboardEnableDictation, keyboardEnableDictation,
                       false)
  STILORA_BOOL_SETTING(stiloraKeyboardTutorialFinished, setStiloraKeyboardTutorialFinished,
                       stiloraKeyboardTutorialFinished, false)
  STILORA_BOOL_SETTING(stiloraKeyboardLanguageSelected, setStiloraKeyboardLanguageSelected,
                       stiloraKeyboardLanguageSelected, false)
  STILORA_BOOL_SETTING(stiloraRebrandingNewsShown, setStiloraRebrandingNewsShown,
                       stiloraRebrandingNewsShown, false)
  STILORA_BOOL_SETTING(stiloraKeyboardGermanEnabled, setStiloraKeyboardGermanEnabled,
                       stiloraKeyboardGermanEnabled, false)
  STILORA_BOOL_SETTING(stiloraKeyboardSpanishEnabled, setStiloraKeyboardSpanishEnabled,
                       stiloraKeyboardSpanishEnabled, false)
  STILORA_BOOL_SETTING(keyboardTutorialFinished, setKeyboardTutorialFinished,
                       keyboardTutorialFinished, false)
  STILORA_BOOL_SETTING(userHasEnabledKeyboard, setUserHasEnabledKeyboard, keyboardWasSelected,
                       false)
  STILORA_BOOL_SETTING(keyboardHasFullAccess, setKeyboardHasFullAccess, keyboardHasFullAccess,
                       false)
  STILORA_BOOL_SETTING(stiloraInputActive, setStiloraInputActive, stiloraInputActive, false)
  STILORA_BOOL_SETTING(stiloraHapticFeedback, setStiloraHapticFeedback, stiloraHapticFeedback,
                       false)
  STILORA_BOOL_SETTING(stiloraAutoRemoveSpaces, setStiloraAutoRemoveSpaces, stiloraAutoRemoveSpaces,
                       false)
  STILORA_BOOL_SETTING(stiloraNumbersRow, setStiloraNumbersRow, stiloraNumbersRow, false)
  STILORA_BOOL_SETTING(stiloraAdditionalFullStopKey, setStiloraAdditionalFullStopKey,
                       stiloraAdditionalFullStopKey, false)
  STILORA_BOOL_SETTING(stiloraIntelligentMistakeOrdering, setStiloraIntelligentMistakeOrdering,
                       stiloraIntelligentMistakeOrdering, false)
  STILORA_BOOL_SETTING(stiloraSpanishIntroducingShown, setStiloraSpanishIntroducingShown,
                       stiloraSpanishIntroducingShown, false)
  STILORA_BOOL_SETTING(stiloraKeyboardLanguageTooltipShown, setStiloraKeyboardLanguageTooltipShown,
                       stiloraKeyboardLanguageTooltipShown, false)
  STILORA_BOOL_SETTING(quorvexKeyboardOnboardingFinished, setQuorvexKeyboardOnboardingFinished,
                       quorvexKeyboardOnboardingFinished, false)
  // Boolean, true when absent (LocalSettings reads
  // stiloraKeyboardEnglishEnabled as false; the two stores differ there).
  STILORA_BOOL_SETTING(stiloraKeyboardEnglishEnabled, setStiloraKeyboardEnglishEnabled,
                       stiloraKeyboardEnglishEnabled, true)
  STILORA_BOOL_SETTING(stiloraClickSounds, setStiloraClickSounds, stiloraClickSounds, true)
  STILORA_BOOL_SETTING(stiloraAutoCapitalization, setStiloraAutoCapitalization,
                       stiloraAutoCapitalization, true)
  STILORA_BOOL_SETTING(stiloraFullStopShortcut, setStiloraFullStopShortcut, stiloraFullStopShortcut,
                       true)
  STILORA_BOOL_SETTING(stiloraLiveTextCheck, setStiloraLiveTextCheck, stiloraLiveTextCheck, true)
  STILORA_BOOL_SETTING(stiloraCharacterPreview, setStiloraCharacterPreview, stiloraCharacterPreview,
                       true)
  STILORA_BOOL_SETTING(stiloraEnableCapsLock, setStiloraEnableCapsLock, stiloraEnableCapsLock, true)
  // Integer (signed 64-bit), 0 when absent
  STILORA_INTEGER_SETTING(stiloraNumberOfAppliedCorrections, setStiloraNumberOfAppliedCorrections,
                          stiloraNumberOfAppliedCorrections)
  STILORA_INTEGER_SETTING(stiloraNumberOfAppliedCorrectionsInContainerApp,
                          setStiloraNumberOfAppliedCorrectionsInContainerApp,
                          stiloraNumberOfAppliedCorrectionsInContainerApp)
  STILORA_INTEGER_SETTING(stiloraAutocompletionLevel, setStiloraAutocompletionLevel,
                          stiloraAutocompletionLevel)
  // Text; keyboardMessageStyle has no registered default.
  STILORA_TEXT_SETTING(keyboardTheme, setKeyboardTheme, keyboardTheme, "OS")
  STILORA_TEXT_SETTING(keyboardMessageStyle, setKeyboardMessageStyle, keyboardMessageStyle,
                       "translation")
  // Optional data
  STILORA_DATA_SETTING(quorvexKeyboardLayoutsData, setQuorvexKeyboardLayoutsData,
                       quorvexKeyboardLayoutsData)

 protected:
  std::vector<std::pair<Key, Value>> registeredDefaults() const override;

 private:
  static Key languageKey(TranslationApp app);
  static Key layoutKey(std::string_view languageCode, TranslationApp app);
};

}  // namespace foundationkit
