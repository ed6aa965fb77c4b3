#pragma once
// Reading the text data the generators are made from.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools::corpus {

// The whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The lines of `text` split at line feeds, each without a closing carriage
// return; a text ending in a line feed ends with an empty line.
std::vector<std::string> splitLines(std::string_view text);

// The fortune files of a folder, sorted: the files without an extension (the
// .dat indexes and .u8 links are not text; sub-folders are left out).
std::vector<std::filesystem::path> fortuneFiles(const std::filesystem::path& folder);

}  // namespace tools::corpus
