/*
 * Forwards failed file operations to the platform's file errors, with both entry points ending in
 * the same errno conversion.
 */
#include "TranslationKit/LanguagePacks/detail/PackErrors.h"

#include "platform/files/FileError.h"

namespace translationkit::detail {

platform::Error fileErrorFromErrno(int error, const std::filesystem::path& path) {
  return platform::files::fileErrorFromErrno(error, path);
}

platform::Error fileErrorFromErrorCode(const std::error_code& error,
                                       const std::filesystem::path& path) {
  // The category is dropped, so `error` must hold an errno number.
  return fileErrorFromErrno(error.value(), path);
}

}  // namespace translationkit::detail
