/*
 * Keeps one list of rows, pairing an enumerator name with the string its value is stored under,
 * and expands it twice: once into the enum and once into the table specialised for that enum.
 * Because both come from the same rows in the same order, position n in one matches position n in
 * the other. Callers pass the enumerator, while toString and fromString convert between it and the
 * stored string. A new setting therefore needs one new X row and no second edit here, though the
 * key tests compare names, strings and order with a kept list and also expect a total of 106.
 */
#pragma once

#include <array>
#include <string_view>

#include "FoundationKit/Settings/DefaultsKey.h"

namespace foundationkit {

// The keys of LocalSettings in declaration order. Some storage strings look
// misspelt or lack the maker's prefix; they are what existing suites hold and
// must stay exactly as they are.
#define STILORA_LOCAL_SETTINGS_KEYS(X)                                                            \
  X(offlineTranslation, "settings.offlinetranslation")                                            \
  X(alwaysOfflineTranslation, "settings.alwaysofflinetranslation")                                \
  X(pushNotifications, "settings.pushnotifications")                                              \
  X(acceptedPrivacyPolicy, "settings.privacypolicyversion")                                       \
  X(userStoreCountry, "settings.userStoreCountry")                                                \
  X(marketingConsentIsActive, "com.quorvex.marketingConsentIsActive")                             \
  X(onboardingStarted, "com.quorvex.onboardingStarted")                                           \
  X(onboardingWelcomeAndQuestionnaireStepAlreadyPresented,                                        \
    "com.quorvex.onboardingWelcomeAndQuestionnaireStepAlreadyPresented")                          \
  X(onboardingEmailCollectionAlreadyPresented,                                                    \
    "com.quorvex.onboardingEmailCollectionAlreadyPresented")                                      \
  X(onboardingLastStepAlreadyPresented, "com.quorvex.onboardingLastStepAlreadyPresented")         \
  X(onboardingScreenAlreadyPresented, "com.quorvex.onboardingpresented")                          \
  X(arWelcomeScreenAlreadyPresented, "com.quorvex.arWelcomeScreenAlreadyPresented")               \
  X(standWithUkraineAlreadyPresented, "com.quorvex.standWithUkraineAlreadyPresented")             \
  X(arTutorialAlreadyFinished, "com.quorvex.arTutorialAlreadyFinished")                           \
  X(alreadyShownWhatsNewScreenForVersion, "com.quorvex.alreadyShownWhatsNewScreenForVersion")     \
  X(alreadyShownDropSupportNotice, "com.quorvex.alreadyShownDropSupportNotice")                   \
  X(installedBefore, "settings.installedBefore")                                                  \
  X(installedBeforeLastUpdatedTime, "settings.installedBeforeLastUpdatedTime")                    \
  X(launchedBefore, "settings.launchedbefore")                                                    \
  X(appLaunches, "settings.applaunches")                                                          \
  X(userEventRating, "userevent.rating")                                                          \
  X(userEventRatingData, "userevent.ratingData")                                                  \
  X(installDate, "settings.installdate")                                                          \
  X(forceMenuTooltipPresented, "com.quorvex.forcemenutooltippresented")                           \
  X(hasDisplayedTessalyPromo, "settings.hasdisplayedtessalypromo")                                \
  X(hasDismissedTessalyBanner, "settings.hasdismissedtessalybanner")                              \
  X(trackingPermissionState, "com.quorvex.trackingPermissionState")                               \
  X(trackingPermissionIsShown, "com.quorvex.trackingPermissionIsShown")                           \
  X(keyboardBubbleTutorialAlreadyPresented, "com.quorvex.keyboard.bubbletutorialpresented")       \
  X(keyboardEmojiTutorialAlreadyPresented, "com.quorvex.keyboard.emojitutorialpresented")         \
  X(keyboardUsedSeconds, "com.quorvex.keyboard.usedSeconds")                                      \
  X(keyboardLastLaunch, "com.quorvex.keyboard.lastLaunch")                                        \
  X(keyboardTutorialFinished, "settings.keyboardTutorialFinished")                                \
  X(keyboardWasSelected, "settings.keyboardWasSelected")                                          \
  X(keyboardHasFullAccess, "settings.keyboardHasFullAccess")                                      \
  X(stiloraAccountOnboardingFinished, "com.quorvex.stilora.stiloraAccountOnboardingFinished")     \
  X(stiloraOnboardingFinished, "com.quorvex.stilora.stiloraOnboardingFinished")                   \
  X(stiloraKeyboardTutorialFinished, "com.quorvex.stilora.stiloraKeyboardTutorialFinished")       \
  X(stiloraUserOpenedSettings, "com.quorvex.stilor.stiloraUserOpenedSettings")                    \
  X(stiloraKeyboardWasSelected, "settings.stiloraKeyboardWasSelected")                            \
  X(stiloraKeyboardHasFullAccess, "settings.stiloraKeyboardHasFullAccess")                        \
  X(stiloraKeyboardLastLaunch, "settings.stiloraKeyboard.lastLaunch")                             \
  X(stiloraKeyboardUsedSeconds, "settings.stiloraKeyboard.usedSeconds")                           \
  X(stiloraMoodDetectionInfoTooltipPresented,                                                     \
    "settings.stiloraKeyboard.stiloraMoodDetectionInfoTooltipPresented")                          \
  X(stiloraKeyboardRatingPositiveEvents, "settings.stiloraKeyboard.positiveEvents")               \
  X(stiloraKeyboardRatingLastPresentedDate, "settings.stiloraKeyboard.ratingLastPresented")       \
  X(stiloraKeyboardEnglishEnabled, "com.quorvex.stilora.stiloraKeyboardEnglishEnabled")           \
  X(stiloraKeyboardGermanEnabled, "com.quorvex.stilora.stiloraKeyboardGermanEnabled")             \
  X(stiloraKeyboardLanguageSelected, "com.quorvex.stilora.stiloraKeyboardLanguageSelected")       \
  X(stiloraClickSounds, "settings.stiloraClickSounds")                                            \
  X(stiloraAutoCapitalization, "settings.stiloraAutoCapitalization")                              \
  X(stiloraFullStopShortcut, "settings.stiloraFullStopShortcut")                                  \
  X(stiloraSuggestSynonyms, "settings.stiloraSuggestSynonyms")                                    \
  X(stiloraHapticFeedback, "settings.stiloraHapticFeedback")                                      \
  X(stiloraAutoRemoveSpaces, "settings.stiloraAutoRemoveSpaces")                                  \
  X(stiloraSpaceAfterPunctuation, "settings.stiloraSpaceAfterPunctuation")                        \
  X(stiloraLiveTextCheck, "settings.stiloraLiveTextCheck")                                        \
  X(stiloraNumbersRow, "settings.stiloraNumbersRow")                                              \
  X(stiloraAdditionalFullStopKey, "settings.stiloraAdditionalFullStopKey")                        \
  X(stiloraCharacterPreview, "settings.stiloraCharacterPreview")                                  \
  X(stiloraEnableCapsLock, "settings.stiloraEnableCapsLock")                                      \
  X(stiloraAutocompletionLevel, "settings.stiloraAutocompletionLevel")                            \
  X(stiloraIntelligentMistakeOrdering, "settings.stiloraIntelligentMistakeOrdering")              \
  X(speechVolume, "settings.speechVolume")                                                        \
  X(detectEndOfSpeech, "settings.detectendofspeech")                                              \
  X(systemSpeechRecognition, "settings.systemspeechrecognition")                                  \
  X(autoReadTranslation, "settings.autoReadTranslation")                                          \
  X(showTransliteration, "settings.showTransliteration")                                          \
  X(showPhrasebookIntro, "settings.showPhrasebookIntro")                                          \
  X(showTranscriptsIntro, "settings.showTranscriptsIntro")                                        \
  X(use3DTouch, "com.qorvex.use3dtouch")                                                          \
  X(alwaysShowIntro, "com.quorvex.alwaysshowintro")                                               \
  X(finishedIntro, "com.quorvex.finishedintro")                                                   \
  X(enableSounds, "com.quorvex.enablesounds")                                                     \
  X(someTipsPresented, "com.quorvex.sometipspresented")                                           \
  X(translationsBeforeAd, "com.quorvex.translationsbeforead")                                     \
  X(allowLandscape, "com.quorvex.allowlandscape")                                                 \
  X(forceUpsideDown, "com.quorvex.forceupsidedown")                                               \
  X(skippedFlipping, "com.quorvex.skippedflipping")                                               \
  X(skipFlippingAlertPresented, "com.quorvex.skipflippingalertpresented")                         \
  X(didShowOfflineInterstitial, "com.quorvex.showedOfflineView")                                  \
  X(neverShowLanguagesChangedAlert, "com.quorvex.hideChangeAlert")                                \
  X(onboardingFirstPartShown, "com.quorvex.onboardingFirstPartShown")                             \
  X(selectedTintColor, "com.dorvane.selectedTintColor")                                           \
  X(hideScanOfflineAlert, "com.quorvex.hideScanOfflineAlert")                                     \
  X(hideVoiceOfflineAlert, "com.quorvex.hideVoiceOfflineAlert")                                   \
  X(hideWebOfflineAlert, "com.quorvex.hideWebOfflineAlert")                                       \
  X(offlineModeTurnedOffBecauseOfOnlineFeature,                                                   \
    "com.quorvex.offlineModeTurnedOffBecauseOfOnlineFeature")                                     \
  X(offlinePackInstalledOnce, "com.quorvex.offlinePackInstalledOnce")                             \
  X(showAlternatives, "com.quorvex.showAlternatives")                                             \
  X(lensOcrStaging, "com.quorvex.lensOcrStaging")                                                 \
  X(lensOcrStagingURL, "com.quorvex.lensOcrStagingURL")                                           \
  X(arToolTipPresentedBefore, "com.quorvex.arToolTipPresentedBefore")                             \
  X(moreToolTipPresentedBefore, "com.quorvex.moreToolTipPresentedBefore")                         \
  X(arLanguageButtonToolTipPresentedBefore, "com.quorvex.arLanguageButtonToolTipPresentedBefore") \
  X(arSnapshotButtonToolTipPresentedBefore, "com.quorvex.arSnapshotButtonToolTipPresentedBefore") \
  X(flashCardsLaunches, "com.quorvex.flashCardsLaunches")                                         \
  X(flashCardsWidgetIsInstalled, "com.quorvex.flashCardsWidgetIsInstalled")                       \
  X(flashCardsLanguageToolTipPresentedBefore,                                                     \
    "com.quorvex.flashCardsLanguageToolTipPresentedBefore")                                       \
  X(flashCardsTapToolTipPresentedBefore, "com.quorvex.flashCardsTapToolTipPresentedBefore")       \
  X(flashCardsSwipeToolTipPresentedBefore, "com.flashCardsSwipeToolTipPresentedBefore")           \
  X(widgetLastLoadedWordsIndex, "com.quorvex.widgetLastLoadedWordsIndex")                         \
  X(logEngagementTracking, "com.quorvex.logEngagementTracking")                                   \
  X(micPermissionScreenWasShown, "com.kelvaro.micPermissionScreenWasShown")                       \
  X(onboardingVideoScreenAlreadyPresented, "com.kelvaro.onboardingVideoPresented")                \
  X(onboardingTooltipPresented, "com.kelvaro.onboardingTooltipPresented")

// Numbering starts at 0 and follows the rows, so offlineTranslation is 0, alwaysOfflineTranslation
// is 1 and userStoreCountry is 4. Inserting or moving a row renumbers those after it, so keep the
// string, not the number, wherever a key has to outlive the build. The rows form one logical line
// joined by backslashes: a comment starting with two slashes inside the list would swallow the
// rows that follow it, and a row without its backslash would end the list early. A row may span
// two physical lines, as the longest ones do, provided the first also ends in a backslash.
enum class LocalSettingsKey { STILORA_LOCAL_SETTINGS_KEYS(STILORA_DEFAULTS_KEY_CASE) };

// Attaches the names and storage strings to the enum type, so that generic code written for a key
// type K can reach them through DefaultsKeyTable<K>. The specialisation has to be visible before
// anything uses the table for LocalSettingsKey, which is why it sits directly under the enum, in
// the namespace of the primary template. The two columns are independent:
// didShowOfflineInterstitial is stored as com.quorvex.showedOfflineView, so neither can be derived
// from the other. Renaming an enumerator leaves stored values reachable, whereas changing its
// string makes the values saved under the old one unreachable through that key.
template <>
struct DefaultsKeyTable<LocalSettingsKey> {
  // The list is handed over by name, without parentheses, so the preprocessor doesn't expand it
  // here; the receiving macro can then apply it with row macros of its own choosing. Tests index
  // caseNames with the enumerator cast to size_t, so the entry at 4 must be userStoreCountry, just
  // as enumerator 4 is. Building the table from any other list, or from a reordered copy, would
  // still compile but pair keys with the wrong names. Storage strings also have to be distinct,
  // since two keys sharing one would overwrite each other's value and fromString could not tell
  // them apart.
  STILORA_DEFAULTS_KEY_TABLE(STILORA_LOCAL_SETTINGS_KEYS)
};

}  // namespace foundationkit
