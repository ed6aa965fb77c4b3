/*
 * Locates the packs' folder, adds up the bytes below a path and makes temporary folders, turning
 * system failures into thrown file errors, while a missing Application Support gives no value and
 * a missing item counts as 0 bytes.
 */
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "TranslationKit/LanguagePacks/detail/PackErrors.h"
#include "platform/files/Files.h"

namespace translationkit {

std::optional<std::filesystem::path> languagePacksDirectoryURL() {
  const std::optional<std::filesystem::path> support = platform::files::applicationSupport();
  if (!support) return std::nullopt;
  return *support / "LanguagePacks";
}

int64_t sizeOfItem(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there either.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    throw detail::fileErrorFromErrno(errno, path);
  }
  if (!S_ISDIR(status.st_mode)) return static_cast<int64_t>(status.st_size);
  int64_t total = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(path, std::filesystem::directory_options::none,
                                                     error);
  // The walk reports through `error` instead of throwing; a failure ends the loop and is thrown
  // after it, so a partial total is never returned.
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    struct stat entry {};
    // An entry that vanishes during the walk throws, unlike a missing `path`, which gives 0.
    if (::lstat(walk->path().c_str(), &entry) != 0)
      throw detail::fileErrorFromErrno(errno, walk->path());
    if (!S_ISDIR(entry.st_mode)) total += static_cast<int64_t>(entry.st_size);
  }
  if (error) throw detail::fileErrorFromErrorCode(error, path);
  return total;
}

std::filesystem::path createUniqueTemporaryDirectoryURL() {
  const std::optional<std::filesystem::path> temporary = platform::files::temporary();
  if (!temporary) throw detail::fileErrorFromErrno(ENOENT, "temporary directory");
  // mkdtemp writes the unique name over the X characters in place, so it needs a mutable string.
  // Removing the folder is up to the caller.
  std::string pattern = (*temporary / "pack-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw detail::fileErrorFromErrno(errno, *temporary);
  return pattern;
}

}  // namespace translationkit
