#pragma once

#include <filesystem>
#include <string_view>

// Moves that never replace what is already at the destination.
namespace platform::files {

// Moves the file or folder `from` to `to`. Fails with `fileWriteFileExists`
// when anything is at `to`, even an empty folder or a dangling link, which a
// plain rename would silently replace. Across file systems the tree is
// copied into a hidden staging folder beside `to` (symbolic links copied as
// links, never followed), moved into place the same way, and only then is
// `from` removed; a failed copy leaves `from` untouched and removes the
// staging folder. Throws the file error of a failure.
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps the items at `a` and `b` in one step: both must exist, on the same
// file system. Throws the file error of a failure.
void exchangeItems(const std::filesystem::path& a, const std::filesystem::path& b);

// A new private folder ".<item's name>.<purpose>-XXXXXX" beside `item`, so
// on the same file system, for building a replacement before it is moved
// or swapped into place. Throws the file error of a failure.
std::filesystem::path makeStagingFolderBeside(const std::filesystem::path& item,
                                              std::string_view purpose);

}  // namespace platform::files
