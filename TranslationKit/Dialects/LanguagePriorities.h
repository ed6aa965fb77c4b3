#pragma once

#include <string_view>

namespace translationkit {

// The popular translation directions of every country as one JSON object:
// member names are lower-case two-letter codes in alphabetical order, one
// member per line; each value lists [source, target] LanguageKey raw values,
// most popular first. Made at build time by tools/gen-language-priorities;
// languagePrioritiesByCountry() (RegionalPriorities.h) decodes it.
struct LanguagePriorities {
  static std::string_view json();
};

}  // namespace translationkit
