/*
 * Looks up display names in a JSON table embedded in the program, decoded once into nested maps
 * from interface language to name key to name. The short-name functions only choose a name key and
 * then go through the general lookup, which falls back to the key text. The interface language is
 * read from the running bundle on each call, while the decoded table stays for the rest of the
 * run.
 */
#include "TranslationKit/Dialects/LanguageNames.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "TranslationKit/Dialects/detail/LanguageNamesTable.h"
#include "platform/files/Bundle.h"

namespace translationkit {
namespace {

// Made at build time from resources/languages by tools/gen-language-names.
constexpr std::string_view kNamesJson =
#include "TranslationKit/Dialects/LanguageNamesJson.inc"
    ;

// Decoded on first use; the static's initialisation guard makes concurrent
// first lookups wait for one decode.
const detail::LanguageNamesTable& namesTable() {
  static const detail::LanguageNamesTable table = detail::decodeLanguageNames(kNamesJson);
  return table;
}

}  // namespace

namespace detail {

LanguageNamesTable decodeLanguageNames(std::string_view json) {
  const nlohmann::json parsed = nlohmann::json::parse(json);
  LanguageNamesTable decoded;
  // items() only refers to the object it walks, so `parsed` has to be a named local that outlives
  // the loop.
  for (const auto& [language, names] : parsed.items()) {
    NameColumn& column = decoded[language];
    column.reserve(names.size());
    for (const auto& [key, name] : names.items()) column.emplace(key, name.get<std::string>());
  }
  return decoded;
}

}  // namespace detail

std::string interfaceLanguage() {
  std::vector<std::string> localizations = platform::files::Bundle::main().preferredLocalizations();
  return localizations.empty() ? std::string("en") : std::move(localizations.front());
}

std::string languageLocalizationForKey(std::string_view key, std::string_view languageKey) {
  if (languageKey == "English") languageKey = "en";
  const detail::LanguageNamesTable& table = namesTable();
  if (auto column = table.find(languageKey); column != table.end()) {
    if (auto name = column->second.find(key); name != column->second.end()) return name->second;
  }
  return std::string(key);
}

std::string shortLanguageLocalization(LanguageKey key) {
  return shortLanguageLocalization(key, interfaceLanguage());
}

std::string shortLanguageLocalization(LanguageKey key, std::string_view interfaceLanguage) {
  std::string_view nameKey = rawValue(key);
  // The Chinese forms have short entries of their own: zh_tw in "de" looks up "zh-TW_short" and
  // gives "Chinesisch (trad.)".
  if (key == LanguageKey::zh_tw) nameKey = "zh-TW_short";
  if (key == LanguageKey::zh_cn) nameKey = "zh-CN_short";
  return languageLocalizationForKey(nameKey, interfaceLanguage);
}

std::string_view languageNamesJson() { return kNamesJson; }

}  // namespace translationkit
