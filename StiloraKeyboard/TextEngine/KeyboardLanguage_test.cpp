/*
 * Checks how the stored language code and the three enable flags together decide the keyboard's
 * language, and what is left in the settings afterwards. The fixture gives a manager its own
 * settings object, which the tests also write and read directly, so both the answer and its side
 * effect can be seen. One test goes through the process-wide manager with changing environments,
 * and the last checks the constant table and the display names.
 */
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"

#include <gtest/gtest.h>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

using foundationkit::SharedSettings;
using foundationkit::SharedSettingsKey;
using Flag = std::optional<bool>;

// Members are built in the order declared and destroyed in reverse, so the home exists before the
// settings and outlives them. The manager's source returns the fixture's own settings object, so a
// value saved by a test counts at the manager's next answer.
class KeyboardLanguageTest : public ::testing::Test {
 public:
  platform::files::testing::TemporaryHome home{"org.stilora.keyboard-language-tests"};
  std::shared_ptr<SharedSettings> settings =
      std::make_shared<SharedSettings>("group.com.quorvex.stilora.tests");
  KeyboardLanguageManager manager{[this] { return settings; }};

  // An empty optional leaves its key as it is and does not clear it, so a caller that wants
  // "unset" has to remove the old values first.
  void store(std::optional<std::string> code, Flag english, Flag german, Flag spanish) {
    if (code) settings->saveObject(*code, SharedSettingsKey::stiloraKeyboardLanguage);
    const std::pair<SharedSettingsKey, Flag> flags[] = {
        {SharedSettingsKey::stiloraKeyboardEnglishEnabled, english},
        {SharedSettingsKey::stiloraKeyboardGermanEnabled, german},
        {SharedSettingsKey::stiloraKeyboardSpanishEnabled, spanish}};
    for (const auto& [key, flag] : flags) {
      if (flag) settings->saveObject(*flag, key);
    }
  }
  // Reads the settings directly, because asking the manager could itself write the fallback and
  // change what is being checked.
  std::optional<std::string> stored() const {
    auto value = settings->objectForKey(SharedSettingsKey::stiloraKeyboardLanguage);
    return value ? value->asString() : std::nullopt;
  }
};

TEST_F(KeyboardLanguageTest, CurrentLanguageFromStoredCodeAndFlags) {
  const auto en = KeyboardLanguage::english;
  const auto de = KeyboardLanguage::german;
  const auto es = KeyboardLanguage::spanish;
  using Languages = std::vector<KeyboardLanguage>;
  // storedAfter is the code expected once the manager has been asked; where it differs from
  // storedCode, the fallback was written.
  struct Case {
    std::string name;
    std::optional<std::string> storedCode;
    Flag english, german, spanish;
    KeyboardLanguage current;
    Languages enabled;
    std::optional<std::string> storedAfter;
  };
  // In "fr stored, English off" the German flag is unset and counts as disabled, so Spanish is the
  // first enabled language and "es" is written. In "en stored, English off" German takes effect,
  // but "en" names a real language and stays.
  const std::vector<Case> cases = {
      {"nothing stored, no flags", {}, {}, {}, {}, en, {en}, {}},
      {"de stored, German flag unset: the choice stays", "de", {}, {}, {}, en, {en}, "de"},
      {"de stored, German enabled", "de", {}, true, {}, de, {en, de}, "de"},
      {"fr stored: replaced by the first enabled", "fr", {}, true, {}, en, {en, de}, "en"},
      {"fr stored, English off", "fr", false, {}, true, es, {es}, "es"},
      {"nothing stored, English off: the fallback is written", {}, false, true, {}, de, {de}, "de"},
      {"en stored, English off", "en", false, true, true, de, {de, es}, "en"},
      {"all three off: English, nothing written", "es", false, false, false, en, {}, "es"},
      {"all off, nothing stored", {}, false, false, false, en, {}, {}},
      {"es stored and enabled", "es", true, false, true, es, {en, es}, "es"},
      {"a code in the wrong case names no language", "DE", {}, true, {}, en, {en, de}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one settings object, so the code and flags left by the previous case,
    // including a written fallback, are removed first.
    settings->removeObject(SharedSettingsKey::stiloraKeyboardLanguage);
    for (auto language : manager.availableLanguages())
      settings->removeObject(enabledFlagKey(language));
    store(c.storedCode, c.english, c.german, c.spanish);

    // This call comes first since it is the one that may write the fallback; stored() below then
    // sees its effect.
    EXPECT_EQ(manager.currentLanguage(), c.current);
    EXPECT_EQ(manager.currentLanguageCode(), toString(c.current));
    EXPECT_EQ(manager.enabledLanguages(), c.enabled);
    EXPECT_EQ(stored(), c.storedAfter);
    // The switcher marks the language in effect.
    for (auto language : manager.availableLanguages())
      EXPECT_EQ(manager.isCurrentLanguage(language), language == c.current);
  }
}

TEST_F(KeyboardLanguageTest, ChoosingALanguage) {
  manager.setCurrentLanguage(KeyboardLanguage::spanish);
  EXPECT_EQ(stored(), "es");
  // The same choice has to be visible through the settings' own accessor, not just under the raw
  // key.
  EXPECT_EQ(settings->keyboardLanguage(foundationkit::TranslationApp::stilora), "es");
  // Spanish is disabled by default: English is in effect, the choice kept.
  EXPECT_EQ(manager.currentLanguage(), KeyboardLanguage::english);
  // Setting the flag is enough to bring the kept choice back; the language is not chosen a second
  // time.
  settings->saveObject(true, SharedSettingsKey::stiloraKeyboardSpanishEnabled);
  EXPECT_EQ(manager.currentLanguage(), KeyboardLanguage::spanish);
  // A flag that is not a Boolean counts as missing.
  settings->saveObject(std::string("yes"), SharedSettingsKey::stiloraKeyboardSpanishEnabled);
  EXPECT_FALSE(isEnabled(KeyboardLanguage::spanish, *settings));
  // The word "no" is chosen against the default: English stays enabled, which shows that the
  // string is not read as a false flag.
  settings->saveObject(std::string("no"), SharedSettingsKey::stiloraKeyboardEnglishEnabled);
  EXPECT_TRUE(isEnabled(KeyboardLanguage::english, *settings));
}

// Each pass sets up a new environment with its own choice. A manager that held on to the settings
// of the first pass would fail in the second.
TEST(KeyboardLanguageManager, SharedManagerUsesTheCurrentEnvironment) {
  platform::files::testing::TemporaryHome home{"org.stilora.keyboard-language-tests"};
  for (const char* code : {"de", "es"}) {
    sharedappkit::testing::ScopedTestEnvironment environment;
    SharedSettings& settings = environment.environment().settings().shared();
    // German and Spanish are disabled by default, so without these flags the manager would answer
    // English in both passes.
    settings.saveObject(true, SharedSettingsKey::stiloraKeyboardGermanEnabled);
    settings.saveObject(true, SharedSettingsKey::stiloraKeyboardSpanishEnabled);
    auto language = *fromString<KeyboardLanguage>(code);
    KeyboardLanguageManager::shared().setCurrentLanguage(language);
    EXPECT_EQ(settings.keyboardLanguage(foundationkit::TranslationApp::stilora), code);
    EXPECT_EQ(KeyboardLanguageManager::shared().currentLanguage(), language);
  }
}

TEST(KeyboardLanguage, Table) {
  struct Case {
    KeyboardLanguage language;
    std::string code;
    std::string textChecker;
    std::string fallbackName;
  };
  const std::vector<Case> cases = {
      {KeyboardLanguage::english, "en", "en_US", "American English"},
      {KeyboardLanguage::german, "de", "de_DE", "German"},
      {KeyboardLanguage::spanish, "es", "es_ES", "Spanish"},
  };
  // An empty table lacks every dialect and so forces the fallback names, while the built-in table
  // below takes the path through the dialect's localized name.
  const translationkit::DialectTable empty;
  const translationkit::DialectTable builtIn = translationkit::buildDialectTable("en");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(toString(c.language), c.code);
    EXPECT_EQ(fromString<KeyboardLanguage>(c.code), c.language);
    EXPECT_EQ(textCheckerLanguage(c.language), c.textChecker);
    EXPECT_EQ(displayName(c.language, empty), c.fallbackName);
    // Checked only for not being empty, as the wording belongs to the dialect table; German is
    // compared with its dialect's own name after the loop.
    EXPECT_FALSE(displayName(c.language, builtIn).empty());
  }
  EXPECT_EQ(displayName(KeyboardLanguage::german, builtIn),
            builtIn.at(translationkit::DialectKey::de).localizedDialectName());
  // "en_US" is English's text checker language, not its code, so it must not parse, and neither
  // may an empty string.
  EXPECT_EQ(fromString<KeyboardLanguage>("en_US"), std::nullopt);
  EXPECT_EQ(fromString<KeyboardLanguage>(""), std::nullopt);
}

}  // namespace
}  // namespace stilora
