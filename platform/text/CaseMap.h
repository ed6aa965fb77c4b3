#pragma once

// Case mapping of UTF-8 text. `locale` is an ICU/BCP 47 identifier such as
// "de" or "tr-TR"; the empty string is the root locale (no language rules).
// Ill-formed bytes pass through unchanged. Every function may be called from
// any thread.

#include <string>
#include <string_view>

namespace platform::text {

std::string uppercased(std::string_view text, std::string_view locale = {});
std::string lowercased(std::string_view text, std::string_view locale = {});

// The first letter of each word upper case (title case), all other letters
// lower case; words are found by the locale's word break rules.
std::string capitalized(std::string_view text, std::string_view locale = {});

// Full Unicode case folding ("Straße" folds to "strasse").
std::string caseFolded(std::string_view text);

// Compares after full case folding, in code point order: negative, zero or
// positive as `a` sorts before, with or after `b`.
int caseInsensitiveCompare(std::string_view a, std::string_view b);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform::text
