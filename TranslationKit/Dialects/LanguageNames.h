#pragma once

#include <string>
#include <string_view>

#include "TranslationKit/Dialects/LanguageKey.h"

namespace translationkit {

// Display names of languages and dialects come from a table the module
// carries: for each of 25 interface languages, a name for every language
// and dialect key (plus "zh-CN_short", "zh-TW_short" and two headings).

// The language the program's own texts are shown in: the first of the
// running bundle's preferred localizations, or "en" when it has none. Read
// at each call, so names follow a change of localization.
std::string interfaceLanguage();

// The name of `key` in the interface language `languageKey`; "English"
// counts as "en". A language outside the table, or a key its column lacks,
// gives `key` itself.
std::string languageLocalizationForKey(std::string_view key, std::string_view languageKey);

// The short name of a language ("Chinese (S)" for zh-CN, "Chinese (T)" for
// zh-TW, the plain name for the others) in the current interface language,
// or in the one given.
std::string shortLanguageLocalization(LanguageKey key);
std::string shortLanguageLocalization(LanguageKey key, std::string_view interfaceLanguage);

// The embedded table as JSON text: an object of interface languages, each an
// object from name key to name.
std::string_view languageNamesJson();

}  // namespace translationkit
