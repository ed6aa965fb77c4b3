#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/text/Locale.h"

namespace translationkit {

// Lower-case country code → translation directions, most popular first.
// Each direction lists the source language, then the target; the built-in
// data always holds exactly two.
using LanguagePrioritiesByCountry =
    std::unordered_map<std::string, std::vector<std::vector<LanguageKey>>>;

// LanguageKey.prioritiesByCountry: the decoded LanguagePriorities text,
// decoded on first read (safe from several threads). A read gives the map
// in force at that moment; it stays valid however often it is replaced.
std::shared_ptr<const LanguagePrioritiesByCountry> languagePrioritiesByCountry();
// Replaces the map for every later read; null brings the built-in data back.
// Nothing in the product assigns it; tests install small maps.
void setLanguagePrioritiesByCountry(std::shared_ptr<const LanguagePrioritiesByCountry> map);
// Decodes a text of the LanguagePriorities form; throws std::invalid_argument
// when it is not one (a raw value that is no LanguageKey included).
LanguagePrioritiesByCountry decodeLanguagePriorities(std::string_view json);

// The dialects ordered for a region: when Dialect::prioritiesByCountry() has
// a list for the upper-cased region, the dialects it names come first in its
// order and the rest follow by priority; otherwise (no region, no list) all
// go by priority. Stable, so ties keep their incoming order. Taking the
// listed ones first is a total order that agrees with ordering by list
// position whenever the list names all the dialects or none of them.
std::vector<Dialect> sortByLocale(std::span<const Dialect> dialects,
                                  const platform::text::Locale& locale);
// The same on pointers, in place, for callers that order table rows without
// copying them.
void sortByRegion(std::vector<const Dialect*>& dialects, const std::optional<std::string>& region);

// Which dialect's flag stands for the dialect's language: es-US shows the
// flag of es-ES and fr-CA that of fr-FR; every other dialect its own. The
// locale makes no difference, so both overloads agree.
DialectKey languageFlagKey(DialectKey key);
DialectKey languageFlagKey(DialectKey key, const platform::text::Locale& locale);
// Which dialect's flag stands for the dialect itself: its own.
DialectKey dialectFlagKey(DialectKey key);

namespace locale {

// Maps a language, region or locale identifier to the form of the dialect
// and language keys: a whole identifier of the exact-replacement table ("he"
// → "iw", "gb" → "en-UK", "zh_Hant_HK" → "zh-TW"); else the upper-cased
// identifier as a region ("GB" → "en-GB", "DE" → "de"); else the identifier
// itself; then every "nb" becomes "no".
std::string normalize(std::string_view identifier);

}  // namespace locale

}  // namespace translationkit
