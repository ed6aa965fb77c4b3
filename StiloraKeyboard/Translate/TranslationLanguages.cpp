/*
 * Decides which languages can be translated from, which key layout types each one, and which one
 * to start with. The code list gates both the default and the offered languages. The functions
 * work on their arguments alone, except the last overload, which fetches them from the current
 * environment.
 */
#include "StiloraKeyboard/Translate/TranslationLanguages.h"

#include <algorithm>

#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/Environment.h"
#include "TranslationKit/Dialects/DialectDataSource.h"

namespace stilora {

// The size must match the entries: missing ones would become empty views, and an empty code would
// then count as a language. Hebrew is listed as "iw", so "he" is not found.
const std::array<std::string_view, 61> translationLanguageCodes = {
    "af", "ar", "az", "bg", "bs", "ca", "ceb", "cs", "cy",  "da", "de", "en", "eo",
    "es", "et", "eu", "fi", "fr", "ga", "gl",  "ha", "hmn", "hr", "ht", "hu", "id",
    "is", "it", "iw", "jw", "la", "lt", "lv",  "mg", "mi",  "mk", "ms", "mt", "nl",
    "no", "ny", "pl", "pt", "ro", "ru", "sk",  "sl", "so",  "sq", "sr", "st", "su",
    "sv", "sw", "tl", "tr", "uk", "uz", "yi",  "yo", "zu"};

namespace {

bool isTranslationLanguage(std::string_view code) {
  return std::find(translationLanguageCodes.begin(), translationLanguageCodes.end(), code) !=
         translationLanguageCodes.end();
}

}  // namespace

// Any code without a special case gets "qwerty", even an unknown one. Icelandic does too, since
// the layout "is" serves "mk".
std::string keyboardLayoutForTranslation(std::string_view code) {
  static constexpr std::array<std::string_view, 12> ownLayouts = {
      "ar", "az", "bg", "da", "de", "fi", "iw", "ru", "sr", "sv", "uk", "yi"};
  if (std::find(ownLayouts.begin(), ownLayouts.end(), code) != ownLayouts.end())
    return std::string(code);
  // Macedonian's letters live in the layout named "is"; Turkish is Q.
  if (code == "mk") return "is";
  if (code == "tr") return "Q";
  return "qwerty";
}

std::string defaultSourceLanguageCode(std::string_view keyboard,
                                      const std::vector<std::string>& preferredLanguages) {
  if (!preferredLanguages.empty()) {
    const std::string& preferred = preferredLanguages.front();
    // Without a separator the search gives npos and substr keeps the whole string, so "fr" stays
    // "fr".
    const std::string_view primary =
        std::string_view(preferred).substr(0, preferred.find_first_of("-_"));
    if (isTranslationLanguage(primary) && primary != keyboard) return std::string(primary);
  }
  // Never equals the keyboard's language.
  return keyboard == "en" ? "es" : "en";
}

std::vector<SupportedLanguageForTranslation> SupportedLanguageForTranslation::supportedLanguages(
    translationkit::DialectDataSource& dialects, std::string_view keyboardLanguage) {
  std::vector<SupportedLanguageForTranslation> result;
  for (const translationkit::Dialect& dialect : dialects.languages()) {
    const std::string code(translationkit::rawValue(dialect.language()));
    if (!isTranslationLanguage(code) || code == keyboardLanguage) continue;
    result.push_back({dialect, code, keyboardLayoutForTranslation(code)});
  }
  return result;
}

std::vector<SupportedLanguageForTranslation> SupportedLanguageForTranslation::supportedLanguages() {
  const auto environment = sharedappkit::Environment::current();
  return supportedLanguages(
      environment->dialects(),
      environment->settings().shared().keyboardLanguage(foundationkit::TranslationApp::stilora));
}

}  // namespace stilora
