/*
 * Exercises LocalSettings against real suites in a temporary home, with virtual time and two
 * recording observers. A table of cases covers registered defaults, change detection, counters,
 * reset and key removal; a separate test covers a file that isn't a database at the suite's path.
 * Each case builds a store, acts on it, then checks both the stored object and the keys the
 * observers heard. The spies are shared by the whole table, so their records are cleared before
 * each case and again after any set-up that saves.
 */
#include "FoundationKit/Settings/LocalSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "FoundationKit/Settings/testing/SettingsSpies.h"
#include "platform/defaults/Suite.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

using Key = LocalSettings::Key;
using platform::defaults::Date;
using testing::LocalSpy;

// Seconds since the epoch as a double, the same form in which installDate is stored. The clock is
// the virtual one, which moves on advance, so a reading taken just before a store is built can be
// compared for exact equality.
double wallSeconds() {
  return std::chrono::duration<double>(
             platform::dispatch::Clock::current().wallNow().time_since_epoch())
      .count();
}

// The fixture owns the spies through shared pointers, so they outlive the stores made in a case
// and can still be inspected afterwards.
class LocalSettingsTest : public platform::dispatch::testing::VirtualTimeTest {
 public:
  // A fresh suite per case; two spies observe it.
  std::shared_ptr<LocalSettings> makeStore(const std::string& suite) {
    auto store = std::make_shared<LocalSettings>(suite);
    // Observers join after construction, so the defaults written by the constructor can't show up
    // in their records.
    store->addObserver(first);
    store->addObserver(second);
    return store;
  }
  void expectNoCalls() {
    EXPECT_TRUE(first->keys.empty());
    EXPECT_TRUE(second->keys.empty());
  }
  // Compares the whole record, so a second call for the same key fails just as a wrong key does.
  void expectOneCall(Key key) {
    EXPECT_EQ(first->keys, std::vector<Key>{key});
    EXPECT_EQ(second->keys, std::vector<Key>{key});
  }

  platform::files::testing::TemporaryHome home{"org.stilora.local-tests"};
  std::shared_ptr<LocalSpy> first = std::make_shared<LocalSpy>();
  std::shared_ptr<LocalSpy> second = std::make_shared<LocalSpy>();
};

TEST_F(LocalSettingsTest, EdgeCases) {
  struct Case {
    const char* name;
    // The lambdas capture nothing and receive the fixture as an argument, which lets them reach
    // its spies and clock.
    std::function<void(LocalSettingsTest&, const std::string& suite)> run;
  };
  const std::vector<Case> cases = {
      {"registered defaults on an empty suite",
       [](LocalSettingsTest& t, const std::string& suite) {
         double created = wallSeconds();
         auto store = t.makeStore(suite);
         EXPECT_TRUE(store->pushNotifications());
         // The fallback passed in is 0, so a result of 1.0 can only come from the registered
         // default.
         EXPECT_EQ(store->doubleForKey(Key::speechVolume, 0), 1.0);
         EXPECT_EQ(store->integerForKey(Key::selectedTintColor), 5);
         EXPECT_EQ(store->objectForKey(Key::installDate), DefaultsValue(created));
         EXPECT_EQ(store->objectForKey(Key::stiloraAutocompletionLevel), DefaultsValue(1));
         // Empty text is a stored value here, distinct from an absent key.
         EXPECT_EQ(store->objectForKey(Key::userStoreCountry), DefaultsValue(""));
         t.expectNoCalls();
       }},
      {"a second store leaves every stored value",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         auto installed = store->objectForKey(Key::installDate);
         store->setPushNotifications(false);
         // An hour passes before the second store opens; had it registered the install date again,
         // the value would be 3600 higher.
         t.advance(3600);
         LocalSettings again(suite);
         EXPECT_EQ(again.objectForKey(Key::installDate), installed);
         EXPECT_FALSE(again.pushNotifications());
       }},
      {"read defaults without registered values",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         // This getter answers true although nothing is stored, so its default lives in the getter
         // and not in the suite.
         EXPECT_TRUE(store->stiloraClickSounds());
         EXPECT_FALSE(store->objectForKey(Key::stiloraClickSounds));
         EXPECT_FALSE(store->stiloraKeyboardEnglishEnabled());
         // Absent data reads as no value, while an absent array reads as an empty one.
         EXPECT_EQ(store->userEventRatingData(), std::nullopt);
         EXPECT_EQ(store->arrayForKey(Key::userEventRating), platform::defaults::Array{});
       }},
      {"saving the same Boolean tells nobody; a different one tells everyone once",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         EXPECT_TRUE(store->boolForKey(Key::pushNotifications));
         // The result tells whether the save counted as a change; observers are told only when it
         // did.
         EXPECT_FALSE(store->saveObject(true, Key::pushNotifications));
         t.expectNoCalls();
         EXPECT_TRUE(store->saveObject(false, Key::pushNotifications));
         t.expectOneCall(Key::pushNotifications);
         EXPECT_FALSE(store->pushNotifications());
       }},
      {"equal integers are unchanged; equal doubles and texts count as changed",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         // 5 is already the registered tint colour, so this save is no change.
         EXPECT_FALSE(store->saveObject(5, Key::selectedTintColor));
         // 1.0 is already stored too, yet a double isn't compared by value and the save is
         // reported.
         EXPECT_TRUE(store->saveObject(1.0, Key::speechVolume));
         EXPECT_TRUE(store->saveObject("", Key::userStoreCountry));
         // An integer over a stored double of the same value is a new object.
         EXPECT_TRUE(store->saveObject(1, Key::speechVolume));
         // Three of the four saves are heard, in order; the unchanged integer is missing.
         EXPECT_EQ(t.first->keys,
                   (std::vector<Key>{Key::speechVolume, Key::userStoreCountry, Key::speechVolume}));
       }},
      {"toggleBool on an absent key stores true and tells the observers",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         // An absent key counts as false, so the first toggle stores true and the second false.
         store->toggleBool(Key::stiloraNumbersRow);
         EXPECT_EQ(store->objectForKey(Key::stiloraNumbersRow), DefaultsValue(true));
         t.expectOneCall(Key::stiloraNumbersRow);
         store->toggleBool(Key::stiloraNumbersRow);
         EXPECT_FALSE(store->stiloraNumbersRow());
       }},
      {"incrementKey by 0 writes nothing; by 3 stores 3 and tells nobody",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         EXPECT_EQ(store->incrementKey(Key::keyboardUsedSeconds, 0), 0);
         // Adding 0 must not create the key, which would otherwise turn absent into a stored 0.
         EXPECT_FALSE(store->objectForKey(Key::keyboardUsedSeconds));
         EXPECT_EQ(store->incrementKey(Key::keyboardUsedSeconds, 3), 3);
         EXPECT_EQ(store->objectForKey(Key::keyboardUsedSeconds), DefaultsValue(3));
         // Counting bypasses the observers, unlike appLaunch in the next case.
         t.expectNoCalls();
       }},
      {"appLaunch stores 1 and tells the observers",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         store->appLaunch();
         EXPECT_EQ(store->appLaunches(), 1);
         t.expectOneCall(Key::appLaunches);
       }},
      {"removeAll keeps pack flags, restores defaults with a new install date",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         store->setLanguagePackInstalled("de-en");
         store->setPushNotifications(false);
         store->setStiloraKeyboardEnglishEnabled(true);
         // Drops what the set-up saves recorded, so the later check concerns removeAll alone.
         t.first->keys.clear();
         t.second->keys.clear();
         // A day's gap makes the new install date differ from the first by 86400, so keeping the
         // old one would fail.
         t.advance(86400);
         double reset = wallSeconds();
         EXPECT_TRUE(store->removeAll());
         t.expectNoCalls();
         EXPECT_TRUE(store->languagePackWasInstalledOnce("de-en"));
         // A pack that was not flagged still reads false, so the line above isn't met by a blanket
         // true.
         EXPECT_FALSE(store->languagePackWasInstalledOnce("fr-en"));
         EXPECT_TRUE(store->pushNotifications());
         // This key has no registered default, so the reset leaves it absent instead of storing
         // false.
         EXPECT_FALSE(store->objectForKey(Key::stiloraKeyboardEnglishEnabled));
         EXPECT_EQ(store->objectForKey(Key::installDate), DefaultsValue(reset));
       }},
      {"resetOnline turns offline translation on only when the flag is set",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         // With the flag absent, the call must neither change the setting nor tell anyone.
         store->resetOnlineBecauseOfOnlineFeatureIfNeeded();
         EXPECT_FALSE(store->offlineTranslation());
         t.expectNoCalls();
         store->saveObject(true, Key::offlineModeTurnedOffBecauseOfOnlineFeature);
         t.first->keys.clear();
         t.second->keys.clear();
         store->resetOnlineBecauseOfOnlineFeatureIfNeeded();
         EXPECT_TRUE(store->offlineTranslation());
         // The call reads the flag without clearing it, and only the offline setting is reported.
         EXPECT_TRUE(store->boolForKey(Key::offlineModeTurnedOffBecauseOfOnlineFeature));
         t.expectOneCall(Key::offlineTranslation);
       }},
      {"keys match their storage string exactly",
       [](LocalSettingsTest&, const std::string&) {
         EXPECT_EQ(fromString<Key>("settings.offlinetranslation"), Key::offlineTranslation);
         // Matching is case-sensitive: the capital T alone is enough to find no key.
         EXPECT_FALSE(fromString<Key>("settings.offlineTranslation"));
         EXPECT_FALSE(fromString<Key>("SETTINGS.OFFLINETRANSLATION"));
       }},
      {"an absent optional date removes the key, telling only when one was stored",
       [](LocalSettingsTest& t, const std::string& suite) {
         auto store = t.makeStore(suite);
         // Nothing was stored, so removing it is silent.
         store->setKeyboardLastLaunch(std::nullopt);
         t.expectNoCalls();
         // The half second checks that the fraction survives storage.
         store->setKeyboardLastLaunch(Date{1000.5});
         EXPECT_EQ(store->keyboardLastLaunch(), Date{1000.5});
         store->setKeyboardLastLaunch(std::nullopt);
         EXPECT_FALSE(store->objectForKey(Key::keyboardLastLaunch));
         // One entry is for storing the date and one for removing it.
         EXPECT_EQ(t.first->keys,
                   (std::vector<Key>{Key::keyboardLastLaunch, Key::keyboardLastLaunch}));
       }},
      {"a refused suite name works on the standard suite",
       [](LocalSettingsTest& t, const std::string&) {
         // The store stays usable after the refusal: suiteName is empty and the write below lands
         // in the standard suite.
         auto store = t.makeStore("../refused");
         EXPECT_FALSE(store->suiteName());
         store->setStiloraNumbersRow(true);
         EXPECT_EQ(UserDefaults::standard()->object("settings.stiloraNumbersRow"),
                   DefaultsValue(true));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first->keys.clear();
    second->keys.clear();
    // The counter gives case0, case1 and so on, so no case sees values left by an earlier one.
    c.run(*this, "group.local.case" + std::to_string(n++));
  }
}

TEST_F(LocalSettingsTest, ForeignFileAtTheSuitePathFallsBackAndStaysUnchanged) {
  auto container = platform::files::appGroupContainer("group.foreign");
  ASSERT_TRUE(container);
  auto folder = *container / "Library" / "Preferences";
  std::filesystem::create_directories(folder);
  auto file = folder / "group.foreign.sqlite";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // copy. The space after the last escape also ends it; a letter d there would be read as another
  // hex digit.
  std::ofstream(file) << "PK\x03\x04 definitely not SQLite";
  std::filesystem::copy_file(file, home.path() / "copy");

  auto store = makeStore("group.foreign");
  EXPECT_FALSE(store->suiteName());
  store->setOfflineTranslation(true);
  // A store without a suite name reads the standard suite, which shows where the write went.
  EXPECT_TRUE(LocalSettings(std::nullopt).offlineTranslation());
  // cmp exits with 0 only when both files hold the same bytes, so a single changed byte in the
  // foreign file fails.
  EXPECT_EQ(platform::files::testing::runCommand("cmp -s '" + file.string() + "' '" +
                                                 (home.path() / "copy").string() + "'")
                .status,
            0);
}

}  // namespace
}  // namespace foundationkit
