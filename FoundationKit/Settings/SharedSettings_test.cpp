/*
 * Runs tables of cases against real stores, one for the keyboard options and one for the device
 * identifier. Each case opens a suite with a numbered name of its own, so values saved in one do
 * not show up in the next. The option cases share a spy that records the keys it is told about, in
 * order, which lets them check both the stored value and the notices. The identifier cases also
 * fill the standard suite, which the whole loop shares.
 */
#include "FoundationKit/Settings/SharedSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FoundationKit/Settings/DeviceSettings.h"
#include "FoundationKit/Settings/testing/SettingsSpies.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

using Key = SharedSettings::Key;
using testing::SharedSpy;

class SharedSettingsTest : public ::testing::Test {
 public:
  platform::files::testing::TemporaryHome home{"org.stilora.shared-tests"};
  std::shared_ptr<SharedSpy> spy = std::make_shared<SharedSpy>();
};

TEST_F(SharedSettingsTest, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(SharedSettings&, SharedSpy&)> run;
  };
  const std::vector<Case> cases = {
      {"defaults per context on an empty suite",
       [](SharedSettings& store, SharedSpy&) {
         EXPECT_EQ(store.keyboardTheme(), "OS");
         for (TranslationApp app : TranslationApps::allCases())
           EXPECT_EQ(store.keyboardLanguage(app), "en") << toString(app);
         // "de" comes from the getter's fallback, in either letter case. The other contexts never
         // look at the language code, so German gives "qwerty" there.
         EXPECT_EQ(store.keyboardLayout("de", TranslationApp::stilora), "de");
         EXPECT_EQ(store.keyboardLayout("DE", TranslationApp::stilora), "de");
         EXPECT_EQ(store.keyboardLayout("en", TranslationApp::stilora), "qwerty");
         EXPECT_EQ(store.keyboardLayout("de", TranslationApp::keyboard), "qwerty");
         EXPECT_EQ(store.keyboardLayout("de", TranslationApp::message), "qwerty");
       }},
      {"layouts are stored under the context's key",
       [](SharedSettings& store, SharedSpy& spy) {
         // Saved as "DE" and read back as "de": both resolve to the German key.
         store.setKeyboardLayout("qwertz", "DE", TranslationApp::stilora);
         EXPECT_EQ(store.objectForKey(Key::stiloraKeyboardLayoutGerman), DefaultsValue("qwertz"));
         EXPECT_EQ(store.keyboardLayout("de", TranslationApp::stilora), "qwertz");
         store.setKeyboardLayout("azerty", "fr", TranslationApp::stilora);
         EXPECT_EQ(store.objectForKey(Key::keyboardLayout), DefaultsValue("azerty"));
         // The message context has one layout for all languages, so what was saved for "es" is
         // read for "en".
         store.setKeyboardLayout("dvorak", "es", TranslationApp::message);
         EXPECT_EQ(store.keyboardLayout("en", TranslationApp::message), "dvorak");
         EXPECT_EQ(spy.keys, (std::vector<Key>{Key::stiloraKeyboardLayoutGerman,
                                               Key::keyboardLayout, Key::messagesKeyboardLayout}));
       }},
      {"setKeyboardLanguage for this product leaves the general key",
       [](SharedSettings& store, SharedSpy& spy) {
         store.setKeyboardLanguage("de", TranslationApp::stilora);
         EXPECT_EQ(store.objectForKey("settings.stilorakeyboardlanguage"), DefaultsValue("de"));
         EXPECT_EQ(spy.keys, std::vector<Key>{Key::stiloraKeyboardLanguage});
         EXPECT_EQ(store.keyboardLanguage(TranslationApp::stilora), "de");
         EXPECT_EQ(store.keyboardLanguage(TranslationApp::main), "en");
         // Nobody saved this; "en" is the registered value showing through.
         EXPECT_EQ(store.objectForKey(Key::keyboardLanguage), DefaultsValue("en"));
       }},
      {"read defaults of options without registered values",
       [](SharedSettings& store, SharedSpy&) {
         EXPECT_EQ(store.keyboardMessageStyle(), "translation");
         // Empty because nothing is registered, which shows that "translation" came from the
         // getter.
         EXPECT_FALSE(store.objectForKey(Key::keyboardMessageStyle));
         EXPECT_TRUE(store.stiloraLiveTextCheck());
         EXPECT_FALSE(store.stiloraHapticFeedback());
         EXPECT_TRUE(store.stiloraKeyboardEnglishEnabled());
         // The caller's 7 is returned because the key has neither a saved nor a registered value.
         EXPECT_EQ(store.integerForKey(Key::stiloraNumberOfAppliedCorrections, 7), 7);
       }},
      {"removeAll resets its own list only and tells nobody",
       [](SharedSettings& store, SharedSpy& spy) {
         store.setStiloraClickSounds(false);
         store.setKeyboardTheme("dark");
         store.setStiloraAutocompletionLevel(3);
         // Drops the notices of the three saves above, so anything recorded from here on would
         // come from removeAll().
         spy.keys.clear();
         EXPECT_TRUE(store.removeAll());
         // False proves that the saved value survived, since a cleared key would read true.
         EXPECT_FALSE(store.stiloraClickSounds());
         EXPECT_EQ(store.keyboardTheme(), "OS");
         EXPECT_EQ(store.stiloraAutocompletionLevel(), 3);
         EXPECT_TRUE(spy.keys.empty());
       }},
      {"the secure connection option keeps its key and default",
       [](SharedSettings& store, SharedSpy&) {
         EXPECT_EQ(store.objectForKey("settings.ssl"), DefaultsValue(true));
         EXPECT_TRUE(store.secureConnection());
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<SharedSettings>("group.shared.case" + std::to_string(n++));
    // The spy outlives each case, so the previous case's keys must go first.
    spy->keys.clear();
    store->addObserver(spy);
    c.run(*store, *spy);
  }
}

// A device whose vendor identifier the test chooses.
struct FixedDevice : Device {
  std::optional<Uuid> vendor;
  std::optional<Uuid> identifierForVendor() const override { return vendor; }
  std::string modelName() const override { return "x86_64"; }
  std::string operatingSystemName() const override { return "Test 1"; }
  std::string name() const override { return "test"; }
};

TEST_F(SharedSettingsTest, DeviceIdentifier) {
  const std::string version4 =
      "^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$";
  auto noVendor = std::make_shared<FixedDevice>();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> standardBefore;
    std::optional<std::string> vendor;
    std::optional<std::string> expected;  // absent: a random version-4 identifier
  };
  const std::vector<Case> cases = {
      {"random when the device has no vendor identifier", {}, std::nullopt, std::nullopt},
      {"the vendor identifier in canonical form",
       {},
       "0f8fad5b-d9cb-469f-a165-70867728950e",
       "0F8FAD5B-D9CB-469F-A165-70867728950E"},
      {"a legacy identifier moves over",
       {{"device.watchosidentifer", "watch-id"}},
       "0f8fad5b-d9cb-469f-a165-70867728950e",
       "watch-id"},
      {"the first legacy key wins",
       {{"device.osxidentifer", "mac-id"}, {"device.iosidentifier", "phone-id"}},
       std::nullopt,
       "phone-id"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto standard = UserDefaults::standard();
    for (const auto& [key, value] : c.standardBefore) standard->set(key, DefaultsValue(value));
    auto device = std::make_shared<FixedDevice>();
    // Stays empty when the case gives no vendor, which leads to a random identifier unless a
    // legacy one exists.
    if (c.vendor) device->vendor = Uuid::parse(*c.vendor);
    auto store = UserDefaults::open("group.device.case" + std::to_string(n++));
    ASSERT_TRUE(store);

    DeviceSettings settings(store, device);
    // Checked before gudid() is called, so the move has to happen in the constructor. All three
    // legacy keys must go, even one that lost: with "mac-id" and "phone-id" present, "phone-id" is
    // kept and both old entries disappear. An entry left behind would also leak into later cases
    // through the shared standard suite.
    if (!c.standardBefore.empty()) {
      for (const char* legacy :
           {"device.iosidentifier", "device.watchosidentifer", "device.osxidentifer"})
        EXPECT_FALSE(standard->object(legacy)) << legacy;
      EXPECT_EQ(store->object("device.identifier"), DefaultsValue(*c.expected));
    }
    std::string id = settings.gudid();
    if (c.expected) {
      EXPECT_EQ(id, *c.expected);
    } else {
      // A random identifier cannot be predicted, so its shape is checked: a 4 opens the third
      // group and 8, 9, A or B the fourth.
      EXPECT_THAT(id, ::testing::MatchesRegex(version4));
    }
    EXPECT_EQ(settings.gudid(), id);
    // This second object over the same store has no vendor to ask, so an equal result must come
    // from the saved identifier.
    EXPECT_EQ(DeviceSettings(store, noVendor).gudid(), id);
    EXPECT_EQ(store->object("device.identifier"), DefaultsValue(id));
  }
}

}  // namespace
}  // namespace foundationkit
