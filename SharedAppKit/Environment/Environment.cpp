/*
 * Holds the process's current environment and builds it from the identifiers of the running app.
 * initCurrentEnvironment installs the offline lookup, takes the identifiers from app(), lets make
 * assemble settings, dialects and event tracker, and publishes the result through set; until an
 * environment has been set, current() ends the process. The current environment, the app and the
 * lookup are process-wide state, guarded by an atomic or a mutex of their own. The other methods
 * mostly combine the dialects and the local settings, above all to decide whether offline
 * translation is on.
 */
#include "SharedAppKit/Environment/Environment.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "TranslationKit/LanguagePacks/LanguagePack.h"

namespace sharedappkit {
namespace {

using foundationkit::DeviceInfo;
using foundationkit::LocalSettingsKey;
using foundationkit::TranslationApp;
using foundationkit::UserSettings;

// A function-local static is built on first use, so the slot also works when static initialisers
// elsewhere reach it early. The atomic pointer lets one thread read while another replaces the
// environment, and a reader's copy keeps the old one alive.
std::atomic<std::shared_ptr<Environment>>& currentSlot() {
  static std::atomic<std::shared_ptr<Environment>> slot;
  return slot;
}

struct AppState {
  std::mutex mutex;
  std::optional<Global::App> app;
};

AppState& appState() {
  static AppState state;
  return state;
}

struct LookupState {
  std::mutex mutex;
  Environment::OfflineTranslatorLookup lookup;
};

LookupState& lookupState() {
  static LookupState state;
  return state;
}

// The lookup is copied under the lock and called outside it. A slow lookup thus blocks nobody, and
// one that calls setOfflineTranslatorLookup itself does not deadlock on the non-recursive mutex.
// With no lookup installed, the answer is false.
bool hasOfflineTranslator(const translationkit::DialectPair& pair) {
  Environment::OfflineTranslatorLookup lookup;
  {
    std::lock_guard lock(lookupState().mutex);
    lookup = lookupState().lookup;
  }
  return lookup && lookup(pair);
}

}  // namespace

std::shared_ptr<Environment> Environment::current() {
  std::shared_ptr<Environment> environment = currentSlot().load();
  if (!environment) {
    std::fputs(
        "Environment::current() was read before start-up made the environment "
        "(Environment::initCurrentEnvironment)\n",
        stderr);
    std::abort();
  }
  return environment;
}

// Lets a caller ask without the abort in current(). The answer can be outdated as soon as another
// thread calls set.
bool Environment::hasCurrent() { return currentSlot().load() != nullptr; }

void Environment::set(std::shared_ptr<Environment> current) {
  currentSlot().store(std::move(current));
}

void Environment::initCurrentEnvironment(const DeviceInfo& deviceInfo) {
  // The installed language packs answer which pairs translate offline.
  setOfflineTranslatorLookup([](const translationkit::DialectPair& pair) {
    return translationkit::LanguagePack::translatorConfiguration(pair).has_value();
  });
  // One copy supplies all the identifiers, so a setApp on another thread cannot mix two apps in
  // one environment.
  const Global::App running = app();
  set(make(running.translationApp(), deviceInfo, running.localAppGroupIdentifier(),
           running.sharedAppGroupIdentifier(), running.sharedKeychainAccessGroup()));
}

Global::App Environment::app() {
  AppState& state = appState();
  std::lock_guard lock(state.mutex);
  // The main bundle is read on the first call and the result kept. The lock covers the reading
  // too, so threads that arrive together get the same app.
  if (!state.app) state.app = Global::App(platform::files::Bundle::main());
  return *state.app;
}

// Passing nullopt forgets the kept app, and the next app() reads the main bundle again. An
// environment already made keeps the identifiers it was built with.
void Environment::setApp(std::optional<Global::App> app) {
  AppState& state = appState();
  std::lock_guard lock(state.mutex);
  state.app = app;
}

std::shared_ptr<Environment> Environment::make(
    TranslationApp translationApp, DeviceInfo deviceInfo,
    std::optional<std::string> localAppGroupIdentifier,
    std::optional<std::string> sharedAppGroupIdentifier,
    std::optional<std::string> sharedKeychainAccessGroup) {
  auto dialectSettings = std::make_shared<translationkit::DialectSettings>(
      sharedAppGroupIdentifier ? std::optional<std::string_view>(*sharedAppGroupIdentifier)
                               : std::nullopt);
  auto dialects = std::make_shared<translationkit::DialectDataSource>(
      std::move(dialectSettings), platform::text::Locale::current());
  // Still needs both group identifiers, so it must come before the final call, which moves them
  // into the environment.
  auto settings = UserSettings::make(localAppGroupIdentifier, sharedAppGroupIdentifier);
  auto tracker = std::make_shared<UserEventTracker>();
  return std::make_shared<Environment>(
      std::move(localAppGroupIdentifier), std::move(sharedAppGroupIdentifier),
      std::move(sharedKeychainAccessGroup), std::move(dialects), std::move(settings),
      std::move(tracker), translationApp, std::move(deviceInfo));
}

Environment::Environment(std::optional<std::string> localAppGroupIdentifier,
                         std::optional<std::string> sharedAppGroupIdentifier,
                         std::optional<std::string> keychainAccessGroup,
                         std::shared_ptr<translationkit::DialectDataSource> dialects,
                         std::shared_ptr<UserSettings> settings,
                         std::shared_ptr<UserEventTracker> eventTracker,
                         TranslationApp translationApp, DeviceInfo deviceInfo)
    : localAppGroupIdentifier_(std::move(localAppGroupIdentifier)),
      sharedAppGroupIdentifier_(std::move(sharedAppGroupIdentifier)),
      sharedKeychainGroupIdentifier_(std::move(keychainAccessGroup)),
      translationApp_(translationApp),
      dialects_(std::move(dialects)),
      settings_(std::move(settings)),
      eventTracker_(std::move(eventTracker)),
      deviceInfo_(std::move(deviceInfo)),
      mode_([] { return modeOf(platform::files::Bundle::main()); }),
      historyStore_([this] {
        // Reads the member, since the constructor's parameter has been moved from by then. The
        // captured `this` ties the lambda to this object, which must be alive when it runs. app()
        // is asked at that moment too, so a setApp made before then decides the file prefix.
        return std::make_shared<translationkit::TranslationHistoryStore>(
            200, translationkit::TranslationHistoryStore::StoreType::sqlite,
            sharedAppGroupIdentifier_, app().filePrefix());
      }),
      favoriteStore_([this] {
        return translationkit::TranslationFavoritesStore::make(
            sharedAppGroupIdentifier_, translationkit::TranslationFavoritesStore::StoreType::sqlite,
            app().favoriteStoreFile());
      }),
      transcriptsStore_([] {
        return std::make_shared<TranscriptsStore>(std::nullopt,
                                                  TranscriptsStore::StoreType::sqlite);
      }) {
  // Built in the body because it needs members that are ready by then: the parameters they were
  // made from are already moved from, and the speech controller takes its voices' configurations
  // from dialects_.
  auto synthesizer = std::make_shared<speechkit::SpeechSynthesizer>(translationApp_, deviceInfo_,
                                                                    onlineSpeechConfiguration());
  textToSpeech_ = std::make_shared<TextToSpeechController>(dialects_->configurations(),
                                                           std::move(synthesizer), *eventTracker_);
}

speechkit::QuorvexTTS::Configuration Environment::onlineSpeechConfiguration() {
  const auto url = speechkit::QuorvexTTS::QuorvexTTSEndpoint::secure().url();
  // Without a URL the configuration gets an empty address text instead of failing here.
  return speechkit::QuorvexTTS::Configuration(url ? url->text() : std::string(),
                                              Global::quorvexTTSChecksumSalt(),
                                              /*allowOfflineCaching=*/true);
}

Environment::EnvironmentMode Environment::modeOf(const platform::files::Bundle& bundle) {
  EnvironmentMode candidate = EnvironmentMode::unknown;
  if (auto receipt = bundle.appStoreReceiptURL();
      receipt && receipt->filename() == "sandboxReceipt")
    candidate = EnvironmentMode::testFlight;
  if (bundle.pathForResource("embedded", "mobileprovision")) return EnvironmentMode::production;
  return candidate;
}

// A missing value, one that is not a boolean and a stored false all count as a first session. This
// only reads the flag, so asking twice gives the same answer until something else saves it.
bool Environment::isFirstSession() const {
  auto stored = settings_->local().objectForKey(foundationkit::LocalSettingsKey::launchedBefore);
  return !(stored && stored->asBool() == true);
}

void Environment::trackEvent(const UserEvent& event) { eventTracker_->trackEvent(event); }

void Environment::track(AnalyticsEvent event, const AnyDictionary& properties) {
  eventTracker_->track(event, properties);
}

// Replaces the lookup for the whole process, not just for this environment. An empty function
// leaves only pairs with equal source and target available offline.
void Environment::setOfflineTranslatorLookup(OfflineTranslatorLookup lookup) {
  std::lock_guard lock(lookupState().mutex);
  lookupState().lookup = std::move(lookup);
}

bool Environment::isOfflineTranslationAvailableAndEnabled(TranslationApp app) const {
  const translationkit::DialectPair pair =
      dialects_->dialectPair(app, /*replaceAutoDialect=*/false);
  // A pair with the same source and target passes even when the lookup knows nothing of it, so en
  // to en needs no language pack.
  if (!hasOfflineTranslator(pair) && !(pair.source == pair.target)) return false;
  auto stored = settings_->local().objectForKey(LocalSettingsKey::offlineTranslation);
  // Availability alone is not enough: a missing setting or one that is not a boolean counts as
  // off.
  return stored && stored->asBool().value_or(false);
}

void Environment::updateOfflineTranslationSettingIfNeeded(TranslationApp app) const {
  auto stored = settings_->local().objectForKey(LocalSettingsKey::offlineTranslation);
  // From here on the setting is known to be true, so the saved result depends on the pair alone.
  // This can turn the setting off when the pair is no longer available, but it never turns it on:
  // one that is off stays off even after a fitting pack is installed.
  if (!(stored && stored->asBool() == true)) return;
  settings_->local().saveObject(isOfflineTranslationAvailableAndEnabled(app),
                                LocalSettingsKey::offlineTranslation);
}

std::optional<translationkit::Dialect::Configuration> Environment::configuration(
    std::optional<translationkit::Voice::Source> source,
    const translationkit::Dialect& dialect) const {
  auto& store = dialects_->configurations();
  // A configuration for the wanted source wins; otherwise the store is asked again with no source
  // given. The result can therefore belong to another source than the one asked for, and is absent
  // only when both queries find nothing.
  if (auto fitting = store.configurationForDialect(dialect, source)) return fitting;
  return store.configurationForDialect(dialect, std::nullopt);
}

// Const although it changes what is stored: the change goes to the store behind dialects_, which
// others holding the same data source share.
void Environment::setConfiguration(
    const std::optional<translationkit::Dialect::Configuration>& configuration,
    const translationkit::Dialect& dialect) const {
  dialects_->configurations().saveConfigurationForDialect(dialect, configuration);
}

}  // namespace sharedappkit
