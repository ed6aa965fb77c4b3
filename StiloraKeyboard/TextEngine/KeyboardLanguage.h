#pragma once
// The three languages the keyboard checks and predicts in, and which of them
// the user has enabled and chosen (shared with the container app through the
// shared settings).
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Settings/SharedSettings.h"
#include "TranslationKit/Dialects/DialectTable.h"

namespace stilora {

enum class KeyboardLanguage { english, german, spanish };

// The language code: "en", "de", "es".
std::string_view toString(KeyboardLanguage language);

// Exact match of a language code: fromString<KeyboardLanguage>("de").
template <typename E>
requires std::same_as<E, KeyboardLanguage> std::optional<E> fromString(std::string_view rawValue);
template <>
std::optional<KeyboardLanguage> fromString<KeyboardLanguage>(std::string_view rawValue);

// The spell checker's language: "en_US", "de_DE", "es_ES".
std::string_view textCheckerLanguage(KeyboardLanguage language);

// The localized name of the language's dialect in `dialects`; "American
// English", "German" or "Spanish" when the table lacks it.
std::string displayName(KeyboardLanguage language, const translationkit::DialectTable& dialects);
std::string displayName(KeyboardLanguage language);

// The shared-settings flag that enables the language.
foundationkit::SharedSettingsKey enabledFlagKey(KeyboardLanguage language);
// A stored Boolean under the flag decides; otherwise English counts as
// enabled and the others as disabled. Read at every call.
bool isEnabled(KeyboardLanguage language, const foundationkit::SharedSettings& settings);

class KeyboardLanguageManager {
 public:
  using SettingsSource = std::function<std::shared_ptr<foundationkit::SharedSettings>()>;

  // `settings` is asked at every question, so that changes made by the
  // container app count at once.
  explicit KeyboardLanguageManager(SettingsSource settings);

  // The process's manager, over the current environment's shared settings.
  static KeyboardLanguageManager& shared();

  // English, German, Spanish.
  const std::vector<KeyboardLanguage>& availableLanguages() const;

  // The language in effect: the stored one while it is enabled, else the
  // first enabled one, else English. A stored code that names no keyboard
  // language (or none stored) is replaced by that fallback; a stored language
  // that is merely disabled stays stored, so that the user's choice returns
  // when the language is enabled again.
  KeyboardLanguage currentLanguage() const;
  std::string currentLanguageCode() const;
  // The available languages that are enabled, in order.
  std::vector<KeyboardLanguage> enabledLanguages() const;
  // Whether `language` is the language in effect.
  bool isCurrentLanguage(KeyboardLanguage language) const;
  // Stores the language's code as the user's choice.
  void setCurrentLanguage(KeyboardLanguage language) const;

 private:
  SettingsSource settings_;
};

}  // namespace stilora
