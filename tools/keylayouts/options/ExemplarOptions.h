#pragma once

// Long-press options of letter keys, derived from a language's exemplar
// characters (the letters its writing uses, from CLDR): the options of a
// letter key are the exemplar letters whose canonical decomposition starts
// with that letter, such as "é" and "è" for "e".

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keylayouts {

struct GeneratorError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The members of one exemplar set of a CLDR locale file, in code-point
// order: the main set (`type` empty) or the one of that type ("auxiliary").
// Throws `GeneratorError` when the file has no such set or it does not read.
std::vector<std::string> exemplarCharacters(std::string_view cldrXml, std::string_view type = {});

// The options of `key`: the members of `main`, then those of `auxiliary`
// that are not in `main`, whose canonical decomposition (NFD) is the
// decomposition of `key` followed by combining marks only. Empty for a key
// that is not a letter.
std::vector<std::string> decomposedOptions(std::string_view key,
                                           const std::vector<std::string>& main,
                                           const std::vector<std::string>& auxiliary);

// The layout with an "options" entry for every letter key of its "key_rows"
// that has options; an entry the layout already has is kept as written.
// Throws `GeneratorError` when the layout is not an object with "key_rows"
// as a list of lists of strings.
nlohmann::json withGeneratedOptions(const nlohmann::json& layout,
                                    const std::vector<std::string>& main,
                                    const std::vector<std::string>& auxiliary);

// The main (`auxiliary` false) or auxiliary exemplar set of `language` from
// ICU's locale data, in the order of `exemplarCharacters`; empty when ICU has
// no data of the language's own. For languages the CLDR files lack.
std::vector<std::string> icuExemplarCharacters(const std::string& language, bool auxiliary);

// The layout with every letter of `main` that neither a key nor an option
// types yet added as an option: to the key of its base letter by character
// name (d for "đ", LATIN SMALL LETTER D WITH STROKE; a for "æ", LETTER AE),
// else to the nearest key before it in code-point order in its script, else
// to the last key. Capitals (typed with shift) and marks are left alone; a
// member of several characters is looked at character by character.
nlohmann::json withLeftoverLetters(const nlohmann::json& layout,
                                   const std::vector<std::string>& main);

}  // namespace keylayouts
