/*
 * Maps the keyboard's languages to their codes, dialects and settings flags, and works out which
 * language is in effect. One constant table answers the free functions. The manager combines it
 * with the shared settings, which it fetches anew for each question and does not cache. Asking for
 * the current language can also write: an unusable stored code is replaced by the first enabled
 * language.
 */
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"

#include <array>

#include "SharedAppKit/Environment/Environment.h"
#include "TranslationKit/Dialects/Dialect.h"

namespace stilora {
namespace {

using foundationkit::SharedSettingsKey;
using foundationkit::TranslationApp;
using translationkit::DialectKey;

struct Row {
  KeyboardLanguage language;
  std::string_view code;
  std::string_view textCheckerLanguage;
  DialectKey dialect;
  std::string_view fallbackName;
  SharedSettingsKey flag;
  bool enabledByDefault;
};

// The rows must stand in the order of the enum, because rowOf uses the enum value as the index:
// german is 1 and so reads the second row.
constexpr std::array<Row, 3> kRows{{
    {KeyboardLanguage::english, "en", "en_US", DialectKey::en_us, "American English",
     SharedSettingsKey::stiloraKeyboardEnglishEnabled, true},
    {KeyboardLanguage::german, "de", "de_DE", DialectKey::de, "German",
     SharedSettingsKey::stiloraKeyboardGermanEnabled, false},
    {KeyboardLanguage::spanish, "es", "es_ES", DialectKey::es_es, "Spanish",
     SharedSettingsKey::stiloraKeyboardSpanishEnabled, false},
}};

const Row& rowOf(KeyboardLanguage language) { return kRows[static_cast<std::size_t>(language)]; }

}  // namespace

std::string_view toString(KeyboardLanguage language) { return rowOf(language).code; }

template <>
std::optional<KeyboardLanguage> fromString<KeyboardLanguage>(std::string_view rawValue) {
  for (const Row& row : kRows) {
    if (row.code == rawValue) return row.language;
  }
  return std::nullopt;
}

std::string_view textCheckerLanguage(KeyboardLanguage language) {
  return rowOf(language).textCheckerLanguage;
}

std::string displayName(KeyboardLanguage language, const translationkit::DialectTable& dialects) {
  const Row& row = rowOf(language);
  if (const auto* dialect = dialects.find(row.dialect)) return dialect->localizedDialectName();
  return std::string(row.fallbackName);
}

std::string displayName(KeyboardLanguage language) {
  return displayName(language, translationkit::Dialect::dialects());
}

SharedSettingsKey enabledFlagKey(KeyboardLanguage language) { return rowOf(language).flag; }

bool isEnabled(KeyboardLanguage language, const foundationkit::SharedSettings& settings) {
  const Row& row = rowOf(language);
  // A missing value and one that is not a Boolean both fall through to the default, so the string
  // "yes" does not enable Spanish.
  if (auto stored = settings.objectForKey(row.flag)) {
    if (auto flag = stored->asBool()) return *flag;
  }
  return row.enabledByDefault;
}

KeyboardLanguageManager::KeyboardLanguageManager(SettingsSource settings)
    : settings_(std::move(settings)) {}

KeyboardLanguageManager& KeyboardLanguageManager::shared() {
  // Never destroyed: the predictions queue may still ask during exit.
  static KeyboardLanguageManager* manager = new KeyboardLanguageManager([] {
    // Looked up at every call, so a new current environment takes effect even though the manager
    // itself is built once.
    auto environment = sharedappkit::Environment::current();
    // Shares ownership of the settings, which the environment holds.
    return std::shared_ptr<foundationkit::SharedSettings>(environment->settingsPointer(),
                                                          &environment->settings().shared());
  });
  return *manager;
}

const std::vector<KeyboardLanguage>& KeyboardLanguageManager::availableLanguages() const {
  static const std::vector<KeyboardLanguage> languages = {
      KeyboardLanguage::english, KeyboardLanguage::german, KeyboardLanguage::spanish};
  return languages;
}

// With "de" stored but German disabled, English is returned and "de" stays. With "fr" stored,
// English off and Spanish on, Spanish is returned and "es" replaces "fr".
KeyboardLanguage KeyboardLanguageManager::currentLanguage() const {
  // Kept in a local because the reference below is valid only while something owns the settings; a
  // temporary pointer would be gone after its own statement.
  auto settingsPointer = settings_();
  foundationkit::SharedSettings& settings = *settingsPointer;
  auto raw = settings.objectForKey(SharedSettingsKey::stiloraKeyboardLanguage);
  std::optional<std::string> storedCode = raw ? raw->asString() : std::nullopt;
  // Nothing stored reads as English.
  auto stored = fromString<KeyboardLanguage>(storedCode.value_or("en"));
  // Testing `stored` alone would not do: with nothing stored the default "en" parses too, and
  // would pass for the user's choice.
  const bool userChoice = storedCode && stored;
  if (stored && isEnabled(*stored, settings)) return *stored;
  for (KeyboardLanguage language : availableLanguages()) {
    if (!isEnabled(language, settings)) continue;
    // A disabled choice stays stored: reading must not undo what the user
    // picked. Only an unusable value (or none) gets the fallback written.
    if (!userChoice) setCurrentLanguage(language);
    return language;
  }
  // Reached when no language is enabled. Nothing is written, so the stored code survives whatever
  // it is.
  return KeyboardLanguage::english;
}

std::string KeyboardLanguageManager::currentLanguageCode() const {
  return std::string(toString(currentLanguage()));
}

// Can be empty, although currentLanguage still answers English in that case.
std::vector<KeyboardLanguage> KeyboardLanguageManager::enabledLanguages() const {
  auto settingsPointer = settings_();
  foundationkit::SharedSettings& settings = *settingsPointer;
  std::vector<KeyboardLanguage> enabled;
  for (KeyboardLanguage language : availableLanguages()) {
    if (isEnabled(language, settings)) enabled.push_back(language);
  }
  return enabled;
}

bool KeyboardLanguageManager::isCurrentLanguage(KeyboardLanguage language) const {
  // Goes through currentLanguage, so this question can write the fallback as well.
  return currentLanguage() == language;
}

// Stores the code without looking at the flag: a disabled language is accepted here and takes
// effect once it is enabled.
void KeyboardLanguageManager::setCurrentLanguage(KeyboardLanguage language) const {
  settings_()->saveObject(std::string(toString(language)),
                          SharedSettingsKey::stiloraKeyboardLanguage);
}

}  // namespace stilora
