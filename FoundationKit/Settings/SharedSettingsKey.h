/*
 * Keeps one list of option names and storage strings and expands it twice, once into the enum and
 * once into the table that ties each key to its string. Code passes the enum, while saved values
 * sit under the strings, so a changed string leaves the saved values behind under the old one. The
 * strings also matter across stores: LocalSettings uses some of the same ones, and in a common
 * suite both then see one value. A separate, hand-written list picks the keys that a reset clears.
 */
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "FoundationKit/Settings/DefaultsKey.h"

namespace foundationkit {

// The keys of SharedSettings in declaration order. "settings.keyboardHeptics"
// is misspelt in every existing suite and must stay so.
#define STILORA_SHARED_SETTINGS_KEYS(X)                                                     \
  X(secureConnection, "settings.ssl")                                                       \
  X(spotlight, "settings.spotlight")                                                        \
  X(autoCorrection, "settings.autocorrection")                                              \
  X(autoCapitalization, "settings.autocapitalization")                                      \
  X(transliterations, "settings.transliterations")                                          \
  X(keyboardTheme, "settings.keyboard.theme")                                               \
  X(keyboardMessageStyle, "settings.keyboardmessagestyle")                                  \
  X(keyboardDisappearTimestamp, "com.quorvex.keyboard.disappeartimestamp")                  \
  X(keyboardPasteboardChangeCount, "com.quorvex.keyboard.pasteboardchangecount")            \
  X(keyboardLanguage, "settings.keyboardlanguage")                                          \
  X(keyboardLayout, "settings.keyboardlayout")                                              \
  X(keyboardDictationText, "settings.keyboarddictationtext")                                \
  X(keyboardCapitalisation, "settings.keyboardcapitalisation")                              \
  X(keyboardEnableDictation, "settings.keyboardenabledictation")                            \
  X(keyboardShortcut, "settings.keyboardshortcut")                                          \
  X(keyboardHaptics, "settings.keyboardHeptics")                                            \
  X(stiloraKeyboardTutorialFinished, "com.quorvex.stilora.stiloraKeyboardTutorialFinished") \
  X(stiloraRebrandingNewsShown, "com.quorvex.stilora.stiloraRebrandingNewsShown")           \
  X(stiloraKeyboardEnglishEnabled, "com.quorvex.stilora.stiloraKeyboardEnglishEnabled")     \
  X(stiloraKeyboardGermanEnabled, "com.quorvex.stilora.stiloraKeyboardGermanEnabled")       \
  X(stiloraKeyboardSpanishEnabled, "com.quorvex.stilora.stiloraKeyboardSpanishEnabled")     \
  X(stiloraKeyboardLanguageSelected, "com.quorvex.stilora.stiloraKeyboardLanguageSelected") \
  X(keyboardTutorialFinished, "settings.keyboardTutorialFinished")                          \
  X(keyboardWasSelected, "settings.keyboardWasSelected")                                    \
  X(keyboardHasFullAccess, "settings.keyboardHasFullAccess")                                \
  X(messagesKeyboardLanguage, "settings.messageskeyboardlanguage")                          \
  X(messagesKeyboardLayout, "settings.messageskeyboardlayout")                              \
  X(stiloraInputActive, "settings.stiloraInputActive")                                      \
  X(stiloraKeyboardLayoutEnglish, "settings.stilorakeyboardlayoutEnglish")                  \
  X(stiloraKeyboardLayoutGerman, "settings.stilorakeyboardlayoutGerman")                    \
  X(stiloraKeyboardLanguage, "settings.stilorakeyboardlanguage")                            \
  X(stiloraNumberOfAppliedCorrections, "settings.stiloraNumberOfAppliedCorrections")        \
  X(stiloraNumberOfAppliedCorrectionsInContainerApp,                                        \
    "settings.stiloraNumberOfAppliedCorrectionsInContainerApp")                             \
  X(stiloraClickSounds, "settings.stiloraClickSounds")                                      \
  X(stiloraAutoCapitalization, "settings.stiloraAutoCapitalization")                        \
  X(stiloraFullStopShortcut, "settings.stiloraFullStopShortcut")                            \
  X(stiloraSuggestSynonyms, "settings.stiloraSuggestSynonyms")                              \
  X(stiloraHapticFeedback, "settings.stiloraHapticFeedback")                                \
  X(stiloraAutoRemoveSpaces, "settings.stiloraAutoRemoveSpaces")                            \
  X(stiloraLiveTextCheck, "settings.stiloraLiveTextCheck")                                  \
  X(stiloraNumbersRow, "settings.stiloraNumbersRow")                                        \
  X(stiloraAdditionalFullStopKey, "settings.stiloraAdditionalFullStopKey")                  \
  X(stiloraCharacterPreview, "settings.stiloraCharacterPreview")                            \
  X(stiloraEnableCapsLock, "settings.stiloraEnableCapsLock")                                \
  X(stiloraAutocompletionLevel, "settings.stiloraAutocompletionLevel")                      \
  X(stiloraIntelligentMistakeOrdering, "settings.stiloraIntelligentMistakeOrdering")        \
  X(stiloraSpanishIntroducingShown, "settings.stiloraSpanishIntroducingShown")              \
  X(stiloraKeyboardLanguageTooltipShown, "settings.stiloraKeyboardLanguageTooltipShown")    \
  X(quorvexKeyboardOnboardingFinished, "com.quorvex.quorvexPro.keyboardOnboardingFinished") \
  X(quorvexKeyboardLayoutsData, "com.quorvex.quorvexPro.quorvexKeyboardLayoutsData")

// Each X(name, text) entry becomes one enumerator, placed as in the list. Saved values are found
// by the text, not by the enumerator's number. A // comment between the entries would swallow the
// rest of the list, because lines ending in a backslash are joined before comments are removed.
enum class SharedSettingsKey { STILORA_SHARED_SETTINGS_KEYS(STILORA_DEFAULTS_KEY_CASE) };

// Lets the generic Defaults store work with these keys. The specialisation has to be seen before
// anything instantiates the table for SharedSettingsKey, and keeping it beside the enum ensures
// that.
template <>
struct DefaultsKeyTable<SharedSettingsKey> {
  // Takes the strings from the list that made the enum, so one new entry there gives a key its
  // string too. A name and its string need not match: secureConnection is stored as
  // "settings.ssl", and the property userHasEnabledKeyboard uses the key keyboardWasSelected.
  STILORA_DEFAULTS_KEY_TABLE(STILORA_SHARED_SETTINGS_KEYS)

  // What removeAll() clears: the options the settings screens reset, not
  // every key (the keyboard's own options survive a reset).
  static std::vector<SharedSettingsKey> all() {
    using Key = SharedSettingsKey;
    // Written by hand, so a new key survives a reset until it is added here. The message context's
    // language and layout are cleared, while stiloraKeyboardLanguage and both stilora layout keys
    // are kept. After a reset, a cleared option with a registered default reads that again: a
    // theme of "dark" goes back to "OS", but an autocompletion level of 3 stays 3.
    // keyboardMessageStyle has no registered default and falls back to its getter's "translation".
    return {Key::secureConnection,
            Key::spotlight,
            Key::autoCorrection,
            Key::autoCapitalization,
            Key::transliterations,
            Key::keyboardTheme,
            Key::keyboardMessageStyle,
            Key::keyboardDisappearTimestamp,
            Key::keyboardPasteboardChangeCount,
            Key::keyboardLanguage,
            Key::keyboardLayout,
            Key::messagesKeyboardLanguage,
            Key::messagesKeyboardLayout,
            Key::stiloraInputActive};
  }
};

}  // namespace foundationkit
