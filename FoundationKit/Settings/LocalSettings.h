/*
 * Gives each setting of the local suite a typed getter and, for most, a setter, generated by the
 * property macros over one shared store. A setter goes through saveObject(), which writes and then
 * calls the observers on the same thread; a getter reads the suite afresh. What a getter returns
 * is the stored value, which may be a default written at construction, and only without one its
 * own fallback. So pushNotifications() is true in a new suite, where true was registered, but
 * false once its key is removed, until the defaults are registered again.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FoundationKit/Settings/Defaults.h"
#include "FoundationKit/Settings/LocalSettingsKey.h"
#include "FoundationKit/Settings/LocalSettingsObserver.h"

namespace foundationkit {

// The settings of the local app group: the family's app options and flags,
// this product's keyboard options, usage counters and the install date.
// Create with std::make_shared (observers and the facade hold it by
// shared_ptr).
class LocalSettings : public Defaults<LocalSettingsKey, LocalSettingsObserver> {
 public:
  using Key = LocalSettingsKey;

  // Opens the suite, falls back to the standard suite when it is refused,
  // and registers the defaults.
  explicit LocalSettings(std::optional<std::string> suiteName);

  // Passes the key to localSettingsDidChange() of each live observer, without checking that
  // anything changed. The base class calls it after its write, so an observer that reads the
  // setting back finds the new value. Callers may use it themselves after a silent change such as
  // incrementKey() or removeObject(). An observer may save from inside the callback, but that save
  // announces again before it returns: repeating a stored Boolean or integer stops there, while
  // text, doubles, dates and data always count as changed, so saving one of these under the same
  // key on every call would recurse without end.
  void defaultDidChange(Key key) override;

  // The stored integer, 0 when absent or not an integer.
  int64_t integerForKey(Key key) const { return integerValue(key, 0); }

  // Adds one launch and tells the observers about the counter.
  void appLaunch();
  // Works as appLaunch() does, on a counter of its own. That counter has no registered default: it
  // is absent and reads as 0 until the first call makes it 1, and a stored 4 becomes 5. The
  // addition is one transaction, so launches counted by two processes at once both remain. The
  // observers are told after that transaction, so one that reads the counter back may already see
  // a higher number from another process. They are told even when the store could not add. The
  // matching property has no setter, which leaves counting to this method.
  void flashCardsLaunch();
  // Saves true under launchedBefore.
  void finishSession();
  // Turns offline translation back on when it was switched off only because
  // an online feature needed it.
  void resetOnlineBecauseOfOnlineFeatureIfNeeded();

  // One flag per language pack, outside the key enumeration (removeAll()
  // keeps them); set directly, nobody is told.
  bool languagePackWasInstalledOnce(std::string_view identifier) const;
  // Stores true under a text key made of a fixed prefix and `identifier`, taken exactly as given:
  // "de" and "DE" are two separate flags, so callers must spell a pack the same way here and in
  // languagePackWasInstalledOnce(). The value is written on every call, without the comparison
  // saveObject() makes, and a repeated call leaves the same true. The flag records that a pack was
  // installed at some time, and no method here sets it back to false; removing it takes
  // removeObject() with the full text key. Another process sharing the suite sees the flag at its
  // next read.
  void setLanguagePackInstalled(std::string_view identifier);

  // Typed properties.
  // Boolean, false when absent
  STILORA_BOOL_SETTING(offlineTranslation, setOfflineTranslation, offlineTranslation, false)
  STILORA_BOOL_SETTING(pushNotifications, setPushNotifications, pushNotifications, false)
  STILORA_BOOL_SETTING(onboardingStarted, setOnboardingStarted, onboardingStarted, false)
  STILORA_BOOL_SETTING(onboardingWelcomeAndQuestionnaireStepAlreadyPresented,
                       setOnboardingWelcomeAndQuestionnaireStepAlreadyPresented,
                       onboardingWelcomeAndQuestionnaireStepAlreadyPresented, false)
  STILORA_BOOL_SETTING(onboardingEmailCollectionAlreadyPresented,
                       setOnboardingEmailCollectionAlreadyPresented,
                       onboardingEmailCollectionAlreadyPresented, false)
  STILORA_BOOL_SETTING(onboardingLastStepAlreadyPresented, setOnboardingLastStepAlreadyPresented,
                       onboardingLastStepAlreadyPresented, false)
  STILORA_BOOL_SETTING(onboardingAlreadyPresented, setOnboardingAlreadyPresented,
                       onboardingScreenAlreadyPresented, false)
  STILORA_BOOL_SETTING(arWelcomeScreenAlreadyPresented, setArWelcomeScreenAlreadyPresented,
                       arWelcomeScreenAlreadyPresented, false)
  STILORA_BOOL_SETTING(arTutorialAlreadyFinished, setArTutorialAlreadyFinished,
                       arTutorialAlreadyFinished, false)
  STILORA_BOOL_SETTING(alreadyShownDropSupportNotice, setAlreadyShownDropSupportNotice,
                       alreadyShownDropSupportNotice, false)
  STILORA_BOOL_SETTING(installedBefore, setInstalledBefore, installedBefore, false)
  STILORA_BOOL_SETTING(launchedBefore, setLaunchedBefore, launchedBefore, false)
  STILORA_BOOL_SETTING(pasteboardTutorialPresentedBefore, setPasteboardTutorialPresentedBefore,
                       keyboardBubbleTutorialAlreadyPresented, false)
  STILORA_BOOL_SETTING(emojiTutorialPresentedBefore, setEmojiTutorialPresentedBefore,
                       keyboardEmojiTutorialAlreadyPresented, false)
  STILORA_BOOL_SETTING(detectEndOfSpeech, setDetectEndOfSpeech, detectEndOfSpeech, false)
  STILORA_BOOL_SETTING(systemSpeechRecognition, setSystemSpeechRecognition, systemSpeechRecognition,
                       false)
  STILORA_BOOL_SETTING(hideScanOfflineAlert, setHideScanOfflineAlert, hideScanOfflineAlert, false)
  STILORA_BOOL_SETTING(hideVoiceOfflineAlert, setHideVoiceOfflineAlert, hideVoiceOfflineAlert,
                       false)
  STILORA_BOOL_SETTING(hideWebOfflineAlert, setHideWebOfflineAlert, hideWebOfflineAlert, false)
  STILORA_BOOL_SETTING(trackingPermissionIsShown, setTrackingPermissionIsShown,
                       trackingPermissionIsShown, false)
  STILORA_BOOL_SETTING(showAlternatives, setShowAlternatives, showAlternatives, false)
  STILORA_BOOL_SETTING(lensOcrStaging, setLensOcrStaging, lensOcrStaging, false)
  STILORA_BOOL_SETTING(keyboardTutorialFinished, setKeyboardTutorialFinished,
                       keyboardTutorialFinished, false)
  STILORA_BOOL_SETTING(keyboardAppTutorialFinished, setKeyboardAppTutorialFinished, finishedIntro,
                       false)
  STILORA_BOOL_SETTING(userHasEnabledKeyboard, setUserHasEnabledKeyboard, keyboardWasSelected,
                       false)
  STILORA_BOOL_SETTING(keyboardHasFullAccess, setKeyboardHasFullAccess, keyboardHasFullAccess,
                       false)
  STILORA_BOOL_SETTING(stiloraAccountOnboardingFinished, setStiloraAccountOnboardingFinished,
                       stiloraAccountOnboardingFinished, false)
  STILORA_BOOL_SETTING(stiloraUserOpenedSettings, setStiloraUserOpenedSettings,
                       stiloraUserOpenedSettings, false)
  STILORA_BOOL_SETTING(stiloraOnboardingFinished, setStiloraOnboardingFinished,
                       stiloraOnboardingFinished, false)
  STILORA_BOOL_SETTING(stiloraKeyboardTutorialFinished, setStiloraKeyboardTutorialFinished,
                       stiloraKeyboardTutorialFinished, false)
  STILORA_BOOL_SETTING(stiloraKeyboardLanguageSelected, setStiloraKeyboardLanguageSelected,
                       stiloraKeyboardLanguageSelected, false)
  STILORA_BOOL_SETTING(stiloraKeyboardEnglishEnabled, setStiloraKeyboardEnglishEnabled,
                       stiloraKeyboardEnglishEnabled, false)
  STILORA_BOOL_SETTING(stiloraKeyboardGermanEnabled, setStiloraKeyboardGermanEnabled,
                       stiloraKeyboardGermanEnabled, false)
  STILORA_BOOL_SETTING(userHasEnabledStiloraKeyboard, setUserHasEnabledStiloraKeyboard,
                       stiloraKeyboardWasSelected, false)
  STILORA_BOOL_SETTING(stiloraKeyboardHasFullAccess, setStiloraKeyboardHasFullAccess,
                       stiloraKeyboardHasFullAccess, false)
  STILORA_BOOL_SETTING(stiloraHapticFeedback, setStiloraHapticFeedback, stiloraHapticFeedback,
                       false)
  STILORA_BOOL_SETTING(stiloraAutoRemoveSpaces, setStiloraAutoRemoveSpaces, stiloraAutoRemoveSpaces,
                       false)
  STILORA_BOOL_SETTING(stiloraSpaceAfterPunctuation, setStiloraSpaceAfterPunctuation,
                       stiloraSpaceAfterPunctuation, false)
  STILORA_BOOL_SETTING(stiloraNumbersRow, setStiloraNumbersRow, stiloraNumbersRow, false)
  STILORA_BOOL_SETTING(stiloraAdditionalFullStopKey, setStiloraAdditionalFullStopKey,
                       stiloraAdditionalFullStopKey, false)
  STILORA_BOOL_SETTING(stiloraIntelligentMistakeOrdering, setStiloraIntelligentMistakeOrdering,
                       stiloraIntelligentMistakeOrdering, false)
  STILORA_BOOL_SETTING(stiloraMoodDetectionInfoTooltipPresented,
                       setStiloraMoodDetectionInfoTooltipPresented,
                       stiloraMoodDetectionInfoTooltipPresented, false)
  STILORA_BOOL_SETTING(arToolTipPresentedBefore, setArToolTipPresentedBefore,
                       arToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(arLanguageButtonToolTipPresentedBefore,
                       setArLanguageButtonToolTipPresentedBefore,
                       arLanguageButtonToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(arSnapshotButtonToolTipPresentedBefore,
                       setArSnapshotButtonToolTipPresentedBefore,
                       arSnapshotButtonToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(flashCardsWidgetIsInstalled, setFlashCardsWidgetIsInstalled,
                       flashCardsWidgetIsInstalled, false)
  STILORA_BOOL_SETTING(flashCardsLanguageToolTipPresentedBefore,
                       setFlashCardsLanguageToolTipPresentedBefore,
                       flashCardsLanguageToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(flashCardsTapToolTipPresentedBefore, setFlashCardsTapToolTipPresentedBefore,
                       flashCardsTapToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(flashCardsSwipeToolTipPresentedBefore,
                       setFlashCardsSwipeToolTipPresentedBefore,
                       flashCardsSwipeToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(moreToolTipPresentedBefore, setMoreToolTipPresentedBefore,
                       moreToolTipPresentedBefore, false)
  STILORA_BOOL_SETTING(onboardingFirstPartShown, setOnboardingFirstPartShown,
                       onboardingFirstPartShown, false)
  STILORA_BOOL_SETTING(logEngagementTracking, setLogEngagementTracking, logEngagementTracking,
                       false)
  STILORA_BOOL_SETTING(standWithUkraineAlreadyPresented, setStandWithUkraineAlreadyPresented,
                       standWithUkraineAlreadyPresented, false)
  STILORA_BOOL_SETTING(micPermissionScreenWasShown, setMicPermissionScreenWasShown,
                       micPermissionScreenWasShown, false)
  STILORA_BOOL_SETTING(onboardingVideoAlreadyPresented, setOnboardingVideoAlreadyPresented,
                       onboardingVideoScreenAlreadyPresented, false)
  STILORA_BOOL_SETTING(onboardingTooltipPresented, setOnboardingTooltipPresented,
                       onboardingTooltipPresented, false)
  STILORA_BOOL_SETTING(marketingConsentIsActive, setMarketingConsentIsActive,
                       marketingConsentIsActive, false)
  // Boolean, true when absent: none has a registered default, the true
  // comes from the read.
  STILORA_BOOL_SETTING(stiloraClickSounds, setStiloraClickSounds, stiloraClickSounds, true)
  STILORA_BOOL_SETTING(stiloraAutoCapitalization, setStiloraAutoCapitalization,
                       stiloraAutoCapitalization, true)
  STILORA_BOOL_SETTING(stiloraFullStopShortcut, setStiloraFullStopShortcut, stiloraFullStopShortcut,
                       true)
  STILORA_BOOL_SETTING(stiloraLiveTextCheck, setStiloraLiveTextCheck, stiloraLiveTextCheck, true)
  STILORA_BOOL_SETTING(stiloraCharacterPreview, setStiloraCharacterPreview, stiloraCharacterPreview,
                       true)
  STILORA_BOOL_SETTING(stiloraEnableCapsLock, setStiloraEnableCapsLock, stiloraEnableCapsLock, true)
  STILORA_BOOL_SETTING(stiloraSuggestSynonyms, setStiloraSuggestSynonyms, stiloraSuggestSynonyms,
                       true)
  // Integer (signed 64-bit), 0 when absent
  STILORA_INTEGER_SETTING(keyboardUsedSeconds, setKeyboardUsedSeconds, keyboardUsedSeconds)
  STILORA_INTEGER_SETTING(trackingPermissionState, setTrackingPermissionState,
                          trackingPermissionState)
  STILORA_INTEGER_SETTING(stiloraKeyboardUsedSeconds, setStiloraKeyboardUsedSeconds,
                          stiloraKeyboardUsedSeconds)
  STILORA_INTEGER_SETTING(stiloraAutocompletionLevel, setStiloraAutocompletionLevel,
                          stiloraAutocompletionLevel)
  STILORA_READONLY_INTEGER_SETTING(appLaunches, appLaunches)
  STILORA_READONLY_INTEGER_SETTING(flashCardsLaunches, flashCardsLaunches)
  // Text, empty when absent
  STILORA_TEXT_SETTING(userStoreCountry, setUserStoreCountry, userStoreCountry, "")
  STILORA_TEXT_SETTING(alreadyShownWhatsNewScreenForVersion,
                       setAlreadyShownWhatsNewScreenForVersion,
                       alreadyShownWhatsNewScreenForVersion, "")
  STILORA_TEXT_SETTING(lensOcrStagingURL, setLensOcrStagingURL, lensOcrStagingURL, "")
  // Optional date, absent when absent
  STILORA_DATE_SETTING(installedBeforeLastUpdatedTime, setInstalledBeforeLastUpdatedTime,
                       installedBeforeLastUpdatedTime)
  STILORA_DATE_SETTING(keyboardLastLaunch, setKeyboardLastLaunch, keyboardLastLaunch)
  STILORA_DATE_SETTING(stiloraKeyboardLastLaunch, setStiloraKeyboardLastLaunch,
                       stiloraKeyboardLastLaunch)
  // Optional data, absent when absent
  STILORA_DATA_SETTING(userEventRatingData, setUserEventRatingData, userEventRatingData)

 protected:
  // Read by registerDefaultValues(), at construction and again in removeAll(). The list is built
  // anew each time because the install date comes from the clock. Its entries are written to the
  // suite as ordinary values, and only where a key holds none, so a changed default does not reach
  // a suite that already has the old one: with speechVolume going from 1.0 to 0.5, new suites
  // would get 0.5 and existing ones keep 1.0. A key left out here stays absent until it is saved,
  // and its getter's fallback applies. An entry must have the kind its getter reads.
  std::vector<std::pair<Key, Value>> registeredDefaults() const override;
};

}  // namespace foundationkit
