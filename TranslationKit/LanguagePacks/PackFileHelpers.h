#pragma once

// Small file-system helpers of the pack code.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace translationkit {

// "<Application Support>/LanguagePacks", as both the packs and their manager
// know it; absent without Application Support. Creates nothing.
std::optional<std::filesystem::path> languagePacksDirectoryURL();

// Bytes at `path`: 0 when nothing is there; a file's size; for a folder the
// sum of the files beneath it at any depth. Symbolic links are never
// followed: a link counts its own size, so a cycle cannot loop. Throws the
// file error of a failed listing or attribute read.
int64_t sizeOfItem(const std::filesystem::path& path);

// A new, empty, private (0700) folder with a unique name under the
// temporary directory; throws the file error of a failure.
std::filesystem::path createUniqueTemporaryDirectoryURL();

}  // namespace translationkit
