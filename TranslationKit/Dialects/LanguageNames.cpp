#include "TranslationKit/Dialects/LanguageNames.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "platform/files/Bundle.h"

namespace translationkit {
namespace {

// Made at build time from resources/languages by tools/gen-language-names.
constexpr std::string_view kNamesJson =
#include "TranslationKit/Dialects/LanguageNamesJson.inc"
    ;

// Looked up by string_view without copying the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
using Column = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
using NamesTable = std::unordered_map<std::string, Column, TextHash, std::equal_to<>>;

// Decoded on first use; the static's initialisation guard makes concurrent
// first lookups wait for one decode.
const NamesTable& namesTable() {
  static const NamesTable table = [] {
    NamesTable decoded;
    const nlohmann::json json = nlohmann::json::parse(kNamesJson);
    for (const auto& [language, names] : json.items()) {
      Column& column = decoded[language];
      column.reserve(names.size());
      for (const auto& [key, name] : names.items()) column.emplace(key, name.get<std::string>());
    }
    return decoded;
  }();
  return table;
}

}  // namespace

std::string interfaceLanguage() {
  std::vector<std::string> localizations = platform::files::Bundle::main().preferredLocalizations();
  return localizations.empty() ? std::string("en") : std::move(localizations.front());
}

std::string languageLocalizationForKey(std::string_view key, std::string_view languageKey) {
  if (languageKey == "English") languageKey = "en";
  const NamesTable& table = namesTable();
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
  if (key == LanguageKey::zh_tw) nameKey = "zh-TW_short";
  if (key == LanguageKey::zh_cn) nameKey = "zh-CN_short";
  return languageLocalizationForKey(nameKey, interfaceLanguage);
}

std::string_view languageNamesJson() { return kNamesJson; }

}  // namespace translationkit
