/*
 * Supplies what the generic settings store leaves open for the local suite: the default values,
 * the observer method to call, and a few operations on fixed keys. Saves under a Key pass through
 * the base class, which writes first and then calls defaultDidChange(). Language pack flags have
 * keys built at run time and go straight to the store.
 */
#include "FoundationKit/Settings/LocalSettings.h"

#include <chrono>

#include "platform/dispatch/Clock.h"

namespace foundationkit {
namespace {

// Part of the stored keys: with another prefix, flags already saved would no longer be found.
constexpr std::string_view kLanguagePackPrefix = "com.quorvex.offlinePackInstalledOnce.";

std::string languagePackKey(std::string_view identifier) {
  return std::string(kLanguagePackPrefix) + std::string(identifier);
}

}  // namespace

LocalSettings::LocalSettings(std::optional<std::string> suiteName)
    : Defaults(std::move(suiteName)) {
  // Called here and not in the base constructor, where the virtual registeredDefaults() would not
  // yet reach this class.
  registerDefaultValues();
}

void LocalSettings::defaultDidChange(Key key) {
  notifyObservers(key, &LocalSettingsObserver::localSettingsDidChange);
}

std::vector<std::pair<LocalSettings::Key, LocalSettings::Value>> LocalSettings::registeredDefaults()
    const {
  // The install date is the moment of the first registration; later
  // registrations find it stored and keep it.
  const double installDate = std::chrono::duration<double>(
                                 platform::dispatch::Clock::current().wallNow().time_since_epoch())
                                 .count();
  // The kind of each entry matters, as the getters treat another kind as absent: int64_t{1} is
  // stored as an integer for integerForKey(), while 1.0 is a double. The install date is a double
  // too, counting seconds since the clock's epoch.
  return {
      {Key::offlineTranslation, false},
      {Key::pushNotifications, true},
      {Key::userStoreCountry, std::string()},
      {Key::onboardingScreenAlreadyPresented, false},
      {Key::arWelcomeScreenAlreadyPresented, false},
      {Key::arTutorialAlreadyFinished, false},
      {Key::alreadyShownWhatsNewScreenForVersion, std::string()},
      {Key::installedBefore, true},
      {Key::launchedBefore, false},
      {Key::appLaunches, int64_t{0}},
      {Key::hasDisplayedTessalyPromo, false},
      {Key::hasDismissedTessalyBanner, false},
      {Key::keyboardBubbleTutorialAlreadyPresented, false},
      {Key::stiloraAutocompletionLevel, int64_t{1}},
      {Key::speechVolume, 1.0},
      {Key::detectEndOfSpeech, true},
      {Key::autoReadTranslation, true},
      {Key::showTranscriptsIntro, true},
      {Key::showPhrasebookIntro, true},
      {Key::use3DTouch, false},
      {Key::alwaysShowIntro, false},
      {Key::finishedIntro, false},
      {Key::enableSounds, true},
      {Key::someTipsPresented, false},
      {Key::allowLandscape, true},
      {Key::forceUpsideDown, true},
      {Key::skippedFlipping, false},
      {Key::selectedTintColor, int64_t{5}},
      {Key::hideScanOfflineAlert, false},
      {Key::hideVoiceOfflineAlert, false},
      {Key::hideWebOfflineAlert, false},
      {Key::offlineModeTurnedOffBecauseOfOnlineFeature, false},
      {Key::showAlternatives, true},
      {Key::lensOcrStaging, false},
      {Key::lensOcrStagingURL, std::string()},
      {Key::arToolTipPresentedBefore, false},
      {Key::moreToolTipPresentedBefore, false},
      {Key::arLanguageButtonToolTipPresentedBefore, false},
      {Key::arSnapshotButtonToolTipPresentedBefore, false},
      {Key::installDate, installDate},
      {Key::logEngagementTracking, false},
  };
}

void LocalSettings::appLaunch() { countLaunch(Key::appLaunches); }

void LocalSettings::flashCardsLaunch() { countLaunch(Key::flashCardsLaunches); }

// The first call turns the registered false into true and tells the observers; with true already
// stored, nothing is written or announced.
void LocalSettings::finishSession() { saveObject(true, Key::launchedBefore); }

void LocalSettings::resetOnlineBecauseOfOnlineFeatureIfNeeded() {
  // Both reads fall back to false, so with the marker absent nothing happens. The marker itself is
  // left as it is.
  if (boolForKey(Key::offlineModeTurnedOffBecauseOfOnlineFeature) &&
      !boolForKey(Key::offlineTranslation)) {
    saveObject(true, Key::offlineTranslation);
  }
}

bool LocalSettings::languagePackWasInstalledOnce(std::string_view identifier) const {
  auto stored = objectForKey(languagePackKey(identifier));
  return stored && stored->asBool().value_or(false);
}

// No Key stands for this flag, so saveObject() and the observers' Key callback cannot be used.
void LocalSettings::setLanguagePackInstalled(std::string_view identifier) {
  store().set(languagePackKey(identifier), Value(true));
}

}  // namespace foundationkit
