#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/AppExtensions.h"
#include "SharedAppKit/Environment/Global.h"
#include "SharedAppKit/Environment/LazySlot.h"
#include "SharedAppKit/Environment/TextToSpeech/TextToSpeechController.h"
#include "SharedAppKit/Events/UserEventTracker.h"
#include "SharedAppKit/Transcripts/TranscriptsStore.h"
#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "TranslationKit/Dialects/DialectConfiguration.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectPair.h"
#include "TranslationKit/History/TranslationFavoritesStore.h"
#include "TranslationKit/History/TranslationHistoryStore.h"
#include "platform/files/Bundle.h"

namespace sharedappkit {

// The process-wide service locator: one instance, made at keyboard start and
// kept in `current()`, through which features reach their settings stores,
// app-group and keychain identifiers, dialects, usage-event tracker and
// device information.
//
// The fixed members are set at construction and safe to read from any
// thread; `appExtensions` is synchronised; the made-on-first-read members
// (`mode`, the history, favourites and transcript stores) belong to the
// main thread.
class Environment {
 public:
  enum class EnvironmentMode { production, testFlight, debug, unknown };

  // The current environment. Reading it before start-up has set it is a
  // programming error: the process stops with a message saying so.
  static std::shared_ptr<Environment> current();
  // Whether start-up has set one (for code that may run before it).
  static bool hasCurrent();
  // Replaces the current environment; null unsets it (tests).
  static void set(std::shared_ptr<Environment> current);
  // Builds the environment of the running app (`app()`) and makes it
  // current, replacing any earlier one.
  static void initCurrentEnvironment(const foundationkit::DeviceInfo& deviceInfo);

  // The app of the running process, found from the main bundle on first use.
  static Global::App app();
  // Replaces it; absent makes the next read find it again (tests).
  static void setApp(std::optional<Global::App> app);

  // Builds the collaborators from the identifiers: the dialect settings and
  // data source over the shared app group (with the user's current locale),
  // the settings over the two app groups and a tracker that holds events
  // until its recorders are in place. Does not make the result current.
  static std::shared_ptr<Environment> make(foundationkit::TranslationApp translationApp,
                                           foundationkit::DeviceInfo deviceInfo,
                                           std::optional<std::string> localAppGroupIdentifier,
                                           std::optional<std::string> sharedAppGroupIdentifier,
                                           std::optional<std::string> sharedKeychainAccessGroup);

  // The online speech service's settings as start-up hands them to the
  // synthesizer: the secure speech endpoint's URL text (empty without a
  // configured host), the deployment's checksum salt, and answers that may
  // be served from the disk cache.
  static speechkit::QuorvexTTS::Configuration onlineSpeechConfiguration();

  Environment(std::optional<std::string> localAppGroupIdentifier,
              std::optional<std::string> sharedAppGroupIdentifier,
              std::optional<std::string> keychainAccessGroup,
              std::shared_ptr<translationkit::DialectDataSource> dialects,
              std::shared_ptr<foundationkit::UserSettings> settings,
              std::shared_ptr<UserEventTracker> eventTracker,
              foundationkit::TranslationApp translationApp, foundationkit::DeviceInfo deviceInfo);
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  const std::optional<std::string>& localAppGroupIdentifier() const {
    return localAppGroupIdentifier_;
  }
  const std::optional<std::string>& sharedAppGroupIdentifier() const {
    return sharedAppGroupIdentifier_;
  }
  const std::optional<std::string>& sharedKeychainGroupIdentifier() const {
    return sharedKeychainGroupIdentifier_;
  }
  foundationkit::TranslationApp translationApp() const { return translationApp_; }
  translationkit::DialectDataSource& dialects() const { return *dialects_; }
  foundationkit::UserSettings& settings() const { return *settings_; }
  const std::shared_ptr<foundationkit::UserSettings>& settingsPointer() const { return settings_; }
  UserEventTracker& eventTracker() const { return *eventTracker_; }
  const foundationkit::DeviceInfo& deviceInfo() const { return deviceInfo_; }
  AppExtensions& appExtensions() { return appExtensions_; }
  // The speech trigger control, over a synthesizer of the online speech
  // settings of the deployment.
  const std::shared_ptr<TextToSpeechController>& textToSpeech() const { return textToSpeech_; }

  // The distribution mode of the build, computed on first read from the
  // main bundle.
  EnvironmentMode mode() { return mode_.get(); }
  void setMode(EnvironmentMode mode) { mode_.set(mode); }

  // The translation history of the running app: at most 200 records in the
  // SQLite file "<file prefix>history.store" of the shared app group.
  const std::shared_ptr<translationkit::TranslationHistoryStore>& historyStore() {
    return historyStore_.get();
  }
  // The favourites of the file the running app names; null when it names
  // none (the keyboard).
  const std::shared_ptr<translationkit::TranslationFavoritesStore>& favoriteStore() {
    return favoriteStore_.get();
  }
  // `testFlight` when the bundle's store receipt is named "sandboxReceipt",
  // but `production` whenever the bundle holds "embedded.mobileprovision";
  // else `unknown`. Never `debug`.
  static EnvironmentMode modeOf(const platform::files::Bundle& bundle);

  // The process's transcript store, made on first read in the app's own
  // Application Support folder (no app group), as an SQLite file.
  std::shared_ptr<TranscriptsStore> transcriptsStore() { return transcriptsStore_.get(); }
  void setTranscriptsStore(std::shared_ptr<TranscriptsStore> store) {
    transcriptsStore_.set(std::move(store));
  }

  // False only when the local setting "settings.launchedbefore" holds true.
  bool isFirstSession() const;

  // Queued by the tracker until its recorders are in place.
  void trackEvent(const UserEvent& event);
  // Straight to the recorders registered now; never queued.
  void track(AnalyticsEvent event, const AnyDictionary& properties);

  // Whether an offline translator serves a dialect pair. The language packs
  // answer it; until they set one, no pair has an offline translator.
  using OfflineTranslatorLookup = std::function<bool(const translationkit::DialectPair&)>;
  static void setOfflineTranslatorLookup(OfflineTranslatorLookup lookup);

  // The local setting "settings.offlinetranslation" (false unless it holds
  // a Boolean), but false whenever the app's stored pair has two different
  // dialects and no offline translator.
  bool isOfflineTranslationAvailableAndEnabled(foundationkit::TranslationApp app) const;
  // Switches the setting off when it is on but no longer available for the
  // app's pair; writes nothing in any other case.
  void updateOfflineTranslationSettingIfNeeded(foundationkit::TranslationApp app) const;

  // The speech configuration stored for the dialect that fits the voice
  // source, else the one stored regardless of source.
  std::optional<translationkit::Dialect::Configuration> configuration(
      std::optional<translationkit::Voice::Source> source,
      const translationkit::Dialect& dialect) const;
  // Stores it; none removes the dialect's configuration.
  void setConfiguration(const std::optional<translationkit::Dialect::Configuration>& configuration,
                        const translationkit::Dialect& dialect) const;

 private:
  const std::optional<std::string> localAppGroupIdentifier_;
  const std::optional<std::string> sharedAppGroupIdentifier_;
  const std::optional<std::string> sharedKeychainGroupIdentifier_;
  const foundationkit::TranslationApp translationApp_;
  const std::shared_ptr<translationkit::DialectDataSource> dialects_;
  const std::shared_ptr<foundationkit::UserSettings> settings_;
  const std::shared_ptr<UserEventTracker> eventTracker_;
  const foundationkit::DeviceInfo deviceInfo_;
  AppExtensions appExtensions_;
  std::shared_ptr<TextToSpeechController> textToSpeech_;
  LazySlot<EnvironmentMode> mode_;
  LazySlot<std::shared_ptr<translationkit::TranslationHistoryStore>> historyStore_;
  LazySlot<std::shared_ptr<translationkit::TranslationFavoritesStore>> favoriteStore_;
  LazySlot<std::shared_ptr<TranscriptsStore>> transcriptsStore_;
};

}  // namespace sharedappkit
