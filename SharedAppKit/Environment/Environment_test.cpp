/*
 * Exercises the environment from the bundle folder that identifies the running app, through
 * settings, dialects and event tracking, to the offline translator lookup. A typical test writes
 * an Info.json or a stored setting, builds an environment and compares its answers, often over a
 * table of cases with a fresh environment per row. The current environment, the found app and the
 * lookup are process-wide state: the fixture unsets the first two after each test, and tests that
 * install a lookup clear it at their end. The extension table and the lazy slot are also tested on
 * their own, without an environment.
 */
#include "SharedAppKit/Environment/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Settings/testing/SettingsSpies.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Events/UserEventTrackable.h"
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "TranslationKit/LanguagePacks/LanguagePackManager.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using foundationkit::LocalSettingsKey;
using foundationkit::TranslationApp;
using Mode = Environment::EnvironmentMode;
using platform::files::testing::ScopedEnvironment;
using platform::files::testing::TemporaryHome;
using testing::RecordingEventRecorder;
using testing::ScopedTestEnvironment;

// Makes the missing parent folders first, because an output stream creates the file but not its
// folders. The stream is a temporary, so the file is flushed and closed before the next statement
// can read it. The default content serves files whose mere presence matters.
void write(const fs::path& file, const std::string& content = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Gives each test its own home folder and leaves no environment or app behind for the next one.
class EnvironmentTest : public ::testing::Test {
 protected:
  // The body runs before `home` is destroyed, so the current environment is unset while its folder
  // still exists.
  ~EnvironmentTest() override {
    Environment::set(nullptr);
    // Makes the next test find the app from its own bundle instead of reusing this one.
    Environment::setApp(std::nullopt);
  }
  TemporaryHome home;
};

// Runs the real start-up path once per bundle and checks that the identifiers reach the settings,
// the device information and the tracker.
TEST_F(EnvironmentTest, InitCurrentEnvironmentWiresTheRunningApp) {
  struct Case {
    std::string bundleIdentifier;
    std::string appGroup;
    TranslationApp translationApp;
  };
  // The app and its keyboard share one group and one translation app. The third identifier is in
  // no table, so it takes the fallback: the group named by the configuration, and `main`.
  const std::vector<Case> cases = {
      {"com.quorvex.stilora.ios.keyboard", "group.com.quorvex.stilora.ios",
       TranslationApp::stilora},
      {"com.quorvex.stilora.ios", "group.com.quorvex.stilora.ios", TranslationApp::stilora},
      {"org.example.other", Global::sharedAppGroupIdentifier(), TranslationApp::main},
  };
  // Holding the previous environment keeps its address from being reused, so the inequality below
  // proves that a new object was made. In the first round it is null, and the same check shows
  // that there is a current one at all.
  std::shared_ptr<Environment> earlier;
  for (const Case& c : cases) {
    write(home.path() / c.bundleIdentifier / "Info.json",
          nlohmann::json{{"CFBundleIdentifier", c.bundleIdentifier}}.dump());
    // Has to be set before the app is looked up, since the lookup reads the bundle this variable
    // points to.
    ScopedEnvironment bundle("STILORA_BUNDLE", (home.path() / c.bundleIdentifier).string());
    // Without this the app found in the first round would be kept, and the later bundles would
    // never be consulted.
    Environment::setApp(std::nullopt);
    Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
    const std::shared_ptr<Environment> current = Environment::current();
    EXPECT_NE(current, earlier);
    EXPECT_EQ(current->localAppGroupIdentifier(), c.appGroup);
    EXPECT_EQ(current->sharedAppGroupIdentifier(), c.appGroup);
    EXPECT_EQ(current->sharedKeychainGroupIdentifier(), std::nullopt);
    EXPECT_EQ(current->translationApp(), c.translationApp);
    EXPECT_EQ(current->settings().local().suiteName(), c.appGroup);
    EXPECT_EQ(current->settings().shared().suiteName(), c.appGroup);
    EXPECT_EQ(current->deviceInfo(), foundationkit::testing::testDeviceInfo());
    // No one has declared the recorders complete yet, so a newly built tracker still holds its
    // events.
    EXPECT_TRUE(current->eventTracker().isCollecting());
    earlier = current;
  }
}

// Covers the precedence between the receipt name and the provisioning file, then the caching of
// the result and its replacement by the setter.
TEST_F(EnvironmentTest, ModeFollowsTheBundleFolder) {
  struct Case {
    std::string receipt;  // empty: no Info.json entry
    bool provisioned;
    Mode expected;
  };
  // Only the last part of the receipt path counts: "StoreKit/sandboxReceipt" gives `testFlight`,
  // "StoreKit/receipt" gives `unknown`. The provisioning file wins over either, and is enough
  // without a receipt.
  const std::vector<Case> cases = {
      {"StoreKit/sandboxReceipt", false, Mode::testFlight},
      {"StoreKit/sandboxReceipt", true, Mode::production},
      {"StoreKit/receipt", false, Mode::unknown},
      {"", true, Mode::production},
      {"", false, Mode::unknown},
  };
  // Numbers the folders so that files left by one case cannot affect the next.
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = home.path() / ("bundle" + std::to_string(n++));
    nlohmann::json info = {{"CFBundleIdentifier", "com.quorvex.stilora.ios.keyboard"}};
    if (!c.receipt.empty()) info["StiloraStoreReceipt"] = c.receipt;
    write(folder / "Info.json", info.dump());
    if (c.provisioned) write(folder / "embedded.mobileprovision");
    ScopedEnvironment bundle("STILORA_BUNDLE", folder.string());
    ScopedTestEnvironment environment;
    // The first read computes the mode, so the bundle variable must still be in force here.
    EXPECT_EQ(environment.environment().mode(), c.expected) << c.receipt << c.provisioned;
    // Computed once: a later change of the bundle does not show.
    fs::remove(folder / "embedded.mobileprovision");
    // The second row shows the caching: with the provisioning file gone, a new computation would
    // find the sandbox receipt and say `testFlight`, yet the answer stays `production`.
    EXPECT_EQ(environment.environment().mode(), c.expected);
    // The bundle never yields `debug`, so reading it back can only come from the setter, which
    // replaces a value already made.
    environment.environment().setMode(Mode::debug);
    EXPECT_EQ(environment.environment().mode(), Mode::debug);
  }
}

// Checks the lazy slot behind the transcript store: one store however often it is read, until a
// replacement is set.
TEST_F(EnvironmentTest, TheTranscriptStoreIsMadeOnceInApplicationSupportAndReplaceable) {
  ScopedTestEnvironment environment;
  auto& env = environment.environment();
  auto store = env.transcriptsStore();
  ASSERT_TRUE(store);
  EXPECT_EQ(env.transcriptsStore(), store);
  EXPECT_EQ(store->stack().storeType(), TranscriptsStore::StoreType::sqlite);
  EXPECT_EQ(store->stack().groupIdentifier(), std::nullopt);
  // The file is there as soon as the store has been read; no transcript has to be saved first.
  EXPECT_TRUE(fs::is_regular_file(*platform::files::applicationSupport() / "transcripts.store"));

  // A memory store differs from the default in type as well as identity, and needs no file of its
  // own.
  auto replacement =
      std::make_shared<TranscriptsStore>(std::nullopt, TranscriptsStore::StoreType::memory);
  env.setTranscriptsStore(replacement);
  EXPECT_EQ(env.transcriptsStore(), replacement);
}

TEST_F(EnvironmentTest, FirstSessionUnlessLaunchedBeforeHoldsTrue) {
  struct Case {
    std::optional<foundationkit::DefaultsValue> stored;
    bool expected;
  };
  // Only a stored Boolean true ends the first session. The string "true" and the number 1 are not
  // converted, so both still count as a first session.
  const std::vector<Case> cases = {
      {std::nullopt, true}, {true, false}, {false, true}, {"true", true}, {1, true},
  };
  for (const Case& c : cases) {
    ScopedTestEnvironment environment;
    auto& local = environment.environment().settings().local();
    // Clears whatever the environment started with, so that the row without a stored value really
    // tests an absent key.
    local.removeObject(LocalSettingsKey::launchedBefore);
    if (c.stored) local.saveObject(*c.stored, LocalSettingsKey::launchedBefore);
    EXPECT_EQ(environment.environment().isFirstSession(), c.expected)
        << (c.stored ? c.stored->description() : "nothing");
  }
}

// Contrasts the two ways of reporting: one waits for the recorders to be declared complete, the
// other reaches whoever is registered at the moment of the call.
TEST_F(EnvironmentTest, TrackEventIsQueuedWhileTrackGoesStraightToTheRecorders) {
  ScopedTestEnvironment scoped;
  Environment& environment = scoped.environment();
  auto early = std::make_shared<RecordingEventRecorder>();
  environment.eventTracker().registerRecorders(early);
  environment.trackEvent(userevent::FirstLaunch{});
  environment.track(AnalyticsEvent::keyboard_extension_launched, {{"count", 2}});
  // Two reports were made but one has arrived: the first launch waits in the queue although a
  // recorder is already registered, and the direct one overtakes it.
  ASSERT_EQ(early->calls().size(), 1u);
  EXPECT_EQ(early->calls()[0].operation, "track");

  auto late = std::make_shared<RecordingEventRecorder>();
  environment.eventTracker().registerRecorders(late);
  // Releases the queue to both recorders. The early one now has two calls, "track" and then
  // "recordFirstLaunch"; the late one has just the second, because the direct report was never
  // kept for it.
  environment.eventTracker().didAddAllEventRecorders();
  EXPECT_EQ(early->calls().back().operation, "recordFirstLaunch");
  EXPECT_EQ(late->calls().size(), 1u);
  EXPECT_EQ(late->calls()[0].operation, "recordFirstLaunch");
}

// Checks how the stored pair, the lookup's answer and the stored setting combine into one Boolean.
TEST_F(EnvironmentTest, OfflineTranslationFollowsThePairAndTheStoredSetting) {
  using translationkit::DialectKey;
  struct Case {
    std::string label;
    DialectKey source;
    DialectKey target;
    bool translator;
    std::optional<foundationkit::DefaultsValue> stored;
    bool expected;
  };
  // With equal dialects the setting alone decides, even though the lookup says no: `de` to `de`
  // with the setting on gives true. With `en_us` to `de` both are needed, and a stored string
  // "true" counts as off.
  const std::vector<Case> cases = {
      {"same dialects, setting on", DialectKey::de, DialectKey::de, false, true, true},
      {"same dialects, setting off", DialectKey::de, DialectKey::de, false, false, false},
      {"same dialects, nothing stored", DialectKey::de, DialectKey::de, false, std::nullopt, false},
      {"different dialects, no translator", DialectKey::en_us, DialectKey::de, false, true, false},
      {"different dialects, translator", DialectKey::en_us, DialectKey::de, true, true, true},
      {"not a Boolean", DialectKey::en_us, DialectKey::de, true, "true", false},
  };
  for (const Case& c : cases) {
    ScopedTestEnvironment scoped;
    Environment& environment = scoped.environment();
    // Records the pair the lookup was asked about; it stays empty if the lookup was not called.
    std::optional<translationkit::DialectPair> asked;
    // The lambda refers to locals of this round, so it must not be called after the round ends.
    // The next round installs its own, and the last one is cleared after the loop.
    Environment::setOfflineTranslatorLookup([&](const translationkit::DialectPair& pair) {
      asked = pair;
      return c.translator;
    });
    auto& dialects = environment.dialects();
    dialects.saveDialectSelection(*dialects.dialectForKey(c.source),
                                  *dialects.dialectForKey(c.target), TranslationApp::stilora);
    const auto pair = dialects.dialectPair(TranslationApp::stilora, false);
    // Confirms that the selection was stored as given; otherwise the expectations below would be
    // about another pair.
    ASSERT_EQ(pair.source.key(), c.source) << c.label;
    ASSERT_EQ(pair.target.key(), c.target) << c.label;
    auto& local = environment.settings().local();
    local.removeObject(LocalSettingsKey::offlineTranslation);
    if (c.stored) local.saveObject(*c.stored, LocalSettingsKey::offlineTranslation);
    EXPECT_EQ(environment.isOfflineTranslationAvailableAndEnabled(TranslationApp::stilora),
              c.expected)
        << c.label;
    // The lookup is consulted in each row, including those with equal dialects or the setting off,
    // and receives source and target in the stored order.
    ASSERT_TRUE(asked) << c.label;
    EXPECT_EQ(asked->source.key(), c.source) << c.label;
    EXPECT_EQ(asked->target.key(), c.target) << c.label;
  }
  Environment::setOfflineTranslatorLookup(nullptr);
}

// Checks both the value left in the settings and whether a write took place, since a needless
// write would notify observers.
TEST_F(EnvironmentTest, TheOfflineSettingIsSwitchedOffOnlyWhenOnAndUnavailable) {
  using translationkit::DialectKey;
  struct Case {
    std::optional<foundationkit::DefaultsValue> stored;
    bool translator;
    std::optional<foundationkit::DefaultsValue> after;
    int notices;
  };
  // Just the first row writes: the setting is on, no translator exists, so it becomes false with
  // one notice. An absent value stays absent and is not turned into false, and the string "yes" is
  // left alone because it does not count as on.
  const std::vector<Case> cases = {
      {true, false, false, 1},  {true, true, true, 0},
      {false, false, false, 0}, {std::nullopt, false, std::nullopt, 0},
      {"yes", false, "yes", 0},
  };
  for (const Case& c : cases) {
    ScopedTestEnvironment scoped;
    Environment& environment = scoped.environment();
    Environment::setOfflineTranslatorLookup(
        [&](const translationkit::DialectPair&) { return c.translator; });
    auto& dialects = environment.dialects();
    dialects.saveDialectSelection(*dialects.dialectForKey(DialectKey::en_us),
                                  *dialects.dialectForKey(DialectKey::es_es),
                                  TranslationApp::stilora);
    auto& local = environment.settings().local();
    local.removeObject(LocalSettingsKey::offlineTranslation);
    if (c.stored) local.saveObject(*c.stored, LocalSettingsKey::offlineTranslation);
    // Added after the setup has written its value, so it counts only the writes of the call under
    // test.
    auto spy = std::make_shared<foundationkit::testing::LocalSpy>();
    local.addObserver(spy);
    environment.updateOfflineTranslationSettingIfNeeded(TranslationApp::stilora);
    EXPECT_EQ(local.objectForKey(LocalSettingsKey::offlineTranslation), c.after);
    EXPECT_EQ(static_cast<int>(spy->keys.size()), c.notices);
  }
  Environment::setOfflineTranslatorLookup(nullptr);
}

// Follows a dialect's speech configuration through three states: nothing stored, stored for a
// source the dialect lacks, and stored for the other of two sources.
TEST_F(EnvironmentTest, ConfigurationFallsBackToTheOneStoredWithoutASource) {
  using translationkit::Dialect;
  using translationkit::Voice;
  ScopedTestEnvironment scoped;
  Environment& environment = scoped.environment();
  // Finds the first dialect whose voices have exactly the wanted mix of sources, which keeps the
  // test independent of particular dialects. Dialects without voices are skipped, and none is
  // returned if nothing fits, hence the assertions after each call.
  auto withSources = [](bool online, bool offline) -> std::optional<Dialect> {
    for (const Dialect& dialect : Dialect::dialects()) {
      if (!dialect.voices()) continue;
      auto has = [&](Voice::Source source) {
        return std::any_of(dialect.voices()->begin(), dialect.voices()->end(),
                           [&](const Voice& voice) { return voice.provider.source() == source; });
      };
      if (has(Voice::Source::online) == online && has(Voice::Source::offline) == offline)
        return dialect;
    }
    return std::nullopt;
  };

  // Only online voices: asked for an offline one, the store has none of its
  // own, so the answer is the one for no particular source.
  const std::optional<Dialect> onlineOnly = withSources(true, false);
  ASSERT_TRUE(onlineOnly);
  // With nothing stored, the answer is the dialect's first voice at the default speed.
  const Dialect::Configuration fallback{onlineOnly->key(), onlineOnly->voices()->front(),
                                        Voice::defaultSpeed};
  EXPECT_EQ(environment.configuration(Voice::Source::offline, *onlineOnly), fallback);
  // Takes the last voice and a speed of its own, to be told apart from the default answer.
  const Dialect::Configuration stored{onlineOnly->key(), onlineOnly->voices()->back(), 0.8};
  environment.setConfiguration(stored, *onlineOnly);
  EXPECT_EQ(environment.configuration(Voice::Source::offline, *onlineOnly), stored);
  EXPECT_EQ(environment.configuration(Voice::Source::online, *onlineOnly), stored);
  // Storing none removes the entry, so the default answer comes back.
  environment.setConfiguration(std::nullopt, *onlineOnly);
  EXPECT_EQ(environment.configuration(Voice::Source::offline, *onlineOnly), fallback);

  // Both kinds: the answer for the asked source comes first.
  const std::optional<Dialect> both = withSources(true, true);
  ASSERT_TRUE(both);
  const auto online =
      std::find_if(both->voices()->begin(), both->voices()->end(),
                   [](const Voice& v) { return v.provider.source() == Voice::Source::online; });
  // Stores an online voice at speed 0.3 for a dialect that has offline voices too.
  environment.setConfiguration(Dialect::Configuration{both->key(), *online, 0.3}, *both);
  // Asked for an offline voice, the environment does not return the stored online one: it answers
  // with an offline voice, but at the speed 0.3 that was just stored.
  const auto offline = environment.configuration(Voice::Source::offline, *both);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->voice.provider.source(), Voice::Source::offline);
  EXPECT_EQ(offline->speed, 0.3);
}

// Two threads ask for the same missing key at once; one factory call must serve both.
TEST_F(EnvironmentTest, GetOrCreateFromTwoThreadsMakesOneInstance) {
  ScopedTestEnvironment scoped;
  AppExtensions& extensions = scoped.environment().appExtensions();
  std::atomic<int> made{0};
  // Start signal: both threads spin until it is set, so their requests overlap instead of running
  // one after the other.
  std::atomic<bool> go{false};
  auto factory = [&] {
    ++made;
    // Keeps the first maker busy while the other thread asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<std::string>("store");
  };
  // Each thread writes its own element and the main thread reads them after joining, so the array
  // needs no lock.
  std::shared_ptr<std::string> results[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      while (!go) std::this_thread::yield();
      // The index is captured by value because the loop variable changes while the threads run.
      results[i] =
          extensions.getOrCreate<std::shared_ptr<std::string>>("userDictionaryStore", factory);
    });
  go = true;
  for (auto& thread : threads) thread.join();
  // The second thread did not run the factory during the 20 ms the first one spent in it; it
  // received the finished value.
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0], results[1]);
  // A cast from `std::any` needs the exact stored type, here the shared pointer and not the string
  // it points to.
  EXPECT_EQ(std::any_cast<std::shared_ptr<std::string>>(*extensions.value("userDictionaryStore")),
            results[0]);
}

// Covers the table without threads: an existing value, a wrong type, removal and a factory that
// throws.
TEST(AppExtensions, SetValueRemoveAndFailedFactories) {
  AppExtensions extensions;
  EXPECT_FALSE(extensions.value("k"));
  extensions.set("k", 3);
  // The existing 3 wins; the factory that would return 4 is not used.
  EXPECT_EQ(extensions.getOrCreate<int>("k", [] { return 4; }), 3);
  // The entry holds an int, so asking for it as a string throws instead of replacing it.
  EXPECT_THROW(extensions.getOrCreate<std::string>("k", [] { return std::string(); }),
               std::bad_any_cast);
  extensions.remove("k");
  EXPECT_FALSE(extensions.value("k"));

  // The lambda names its return type because a body that only throws would otherwise be deduced as
  // returning void.
  EXPECT_THROW(extensions.getOrCreate<int>("t", []() -> int { throw std::runtime_error("no"); }),
               std::runtime_error);
  // A failed factory leaves no entry behind, so the next request starts anew and gets its 5.
  EXPECT_FALSE(extensions.value("t"));
  EXPECT_EQ(extensions.getOrCreate<int>("t", [] { return 5; }), 5);
}

// A null result counts as made. This matters for the favourites, which are null when the app names
// no file: the factory must not run again on each read.
TEST(LazySlot, AnAbsentValueIsMadeOnce) {
  int asked = 0;
  LazySlot<std::shared_ptr<int>> favorites([&] {
    ++asked;
    return std::shared_ptr<int>();
  });
  EXPECT_FALSE(favorites.isMade());
  EXPECT_EQ(favorites.get(), nullptr);
  EXPECT_EQ(favorites.get(), nullptr);
  // Two reads returned null, yet the factory ran once.
  EXPECT_EQ(asked, 1);
  // Replaces the null that was made, without asking the factory again: the count stays at 1.
  favorites.set(std::make_shared<int>(7));
  EXPECT_EQ(*favorites.get(), 7);
  EXPECT_EQ(asked, 1);
}

// The read runs in a child process, so the stop ends that child and not the test run; the text is
// matched against what it wrote to standard error.
TEST(EnvironmentDeathTest, ReadingBeforeStartUpStopsWithAMessage) {
  // An earlier test may have left an environment in place, which would let the read succeed.
  Environment::set(nullptr);
  EXPECT_DEATH(Environment::current(), "read before start-up");
}

}  // namespace
}  // namespace sharedappkit

namespace sharedappkit {
namespace {

// The environment asks the installed language packs.
TEST_F(EnvironmentTest, OfflineTranslationFollowsTheInstalledPacks) {
  using translationkit::DialectKey;
  using translationkit::LanguagePack;
  // The tracking name puts the two languages in the opposite order to the pack's folder,
  // "en-de-v5".
  EXPECT_EQ(trackableName(LanguagePack::en_de()), "de-en");
  write(home.path() / "app" / "Info.json",
        nlohmann::json{{"CFBundleIdentifier", "com.quorvex.stilora.ios"}}.dump());
  ScopedEnvironment bundle("STILORA_BUNDLE", (home.path() / "app").string());
  Environment::setApp(std::nullopt);
  // Uses the real start-up path and installs no lookup of its own, so the answers below follow
  // from the pack files on disk.
  Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
  Environment& environment = *Environment::current();
  auto& dialects = environment.dialects();
  dialects.saveDialectSelection(*dialects.dialectForKey(DialectKey::de),
                                *dialects.dialectForKey(DialectKey::en_us),
                                TranslationApp::stilora);
  environment.settings().local().saveObject(true, LocalSettingsKey::offlineTranslation);

  // Lies under the temporary home's pack directory, so packs are installed and removed without
  // touching real ones.
  const fs::path pack = *LanguagePack::languagePacksDirectoryURL() / "en-de-v5";
  // Writes the six files with placeholder content, so what counts here is that they exist. The
  // cache is cleared afterwards because an answer found before the files were written could
  // otherwise persist.
  auto install = [&] {
    for (const char* file : {"en_de.pb", "de_en.pb", "en_de_en.vocab", "en_de_de.vocab",
                             "de_en_de.vocab", "de_en_en.vocab"})
      write(pack / file);
    LanguagePack::clearTranslatorConfigCache();
  };
  install();
  // The selected pair runs from `de` to `en_us`, and the one pack serves it.
  EXPECT_TRUE(environment.isOfflineTranslationAvailableAndEnabled(TranslationApp::stilora));

  // The files are deleted behind the pack code's back, so the test has to clear the cache itself
  // before the change shows.
  fs::remove_all(pack);
  LanguagePack::clearTranslatorConfigCache();
  EXPECT_FALSE(environment.isOfflineTranslationAvailableAndEnabled(TranslationApp::stilora));

  // Removed through the pack manager, the answer goes at once.
  install();
  // Asked again on purpose: the positive answer is fresh when the manager removes the pack.
  ASSERT_TRUE(environment.isOfflineTranslationAvailableAndEnabled(TranslationApp::stilora));
  translationkit::LanguagePackManager::create(TranslationApp::stilora,
                                              foundationkit::testing::testDeviceInfo())
      ->remove(LanguagePack::en_de());
  EXPECT_FALSE(fs::exists(pack));
  // This time no cache is cleared by the test; removal through the manager has to take care of
  // that.
  EXPECT_FALSE(environment.isOfflineTranslationAvailableAndEnabled(TranslationApp::stilora));
  Environment::setOfflineTranslatorLookup(nullptr);
}

}  // namespace
}  // namespace sharedappkit

namespace sharedappkit {
namespace {

// The speech service's settings come from the deployment's configuration:
// the secure host's speech path and the redacted salt; answers are cached.
TEST(EnvironmentSpeech, OnlineSpeechConfigurationFromTheDeployment) {
  // Declared before the configuration that lives in its folder, and therefore destroyed after it.
  platform::files::testing::TemporaryHome home;
  // The keys are read once per process: these are the dummy keys of the
  // start-up log test, so either test may read them first.
  foundationkit::testing::ScopedConfiguration configuration(
      home.path() / "config", {{"api", {{"secureHost", "speech.stilora.test"}}},
                               {"global",
                                {{"speechAsrApiId", "DUMMY-ID-4f1c"},
                                 {"speechAsrApiKey", "DUMMY-KEY-9e2d"},
                                 {"quorvexTTSChecksumSalt", "DUMMY-SALT-77"}}}});
  const auto speech = Environment::onlineSpeechConfiguration();
  // The configuration supplies only the host "speech.stilora.test"; the scheme and the path
  // "/v3/speak" are added to it.
  EXPECT_EQ(speech.url(), "https://speech.stilora.test/v3/speak");
  EXPECT_EQ(speech.checksumSalt(), "DUMMY-SALT-77");
  EXPECT_TRUE(speech.allowOfflineCaching());

  // The environment's trigger control speaks with the same settings.
  Environment::initCurrentEnvironment(foundationkit::testing::testDeviceInfo());
  // A reference into the current environment, valid only while that environment stays current; the
  // same holds for the configuration read through it.
  const auto& controller = Environment::current()->textToSpeech();
  ASSERT_TRUE(controller);
  const auto& made = controller->synthesizer()->quorvexConfiguraiton();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->url(), "https://speech.stilora.test/v3/speak");
  EXPECT_EQ(made->checksumSalt(), "DUMMY-SALT-77");
  EXPECT_TRUE(made->allowOfflineCaching());
  EXPECT_EQ(controller->synthesizer()->application(), Environment::current()->translationApp());
  // Comes last because it may destroy the environment that the references above point into.
  Environment::set(nullptr);
}

}  // namespace
}  // namespace sharedappkit
