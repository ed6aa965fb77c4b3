#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"

namespace translationkit {
class DialectDataSource;
}

namespace stilora {

// One language the translate bar can translate from: its dialect, the
// language code that names its key layout folder, and the layout's name.
struct SupportedLanguageForTranslation {
  translationkit::Dialect dialect;
  std::string key;
  std::string keyboardLayout;

  // The translation languages of the data source, in its order, without
  // the keyboard's own language.
  static std::vector<SupportedLanguageForTranslation> supportedLanguages(
      translationkit::DialectDataSource& dialects, std::string_view keyboardLanguage);
  // Over the app environment's data source and shared settings.
  static std::vector<SupportedLanguageForTranslation> supportedLanguages();
};

// The language codes that can be a translation source.
extern const std::array<std::string_view, 61> translationLanguageCodes;

// The key layout to type a translation source language with.
std::string keyboardLayoutForTranslation(std::string_view languageCode);

// The source language to start with: the user's first preferred language
// when it is a translation language other than the keyboard's, else "es"
// for an English keyboard and "en" for any other. Only the preferred
// language's primary subtag counts, so "fil-PH" never turns into Finnish.
std::string defaultSourceLanguageCode(std::string_view keyboardLanguage,
                                      const std::vector<std::string>& preferredLanguages);

}  // namespace stilora
