#pragma once

// The grammar of pack folder and file names. Each reads the last path
// component without its extension, split at `separator` ("_" when none is
// given; empty parts kept).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace translationkit {

// The number after "v" in the last part: "en-de-v5" with "-" gives 5; an
// optional sign is allowed ("v+7" gives 7); "V5", "v", "vx" and an empty last
// part give none.
std::optional<int64_t> findVersionSuffix(const std::filesystem::path& url,
                                         std::optional<std::string_view> separator = {});
// The input code: the first part, with the region part after "zh" or "pt".
std::optional<std::string> inputLanguagePrefix(const std::filesystem::path& url,
                                               std::optional<std::string_view> separator = {});
// The output code after the input code, with its region part after "zh" or
// "pt"; none when the name has no part there.
std::optional<std::string> outputLanguagePrefix(const std::filesystem::path& url,
                                                std::optional<std::string_view> separator = {});
// The first two parts joined; none for fewer than two.
std::optional<std::string> findLanguagePrefix(const std::filesystem::path& url,
                                              std::optional<std::string_view> separator = {});

// A decimal integer with an optional sign, the whole text, within 64 bits:
// how version files and suffixes are read.
std::optional<int64_t> parseWholeNumber(std::string_view text);

}  // namespace translationkit
