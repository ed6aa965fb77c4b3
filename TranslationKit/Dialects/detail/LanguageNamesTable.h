#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace translationkit::detail {

// Looked up by string_view without copying the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

// Interface language -> name key -> name.
using NameColumn = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
using LanguageNamesTable = std::unordered_map<std::string, NameColumn, TextHash, std::equal_to<>>;

// Decodes the JSON form of the table (languageNamesJson()); the module does
// it once, the benchmark on every run.
LanguageNamesTable decodeLanguageNames(std::string_view json);

}  // namespace translationkit::detail
